/*
 * Draws the Canvas operations with a QPainter, either into an owned image or onto a device it is
 * given. Painting into the image is lazy: beginPainting opens a painter on first use, and pixels()
 * and endPainting close it so the picture can be read or written directly. Solid lines and
 * two-pixel traces drawn off-screen are held in pendingLines_ and bands_ and written by
 * flushLines, which painter() runs before every other operation, so later drawing lands on top of
 * them. Fonts are turned into a QFont and metrics once and reused while the same Font comes back.
 */
#include "canvas/qt/QPainterCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace canvas {

QColor ToQColor(Color color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

namespace {

QPen MakePen(const Pen& pen, Color color)
{
    // A width of 0 or less is drawn as one pixel.
    const int width = std::max(1, pen.width);
    QPen q(ToQColor(color));
    q.setWidth(width);
    // A one-pixel line leaves out its end pixel; wider solid pens have round ends and
    // joins, so that a trace drawn segment by segment stays closed.
    const bool round = width > 1 && pen.style == PenStyle::Solid;
    q.setCapStyle(round ? Qt::RoundCap : Qt::FlatCap);
    q.setJoinStyle(round ? Qt::RoundJoin : Qt::MiterJoin);
    if (pen.style == PenStyle::Dot)
        q.setDashPattern({3, 3});
    return q;
}

// The geometry that makes a line cover the pixels a device context would: through the
// centres of the pixels it steps over, from half a step before the start pixel's centre
// to half a step before the end pixel's centre, a step being one pixel along its main
// direction. Round-ended pens go from centre to centre.
void LineEnds(Point from, Point to, bool flat, QPointF& a, QPointF& b)
{
    // Adding 0.5 moves integer pixel coordinates to pixel centres.
    a = QPointF(from.X + 0.5, from.Y + 0.5);
    b = QPointF(to.X + 0.5, to.Y + 0.5);
    if (!flat)
        return;
    const int dx = to.X - from.X;
    const int dy = to.Y - from.Y;
    const double steps = std::max(std::abs(dx), std::abs(dy));
    // Example: from (0, 0) to (4, 2) has 4 steps, a half step of (0.5, 0.25), and so ends a = (0,
    // 0.25) and b = (4, 2.25).
    const QPointF halfStep(0.5 * dx / steps, 0.5 * dy / steps);
    a -= halfStep;
    b -= halfStep;
}

QSize LogicalSize(const QPaintDevice& device)
{
    QSizeF size(device.width(), device.height());
    // width() and height() of images and pixmaps count device pixels; their device-independent
    // size divides by the pixel ratio, so a 200 x 100 image at ratio 2 gives 100 x 50.
    if (device.devType() == QInternal::Image)
        size = static_cast<const QImage&>(device).deviceIndependentSize();
    else if (device.devType() == QInternal::Pixmap)
        size = static_cast<const QPixmap&>(device).deviceIndependentSize();
    return size.toSize();
}

} // namespace

QPainterCanvas::QPainterCanvas(int width, int height, double devicePixelRatio, int dpi)
    : Canvas(dpi), width_(std::max(0, width)), height_(std::max(0, height)),
      devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0)
{
    // The image holds device pixels: 800 x 600 logical pixels at ratio 1.5 give 1200 x 900.
    image_ = QImage(qRound(width_ * devicePixelRatio_), qRound(height_ * devicePixelRatio_),
                    QImage::Format_RGB32);
    image_.setDevicePixelRatio(devicePixelRatio_);
    // The resolution counts device pixels, so fonts measured on the image come out at logical
    // size: 96 dpi at ratio 2 gives 192 / 0.0254, rounded to 7559 dots per metre.
    const int dotsPerMeter = qRound(dpi * devicePixelRatio_ / 0.0254);
    image_.setDotsPerMeterX(dotsPerMeter);
    image_.setDotsPerMeterY(dotsPerMeter);
    image_.fill(Qt::white);
    // The ratio is truncated to an int after Usable has accepted it.
    if (SegmentStamps::Usable(devicePixelRatio_))
        stamps_ = &SegmentStamps::ForRatio(static_cast<int>(devicePixelRatio_));
    // The ratios whose steps are checked against the painter.
    if (devicePixelRatio_ == 2 || devicePixelRatio_ == 3)
        steps_ = &StepShapes::ForRatio(static_cast<int>(devicePixelRatio_));
}

