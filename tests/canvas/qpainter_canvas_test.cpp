#include <gtest/gtest.h>

#include <QDir>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canvas/RecordingCanvas.h"
#include "tests/canvas/Printers.h"
#include "canvas/qt/QPainterCanvas.h"
#include "canvas/qt/SegmentStamps.h"
#include "canvas/qt/StepShapes.h"

using namespace canvas;

namespace {

constexpr Color Black = 0x000000;
constexpr Color White = 0xFFFFFF;
constexpr Color Red = 0x0000FF;
constexpr Color Green = 0x00FF00;
constexpr Color Blue = 0xFF0000;

// Fonts need a GUI application; one lives for the whole test run.
class QtCanvas : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "display_qt_tests";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
};

// The colour of a logical pixel, read at its top-left device pixel, as 0x00BBGGRR.
Color PixelAt(const QPainterCanvas& canvas, int x, int y, int dx = 0, int dy = 0)
{
    const double r = canvas.devicePixelRatio();
    const QColor c = canvas.image().pixelColor(int(x * r) + dx, int(y * r) + dy);
    return RGB(c.red(), c.green(), c.blue());
}

// The logical pixels in a box that differ from a colour: their bounding box and count.
struct Ink {
    Rect bounds{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    int count = 0;
};

Ink InkIn(const QPainterCanvas& canvas, Color background, Rect area = {})
{
    if (area.Empty())
        area = {0, 0, canvas.width(), canvas.height()};
    Ink ink;
    const double r = canvas.devicePixelRatio();
    const QImage& image = canvas.image();
    const QColor bg = ToQColor(background);
    for (int dy = int(area.Top * r); dy < int(area.Bottom * r); ++dy)
        for (int dx = int(area.Left * r); dx < int(area.Right * r); ++dx) {
            if (image.pixelColor(dx, dy) == bg)
                continue;
            const int x = int(dx / r), y = int(dy / r);
            ink.bounds = {std::min(ink.bounds.Left, x), std::min(ink.bounds.Top, y),
                          std::max(ink.bounds.Right, x + 1), std::max(ink.bounds.Bottom, y + 1)};
            ++ink.count;
        }
    return ink;
}

void Clear(Canvas& canvas, Color color)
{
    canvas.setBrushColor(color);
    canvas.FillRect({0, 0, canvas.width(), canvas.height()});
}

const double Ratios[] = {1.0, 2.0};

} // namespace

TEST_F(QtCanvas, ColoursMapFromBgrToRgbPixels)
{
    const Color colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00D7FF, 0x008000,
                             0xFFFF00, 0x808080, 0x123456, 0xFFFFFF, 0x000000};
    for (double ratio : Ratios)
        for (Color colour : colours) {
            QPainterCanvas canvas(40, 30, ratio);
            canvas.setBrushColor(colour);
            canvas.FillRect({5, 5, 15, 15});
            const QColor px = canvas.image().pixelColor(int(10 * ratio), int(10 * ratio));
            EXPECT_EQ(px.red(), colour & 0xFF) << std::hex << colour;
            EXPECT_EQ(px.green(), (colour >> 8) & 0xFF) << std::hex << colour;
            EXPECT_EQ(px.blue(), (colour >> 16) & 0xFF) << std::hex << colour;
        }
}

TEST_F(QtCanvas, BoxesCoverLeftTopButNotRightBottom)
{
    for (double ratio : Ratios) {
        QPainterCanvas canvas(40, 40, ratio);
        canvas.setBrushColor(Red);
        canvas.FillRect({10, 10, 20, 20});
        const int last = ratio > 1 ? 1 : 0; // the last device pixel of a logical one
        EXPECT_EQ(PixelAt(canvas, 10, 10), Red);
        EXPECT_EQ(PixelAt(canvas, 19, 19, last, last), Red);
        EXPECT_EQ(PixelAt(canvas, 20, 15), White);
        EXPECT_EQ(PixelAt(canvas, 15, 20), White);
        EXPECT_EQ(PixelAt(canvas, 9, 15, last, 0), White);
        EXPECT_EQ(InkIn(canvas, White).bounds, (Rect{10, 10, 20, 20}));
    }
}

