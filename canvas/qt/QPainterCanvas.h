#pragma once
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/qt/SegmentStamps.h"
#include "canvas/qt/StepShapes.h"
#include "canvas/qt/TraceBands.h"

class QPainter;
class QPaintDevice;

namespace canvas {

QColor ToQColor(Color color);

// The canvas on a Qt paint device, with the exact pixel rules of the Canvas class:
// shapes are drawn without anti-aliasing so that they cover the same pixels as they
// would on a Windows device context; text is anti-aliased.
//
// Two kinds of surface:
// - off-screen: owns an image, white at first. With a device pixel ratio above 1 the
//   image has that many device pixels per logical pixel: coordinates, sizes and font
//   heights stay logical, but lines, shapes and text are drawn at the full resolution
//   of a high-DPI screen.
// - on a device: a widget during its paint event, a QPrinter or QPdfWriter page, or an
//   image the caller owns. The canvas paints through a QPainter that stays open for its
//   whole life, so a printer's newPage() may be called between pages.
class QPainterCanvas : public Canvas {
public:
    // Off-screen surface of width x height logical pixels; `dpi` turns font points into
    // logical pixels (96 for screen bitmaps).
    QPainterCanvas(int width, int height, double devicePixelRatio = 1.0, int dpi = 96);
    // Surface on a device, whose size it takes (logical pixels for widgets and images
    // with a pixel ratio, device pixels for printers). Without `dpi` the device's own
    // vertical resolution is used: a printer's dots per inch, a screen's logical dpi.
    explicit QPainterCanvas(QPaintDevice& device, std::optional<int> dpi = std::nullopt);
    ~QPainterCanvas() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    double devicePixelRatio() const { return devicePixelRatio_; }

    // The picture of an off-screen surface (a null image on a device surface). Finishes
    // the drawing done so far; the next operation carries on drawing into it.
    const QImage& image() const;
    // Hands everything drawn so far to the painter (before a printer's newPage(), or
    // before the device's painting ends).
    void FinishPendingDrawing() { flushLines(); }
    // Writes the off-screen picture as PNG, at its full device resolution. False when
    // the file cannot be written or the surface is on a device.
    bool SavePng(const std::string& path) const;

protected:
    void drawLine(Point from, Point to, const Pen& pen, const Background& gaps) override;
    // Off-screen traces two pixels wide are collected and set straight into the picture
    // (see TraceBands) instead of being stroked: the recorder's chart draws twelve of them
    // over 1600 columns at every redraw, each step up to the whole chart high when a long
    // recording is squeezed into the width. At pixel ratio 1 as bands; at ratios 2 and 3
    // as the painter's own pixels for each step (see StepShapes).
    void drawTrace(int x0, const int* y, int n, const Pen& pen, const Background& gaps) override;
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
    // The source must be an off-screen QPainterCanvas; anything else throws
    // std::invalid_argument.
    void drawCanvas(int x, int y, const Canvas& source, const Rect& clipped) override;

private:
    enum class Shape { Rectangle, Ellipse };

    // The painter, begun on first use, with pending trace segments drawn first;
    // nullptr when there is nothing to paint on.
    QPainter* painter();
    QPainter* beginPainting();
    void endPainting() const;
    // Sets the collected traces into the picture, then draws the consecutive segments of
    // one solid pen together: stamped straight into the picture where the stamps can
    // (see SegmentStamps), the rest handed to the painter at once; each is still stroked
    // on its own (the same pixels), without the cost of setting up the painter for every
    // one of a trace's thousands of segments.
    //
    // Two ways of writing pixels directly, kept apart because they promise different
    // pixels: a stamp is exactly what the painter covers for a short segment of any solid
    // pen at any whole pixel ratio (the record view's lines, drawn by the painter before
    // and tested against it), learnt from the painter itself; a trace band at pixel ratio
    // 1 is the chart's own rule for unit steps of any height, which differs from a stroke
    // at the round ends (at higher ratios the chart's steps are the painter's, see
    // StepShapes). Setting bands for the record view's segments would change its pixels.
    void flushLines();
    // The off-screen picture for writing into directly: the painter, if drawing, is ended.
    QImage& pixels();
    const QFont& qFont(const Font& font) const;
    // Metrics of the last font turned into a QFont.
    const QFontMetrics& qFontMetrics(const Font& font) const;
    void drawShape(Shape shape, const Rect& box, const Pen& pen, const Brush& brush,
                   const Background& gaps);

    int width_;
    int height_;
    double devicePixelRatio_ = 1.0;
    // Off-screen picture, or the device drawn on.
    mutable QImage image_;
    QPaintDevice* device_ = nullptr;
    mutable std::unique_ptr<QPainter> painter_;
    std::vector<std::pair<Point, Point>> pendingLines_;
    Pen pendingPen_;
    // Off-screen surfaces at a whole-number pixel ratio: the segment shapes of that ratio,
    // shared by all surfaces.
    SegmentStamps* stamps_ = nullptr;
    // Off-screen surfaces at pixel ratio 2 or 3: the painter's steps of a trace, shared
    // likewise.
    StepShapes* steps_ = nullptr;
    // Traces two pixels wide not yet set into the picture.
    TraceBands bands_;
    // The last font turned into a QFont.
    mutable std::optional<Font> cachedFont_;
    mutable QFont cachedQFont_;
    mutable std::optional<QFontMetrics> cachedMetrics_;
};

} // namespace canvas
