#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace canvas {

// A colour as 0x00BBGGRR: red in the low byte, then green, then blue. The high byte is
// ignored.
using Color = std::int32_t;

constexpr int RedOf(Color c) { return c & 0xFF; }
constexpr int GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(Color c) { return (c >> 16) & 0xFF; }
constexpr Color RGB(int r, int g, int b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

struct Point {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A box of pixels: Left and Top are inside it, Right and Bottom are the first pixels
// outside it.
struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    // The same box with its corners in order (Left <= Right, Top <= Bottom).
    Rect Normalized() const;
    Rect Intersected(const Rect& other) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Dot: three pixels on, three off (for wider pens, three pen widths on and three off).
// Clear: lines and outlines are not drawn at all.
enum class PenStyle { Solid, Dot, Clear };
// Clear: shapes are not filled, and text has no background box.
enum class BrushStyle { Solid, Clear };
enum class FontStyle { Plain, Bold, Italic, BoldItalic };

// Width in pixels of the surface; 0 and 1 both draw one pixel wide.
struct Pen {
    Color color = 0x000000;
    int width = 1;
    PenStyle style = PenStyle::Solid;
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    Color color = 0xFFFFFF;
    BrushStyle style = BrushStyle::Solid;
    friend bool operator==(const Brush&, const Brush&) = default;
};

// Size in points. An empty name is the surface's default sans-serif face.
struct Font {
    Color color = 0x000000;
    int size = 8;
    FontStyle style = FontStyle::Plain;
    std::string name;
    friend bool operator==(const Font&, const Font&) = default;
};

// What is behind text and behind the gaps of a dotted line: a box of `color` when
// opaque, whatever is already there when transparent.
struct Background {
    bool opaque = true;
    Color color = 0xFFFFFF;
    friend bool operator==(const Background&, const Background&) = default;
};

// The drawing surface the views draw on: a screen bitmap, a printer page or a recording
// for tests. It keeps a pen, a brush, a font and a current point, and its operations
// behave like those of a VCL TCanvas on a Windows device context:
//
// - A new surface has a black solid pen one pixel wide, a white solid brush, a black
//   plain 8-point font and its current point at (0, 0).
// - Coordinates are pixels of the surface, (0, 0) top-left, y downwards.
// - A line from the current point to (x, y) covers its start but not its end pixel
//   (pens wider than 1 have round ends). Afterwards (x, y) is the current point.
// - Boxes (FillRect, Rectangle, Ellipse) cover Left..Right-1 and Top..Bottom-1; their
//   corners may come in any order, and a box of zero width or height draws nothing.
//   Rectangle and Ellipse outline the box with the pen and fill the inside with the
//   brush; without a pen (style Clear) the fill ends one pixel short at the right and
//   at the bottom, as with a null pen under Windows.
// - Text is UTF-8. TextOut(x, y) puts the top-left corner of the text cell at (x, y);
//   the cell is TextWidth wide and TextHeight high. Afterwards the current point is
//   (x + TextWidth, y).
// - Font heights: fontHeight() is -(size x dpi / 72) rounded (halves away from zero):
//   a negative number, the pixel height of the characters without their leading. Views
//   add it to coordinates, so y + fontHeight() lies above y. The dpi is the surface's:
//   96 for screen bitmaps, the printer's resolution for printer pages.
//
// Text and dotted-line background: the surface remembers the background in effect, as
// a device context does, and takes it from the brush whenever the brush has changed:
// a solid brush gives an opaque box of the brush colour, a clear brush gives none.
// SetTransparentText() makes following text (and dotted-line gaps) transparent while
// the brush stays as it is, so fills still fill. Setting the brush colour makes the
// brush solid (as VCL does); once that changes the brush (a new colour, or a clear
// brush made solid), the next text is again drawn on an opaque box of the new colour.
// Setting the brush to what it already is changes nothing, so text stays transparent.
class Canvas {
public:
    virtual ~Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Size of the surface in pixels (logical pixels of a high-DPI bitmap).
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Pixels per inch that turn font points into pixels.
    int dpi() const { return dpi_; }

    const Pen& pen() const { return pen_; }
    void setPenColor(Color color) { pen_.color = color; }
    void setPenWidth(int width) { pen_.width = width; }
    void setPenStyle(PenStyle style) { pen_.style = style; }

    const Brush& brush() const { return brush_; }
    // Also makes a clear brush solid.
    void setBrushColor(Color color);
    void setBrushStyle(BrushStyle style);

    const Font& font() const { return font_; }
    void setFontColor(Color color) { font_.color = color; }
    void setFontSize(int points) { font_.size = points; }
    void setFontStyle(FontStyle style) { font_.style = style; }
    void setFontName(const std::string& name) { font_.name = name; }
    // The font's pixel height, negative (see above).
    int fontHeight() const;

    // Following text is drawn over what is already there, until the brush changes.
    void SetTransparentText();
    // The background that the next text would get.
    Background textBackground() const;

    Point PenPos() const { return penPos_; }
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    void LineTo(int x, int y);
    // A trace of n points one pixel apart: MoveTo(x0, y[0]), then LineTo(x0 + i, y[i])
    // for every i, in the current pen. A surface may draw it faster than line by line.
    void Trace(int x0, const int* y, int n);

    // Fills with the brush colour, no outline; a clear brush fills nothing.
    void FillRect(const Rect& rect);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const Rect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // The ellipse inscribed in the box.
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const Rect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    // Closed outline in the pen through the points in order, filled with the brush
    // (alternate filling rule). Fewer than two points draw nothing.
    void Polygon(const std::vector<Point>& points);

    void TextOut(int x, int y, const std::string& text);
    // The current font turned by `angle` degrees counter-clockwise about (x, y), the
    // top-left corner of the text cell; the background box turns with it. The font is
    // the unturned one again afterwards, and the current point is (x + TextWidth, y).
    void AngleTextOut(const std::string& text, int x, int y, int angle);
    int TextWidth(const std::string& text) const { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) const { return TextExtent(text).cy; }
    Size TextExtent(const std::string& text) const { return measureText(text, font_); }

    // Copies the whole picture of `source` onto this surface with its top-left corner at
    // (x, y), pixel for pixel, clipped to this surface.
    void Draw(int x, int y, const Canvas& source);
    // Copies this surface's whole picture onto `target` at (0, 0), clipped to the
    // target's size: how an off-screen surface reaches its paint box.
    void CopyTo(Canvas& target) const { target.Draw(0, 0, *this); }

protected:
    explicit Canvas(int dpi = 96) : dpi_(dpi) {}

    // The back end's primitives. They get the geometry already in order (boxes
    // normalised and not empty) and the state in effect; they never change the state.
    // A line covers `from` but not `to`.
    virtual void drawLine(Point from, Point to, const Pen& pen, const Background& gaps) = 0;
    // A trace (see Trace), its pen not Clear; by default line by line through drawLine.
    virtual void drawTrace(int x0, const int* y, int n, const Pen& pen, const Background& gaps);
    virtual void fillBox(const Rect& box, Color color) = 0;
    virtual void drawRectangle(const Rect& box, const Pen& pen, const Brush& brush,
                               const Background& gaps) = 0;
    virtual void drawEllipse(const Rect& box, const Pen& pen, const Brush& brush,
                             const Background& gaps) = 0;
    virtual void drawPolygon(const std::vector<Point>& points, const Pen& pen,
                             const Brush& brush, const Background& gaps) = 0;
    // `pixelHeight` is -fontHeight() of `font`, `angle` in degrees counter-clockwise.
    virtual void drawText(int x, int y, const std::string& text, int angle, const Font& font,
                          int pixelHeight, const Background& background) = 0;
    virtual Size measureText(const std::string& text, const Font& font) const = 0;
    // `clipped` is the part of this surface that the picture covers (not empty).
    virtual void drawCanvas(int x, int y, const Canvas& source, const Rect& clipped) = 0;

    // -(points x dpi / 72) rounded, halves away from zero, as Windows' MulDiv does.
    static int FontHeightFor(int points, int dpi);

private:
    // Takes the background from the brush if the brush changed since it was last used,
    // as a device context selects a changed brush before the next drawing.
    void realizeBrush();

    int dpi_;
    Pen pen_;
    Brush brush_;
    Font font_;
    Point penPos_;
    Background background_;
    bool brushRealized_ = false;
};

} // namespace canvas
