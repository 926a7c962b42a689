/*
 * Records each drawing call as a DrawOp instead of painting. add appends an op stamped with the
 * pen, brush, font, font height and text background then in effect, and each override fills in its
 * geometry and, for lines and outlines, the gap background it was given. Text sizes come from
 * fixed metrics counted in code points, so measureText needs no fonts. The query methods scan ops_
 * in drawing order and return pointers into it, which clear() or a later add can leave dangling.
 */
#include "canvas/RecordingCanvas.h"

#include <cstdlib>

namespace canvas {

namespace {

// Code points of a UTF-8 text: every byte that does not continue a sequence.
int CodePoints(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

RecordingCanvas::RecordingCanvas(int width, int height, int dpi)
    : Canvas(dpi), width_(width), height_(height)
{
}

int RecordingCanvas::CharWidth(int fontHeight)
{
    // The sign is dropped, so -13 and 13 both give p = 13: a character 7 pixels wide and a cell 13
    // + 3 = 16 high.
    const int p = std::abs(fontHeight);
    return (p + 1) / 2;
}

int RecordingCanvas::CellHeight(int fontHeight)
{
    const int p = std::abs(fontHeight);
    return p + p / 4;
}

DrawOp& RecordingCanvas::add(DrawOp::Kind kind)
{
    // The op is appended first and filled through the returned reference, which stays valid only
    // until the next add.
    DrawOp& op = ops_.emplace_back();
    op.kind = kind;
    op.pen = pen();
    op.brush = brush();
    op.font = font();
    op.fontHeight = fontHeight();
    op.background = textBackground();
    return op;
}

void RecordingCanvas::drawLine(Point from, Point to, const Pen&, const Background& gaps)
{
    DrawOp& op = add(DrawOp::Kind::Line);
    op.points = {from, to};
    // The gap background given replaces the text background that add recorded.
    op.background = gaps;
}

void RecordingCanvas::fillBox(const Rect& box, Color)
{
    DrawOp& op = add(DrawOp::Kind::FillRect);
    op.rect = box;
}

void RecordingCanvas::drawRectangle(const Rect& box, const Pen&, const Brush&,
                                    const Background& gaps)
{
    DrawOp& op = add(DrawOp::Kind::Rectangle);
    op.rect = box;
    op.background = gaps;
}

void RecordingCanvas::drawEllipse(const Rect& box, const Pen&, const Brush&,
                                  const Background& gaps)
{
    DrawOp& op = add(DrawOp::Kind::Ellipse);
    op.rect = box;
    op.background = gaps;
}

void RecordingCanvas::drawPolygon(const std::vector<Point>& points, const Pen&, const Brush&,
                                  const Background& gaps)
{
    DrawOp& op = add(DrawOp::Kind::Polygon);
    op.points = points;
    op.background = gaps;
}

void RecordingCanvas::drawText(int x, int y, const std::string& text, int angle, const Font&,
                               int, const Background& background)
{
    DrawOp& op = add(DrawOp::Kind::Text);
    const Size extent = TextExtent(text);
    // The cell is stored unturned; a rotated text keeps its angle separately, and rect still
    // starts at (x, y).
    op.rect = {x, y, x + extent.cx, y + extent.cy};
    op.text = text;
    op.angle = angle;
    op.background = background;
}

Size RecordingCanvas::measureText(const std::string& text, const Font& font) const
{
    // The height comes from the font's size and this canvas's dpi, not from the current
    // fontHeight(), so measuring another font works while a different one is set.
    const int h = FontHeightFor(font.size, dpi());
    return {CodePoints(text) * CharWidth(h), CellHeight(h)};
}

void RecordingCanvas::drawCanvas(int x, int y, const Canvas& source, const Rect& clipped)
{
    DrawOp& op = add(DrawOp::Kind::Copy);
    op.rect = clipped;
    op.origin = {x, y};
    // Only the source's address is kept, so the source must outlive any look at this op.
    op.source = &source;
}

std::vector<const DrawOp*> RecordingCanvas::ofKind(DrawOp::Kind kind) const
{
    std::vector<const DrawOp*> found;
    for (const DrawOp& op : ops_)
        if (op.kind == kind)
            found.push_back(&op);
    return found;
}

std::vector<std::string> RecordingCanvas::textStrings() const
{
    std::vector<std::string> found;
    for (const DrawOp* op : texts())
        found.push_back(op->text);
    return found;
}

const DrawOp* RecordingCanvas::findText(std::string_view text) const
{
    // Drawing order decides which op is returned when the same text was drawn twice.
    for (const DrawOp& op : ops_)
        if (op.kind == DrawOp::Kind::Text && op.text == text)
            return &op;
    return nullptr;
}

std::vector<const DrawOp*> RecordingCanvas::textsAt(int x, int y) const
{
    std::vector<const DrawOp*> found;
    for (const DrawOp* op : texts())
        if (op->rect.Left == x && op->rect.Top == y)
            found.push_back(op);
    return found;
}

std::vector<const DrawOp*> RecordingCanvas::lines(Color color) const
{
    std::vector<const DrawOp*> found;
    // This compares the pen that add recorded, the canvas's current pen, because drawLine does not
    // keep the pen it is passed.
    for (const DrawOp* op : lines())
        if (op->pen.color == color)
            found.push_back(op);
    return found;
}

} // namespace canvas
