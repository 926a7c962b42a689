#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "canvas/Canvas.h"

namespace canvas {

// One drawing operation as a RecordingCanvas saw it, with the state in effect.
struct DrawOp {
    enum class Kind { Line, FillRect, Rectangle, Ellipse, Polygon, Text, Copy };
    Kind kind = Kind::Line;
    // Line: start and end. Polygon: the points.
    std::vector<Point> points;
    // FillRect, Rectangle, Ellipse: the box in order. Text: the unturned text cell, its
    // top-left corner where the text was placed. Copy: the part of this surface covered.
    Rect rect;
    // Text only.
    std::string text;
    int angle = 0;
    int fontHeight = 0;
    // Copy only: where the source's top-left corner went, and the source.
    Point origin;
    const Canvas* source = nullptr;
    Pen pen;
    Brush brush;
    Font font;
    // Text: its background box. Lines and outlines: what fills the gaps of a dotted pen.
    Background background;

    bool isText() const { return kind == Kind::Text; }
    Point textPos() const { return {rect.Left, rect.Top}; }
};

// A surface for tests: draws nothing and logs every operation, so that geometry, texts
// and colours can be asserted exactly. Its font metrics are fixed and need no fonts:
// with p = -fontHeight(), every character (UTF-8 code point) is (p + 1) / 2 pixels
// wide, and the text cell is p + p / 4 pixels high (p above the baseline, p / 4 below).
class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(int width = 1024, int height = 768, int dpi = 96);

    int width() const override { return width_; }
    int height() const override { return height_; }

    const std::vector<DrawOp>& ops() const { return ops_; }
    void clear() { ops_.clear(); }

    std::vector<const DrawOp*> ofKind(DrawOp::Kind kind) const;
    std::vector<const DrawOp*> texts() const { return ofKind(DrawOp::Kind::Text); }
    // The texts' strings in drawing order.
    std::vector<std::string> textStrings() const;
    // The first text op with exactly this text, or nullptr.
    const DrawOp* findText(std::string_view text) const;
    // Text ops whose top-left corner is (x, y).
    std::vector<const DrawOp*> textsAt(int x, int y) const;
    // Lines drawn in a colour, in drawing order.
    std::vector<const DrawOp*> lines(Color color) const;
    std::vector<const DrawOp*> lines() const { return ofKind(DrawOp::Kind::Line); }

    // The fixed metrics described above, for a font height.
    static int CharWidth(int fontHeight);
    static int CellHeight(int fontHeight);

protected:
    void drawLine(Point from, Point to, const Pen& pen, const Background& gaps) override;
    void fillBox(const Rect& box, Color color) override;
    void drawRectangle(const Rect& box, const Pen& pen, const Brush& brush,
                       const Background& gaps) override;
    void drawEllipse(const Rect& box, const Pen& pen, const Brush& brush,
                     const Background& gaps) override;
    void drawPolygon(const std::vector<Point>& points, const Pen& pen, const Brush& brush,
                     const Background& gaps) override;
    void drawText(int x, int y, const std::string& text, int angle, const Font& font,
                  int pixelHeight, const Background& background) override;
    Size measureText(const std::string& text, const Font& font) const override;
    void drawCanvas(int x, int y, const Canvas& source, const Rect& clipped) override;

private:
    DrawOp& add(DrawOp::Kind kind);

    int width_;
    int height_;
    std::vector<DrawOp> ops_;
};

} // namespace canvas