TEST_F(QtCanvas, OnePixelLinesCoverTheirStartButNotTheirEnd)
{
    struct Case {
        Point from, to;
        Rect covered;
    };
    const Case cases[] = {
        {{10, 10}, {20, 10}, {10, 10, 20, 11}},
        {{20, 12}, {10, 12}, {11, 12, 21, 13}},
        {{5, 10}, {5, 30}, {5, 10, 6, 30}},
        {{7, 30}, {7, 10}, {7, 11, 8, 31}},
    };
    for (double ratio : Ratios)
        for (const Case& c : cases) {
            QPainterCanvas canvas(40, 40, ratio);
            canvas.setPenColor(Black);
            canvas.MoveTo(c.from.X, c.from.Y);
            canvas.LineTo(c.to.X, c.to.Y);
            const Ink ink = InkIn(canvas, White);
            EXPECT_EQ(ink.bounds, c.covered) << "ratio " << ratio << " to " << c.to.X << ","
                                             << c.to.Y;
            const int side = int(ratio);
            EXPECT_EQ(ink.count, c.covered.Width() * c.covered.Height() * side * side);
        }
    // Slanted lines: the start pixel is drawn, the end pixel is not.
    const Point slanted[][2] = {{{10, 10}, {30, 20}}, {{30, 20}, {10, 10}}, {{10, 30}, {15, 5}},
                                {{20, 5}, {5, 35}}, {{5, 5}, {25, 25}}};
    for (double ratio : Ratios)
        for (const auto& line : slanted) {
            QPainterCanvas canvas(40, 40, ratio);
            canvas.MoveTo(line[0].X, line[0].Y);
            canvas.LineTo(line[1].X, line[1].Y);
            EXPECT_EQ(PixelAt(canvas, line[0].X, line[0].Y), Black) << ratio;
            EXPECT_EQ(PixelAt(canvas, line[1].X, line[1].Y), White) << ratio;
        }
}

TEST_F(QtCanvas, DottedLinesAlternateAndTheirGapsTakeTheBackground)
{
    struct Case {
        PenStyle style;
        bool transparent;
        const char* row; // pixels 0..17 of the line: # pen, o brush, . untouched
    };
    const Case cases[] = {
        {PenStyle::Solid, false, "##################"},
        {PenStyle::Solid, true, "##################"},
        {PenStyle::Dot, false, "###ooo###ooo###ooo"},
        {PenStyle::Dot, true, "###...###...###..."},
    };
    for (double ratio : Ratios)
        for (const Case& c : cases) {
            QPainterCanvas canvas(40, 20, ratio);
            Clear(canvas, Blue);
            canvas.setBrushColor(Green);
            if (c.transparent)
                canvas.SetTransparentText();
            canvas.setPenColor(Red);
            canvas.setPenStyle(c.style);
            canvas.MoveTo(0, 5);
            canvas.LineTo(30, 5);
            std::string row;
            for (int x = 0; x < 18; ++x) {
                const Color px = PixelAt(canvas, x, 5);
                row += px == Red ? '#' : px == Green ? 'o' : px == Blue ? '.' : '?';
            }
            EXPECT_EQ(row, c.row) << "ratio " << ratio;
            EXPECT_EQ(PixelAt(canvas, 30, 5), Blue);
            EXPECT_EQ(PixelAt(canvas, 10, 6, 0, ratio > 1 ? 1 : 0), Blue) << "one pixel thick";
        }
}

TEST_F(QtCanvas, RectangleAndEllipseOutlineWithThePenAndFillWithTheBrush)
{
    enum class Fill { Solid, Clear };
    struct Case {
        bool ellipse;
        Fill fill;
    };
    const Case cases[] = {
        {false, Fill::Solid}, {false, Fill::Clear}, {true, Fill::Solid}, {true, Fill::Clear}};
    for (double ratio : Ratios)
        for (const Case& c : cases) {
            QPainterCanvas canvas(100, 100, ratio);
            Clear(canvas, Blue);
            canvas.setPenColor(Red);
            canvas.setBrushColor(Green);
            if (c.fill == Fill::Clear)
                canvas.setBrushStyle(BrushStyle::Clear);
            if (c.ellipse)
                canvas.Ellipse(10, 10, 91, 91);
            else
                canvas.Rectangle(10, 10, 91, 91);
            // The outline passes through the first and last pixels of the box.
            EXPECT_EQ(PixelAt(canvas, 10, 50), Red);
            EXPECT_EQ(PixelAt(canvas, 90, 50, ratio > 1 ? 1 : 0, 0), Red);
            EXPECT_EQ(PixelAt(canvas, 50, 10), Red);
            EXPECT_EQ(PixelAt(canvas, 50, 90, 0, ratio > 1 ? 1 : 0), Red);
            EXPECT_EQ(PixelAt(canvas, 91, 50), Blue);
            EXPECT_EQ(PixelAt(canvas, 50, 91), Blue);
            EXPECT_EQ(PixelAt(canvas, 9, 50), Blue);
            // The inside: filled, or untouched with a clear brush.
            const Color inside = c.fill == Fill::Solid ? Green : Blue;
            EXPECT_EQ(PixelAt(canvas, 50, 50), inside);
            EXPECT_EQ(PixelAt(canvas, 30, 70), inside);
            EXPECT_EQ(PixelAt(canvas, 11, 50), inside);
            // Corners of the box lie outside an ellipse.
            EXPECT_EQ(PixelAt(canvas, 12, 12), c.ellipse ? Blue : inside);
        }
}