QPainterCanvas::QPainterCanvas(QPaintDevice& device, std::optional<int> dpi)
    : Canvas(dpi.value_or(device.logicalDpiY())), device_(&device)
{
    const QSize size = LogicalSize(device);
    width_ = size.width();
    height_ = size.height();
    devicePixelRatio_ = device.devicePixelRatioF();
    painter_ = std::make_unique<QPainter>();
    // The painter is begun once here and kept open until the destructor, so the device is painted
    // through a single painter.
    if (!painter_->begin(device_))
        throw std::runtime_error("The device cannot be painted on");
    // Shapes are aliased to match a device context's pixels; only text is smoothed.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

QPainterCanvas::~QPainterCanvas()
{
    // An image surface may have closed its painter already through pixels() or endPainting.
    if (painter_ && painter_->isActive())
        painter_->end();
}

QPainter* QPainterCanvas::beginPainting()
{
    if (painter_)
        return painter_.get();
    // Device surfaces only use the painter begun in their constructor; a null image (zero width or
    // height) has nothing to paint on, and callers then skip the drawing.
    if (device_ || image_.isNull())
        return nullptr;
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    return painter_.get();
}

QPainter* QPainterCanvas::painter()
{
    // Pending lines and traces go in first, so that whatever is drawn next lands on top of them.
    flushLines();
    return beginPainting();
}

QImage& QPainterCanvas::pixels()
{
    // Ending the painter completes its drawing into image_ before the caller writes pixels
    // directly.
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    return image_;
}

void QPainterCanvas::flushLines()
{
    // Bands go in before the pending lines, as drawTrace and drawLine flush whenever the other
    // kind is waiting.
    if (!bands_.Empty())
        bands_.SetInto(pixels(), steps_);
    if (pendingLines_.empty())
        return;
    const QPen pen = MakePen(pendingPen_, pendingPen_.color);
    const bool flat = pen.capStyle() == Qt::FlatCap;
    std::vector<QLineF> painted;
    if (stamps_ && !image_.isNull()) {
        std::vector<SegmentStamps::Segment> segments;
        segments.reserve(pendingLines_.size());
        for (const auto& [from, to] : pendingLines_) {
            QPointF a, b;
            LineEnds(from, to, flat, a, b);
            segments.push_back({from, to, QLineF(a, b)});
        }
        // Segments that the stamps do not cover come back in `painted` and are drawn by the
        // painter below.
        stamps_->Stamp(pixels(), segments, pen, ToQColor(pendingPen_.color).rgb(), painted);
    } else {
        for (const auto& [from, to] : pendingLines_) {
            QPointF a, b;
            LineEnds(from, to, flat, a, b);
            painted.emplace_back(a, b);
        }
    }
    // Cleared before painting, so beginPainting, which does not flush, cannot meet these lines
    // again.
    pendingLines_.clear();
    if (painted.empty())
        return;
    if (QPainter* p = beginPainting()) {
        p->setPen(pen);
        // One-pixel lines one by one: handed over together, those along an axis come out
        // one pixel longer.
        if (flat)
            for (const QLineF& line : painted)
                p->drawLine(line);
        else
            p->drawLines(painted.data(), static_cast<int>(painted.size()));
    }
}

void QPainterCanvas::endPainting() const
{
    if (device_)
        return;
    // image() is const, but the pending lines and bands it must flush are not mutable, hence the
    // cast.
    const_cast<QPainterCanvas*>(this)->flushLines();
    if (!painter_)
        return;
    painter_->end();
    painter_.reset();
}

const QImage& QPainterCanvas::image() const
{
    endPainting();
    return image_;
}

bool QPainterCanvas::SavePng(const std::string& path) const
{
    // image() ends the painting first, so the file holds everything drawn so far, at the image's
    // device resolution.
    if (device_ || image().isNull())
        return false;
    return image_.save(QString::fromStdString(path), "PNG");
}

const QFont& QPainterCanvas::qFont(const Font& font) const
{
    // Only the last font is cached, so alternating between two fonts rebuilds the QFont each time.
    if (cachedFont_ && *cachedFont_ == font)
        return cachedQFont_;
    QFont q;
    if (!font.name.empty())
        q.setFamily(QString::fromStdString(font.name));
    // The pixel size is the magnitude of the font height, and never below 1.
    q.setPixelSize(std::max(1, std::abs(FontHeightFor(font.size, dpi()))));
    q.setBold(font.style == FontStyle::Bold || font.style == FontStyle::BoldItalic);
    q.setItalic(font.style == FontStyle::Italic || font.style == FontStyle::BoldItalic);
    cachedQFont_ = q;
    cachedFont_ = font;
    // The old metrics belong to the previous font and are rebuilt on the next qFontMetrics call.
    cachedMetrics_.reset();
    return cachedQFont_;
}

const QFontMetrics& QPainterCanvas::qFontMetrics(const Font& font) const
{
    const QFont& q = qFont(font);
    if (!cachedMetrics_)
        cachedMetrics_.emplace(q, device_ ? device_ : &image_);
    return *cachedMetrics_;
}

void QPainterCanvas::drawLine(Point from, Point to, const Pen& pen, const Background& gaps)
{
    // Off-screen segments of a solid pen are collected (not single pixels of a thin one).
    // Not on a device: a printer's page may change between two calls.
    if (!device_ && pen.style == PenStyle::Solid && (pen.width > 1 || from != to)) {
        // One batch holds a single pen, and waiting traces must be set first so that this line
        // stays on top of them.
        if (!bands_.Empty() || (!pendingLines_.empty() && !(pendingPen_ == pen)))
            flushLines();
        pendingPen_ = pen;
        pendingLines_.emplace_back(from, to);
        return;
    }
    QPainter* p = painter();
    if (!p)
        return;
    const QPen q = MakePen(pen, pen.color);
    QPointF a, b;
    LineEnds(from, to, q.capStyle() == Qt::FlatCap, a, b);
    // Opaque gaps are a solid line in the gap colour, with the dotted line drawn over it.
    if (pen.style == PenStyle::Dot && gaps.opaque) {
        QPen under = q;
        under.setStyle(Qt::SolidLine);
        under.setColor(ToQColor(gaps.color));
        p->setPen(under);
        p->drawLine(a, b);
    }
    p->setPen(q);
    p->drawLine(a, b);
}

void QPainterCanvas::drawTrace(int x0, const int* y, int n, const Pen& pen, const Background& gaps)
{
    // Device surfaces, other pens, single points, and ratios without step shapes are drawn by the
    // base class's generic path.
    if (device_ || pen.style != PenStyle::Solid || pen.width != 2 || n < 2 ||
        (devicePixelRatio_ != 1.0 && !steps_)) {
        Canvas::drawTrace(x0, y, n, pen, gaps);
        return;
    }
    if (steps_) {
        // The painter's own pixels for every step, as long as its rows stay near enough
        // to the picture for their device rows to be held and each height is known.
        const int far = StepShapes::kTallest;
        // Rows further outside the picture than the tallest known step cannot be held, and send
        // the trace down the generic path.
        const auto near = [&](int row) { return row >= -far && row <= height_ + far; };
        if (!std::all_of(y, y + n, near) || !steps_->Learn(y, n)) {
            Canvas::drawTrace(x0, y, n, pen, gaps);
            return;
        }
    }
    // Collected with the traces before it; set into the picture before anything else.
    if (!pendingLines_.empty())
        flushLines();
    // The trace is held with its colour as a packed RGB value until the next flushLines.
    bands_.Add(x0, y, n, ToQColor(pen.color).rgb());
}

void QPainterCanvas::fillBox(const Rect& box, Color color)
{
    if (QPainter* p = painter())
        p->fillRect(QRect(box.Left, box.Top, box.Width(), box.Height()), ToQColor(color));
}

void QPainterCanvas::drawShape(Shape shape, const Rect& box, const Pen& pen, const Brush& brush,
                               const Background& gaps)
{
    QPainter* p = painter();
    if (!p)
        return;
    const auto draw = [&](const QRectF& r) {
        if (shape == Shape::Rectangle)
            p->drawRect(r);
        else
            p->drawEllipse(r);
    };
    const bool filled = brush.style == BrushStyle::Solid;
    if (pen.style == PenStyle::Clear) {
        // Without an outline the filled box is one pixel narrower and lower.
        if (!filled)
            return;
        p->setPen(Qt::NoPen);
        p->setBrush(ToQColor(brush.color));
        // The missing pixel on the right and bottom keeps the fill inside the box's own pixels.
        draw(QRectF(box.Left, box.Top, box.Width() - 1, box.Height() - 1));
        return;
    }
    // The outline runs through the centres of the box's border pixels.
    const QRectF outline(box.Left + 0.5, box.Top + 0.5, box.Width() - 1, box.Height() - 1);
    p->setBrush(filled ? QBrush(ToQColor(brush.color)) : QBrush(Qt::NoBrush));
    if (pen.style == PenStyle::Dot && gaps.opaque) {
        p->setPen(MakePen({gaps.color, pen.width, PenStyle::Solid}, gaps.color));
        draw(outline);
        // The brush is cleared so the fill is not painted a second time under the dotted outline.
        p->setBrush(Qt::NoBrush);
    }
    p->setPen(MakePen(pen, pen.color));
    draw(outline);
}

void QPainterCanvas::drawRectangle(const Rect& box, const Pen& pen, const Brush& brush,
                                   const Background& gaps)
{
    drawShape(Shape::Rectangle, box, pen, brush, gaps);
}

void QPainterCanvas::drawEllipse(const Rect& box, const Pen& pen, const Brush& brush,
                                 const Background& gaps)
{
    drawShape(Shape::Ellipse, box, pen, brush, gaps);
}

void QPainterCanvas::drawPolygon(const std::vector<Point>& points, const Pen& pen,
                                 const Brush& brush, const Background& gaps)
{
    QPainter* p = painter();
    if (!p)
        return;
    const bool outlined = pen.style != PenStyle::Clear;
    // A one-pixel outline at scale 1 goes through the vertex pixels as given; scaled or
    // wider outlines are centred on the middle of the vertex pixels.
    const bool thin = std::max(1, pen.width) == 1 && devicePixelRatio_ == 1.0;
    const double offset = outlined && !thin ? 0.5 : 0.0;
    QPolygonF polygon;
    for (const Point& pt : points)
        polygon << QPointF(pt.X + offset, pt.Y + offset);
    const bool filled = brush.style == BrushStyle::Solid;
    // Odd-even filling leaves the overlapping parts of a self-crossing polygon unfilled.
    p->setBrush(filled ? QBrush(ToQColor(brush.color)) : QBrush(Qt::NoBrush));
    if (!outlined) {
        p->setPen(Qt::NoPen);
        if (filled)
            p->drawPolygon(polygon, Qt::OddEvenFill);
        return;
    }
    if (pen.style == PenStyle::Dot && gaps.opaque) {
        p->setPen(MakePen({gaps.color, pen.width, PenStyle::Solid}, gaps.color));
        p->drawPolygon(polygon, Qt::OddEvenFill);
        p->setBrush(Qt::NoBrush);
    }
    p->setPen(MakePen(pen, pen.color));
    p->drawPolygon(polygon, Qt::OddEvenFill);
}

void QPainterCanvas::drawText(int x, int y, const std::string& text, int angle, const Font& font,
                              int, const Background& background)
{
    QPainter* p = painter();
    if (!p)
        return;
    const QFontMetrics& metrics = qFontMetrics(font);
    const QString s = QString::fromStdString(text);
    p->setFont(qFont(font));
    if (angle != 0) {
        p->save();
        p->translate(x, y);
        // Qt turns positive angles clockwise on screen, so the angle is negated to turn the text
        // the other way about its top-left corner.
        p->rotate(-angle);
        // After the translation the corner is the origin, so the background box turns with the
        // text.
        x = y = 0;
    }
    if (background.opaque)
        p->fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()),
                    ToQColor(background.color));
    p->setPen(ToQColor(font.color));
    // Qt places text by its baseline; adding the ascent makes y the top of the text cell, as in
    // measureText.
    p->drawText(QPointF(x, y + metrics.ascent()), s);
    if (angle != 0)
        p->restore();
}

Size QPainterCanvas::measureText(const std::string& text, const Font& font) const
{
    const QFontMetrics& metrics = qFontMetrics(font);
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void QPainterCanvas::drawCanvas(int x, int y, const Canvas& source, const Rect& clipped)
{
    const auto* from = dynamic_cast<const QPainterCanvas*>(&source);
    if (!from || from->device_)
        throw std::invalid_argument("Only an off-screen QPainterCanvas can be copied");
    // Copying a surface onto itself reads a snapshot of the picture.
    const QImage picture = from == this ? image().copy() : from->image();
    QPainter* p = painter();
    if (!p || picture.isNull())
        return;
    p->save();
    // The clip keeps the copy inside the part of this surface given by `clipped`; save and restore
    // drop the clip afterwards.
    p->setClipRect(QRect(clipped.Left, clipped.Top, clipped.Width(), clipped.Height()));
    p->drawImage(QPoint(x, y), picture);
    p->restore();
}

} // namespace canvas
