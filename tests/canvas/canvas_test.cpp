/*
 * Tests the recording canvas: colour packing, font height from points and dpi, how the text
 * background follows the brush, and the ops recorded for lines, text, boxes, shapes, copies and
 * traces. Each test drives a RecordingCanvas through its drawing calls, then reads back ops(),
 * lines(), texts() or PenPos() and compares the recorded kind, rect, points, pen, brush, font and
 * background. Table tests build a fresh canvas for each case, so state set in one case cannot
 * reach the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/RecordingCanvas.h"
#include "tests/canvas/Printers.h"

using namespace canvas;

namespace {

// Colours are 0x00BBGGRR with red in the low byte, so pure red is 0x0000FF and pure blue 0xFF0000.
constexpr Color Red = 0x0000FF;
constexpr Color Green = 0x00FF00;
constexpr Color Blue = 0xFF0000;
constexpr Color White = 0xFFFFFF;

} // namespace

TEST(Canvas, ColourComponentsAreRedInTheLowByte)
{
    EXPECT_EQ(RGB(0xFF, 0xD7, 0x00), 0x00D7FF);
    EXPECT_EQ(RedOf(0x00D7FF), 0xFF);
    EXPECT_EQ(GreenOf(0x00D7FF), 0xD7);
    EXPECT_EQ(BlueOf(0x00D7FF), 0x00);
    // BlueOf takes bits 16 to 23 only: 0x7F123456 gives 0x12, and the 0x7F above it is ignored.
    EXPECT_EQ(BlueOf(0x7F123456), 0x12); // the high byte is not a colour component
}

TEST(Canvas, FontHeightIsNegativePointsTimesDpiOver72Rounded)
{
    struct Case {
        int points;
        int dpi;
        int height;
    };
    // Height is minus points x dpi / 72, rounded: 11 pt at 96 dpi is 14.67, so -15; 3 pt at 300
    // dpi is exactly 12.5 and rounds away from zero to -13; 0 pt gives 0.
    const Case cases[] = {
        {6, 96, -8},    {8, 96, -11},   {10, 96, -13},  {11, 96, -15}, {12, 96, -16},
        {14, 96, -19},  {16, 96, -21},  {8, 72, -8},    {3, 300, -13}, // 12.5: away from zero
        {6, 600, -50},  {16, 1200, -267}, {0, 96, 0},
    };
    for (const Case& c : cases) {
        // A new canvas for each case sets the dpi that the height is worked out from.
        RecordingCanvas canvas(100, 100, c.dpi);
        canvas.setFontSize(c.points);
        EXPECT_EQ(canvas.fontHeight(), c.height) << c.points << " pt at " << c.dpi << " dpi";
    }
}

// The text background the views rely on: a table of steps, each followed by one text.
TEST(Canvas, TextBackgroundFollowsTheBrushLikeVcl)
{
    using Step = std::function<void(Canvas&)>;
    // Each Step is one or more calls applied to the canvas before the single text that the case
    // inspects.
    const Step transparent = [](Canvas& c) { c.SetTransparentText(); };
    const auto brush = [](Color color) { return Step([color](Canvas& c) { c.setBrushColor(color); }); };
    const auto brushStyle = [](BrushStyle s) { return Step([s](Canvas& c) { c.setBrushStyle(s); }); };
    // Font, pen, line and fill calls that must leave the text background as it was.
    const Step other = [](Canvas& c) {
        c.setFontColor(Red);
        c.setFontSize(14);
        c.setPenColor(Green);
        c.MoveTo(1, 1);
        c.LineTo(5, 5);
        c.FillRect({0, 0, 4, 4});
    };
    const Step text = [](Canvas& c) { c.TextOut(0, 0, "x"); };

    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool opaque;
        Color color; // when opaque
    };
    // The cases set the rules: only a real change of brush colour, or clear to solid style, makes
    // text opaque again; setting the colour or style already in effect keeps it transparent; a
    // clear brush makes text transparent until its colour is set.
    const Case cases[] = {
        {"a fresh surface: opaque white", {}, true, White},
        {"transparent text", {transparent}, false, 0},
        {"brush colour changed after transparent", {transparent, brush(Red)}, true, Red},
        {"brush set to the colour it has", {brush(Red), transparent, brush(Red)}, false, 0},
        {"brush changed just before transparent", {brush(Red), transparent}, false, 0},
        {"transparent lasts over several texts", {transparent, text, text}, false, 0},
        {"font, pen and fills keep transparent", {transparent, other}, false, 0},
        {"solid style set again changes nothing", {transparent, brushStyle(BrushStyle::Solid)},
         false, 0},
        {"clear brush", {brushStyle(BrushStyle::Clear)}, false, 0},
        {"colour of a clear brush makes it solid", {brushStyle(BrushStyle::Clear), brush(White)},
         true, White},
        {"clear then solid again", {brush(Blue), brushStyle(BrushStyle::Clear),
                                    brushStyle(BrushStyle::Solid)}, true, Blue},
        {"inverse tags one after another", {transparent, brush(Red), text, brush(Blue)}, true, Blue},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        for (const Step& step : c.steps)
            step(canvas);
        // clear() drops the ops the steps recorded, so only the label is checked; the cases need
        // it to keep the brush and background state, as "transparent text" still expects
        // transparent afterwards.
        canvas.clear();
        canvas.TextOut(10, 20, "label");
        // ASSERT ends this case before texts()[0] is read if the label was not recorded.
        ASSERT_EQ(canvas.texts().size(), 1u) << c.name;
        const Background bg = canvas.texts()[0]->background;
        EXPECT_EQ(bg.opaque, c.opaque) << c.name;
        // A transparent background's colour is not compared, which is why those cases give 0.
        if (c.opaque) {
            EXPECT_EQ(bg.color, c.color) << c.name;
        }
        // The canvas's current textBackground() must equal the one the text was recorded with.
        EXPECT_EQ(canvas.textBackground(), bg) << c.name;
    }
}

TEST(Canvas, TransparentTextLeavesTheBrushFilling)
{
    RecordingCanvas canvas;
    canvas.setBrushColor(Green);
    canvas.SetTransparentText();
    canvas.FillRect({0, 0, 10, 10});
    canvas.Rectangle(0, 0, 10, 10);
    // Both shapes are still recorded after SetTransparentText: it sets only the text background,
    // and the brush stays solid green.
    ASSERT_EQ(canvas.ops().size(), 2u);
    EXPECT_EQ(canvas.ops()[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(canvas.ops()[1].brush, (Brush{Green, BrushStyle::Solid}));

    canvas.clear();
    canvas.setBrushStyle(BrushStyle::Clear);
    canvas.FillRect({0, 0, 10, 10});
    // With a clear brush FillRect records no op at all, rather than an op carrying a clear brush.
    EXPECT_TRUE(canvas.ops().empty()) << "a clear brush fills nothing";
}

TEST(Canvas, DottedLineGapsTakeTheBackgroundInEffect)
{
    RecordingCanvas canvas;
    canvas.setBrushColor(Green);
    canvas.setPenStyle(PenStyle::Dot);
    canvas.MoveTo(0, 5);
    canvas.LineTo(50, 5);
    canvas.SetTransparentText();
    canvas.LineTo(50, 50);
    const auto lines = canvas.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The dotted line drawn before SetTransparentText carries the brush colour as an opaque
    // background for its gaps; the line drawn after it does not.
    EXPECT_EQ(lines[0]->background, (Background{true, Green}));
    EXPECT_FALSE(lines[1]->background.opaque);
}

TEST(Canvas, LinesRunFromTheCurrentPoint)
{
    RecordingCanvas canvas;
    canvas.setPenColor(Red);
    canvas.setPenWidth(2);
    canvas.MoveTo(10, 20);
    canvas.LineTo(30, 40);
    canvas.LineTo(50, 20);
    canvas.setPenStyle(PenStyle::Clear);
    // With a clear pen LineTo records nothing but still moves the current point to (60, 60), so
    // the blue line below starts there.
    canvas.LineTo(60, 60); // moves without drawing
    canvas.setPenStyle(PenStyle::Solid);
    canvas.setPenColor(Blue);
    canvas.LineTo(70, 60);
    // A line to the point already current records nothing, and PenPos stays (70, 60).
    canvas.LineTo(70, 60); // zero length: nothing

    const auto red = canvas.lines(Red);
    ASSERT_EQ(red.size(), 2u);
    // Each LineTo records its own two-point line from the previous current point; consecutive
    // lines are not joined into one polyline.
    EXPECT_EQ(red[0]->points, (std::vector<Point>{{10, 20}, {30, 40}}));
    EXPECT_EQ(red[1]->points, (std::vector<Point>{{30, 40}, {50, 20}}));
    EXPECT_EQ(red[0]->pen.width, 2);
    const auto blue = canvas.lines(Blue);
    ASSERT_EQ(blue.size(), 1u);
    EXPECT_EQ(blue[0]->points, (std::vector<Point>{{60, 60}, {70, 60}}));
    EXPECT_EQ(canvas.PenPos(), (Point{70, 60}));
}

TEST(Canvas, TextOutPlacesTheCellTopLeftAndMovesTheCurrentPoint)
{
    RecordingCanvas canvas;
    // 12 pt at 96 dpi is 12 x 96 / 72 = 16 pixels, hence the height -16 checked below.
    canvas.setFontSize(12); // 16 pixels: characters 8 wide, cell 20 high
    canvas.setFontColor(Blue);
    canvas.setFontStyle(FontStyle::BoldItalic);
    ASSERT_EQ(canvas.fontHeight(), -16);
    EXPECT_EQ(canvas.TextExtent("abc"), (Size{24, 20}));
    // Width counts code points, not bytes: 24 / 8 gives three characters here, and 16 / 8 gives
    // two in the next check.
    EXPECT_EQ(canvas.TextWidth("Ua\xEF\xBC\x9A"), 24) << "UTF-8 counts code points";
    EXPECT_EQ(canvas.TextWidth("\xE2\x88\x9A "), 16);

    canvas.TextOut(100, 50, "abc");
    // TextOut moves the current point by the text width, 100 + 24 = 124, and leaves y at 50.
    EXPECT_EQ(canvas.PenPos(), (Point{124, 50}));
    canvas.LineTo(124, 80);
    const DrawOp* t = canvas.findText("abc");
    ASSERT_NE(t, nullptr);
    // The recorded rect is the text cell with the given point as its top-left: 24 wide and 20
    // high.
    EXPECT_EQ(t->rect, (Rect{100, 50, 124, 70}));
    EXPECT_EQ(t->font.color, Blue);
    EXPECT_EQ(t->font.style, FontStyle::BoldItalic);
    EXPECT_EQ(t->fontHeight, -16);
    EXPECT_EQ(canvas.textsAt(100, 50).size(), 1u);
    // textsAt matches the exact top-left only, so one pixel lower finds nothing.
    EXPECT_TRUE(canvas.textsAt(100, 51).empty());
    EXPECT_EQ(canvas.lines()[0]->points.front(), (Point{124, 50}));
    // findText compares whole strings: "ab" does not find "abc".
    EXPECT_EQ(canvas.findText("ab"), nullptr);
}

TEST(Canvas, AngleTextOutTurnsOnlyThatText)
{
    RecordingCanvas canvas;
    canvas.setFontSize(10);
    canvas.setFontStyle(FontStyle::Bold);
    const Font before = canvas.font();
    // The angle of 90 is recorded on this text alone, and the canvas font is the same before and
    // after.
    canvas.AngleTextOut("Channel 1", 40, 30, 90);
    EXPECT_EQ(canvas.font(), before);
    // Even for turned text, the current point moves along x by the upright text width.
    EXPECT_EQ(canvas.PenPos(), (Point{40 + canvas.TextWidth("Channel 1"), 30}));
    canvas.TextOut(0, 0, "after");
    EXPECT_EQ(canvas.textStrings(), (std::vector<std::string>{"Channel 1", "after"}));
    EXPECT_EQ(canvas.texts()[0]->angle, 90);
    EXPECT_EQ(canvas.texts()[0]->font, before);
    EXPECT_EQ(canvas.texts()[1]->angle, 0);
}

TEST(Canvas, BoxesAreNormalisedAndEmptyBoxesDrawNothing)
{
    struct Case {
        Rect given;
        bool drawn;
        Rect box;
    };
    // Swapped corners give the same normalised box; a zero width or height records none of the
    // three shapes.
    const Case cases[] = {
        {{10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {{30, 40, 10, 20}, true, {10, 20, 30, 40}},
        {{30, 20, 10, 40}, true, {10, 20, 30, 40}},
        {{10, 20, 10, 40}, false, {}},
        {{10, 20, 30, 20}, false, {}},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        canvas.FillRect(c.given);
        canvas.Rectangle(c.given);
        canvas.Ellipse(c.given);
        // A drawn case records three ops (fill, rectangle and ellipse), an empty box none.
        ASSERT_EQ(canvas.ops().size(), c.drawn ? 3u : 0u);
        for (const DrawOp& op : canvas.ops())
            EXPECT_EQ(op.rect, c.box);
    }
}

TEST(Canvas, ShapesCarryThePenAndBrushInEffect)
{
    RecordingCanvas canvas;
    canvas.setPenColor(Red);
    canvas.setBrushColor(Green);
    canvas.setBrushStyle(BrushStyle::Clear);
    canvas.Ellipse(0, 0, 21, 21);
    canvas.setBrushColor(Blue);
    // Setting a colour after the clear brush made the brush solid again, so the polygon carries a
    // solid blue brush.
    canvas.Polygon({{0, 0}, {10, 0}, {5, 8}});
    // A polygon with one point is not recorded.
    canvas.Polygon({{0, 0}}); // one point: nothing
    const auto& ops = canvas.ops();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::Ellipse);
    EXPECT_EQ(ops[0].brush.style, BrushStyle::Clear);
    EXPECT_EQ(ops[0].pen.color, Red);
    EXPECT_EQ(ops[1].kind, DrawOp::Kind::Polygon);
    EXPECT_EQ(ops[1].brush, (Brush{Blue, BrushStyle::Solid}));
    EXPECT_EQ(ops[1].points.size(), 3u);
}

TEST(Canvas, CopyIsClippedToTheTarget)
{
    struct Case {
        Point at;
        bool drawn;
        Rect covered;
    };
    // The 200 x 100 source is drawn into a 100 x 50 box: at (-150, -60) it spans -150..50 by
    // -60..40, which clips to (0, 0, 50, 40); at (100, 0) and (-200, 0) it only touches an edge,
    // so nothing is recorded.
    const Case cases[] = {
        {{0, 0}, true, {0, 0, 100, 50}},
        {{50, 20}, true, {50, 20, 100, 50}},
        {{-150, -60}, true, {0, 0, 50, 40}},
        {{100, 0}, false, {}},
        {{-200, 0}, false, {}},
    };
    RecordingCanvas source(200, 100);
    for (const Case& c : cases) {
        RecordingCanvas box(100, 50);
        box.Draw(c.at.X, c.at.Y, source);
        const auto copies = box.ofKind(DrawOp::Kind::Copy);
        ASSERT_EQ(copies.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(copies[0]->rect, c.covered);
            // origin keeps the point asked for, before clipping, and source points to the canvas
            // copied from.
            EXPECT_EQ(copies[0]->origin, c.at);
            EXPECT_EQ(copies[0]->source, &source);
        }
    }
    RecordingCanvas box(100, 50);
    // CopyTo draws the whole source at (0, 0), clipped to the box's 100 x 50.
    source.CopyTo(box);
    ASSERT_EQ(box.ofKind(DrawOp::Kind::Copy).size(), 1u);
    EXPECT_EQ(box.ops()[0].rect, (Rect{0, 0, 100, 50}));
}

// A trace records the lines that MoveTo and LineTo would, and ends at its last point.
TEST(Canvas, TraceIsLineByLine)
{
    const int y[] = {5, 5, 9, 2};
    canvas::RecordingCanvas traced, lined;
    traced.setPenWidth(2);
    lined.setPenWidth(2);
    // Trace steps x by one per point: (3, 5), (4, 5), (5, 9), (6, 2), which gives three lines.
    traced.Trace(3, y, 4);
    lined.MoveTo(3, 5);
    for (int i = 1; i < 4; ++i)
        lined.LineTo(3 + i, y[i]);
    ASSERT_EQ(traced.lines().size(), 3u);
    ASSERT_EQ(traced.lines().size(), lined.lines().size());
    for (std::size_t i = 0; i < traced.lines().size(); ++i)
        EXPECT_EQ(traced.lines()[i]->points, lined.lines()[i]->points);
    // The current point ends on the last point, (3 + 3, y[3]).
    EXPECT_EQ(traced.PenPos(), (canvas::Point{6, 2}));
}