TEST_F(QtCanvas, WithoutAPenTheFillEndsOnePixelShort)
{
    for (double ratio : Ratios) {
        QPainterCanvas canvas(40, 40, ratio);
        Clear(canvas, White);
        canvas.setPenStyle(PenStyle::Clear);
        canvas.setBrushColor(Green);
        canvas.Rectangle(10, 10, 20, 20);
        EXPECT_EQ(InkIn(canvas, White).bounds, (Rect{10, 10, 19, 19})) << ratio;
    }
}

TEST_F(QtCanvas, PolygonIsOutlinedAndFilled)
{
    QPainterCanvas canvas(60, 60);
    Clear(canvas, White);
    canvas.setPenColor(Red);
    canvas.setBrushColor(Green);
    canvas.Polygon({{10, 10}, {50, 10}, {30, 50}});
    EXPECT_EQ(PixelAt(canvas, 30, 10), Red);
    EXPECT_EQ(PixelAt(canvas, 30, 20), Green);
    EXPECT_EQ(PixelAt(canvas, 30, 50), Red);
    EXPECT_EQ(PixelAt(canvas, 12, 40), White);
    EXPECT_EQ(InkIn(canvas, White).bounds, (Rect{10, 10, 51, 51}));
    for (double ratio : Ratios) {
        QPainterCanvas sharp(60, 60, ratio);
        sharp.setBrushStyle(BrushStyle::Clear);
        sharp.Polygon({{10, 10}, {50, 10}, {30, 50}});
        EXPECT_EQ(InkIn(sharp, White).bounds, (Rect{10, 10, 51, 51})) << ratio;
        EXPECT_EQ(PixelAt(sharp, 30, 30), White) << "a clear brush leaves the inside";
    }
}

TEST_F(QtCanvas, FontHeightUsesTheSurfaceDpi)
{
    QPainterCanvas screen(10, 10);
    QPainterCanvas sharp(10, 10, 2.0);
    screen.setFontSize(8);
    sharp.setFontSize(8);
    EXPECT_EQ(screen.fontHeight(), -11);
    EXPECT_EQ(sharp.fontHeight(), -11) << "a pixel ratio keeps logical sizes";

    QImage page(850, 1100, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811); // 300 dpi
    page.setDotsPerMeterY(11811);
    QPainterCanvas printed(page);
    EXPECT_EQ(printed.dpi(), 300);
    printed.setFontSize(12);
    EXPECT_EQ(printed.fontHeight(), -50);
    EXPECT_EQ(printed.width(), 850);
    EXPECT_EQ(printed.height(), 1100);
    EXPECT_GE(printed.TextHeight("Hg"), 50);
}

TEST_F(QtCanvas, TextIsPlacedByTheTopLeftOfItsCell)
{
    for (double ratio : Ratios)
        for (int points : {8, 12, 16}) {
            QPainterCanvas canvas(200, 100, ratio);
            Clear(canvas, White);
            canvas.SetTransparentText();
            canvas.setFontSize(points);
            canvas.setFontColor(Black);
            const std::string text = "Hgy"; // a capital and descenders
            canvas.TextOut(40, 30, text);
            const Size cell = canvas.TextExtent(text);
            const Ink ink = InkIn(canvas, White);
            ASSERT_GT(ink.count, 0);
            EXPECT_GE(ink.bounds.Left, 40);
            EXPECT_GE(ink.bounds.Top, 30);
            EXPECT_LE(ink.bounds.Right, 40 + cell.cx + 1);
            EXPECT_LE(ink.bounds.Bottom, 30 + cell.cy);
            // The glyphs fill the cell: capitals reach near its top, descenders its bottom.
            EXPECT_LE(ink.bounds.Top, 30 + cell.cy / 3) << points << " pt, ratio " << ratio;
            EXPECT_GE(ink.bounds.Bottom, 30 + cell.cy * 2 / 3);
            EXPECT_GE(cell.cy, -canvas.fontHeight());
            EXPECT_EQ(canvas.PenPos(), (Point{40 + cell.cx, 30}));
        }
}

TEST_F(QtCanvas, OpaqueTextHasABoxOfTheBrushColourTransparentTextHasNone)
{
    for (double ratio : Ratios) {
        QPainterCanvas canvas(200, 60, ratio);
        Clear(canvas, Blue);
        canvas.setFontColor(White);
        canvas.setFontSize(10);
        canvas.SetTransparentText();
        canvas.TextOut(10, 10, " Wiring ");
        canvas.setBrushColor(Red);
        canvas.TextOut(100, 10, " Wiring ");
        const Size cell = canvas.TextExtent(" Wiring ");

        // Transparent: around and between the glyphs the blue stays.
        EXPECT_EQ(PixelAt(canvas, 10, 10), Blue);
        EXPECT_EQ(PixelAt(canvas, 11, 10 + cell.cy - 1), Blue);
        const Ink first = InkIn(canvas, Blue, {0, 0, 95, 60});
        EXPECT_GT(first.count, 0);
        // Opaque: the whole cell is red or glyph, nothing blue, and it ends at the cell.
        const Ink second = InkIn(canvas, Blue, {95, 0, 200, 60});
        EXPECT_EQ(second.bounds, (Rect{100, 10, 100 + cell.cx, 10 + cell.cy})) << ratio;
        EXPECT_EQ(second.count, int(cell.cx * cell.cy * ratio * ratio));
        EXPECT_EQ(PixelAt(canvas, 100, 10), Red);
        EXPECT_EQ(PixelAt(canvas, 100 + cell.cx - 1, 10 + cell.cy - 1), Red);
    }
}

