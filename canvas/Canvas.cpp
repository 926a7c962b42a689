/*
 * Implements the surface-independent part of Canvas. Each public drawing call first realizes the
 * brush, so the background behind text and dotted-line gaps follows brush changes. It then puts
 * the geometry in order, drops empty boxes and updates the current point. Finally it hands the
 * checked geometry, with the pen, brush and background in effect, to the back end's virtual
 * primitives. The brush setters mark the brush unrealized only on a real change, so
 * SetTransparentText lasts until the brush differs.
 */
#include "canvas/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace canvas {

Rect Rect::Normalized() const
{
    return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right),
            std::max(Top, Bottom)};
}

Rect Rect::Intersected(const Rect& other) const
{
    Rect r{std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
           std::min(Bottom, other.Bottom)};
    // A box with no overlap comes back as the all-zero Rect, not with crossed corners.
    if (r.Empty())
        return {};
    return r;
}

int Canvas::FontHeightFor(int points, int dpi)
{
    // Multiplies in 64 bits so that a large point size times the dpi cannot overflow int.
    const std::int64_t product = static_cast<std::int64_t>(points) * dpi;
    // Adding 36 before dividing by 72 rounds halves up on the magnitude. For example, 10 points at
    // 96 dpi gives (960 + 36) / 72 = 13, so the height is -13.
    const std::int64_t magnitude = (std::llabs(product) + 36) / 72;
    return static_cast<int>(product < 0 ? magnitude : -magnitude);
}

int Canvas::fontHeight() const { return FontHeightFor(font_.size, dpi_); }

void Canvas::setBrushColor(Color color)
{
    const Brush changed{color, BrushStyle::Solid};
    // Setting the same colour again keeps the realized background, including transparency set by
    // SetTransparentText.
    if (changed == brush_)
        return;
    brush_ = changed;
    brushRealized_ = false;
}

void Canvas::setBrushStyle(BrushStyle style)
{
    if (style == brush_.style)
        return;
    brush_.style = style;
    brushRealized_ = false;
}

void Canvas::realizeBrush()
{
    if (brushRealized_)
        return;
    background_ = {brush_.style == BrushStyle::Solid, brush_.color};
    brushRealized_ = true;
}

void Canvas::SetTransparentText()
{
    // A pending brush change is applied first, so it cannot later overwrite the transparent flag.
    realizeBrush();
    background_.opaque = false;
}

Background Canvas::textBackground() const
{
    if (brushRealized_)
        return background_;
    // Reports what realizeBrush would produce, without changing any state.
    return {brush_.style == BrushStyle::Solid, brush_.color};
}

void Canvas::LineTo(int x, int y)
{
    realizeBrush();
    const Point from = penPos_;
    penPos_ = {x, y};
    // The current point moves even when nothing is drawn, as with a Clear pen or a zero-length
    // line.
    if (pen_.style == PenStyle::Clear || from == penPos_)
        return;
    drawLine(from, penPos_, pen_, background_);
}

void Canvas::Trace(int x0, const int* y, int n)
{
    if (n <= 0)
        return;
    realizeBrush();
    // The trace ends at its last point, as a series of LineTo calls would, even when the pen draws
    // nothing.
    penPos_ = {x0 + n - 1, y[n - 1]};
    if (pen_.style != PenStyle::Clear)
        drawTrace(x0, y, n, pen_, background_);
}

void Canvas::drawTrace(int x0, const int* y, int n, const Pen& pen, const Background& gaps)
{
    for (int i = 1; i < n; ++i) {
        const Point from{x0 + i - 1, y[i - 1]}, to{x0 + i, y[i]};
        drawLine(from, to, pen, gaps);
    }
}

void Canvas::FillRect(const Rect& rect)
{
    realizeBrush();
    const Rect box = rect.Normalized();
    // Rectangle and Ellipse still reach the back end with a Clear brush, because they also draw
    // the outline; FillRect has nothing to draw without a fill.
    if (box.Empty() || brush_.style == BrushStyle::Clear)
        return;
    fillBox(box, brush_.color);
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2)
{
    realizeBrush();
    const Rect box = Rect{x1, y1, x2, y2}.Normalized();
    if (box.Empty())
        return;
    drawRectangle(box, pen_, brush_, background_);
}

void Canvas::Ellipse(int x1, int y1, int x2, int y2)
{
    realizeBrush();
    const Rect box = Rect{x1, y1, x2, y2}.Normalized();
    if (box.Empty())
        return;
    drawEllipse(box, pen_, brush_, background_);
}

void Canvas::Polygon(const std::vector<Point>& points)
{
    realizeBrush();
    if (points.size() < 2)
        return;
    drawPolygon(points, pen_, brush_, background_);
}

void Canvas::TextOut(int x, int y, const std::string& text) { AngleTextOut(text, x, y, 0); }

void Canvas::AngleTextOut(const std::string& text, int x, int y, int angle)
{
    realizeBrush();
    // Empty text draws nothing but still moves the current point.
    if (!text.empty())
        drawText(x, y, text, angle, font_, std::abs(fontHeight()), background_);
    penPos_ = {x + TextWidth(text), y};
}

void Canvas::Draw(int x, int y, const Canvas& source)
{
    // Clips the source's box to this surface. For example, a source 100 pixels wide placed at x =
    // -30 covers columns 0 to 69.
    const Rect covered = Rect{x, y, x + source.width(), y + source.height()}.Intersected(
        Rect{0, 0, width(), height()});
    if (covered.Empty())
        return;
    drawCanvas(x, y, source, covered);
}

} // namespace canvas
