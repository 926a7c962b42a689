/*
 * Checks PrintDeg, the phase diagram: arrows for the three voltages and three currents drawn from
 * the centre along their phase angles, the graduated circles with their ticks and angle labels,
 * the text readouts beside the plot, and the handling of hidden inputs and of values that are not
 * numbers. PhaseDraw renders once at construction into a recording canvas. ArrowIn then rebuilds
 * one arrow from the lines of its colour, expecting the shaft first and any head strokes after it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "display/PhaseDiagram.h"
#include "tests/canvas/Printers.h"
#include "tests/display/ViewFixture.h"

using namespace display;
using namespace views_test;

namespace {

// W = 800, H = 480: centre (405, 300) (half the right edge), radius 218, diameter 436.
constexpr Rect kPhasePlot{10, 60, 810, 540};
constexpr Point kCentre{405, 300};

// The phase diagram of a measurement drawn on a new recording canvas (font 8 points).
struct PhaseDraw : RecordingCanvas {
    explicit PhaseDraw(const protocol::SamplingDataType& m, const DisplayControlType& d = Settings())
    {
        PrintDeg(*this, kPhasePlot, d, m);
    }
};

// An arrow as drawn: its shaft and, if it has one, the two head strokes.
struct Drawn {
    Point tip;
    std::vector<Point> heads;
};

// Returns nullopt when nothing in the colour was drawn. The checks inside use EXPECT rather than
// ASSERT, so a misshapen arrow is reported but its tip and heads are still returned for
// comparison.
std::optional<Drawn> ArrowIn(const RecordingCanvas& canvas, Color color)
{
    const auto lines = canvas.lines(color);
    if (lines.empty())
        return std::nullopt;
    Drawn a;
    EXPECT_EQ(lines[0]->points[0], kCentre);
    EXPECT_EQ(lines[0]->pen.width, 2);
    a.tip = lines[0]->points[1];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->points[0], a.tip);
        EXPECT_EQ(lines[i]->pen.width, 1);
        a.heads.push_back(lines[i]->points[1]);
    }
    return a;
}

} // namespace

TEST(PhaseDiagram, ArrowsPointAlongThePhaseAndScaleToTheLargestPeak)
{
    struct Arrow {
        Color color;
        Point tip;
        std::vector<Point> heads;
    };
    struct Case {
        const char* what;
        float peaks[6]; // U1, U2, U3, I1, I2, I3
        float phases[6];
        std::vector<Arrow> arrows;
    };
    // Voltages scale to the largest voltage peak, and currents to 0.8 of the radius at the largest
    // current peak; screen y grows downward, so positive angles point up. For U2, 300 / 325 x 218
    // = 201, so the tip is at y 300 - 201 = 99. For I1 at -30 deg, 174.4 x cos 30 = 151 to the
    // right and 87 down gives (556, 387). For I2, 0.4 / 7.07 x 174.4 = 9.9 pixels. In the second
    // case U2 at 12 pixels gets no head, while U3 at 12.5 does.
    const Case cases[] = {
        {"fixture",
         {325, 300, 310, 7.07f, 0.4f, 0.75f},
         {0, 90, -120, -30, 90, 180},
         {
             {kPhaseColorU1, {623, 300}, {{612, 304}, {612, 296}}}, // 0: right, outer circle
             {kPhaseColorU2, {405, 99}, {{409, 110}, {401, 110}}},  // 90: straight up
             {kPhaseColorU3, {301, 480}, {{303, 468}, {310, 472}}}, // -120: down-left
             {kPhaseColorI1, {556, 387}, {{544, 385}, {548, 378}}}, // largest current: 80%
             {kPhaseColorI2, {405, 290}, {}},                       // 9.9 pixels: no head
             {kPhaseColorI3, {386, 300}, {{397, 296}, {397, 304}}},
         }},
        {"the head starts beyond 12 pixels",
         {218, 12, 12.5f, 0, 0, 0},
         {0, 0, 0, 0, 0, 0},
         {
             {kPhaseColorU1, {623, 300}, {{612, 304}, {612, 296}}},
             {kPhaseColorU2, {417, 300}, {}},
             {kPhaseColorU3, {417, 300}, {{406, 304}, {406, 296}}},
         }},
        {"dead inputs collapse to the centre", {0, 0, 0, 0, 0, 0}, {0, 90, -120, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        protocol::SamplingDataType m = Measurement();
        // The case arrays are indexed U1, U2, U3, I1, I2, I3, matching the field order here.
        m.U1_peak = c.peaks[0], m.U2_peak = c.peaks[1], m.U3_peak = c.peaks[2];
        m.I1_peak = c.peaks[3], m.I2_peak = c.peaks[4], m.I3_peak = c.peaks[5];
        m.U1_Phase = c.phases[0], m.U2_Phase = c.phases[1], m.U3_Phase = c.phases[2];
        m.I1_Phase = c.phases[3], m.I2_Phase = c.phases[4], m.I3_Phase = c.phases[5];
        const PhaseDraw canvas(m);
        for (Color color : {kPhaseColorU1, kPhaseColorU2, kPhaseColorU3, kPhaseColorI1,
                            kPhaseColorI2, kPhaseColorI3}) {
            const auto drawn = ArrowIn(canvas, color);
            std::optional<Arrow> expected;
            // The last arrow of a colour wins. Each case lists a colour at most once, so a colour
            // missing from the list must have no lines drawn in it, as in the all-zero case.
            for (const Arrow& a : c.arrows)
                if (a.color == color)
                    expected = a;
            ASSERT_EQ(drawn.has_value(), expected.has_value()) << std::hex << color;
            if (!expected)
                continue;
            EXPECT_EQ(drawn->tip, expected->tip) << std::hex << color;
            EXPECT_EQ(drawn->heads, expected->heads) << std::hex << color;
        }
    }
}

TEST(PhaseDiagram, GraduatedCirclesAndLabels)
{
    const PhaseDraw canvas(Measurement());
    const auto ellipses = canvas.ofKind(DrawOp::Kind::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    // The outer circle spans 405 ± 218 and 300 ± 218, with one extra pixel at the right and
    // bottom; the inner one is inset by 0.2 x 218 = 43.6, rounded to 44.
    EXPECT_EQ(ellipses[0]->rect, (Rect{187, 82, 624, 519}));
    EXPECT_EQ(ellipses[1]->rect, (Rect{231, 126, 580, 475})); // inset by 0.2 r = 44
    EXPECT_EQ(ellipses[0]->brush.style, BrushStyle::Clear);
    EXPECT_EQ(ellipses[0]->pen.color, Scale);

    struct Line {
        Point from, to;
        PenStyle style;
    };
    // Along the vertical diameter, ticks fall every 43.6 pixels from y 518 (i = 0) to 82 (i = 10),
    // long ones 8 pixels wide and short ones 5; i = 5 lists the horizontal diameter instead of a
    // tick.
    const Line lines[] = {
        {{401, 518}, {409, 518}, PenStyle::Solid}, // i = 0, long tick
        {{403, 475}, {408, 475}, PenStyle::Solid}, // i = 1, short tick
        {{187, 300}, {623, 300}, PenStyle::Dot},   // i = 5, horizontal diameter
        {{401, 82}, {409, 82}, PenStyle::Solid},   // i = 10
        {{623, 296}, {623, 304}, PenStyle::Solid},
        {{580, 298}, {580, 303}, PenStyle::Solid},
        {{405, 82}, {405, 518}, PenStyle::Dot},    // vertical diameter
    };
    const auto scaleLines = canvas.lines(Scale);
    // 22 scale lines in all; the loop only checks that each listed line is among them.
    EXPECT_EQ(scaleLines.size(), 22u);
    for (const Line& l : lines) {
        bool found = false;
        for (const DrawOp* op : scaleLines)
            found = found || (op->points[0] == l.from && op->points[1] == l.to &&
                              op->pen.style == l.style);
        EXPECT_TRUE(found) << l.from.X << "," << l.from.Y << " - " << l.to.X << "," << l.to.Y;
    }
    EXPECT_EQ(TextStringAt(canvas, 639, 293), "0");
    EXPECT_EQ(TextStringAt(canvas, 147, 293), "180");
}

TEST(PhaseDiagram, TextsOfInputsLineVoltagesAndPowerFactor)
{
    DisplayControlType d = Settings();
    // Zero hides U2 entirely, with no arrow and none of its texts, leaving its rows at y 156 and
    // 192 empty.
    d.Display_WAVE_U2_Index = 0; // neither arrow nor texts
    protocol::SamplingDataType m = Measurement();
    // Trigger 3 is printed as I1.
    m.Trigger = 3;
    const PhaseDraw canvas(m, d);
    struct Case {
        int x, y;
        const char* text;
    };
    // Each input has a caption and value row and a phase row 36 pixels lower. Inputs are 72 pixels
    // apart, from U1 at y 84 to I3 at 444, and their captions end in a full-width colon.
    const Case cases[] = {
        {10, 84, "Ua\uFF1A"},   {58, 84, "325.0 V"},   {58, 120, "0.0 deg"},
        {10, 228, "UC\uFF1A"},  {58, 228, "310.0 V"},  {58, 264, "-120.0 deg"},
        {10, 300, "I a\uFF1A"}, {58, 300, "7.1 A"},    {58, 336, "-30.0 deg"},
        {10, 444, "I c\uFF1A"}, {58, 444, "0.8 A"},    {58, 480, "180.0 deg"},
        {600, 89, "Trigger :  I1"},
        {600, 125, "Frequency : 50 Hz"},
        {600, 384, "Uac:  400.5 V"},
        {600, 420, "Ubc:  399 V"},
        {600, 456, "Uab:  398.46 V"},
        {600, 492, "\u2211 PF: 0.87  "},
        {10, 546, "Bndwidth "},
        {85, 546, "5KHZ "},
    };
    for (const Case& c : cases) {
        const DrawOp* op = TextAt(canvas, c.x, c.y);
        ASSERT_NE(op, nullptr) << c.text;
        EXPECT_EQ(op->text, c.text);
    }
    EXPECT_EQ(canvas.findText("Ub\uFF1A"), nullptr);
    EXPECT_TRUE(canvas.lines(kPhaseColorU2).empty());
    EXPECT_EQ(canvas.findText("SEC/DIV"), nullptr);
    EXPECT_NE(canvas.findText(" Vexlo "), nullptr);

    const DrawOp* caption = TextAt(canvas, 10, 84);
    EXPECT_EQ(caption->font.color, Scale);
    EXPECT_EQ(caption->font.style, FontStyle::Bold);
    EXPECT_EQ(caption->font.size, 8);
    EXPECT_FALSE(caption->background.opaque);
}

TEST(PhaseDiagram, TextsUseTheSurfacesCurrentSizeAndTriggerU1)
{
    RecordingCanvas canvas;
    // PrintDeg takes its font size from the surface, so 10 here replaces the 8 that PhaseDraw's
    // canvas starts with.
    canvas.setFontSize(10);
    PrintDeg(canvas, kPhasePlot, Settings(), Measurement());
    EXPECT_EQ(TextAt(canvas, 10, 84)->font.size, 10);
    EXPECT_EQ(TextStringAt(canvas, 639, 292), "0"); // h = -13: 300 + trunc(-13 / 1.5)
    // Without setting Trigger the label reads U1, against I1 for Trigger 3 in the test above.
    EXPECT_EQ(TextStringAt(canvas, 600, 84), "Trigger :  U1");
}

TEST(PhaseDiagram, ValuesThatAreNotNumbersDrawNoArrows)
{
    protocol::SamplingDataType m = Measurement();
    // A NaN or infinite peak, or a NaN phase, removes that input's arrow. Its texts stay and print
    // the value as NAN or INF.
    m.U1_peak = std::numeric_limits<float>::quiet_NaN();
    m.I1_peak = std::numeric_limits<float>::infinity();
    m.U2_Phase = std::numeric_limits<float>::quiet_NaN();
    const PhaseDraw canvas(m);
    EXPECT_TRUE(canvas.lines(kPhaseColorU1).empty());
    EXPECT_TRUE(canvas.lines(kPhaseColorI1).empty());
    EXPECT_TRUE(canvas.lines(kPhaseColorU2).empty());
    EXPECT_EQ(TextStringAt(canvas, 58, 84), "NAN V");
    EXPECT_EQ(TextStringAt(canvas, 58, 192), "NAN deg");
    EXPECT_EQ(TextStringAt(canvas, 58, 300), "INF A");
}