TEST_F(QtCanvas, RotatedTextTurnsCounterClockwiseAndTheFontComesBack)
{
    for (double ratio : Ratios) {
        QPainterCanvas canvas(200, 200, ratio);
        Clear(canvas, White);
        canvas.SetTransparentText();
        canvas.setFontSize(12);
        const Font before = canvas.font();
        const std::string text = "Channel";
        const Size cell = canvas.TextExtent(text);
        canvas.AngleTextOut(text, 50, 150, 90);
        // Turned up: the text runs upwards from (50, 150), its cell lying to the right.
        const Ink turned = InkIn(canvas, White);
        ASSERT_GT(turned.count, 0);
        EXPECT_GE(turned.bounds.Left, 50);
        EXPECT_LE(turned.bounds.Right, 50 + cell.cy + 1);
        EXPECT_GE(turned.bounds.Top, 150 - cell.cx - 1);
        EXPECT_LE(turned.bounds.Bottom, 151);
        EXPECT_GT(turned.bounds.Height(), turned.bounds.Width());
        EXPECT_EQ(canvas.font(), before);

        // The next text is upright again.
        canvas.TextOut(100, 20, text);
        const Ink upright = InkIn(canvas, White, {90, 0, 200, 100});
        EXPECT_GT(upright.bounds.Width(), upright.bounds.Height());
        EXPECT_GE(upright.bounds.Top, 20);
        EXPECT_LE(upright.bounds.Bottom, 20 + cell.cy);
    }
}

TEST_F(QtCanvas, OpaqueRotatedTextTurnsItsBox)
{
    QPainterCanvas canvas(100, 100);
    Clear(canvas, White);
    canvas.setBrushColor(Red);
    canvas.setFontSize(10);
    const Size cell = canvas.TextExtent("ab");
    canvas.AngleTextOut("ab", 20, 80, 90);
    EXPECT_EQ(InkIn(canvas, White).bounds, (Rect{20, 80 - cell.cx, 20 + cell.cy, 80}));
}

namespace {

// A picture of width x height logical pixels at a device pixel ratio, with the
// resolution a window of that ratio has, for the painter to draw the reference into.
QImage ReferenceImage(int width, int height, double ratio)
{
    QImage image(qRound(width * ratio), qRound(height * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(qRound(96 * ratio / 0.0254));
    image.setDotsPerMeterY(qRound(96 * ratio / 0.0254));
    return image;
}

// The characters of `text` that the fonts Qt picks for `font` (with fontconfig's fallbacks)
// cannot draw: those drawn as the font's "missing glyph" box, which has ink of its own.
std::string MissingGlyphs(const QFont& font, const std::string& text)
{
    const QString q = QString::fromStdString(text);
    QTextLayout layout(q, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::string missing;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                missing += " glyph 0 in " + raw.familyName().toStdString();
    }
    for (const QChar c : q)
        if (!c.isSpace() && !c.isSurrogate()) {
            bool drawn = false;
            for (const QGlyphRun& run : layout.glyphRuns())
                drawn = drawn || run.rawFont().supportsCharacter(c);
            if (!drawn)
                missing += " U+" + QString::number(c.unicode(), 16).toStdString();
        }
    return missing;
}

} // namespace

TEST_F(QtCanvas, ChineseAndSymbolTextsRender)
{
    QPainterCanvas canvas(300, 40);
    Clear(canvas, White);
    canvas.SetTransparentText();
    canvas.setFontSize(12);
    for (const std::string text : {"\xE6\x96\x87\xE4\xBB\xB6", "Ua\xEF\xBC\x9A", "\xE2\x88\x9A ",
                                   "\xE2\x88\x91 PF: "}) {
        Clear(canvas, White);
        canvas.TextOut(5, 5, text);
        EXPECT_GT(canvas.TextWidth(text), 0);
        EXPECT_GT(InkIn(canvas, White).count, 10) << text;
        // Ink alone would also come from empty boxes: the font must have the glyphs.
        QFont font;
        if (!canvas.font().name.empty())
            font.setFamily(QString::fromStdString(canvas.font().name));
        font.setPixelSize(16);
        EXPECT_EQ(MissingGlyphs(font, text), "") << text;
    }
}

TEST_F(QtCanvas, CopyPutsTheWholePictureClippedToTheTarget)
{
    for (double sourceRatio : Ratios)
        for (double targetRatio : Ratios) {
            QPainterCanvas source(200, 100, sourceRatio);
            Clear(source, Red);
            source.setBrushColor(Green);
            source.FillRect({150, 80, 200, 100});
            QPainterCanvas box(100, 50, targetRatio);
            Clear(box, White);

            source.CopyTo(box);
            EXPECT_EQ(box.width(), 100);
            EXPECT_EQ(InkIn(box, Red).count, 0) << "the top-left part of the picture";

            box.Draw(-100, -50, source);
            EXPECT_EQ(PixelAt(box, 49, 29), Red);
            EXPECT_EQ(PixelAt(box, 50, 30), Green);
            EXPECT_EQ(PixelAt(box, 99, 49), Green);
            EXPECT_EQ(box.image().size(), QSize(int(100 * targetRatio), int(50 * targetRatio)));
        }
}

TEST_F(QtCanvas, CopyOntoADeviceAndOntoItself)
{
    QPainterCanvas source(20, 20);
    Clear(source, Red);
    QImage device(30, 30, QImage::Format_RGB32);
    device.fill(Qt::white);
    {
        QPainterCanvas onDevice(device);
        EXPECT_EQ(onDevice.width(), 30);
        onDevice.Draw(15, 15, source);
        EXPECT_THROW(source.Draw(0, 0, onDevice), std::invalid_argument);
        RecordingCanvas recording(20, 20);
        EXPECT_THROW(onDevice.Draw(0, 0, recording), std::invalid_argument);
    }
    EXPECT_EQ(device.pixelColor(14, 14), QColor(Qt::white));
    EXPECT_EQ(device.pixelColor(15, 15), QColor(Qt::red));
    EXPECT_EQ(device.pixelColor(29, 29), QColor(Qt::red));

    source.setBrushColor(Green);
    source.FillRect({0, 0, 5, 5});
    source.Draw(10, 10, source);
    EXPECT_EQ(PixelAt(source, 12, 12), Green);
    EXPECT_EQ(PixelAt(source, 2, 2), Green);
    EXPECT_EQ(PixelAt(source, 16, 16), Red);
}

TEST_F(QtCanvas, DrawingGoesOnAfterTheImageIsRead)
{
    QPainterCanvas canvas(20, 20);
    canvas.setBrushColor(Red);
    canvas.FillRect({0, 0, 10, 10});
    const QImage first = canvas.image().copy();
    canvas.FillRect({10, 10, 20, 20});
    EXPECT_EQ(first.pixelColor(15, 15), QColor(Qt::white));
    EXPECT_EQ(PixelAt(canvas, 15, 15), Red);
}

TEST_F(QtCanvas, SavesPngAtFullResolution)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPainterCanvas canvas(64, 32, 2.0);
    canvas.setBrushColor(0x00D7FF);
    canvas.FillRect({0, 0, 64, 32});
    const std::string path = QDir(dir.path()).filePath("surface.png").toStdString();
    ASSERT_TRUE(canvas.SavePng(path));
    const QImage read(QString::fromStdString(path));
    EXPECT_EQ(read.size(), QSize(128, 64));
    EXPECT_EQ(read.pixelColor(100, 50), QColor(0xFF, 0xD7, 0x00));
    EXPECT_FALSE(canvas.SavePng(QDir(dir.path()).filePath("no/such/folder/x.png").toStdString()));
}

// The segments of a wide pen that an off-screen surface hands to the painter
// together cover exactly the pixels they cover one by one on a device, also across
// a change of pen and a break in the trace.
TEST_F(QtCanvas, WideTracesDrawnTogetherCoverTheSamePixelsAsOneByOne)
{
    const std::vector<Point> trace = {{3, 30}, {10, 5}, {17, 42}, {24, 20}, {31, 20},
                                      {38, 8}, {45, 45}, {52, 25}, {59, 26}};
    auto draw = [&](Canvas& c) {
        c.setBrushColor(White);
        c.FillRect({0, 0, 64, 50});
        for (int width : {2, 3, 5}) {
            c.setPenColor(width == 3 ? Red : Blue);
            c.setPenWidth(width);
            c.MoveTo(trace[0].X, trace[0].Y + width);
            for (size_t i = 1; i < trace.size(); ++i) {
                if (i == 5)
                    c.MoveTo(trace[i].X, trace[i].Y + width + 1);
                c.LineTo(trace[i].X, trace[i].Y + width);
            }
            if (width == 3)
                c.FillRect({20, 20, 30, 30});  // drawn over the red trace, under the last blue one
        }
    };
    for (double ratio : {1.0, 2.0}) {
        QPainterCanvas together(64, 50, ratio);
        draw(together);
        QImage reference = ReferenceImage(64, 50, ratio);
        {
            QPainterCanvas oneByOne(reference);
            draw(oneByOne);
        }
        EXPECT_TRUE(together.image().convertToFormat(QImage::Format_RGB32) == reference) << "ratio " << ratio;
    }
}

// A trace two pixels wide is set into the picture as a band over each one-pixel step:
// the same ink as its lines stroked one by one, give or take the round ends, and clipped
// to the picture however far its points lie outside. Other pens draw line by line.
TEST_F(QtCanvas, TracesTwoPixelsWideCoverTheirSteps)
{
    const int y[] = {10, 10, 14, 6, -500, 3000, 12};
    for (const int width : {1, 2}) {
        SCOPED_TRACE(width);
        QPainterCanvas traced(20, 20), stroked(20, 20);
        for (QPainterCanvas* c : {&traced, &stroked}) {
            Clear(*c, Black);
            c->setPenColor(Green);
            c->setPenWidth(width);
        }
        traced.Trace(2, y, 4);
        stroked.MoveTo(2, y[0]);
        for (int i = 1; i < 4; ++i)
            stroked.LineTo(2 + i, y[i]);
        EXPECT_EQ(traced.PenPos(), (Point{5, 6}));
        const Ink a = InkIn(traced, Black), b = InkIn(stroked, Black);
        if (width == 1) {
            EXPECT_EQ(traced.image(), stroked.image());
            continue;
        }
        EXPECT_EQ(PixelAt(traced, 2, 10), Green);
        EXPECT_EQ(PixelAt(traced, 4, 7), Green) << "the steep step is covered";
        EXPECT_EQ(PixelAt(traced, 9, 10), Black);
        EXPECT_LE(std::abs(a.bounds.Left - b.bounds.Left), 1);
        EXPECT_LE(std::abs(a.bounds.Right - b.bounds.Right), 1);
        EXPECT_LE(std::abs(a.bounds.Top - b.bounds.Top), 1);
        EXPECT_LE(std::abs(a.bounds.Bottom - b.bounds.Bottom), 1);
        // Points far outside the picture are clipped, not written past it.
        QPainterCanvas outside(20, 20);
        Clear(outside, Black);
        outside.setPenColor(Green);
        outside.setPenWidth(2);
        outside.Trace(0, y + 3, 4);
        EXPECT_EQ(PixelAt(outside, 0, 0), Green);
        EXPECT_EQ(PixelAt(outside, 1, 19), Green);
    }
}

// Traces two pixels wide drawn one after another are set into the picture together; the
// picture is the same as their bands set one step after another in drawing order (worked
// out here pixel by pixel): later traces over earlier ones wherever they cross, traces
// that swing across the whole picture, reach past its edges or lie wholly outside it,
// one that starts before the picture's left edge, and a fill drawn between traces that
// covers the ones before it and lies under the ones after it.
TEST_F(QtCanvas, TracesDrawnTogetherSetTheirBandsInDrawingOrder)
{
    constexpr int W = 48, H = 40;
    struct Drawn {
        int x0;
        std::vector<int> y; // empty: the fill instead of a trace
        Color color;
    };
    const std::vector<Drawn> drawn = {
        {0, {0, 39, 1, 38, 2, 37, 20, 20, 20, 5, 35, 10, 30, 15, 25}, Red},
        {3, {39, 0, 39, 0, 19, 21, 19, 21, 0, 39, 0, 39}, Green},
        {-4, {10, 12, 14, 16, 18, 20, 22, 24, 26, 28}, Blue},
        {40, {-500, 3000, 12, 1000000, -1000000, 7, 41, 39, 39, 39, 39, 0}, 0x00FFFF},
        {10, {-50, -3}, 0xFF00FF},   // above the picture
        {12, {41, 60}, 0xFF00FF},    // below it
        {60, {5, 6, 7}, 0xFF00FF},   // right of it
        {-9, {5, 6, 7}, 0xFF00FF},   // left of it
        {20, {}, 0x808080},          // the fill
        {16, {2, 38, 2, 38, 2, 38, 2, 38, 2, 38, 2, 38, 2, 38}, 0x00FF80},
        {18, {30, 30, 30, 29, 31, 30}, White},
    };
    const canvas::Rect fill{20, 8, 34, 30};

    QPainterCanvas together(W, H);
    Clear(together, Black);
    together.setPenWidth(2);
    QImage expected(W, H, QImage::Format_RGB32);
    expected.fill(ToQColor(Black));
    for (const Drawn& d : drawn) {
        const QRgb ink = ToQColor(d.color).rgb();
        if (d.y.empty()) {
            together.setBrushColor(d.color);
            together.FillRect(fill);
            for (int y = fill.Top; y < fill.Bottom; ++y)
                for (int x = fill.Left; x < fill.Right; ++x)
                    expected.setPixel(x, y, ink);
            continue;
        }
        together.setPenColor(d.color);
        together.Trace(d.x0, d.y.data(), static_cast<int>(d.y.size()));
        // Over the step from point i - 1 to point i: columns x0 + i - 1 and x0 + i, from
        // the higher row to one below the lower, inside the picture.
        for (std::size_t i = 1; i < d.y.size(); ++i) {
            const long long top = std::min(d.y[i - 1], d.y[i]), bottom = std::max(d.y[i - 1], d.y[i]) + 1LL;
            for (int x = d.x0 + static_cast<int>(i) - 1; x <= d.x0 + static_cast<int>(i); ++x)
                for (long long y = std::max(top, 0LL); y <= std::min(bottom, H - 1LL); ++y)
                    if (x >= 0 && x < W)
                        expected.setPixel(x, static_cast<int>(y), ink);
        }
    }
    EXPECT_TRUE(together.image() == expected);
}

// Short segments of a solid pen are stamped from shapes learnt elsewhere in the picture
// or on other surfaces of other sizes: wherever they lie (across the coordinates where the
// floating-point rounding of the stroke changes, at the picture's edges, along the axes)
// and whatever their width, they cover the pixels the painter covers when it strokes them
// one by one on a device.
TEST_F(QtCanvas, StampedSegmentsCoverThePaintersPixelsAnywhere)
{
    const int cell = 40;
    // Wider, then taller than the surfaces before.
    const QSize sizes[] = {{1100, 800}, {1700, 260}, {260, 1300}};
    for (double ratio : Ratios)
        for (const QSize size : sizes) {
            const int width = size.width(), height = size.height();
            std::mt19937 random(11);
            const auto upTo = [&](int n) { return static_cast<int>(random() % (2 * n + 1)) - n; };
            QPainterCanvas stamped(width, height, ratio);
            QImage reference = ReferenceImage(width, height, ratio);
            QPainterCanvas painted(reference);
            for (int round = 0; round < 8; ++round) {
                const int pen = std::array{1, 2, 3, 5}[round % 4];
                // One segment in each cell, the same few shapes again and again.
                std::vector<std::pair<Point, Point>> segments;
                for (int y = 0; y < height; y += cell)
                    for (int x = 0; x < width; x += cell) {
                        const Point from{x + cell / 2 + upTo(cell / 2 - 8), y + cell / 2 + upTo(cell / 2 - 8)};
                        const int kind = static_cast<int>(random() % 8);
                        const Point to{from.X + (kind == 0 ? 0 : upTo(7)), from.Y + (kind == 1 ? 0 : upTo(7))};
                        segments.emplace_back(from, to);
                    }
                segments.emplace_back(Point{5, 3}, Point{width - 7, height - 2}); // long, edge to edge
                for (Canvas* c : {static_cast<Canvas*>(&stamped), static_cast<Canvas*>(&painted)}) {
                    Clear(*c, Black);
                    c->setPenColor(round % 2 ? Red : White);
                    c->setPenWidth(pen);
                    for (const auto& [from, to] : segments) {
                        c->MoveTo(from.X, from.Y);
                        c->LineTo(to.X, to.Y);
                    }
                }
                painted.FinishPendingDrawing();
                EXPECT_TRUE(stamped.image() == reference)
                    << "ratio " << ratio << ", " << width << " x " << height << ", round " << round;
            }
        }
}

// At a whole pixel ratio above 1 a trace two pixels wide is set into the picture step by
// step as the painter strokes it: the same pixels as its lines stroked one by one on a
// device, for flat, short and chart-high steps of either sign and parity, traces crossing
// one another (the later on top), reaching past the picture's edges or lying far outside
// it, and a fill drawn between traces.
TEST_F(QtCanvas, TracesAtHigherRatiosCoverThePaintersPixels)
{
    constexpr int W = 120, H = 130;
    std::vector<int> ramp; // every step height from 0 to 15, up then down
    for (int d = 0, y = 2; d <= 15; y += d, ++d)
        ramp.push_back(y);
    for (int d = 15, y = ramp.back(); d >= 0; y -= d, --d)
        ramp.push_back(y);
    struct Drawn {
        int x0;
        std::vector<int> y; // empty: the fill instead of a trace
        Color color;
    };
    struct Case {
        const char* what;
        std::vector<Drawn> drawn;
    };
    const std::vector<Case> cases = {
        {"flat and short steps", {{10, {40, 40, 41, 39, 39, 44, 32, 32, 33, 33, 40}, Red}}},
        {"every height up to 15", {{3, ramp, Green}, {30, std::vector<int>(ramp.rbegin(), ramp.rend()), Blue}}},
        {"chart-high steps",
         {{0, {0, 129, 1, 128, 64, 65, 0, 129, 129, 0, 0, 127, 2, 126, 3}, White},
          {5, {129, 0, 128, 1, 127, 2, 60, 61, 62, 60, 0, 129}, Red}}},
        {"crossing traces, the later on top",
         {{0, {10, 60, 20, 50, 30, 40, 35, 35, 35, 90, 100, 5}, Red},
          {2, {60, 10, 50, 20, 40, 30, 36, 34, 35, 0, 120, 60}, Green},
          {1, {35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35}, Blue}}},
        {"past the edges and far outside",
         {{-3, {5, -4, 3, 0, 0, 1, 129, 131, 140, 125}, Green},
          {W - 6, {-500, 3000, 12, 1000000, -1000000, 7, 20, 131}, White},
          {50, {-50, -3, -2, -30}, Red},
          {60, {135, 131, 130, 200}, Red},
          {W + 1, {5, 6, 7}, Red}}},
        {"a fill between traces",
         {{0, {20, 110, 20, 110, 20, 110, 20, 110, 20}, Red}, {4, {}, 0x808080}, {2, {30, 100, 30, 100, 30}, Blue}}},
    };
    for (const double ratio : {2.0, 3.0})
        for (const Case& c : cases) {
            QPainterCanvas traced(W, H, ratio);
            QImage reference = ReferenceImage(W, H, ratio);
            {
                QPainterCanvas stroked(reference);
                for (Canvas* s : {static_cast<Canvas*>(&traced), static_cast<Canvas*>(&stroked)}) {
                    Clear(*s, Black);
                    s->setPenWidth(2);
                    for (const Drawn& d : c.drawn) {
                        if (d.y.empty()) {
                            s->setBrushColor(d.color);
                            s->FillRect({20, 15, 60, 90});
                            continue;
                        }
                        s->setPenColor(d.color);
                        if (s == &traced) {
                            s->Trace(d.x0, d.y.data(), static_cast<int>(d.y.size()));
                            continue;
                        }
                        s->MoveTo(d.x0, d.y[0]);
                        for (std::size_t i = 1; i < d.y.size(); ++i)
                            s->LineTo(d.x0 + static_cast<int>(i), d.y[i]);
                    }
                }
            }
            EXPECT_TRUE(traced.image() == reference) << c.what << ", ratio " << ratio;
        }
}

// The shapes of segments and trace steps are learnt once for all surfaces of a pixel
// ratio: a new surface of another size (a page shown again, a window resized) draws the
// same segments and traces with what the first one learnt, and the same pixels.
TEST_F(QtCanvas, ShapesLearntOnOneSurfaceServeTheNext)
{
    const int y[] = {40, 95, 12, 13, 70, 41, 41, 100, 5};
    const auto draw = [&](QPainterCanvas& c) {
        Clear(c, Black);
        c.setPenColor(Red);
        c.setPenWidth(3);
        c.MoveTo(10, 10);
        for (const Point to : {Point{14, 17}, Point{19, 13}, Point{23, 30}, Point{30, 22}})
            c.LineTo(to.X, to.Y);
        c.setPenColor(Green);
        c.setPenWidth(2);
        c.Trace(40, y, 9);
    };
    QPainterCanvas first(100, 110, 2.0);
    draw(first);
    first.image();
    const std::size_t segments = SegmentStamps::ForRatio(2).Learnt();
    const int steps = StepShapes::ForRatio(2).Learnt();
    QPainterCanvas next(140, 120, 2.0);
    draw(next);
    EXPECT_EQ(next.image().copy(0, 0, 200, 220), first.image());
    EXPECT_EQ(SegmentStamps::ForRatio(2).Learnt(), segments);
    EXPECT_EQ(StepShapes::ForRatio(2).Learnt(), steps);
}

// Surfaces drawn on two threads at once, each learning shapes neither has seen (a pen
// four pixels wide, steps over a thousand pixels tall), still cover the painter's
// pixels.
TEST_F(QtCanvas, SurfacesOnTwoThreadsLearnTogether)
{
    constexpr int W = 200, H = 150;
    constexpr double ratio = 3.0;
    const auto draw = [](Canvas& c, int seed) {
        Clear(c, Black);
        c.setPenColor(White);
        c.setPenWidth(4);
        c.MoveTo(10, 10);
        for (int i = 1; i < 40; ++i)
            c.LineTo(10 + 4 * i, 20 + (i * seed) % 11 * 10);
        std::vector<int> y;
        for (int i = 0; i < 60; ++i)
            y.push_back(i % 2 ? -500 - 17 * i - seed : 700 + 13 * i + seed);
        c.setPenColor(Red);
        c.setPenWidth(2);
        if (auto* surface = dynamic_cast<QPainterCanvas*>(&c)) {
            surface->Trace(20, y.data(), static_cast<int>(y.size()));
            return;
        }
        c.MoveTo(20, y[0]);
        for (std::size_t i = 1; i < y.size(); ++i)
            c.LineTo(20 + static_cast<int>(i), y[i]);
    };
    std::vector<QImage> references;
    for (const int seed : {3, 7}) {
        QImage& reference = references.emplace_back(ReferenceImage(W, H, ratio));
        QPainterCanvas stroked(reference);
        draw(stroked, seed);
    }
    std::vector<std::unique_ptr<QPainterCanvas>> surfaces;
    std::vector<std::thread> threads;
    for (const int seed : {3, 7}) {
        surfaces.push_back(std::make_unique<QPainterCanvas>(W, H, ratio));
        threads.emplace_back([&surface = *surfaces.back(), seed, &draw] {
            draw(surface, seed);
            surface.image();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(surfaces[0]->image() == references[0]);
    EXPECT_TRUE(surfaces[1]->image() == references[1]);
}
