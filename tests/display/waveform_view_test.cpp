/*
 * Exercises the waveform page by drawing a measurement into a recording canvas with a fixed plot
 * rectangle and then searching the recorded operations by colour, kind or position. WaveformDraw
 * does the drawing in its constructor, ExtentOf and HasLine reduce the recorded lines to checkable
 * facts, and each test varies one input of the measurement or the display settings. The layout
 * helper WaveSelectorBox and the click mapper WaveHeaderClick are called directly, without a
 * canvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "display/WaveformView.h"
#include "tests/canvas/Printers.h"
#include "tests/display/ViewFixture.h"

using namespace display;
using namespace views_test;

namespace {

// The plot rectangle of the tests: W = 800, H = 480 (a division is 80 x 60 pixels).
constexpr Rect kPlot{10, 60, 810, 540};
// Kept in the same order as the six display flags, so index t pairs a flag with its trace colour
// in TracesFollowTheFlagsAndTheSampleCount.
const std::array<Color, 6> kTraceColors{U1Color, U2Color, U3Color, I1Color, I2Color, I3Color};

// The waveform view of a measurement drawn on a new recording canvas.
struct WaveformDraw : RecordingCanvas {
    // Drawing happens in the constructor, so a const instance already holds every operation the
    // view produced.
    explicit WaveformDraw(const protocol::SamplingDataType& m, const DisplayControlType& d = Settings())
    {
        DisplaySamplingWave(*this, kPlot, d, m);
    }
};

struct Extent {
    // Sentinels are replaced by the first point seen; for an empty list they come back unchanged,
    // which is why callers test emptiness first.
    int top = INT_MAX, bottom = INT_MIN, right = INT_MIN;
};

// Screen Y grows downward, so top is the smallest Y over every point of every line and bottom the
// largest.
Extent ExtentOf(const std::vector<const DrawOp*>& lines)
{
    Extent e;
    for (const DrawOp* op : lines)
        for (const Point& p : op->points) {
            e.top = std::min(e.top, p.Y);
            e.bottom = std::max(e.bottom, p.Y);
            e.right = std::max(e.right, p.X);
        }
    return e;
}

// Only the first two points and the pen style are compared, in drawing direction, so a line
// recorded from `to` to `from` does not match.
bool HasLine(const RecordingCanvas& canvas, Point from, Point to, PenStyle style)
{
    for (const DrawOp* op : canvas.lines(Scale))
        if (op->points[0] == from && op->points[1] == to && op->pen.style == style)
            return true;
    return false;
}

} // namespace

TEST(WaveformView, GridOfTenByEightDivisionsWithCentreTicks)
{
    const WaveformDraw canvas(Measurement());
    // The total, 38, is the same Scale line count required in every case of
    // TracesFollowTheFlagsAndTheSampleCount.
    EXPECT_EQ(canvas.lines(Scale).size(), 9u + 8u + 11u + 10u);
    EXPECT_TRUE(HasLine(canvas, {10, 60}, {810, 60}, PenStyle::Dot));
    EXPECT_TRUE(HasLine(canvas, {10, 540}, {810, 540}, PenStyle::Dot));
    // The centre is x = (10 + 810) / 2 = 410, and ticks run from centre - 4 to centre + 5, giving
    // 406..415; y = 90 is half a division (30) below the top edge.
    EXPECT_TRUE(HasLine(canvas, {406, 90}, {415, 90}, PenStyle::Solid));   // s = 5
    EXPECT_TRUE(HasLine(canvas, {406, 510}, {415, 510}, PenStyle::Solid));
    EXPECT_TRUE(HasLine(canvas, {10, 60}, {10, 540}, PenStyle::Dot));
    EXPECT_TRUE(HasLine(canvas, {810, 60}, {810, 540}, PenStyle::Dot));
    // The same span on the horizontal centre line y = 300 gives 296..305, at half a division (40)
    // in from each side edge.
    EXPECT_TRUE(HasLine(canvas, {50, 296}, {50, 305}, PenStyle::Solid));
    EXPECT_TRUE(HasLine(canvas, {770, 296}, {770, 305}, PenStyle::Solid));
}

TEST(WaveformView, EveryTraceFillsThreeDivisionsAboveTheCentre)
{
    const WaveformDraw canvas(Measurement());
    // U1 peaks at 20000 raw units, I1 at 100: both reach y = 300 - 180.
    for (Color color : {U1Color, I1Color}) {
        const auto lines = canvas.lines(color);
        // One line per sample for the default 512 samples.
        ASSERT_EQ(lines.size(), 512u);
        const Extent e = ExtentOf(lines);
        // Top 120 and bottom 480 lie 180 pixels, three divisions of 60, either side of the centre
        // y = 300.
        EXPECT_EQ(e.top, 120);
        EXPECT_EQ(e.bottom, 480);
        EXPECT_EQ(e.right, 810);
        EXPECT_EQ(lines.front()->pen.width, 1);
    }
    // Sample 0 (0 for U1) is drawn at the left edge and again one step (1.5625) in.
    const auto u1 = canvas.lines(U1Color);
    EXPECT_EQ(u1.front()->points[0], (Point{10, 300}));
    // One step is 800 / 512 = 1.5625 pixels, so 10 + 1.5625 lands on the integer pixel 12.
    EXPECT_EQ(u1.front()->points[1], (Point{12, 300}));
    // Currents are drawn first, voltages on top of them.
    EXPECT_LT(canvas.lines(I3Color).back(), canvas.lines(U1Color).front());
}

TEST(WaveformView, TracesFollowTheFlagsAndTheSampleCount)
{
    struct Case {
        const char* what;
        std::array<std::int32_t, 6> flags; // U1, U2, U3, I1, I2, I3
        std::uint16_t samplingNumber;
        std::size_t linesPerShownTrace;
    };
    // Only a flag equal to 1 shows a trace (flag 2 hides it), and sample counts above 512 draw 512
    // lines.
    const Case cases[] = {
        {"all shown", {1, 1, 1, 1, 1, 1}, 512, 512},
        {"none shown", {0, 0, 0, 0, 0, 0}, 512, 0},
        {"U1 and I3 only", {1, 0, 0, 0, 0, 1}, 512, 512},
        {"flag 2 is not shown", {2, 1, 1, 1, 1, 1}, 512, 512},
        {"one period", {1, 1, 1, 1, 1, 1}, 256, 256},
        {"no samples", {1, 1, 1, 1, 1, 1}, 0, 0},
        {"more samples than a record holds", {1, 1, 1, 1, 1, 1}, 600, 512},
        {"largest count", {1, 1, 1, 1, 1, 1}, 65535, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayControlType d = Settings();
        d.Display_WAVE_U1_Index = c.flags[0];
        d.Display_WAVE_U2_Index = c.flags[1];
        d.Display_WAVE_U3_Index = c.flags[2];
        d.Display_WAVE_I1_Index = c.flags[3];
        d.Display_WAVE_I2_Index = c.flags[4];
        d.Display_WAVE_I3_Index = c.flags[5];
        protocol::SamplingDataType m = Measurement();
        m.SamplingNumber = c.samplingNumber;
        const WaveformDraw canvas(m, d);
        for (std::size_t t = 0; t < kTraceColors.size(); ++t) {
            const auto lines = canvas.lines(kTraceColors[t]);
            EXPECT_EQ(lines.size(), c.flags[t] == 1 ? c.linesPerShownTrace : 0u) << "trace " << t;
            if (!lines.empty()) {
                // Every shown trace, whatever its sample count, must end at the right edge x =
                // 810.
                EXPECT_EQ(ExtentOf(lines).right, 810) << "trace " << t;
            }
        }
        // Grid, header and status line are always there.
        EXPECT_EQ(canvas.lines(Scale).size(), 38u);
        EXPECT_NE(canvas.findText(" Vexlo "), nullptr);
        EXPECT_NE(canvas.findText("SEC/DIV"), nullptr);
    }
}

TEST(WaveformView, TimePerDivisionCaption)
{
    struct Case {
        float frequency;
        const char* text;
    };
    const Case cases[] = {
        {50.0f, "4ms "}, {60.0f, "3.33ms "}, {0.0f, "4ms "}, {0.4f, "4ms "},
        {49.9f, "4.01ms "}, {-50.0f, "4ms "},
    };
    for (const Case& c : cases) {
        protocol::SamplingDataType m = Measurement();
        m.U1_Frequency = c.frequency;
        const WaveformDraw canvas(m);
        const DrawOp* op = TextAt(canvas, 65, 546); // L - 5h below the plot
        ASSERT_NE(op, nullptr) << c.frequency;
        EXPECT_EQ(op->text, c.text) << c.frequency;
        EXPECT_EQ(op->font.color, Scale);
        EXPECT_EQ(op->background, (Background{true, BackColor}));
    }
}

TEST(WaveformView, RangeStatusFromTheErrorCode)
{
    struct Case {
        std::uint8_t errorCode;
        std::uint8_t autoRange;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Auto Range"},  {0, 1, "Manual Range"}, {1, 0, "U Overflow"},
        {2, 1, "I Overflow"},  {6, 0, "I Overflow"},   {3, 0, "U&I Overflow"},
        {0x80, 0, "Auto Range"}, {0x83, 1, "U&I Overflow"},
    };
    for (const Case& c : cases) {
        protocol::SamplingDataType m = Measurement();
        m.Error_code = c.errorCode;
        m.Auto_Range = c.autoRange;
        EXPECT_EQ(TextStringAt(WaveformDraw(m), 654, 546), c.text) << int(c.errorCode);
    }
}

TEST(WaveformView, StatusLineCaptionsAndRanges)
{
    const WaveformDraw canvas(Measurement());
    struct Case {
        int x;
        const char* text;
        Color color;
        Color box;
    };
    const Case cases[] = {
        {10, "SEC/DIV", BackColor, Scale},
        {210, "U-Range ", BackColor, Scale},
        {265, "3", U1Color, BackColor},
        {287, "4", U2Color, BackColor},
        {309, "5", U3Color, BackColor},
        {410, "I-Range ", BackColor, Scale},
        {465, "1", I1Color, BackColor},
        {487, "2", I2Color, BackColor},
        {509, "6", I3Color, BackColor},
        {610, "Status ", BackColor, Scale},
    };
    for (const Case& c : cases) {
        const DrawOp* op = TextAt(canvas, c.x, 546);
        ASSERT_NE(op, nullptr) << c.text;
        EXPECT_EQ(op->text, c.text);
        EXPECT_EQ(op->font.color, c.color) << c.text;
        EXPECT_EQ(op->background, (Background{true, c.box})) << c.text;
        EXPECT_EQ(op->font.style, FontStyle::Bold);
        EXPECT_EQ(op->font.size, 8);
    }
}

TEST(WaveformView, HeaderBrandAndSelectorBoxes)
{
    DisplayControlType d = Settings();
    d.Display_WAVE_U2_Index = 0;
    // With U2 and ALL switched off, those two boxes must show no tick and swap caption colours.
    d.Display_WAVE_ALL_Index = 0;
    const WaveformDraw canvas(Measurement(), d);

    const DrawOp* brand = TextAt(canvas, 10, 43);
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->text, " Vexlo ");
    EXPECT_EQ(brand->font.style, FontStyle::BoldItalic);
    EXPECT_EQ(brand->font.size, 10);
    EXPECT_EQ(brand->background, (Background{true, Scale}));

    struct Box {
        Rect rect;
        Color color;
        const char* caption;
        bool selected;
    };
    const Box boxes[] = {
        {{188, 46, 199, 57}, U1Color, " U1 ", true},
        {{277, 46, 288, 57}, U2Color, " U2 ", false},
        {{366, 46, 377, 57}, U3Color, " U3 ", true},
        {{454, 46, 465, 57}, I1Color, " I1 ", true},
        {{543, 46, 554, 57}, I2Color, " I2 ", true},
        {{632, 46, 643, 57}, I3Color, " I3 ", true},
        {{721, 46, 732, 57}, Totals, " ALL ", false},
    };
    const auto fills = canvas.ofKind(DrawOp::Kind::FillRect);
    // Exactly seven filled rectangles, recorded in selector order, which the cast of i to
    // WaveSelector relies on.
    ASSERT_EQ(fills.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(fills[i]->rect, b.rect);
        EXPECT_EQ(fills[i]->brush.color, b.color);
        EXPECT_EQ(WaveSelectorBox(kPlot, -11, static_cast<WaveSelector>(i)), b.rect);
        // The caption starts 16 pixels right of the box's left edge and the tick at the left edge
        // itself, both on y = 45.
        const DrawOp* caption = TextAt(canvas, b.rect.Left + 16, 45);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text, b.caption);
        EXPECT_EQ(caption->font.color, b.selected ? BackColor : Scale);
        EXPECT_EQ(caption->background, (Background{true, b.selected ? Scale : BackColor}));
        const DrawOp* tick = TextAt(canvas, b.rect.Left, 45);
        if (b.selected) {
            ASSERT_NE(tick, nullptr);
            EXPECT_EQ(tick->text, "\u221A ");
            EXPECT_EQ(tick->font.color, Scale);
            EXPECT_EQ(tick->background, (Background{true, b.color}));
        } else {
            EXPECT_EQ(tick, nullptr);
        }
    }
}

TEST(WaveformView, TriggerAndFrequencyNotes)
{
    struct Case {
        std::uint8_t trigger;
        float frequency;
        Point triggerAt;
        const char* triggerText;
        const char* frequencyText;
    };
    // Trigger codes 0 and 2 read U1 at y 84, and codes 3 and 5 read I1 at y 88. Frequency is
    // rounded, so 49.98765 becomes 49.988, and whole values such as 50 and 0 are written without
    // decimals.
    const Case cases[] = {
        {0, 50.0f, {600, 84}, "Trigger :  U1", "Frequency : 50 Hz"},
        {2, 49.98765f, {600, 84}, "Trigger :  U1", "Frequency : 49.988 Hz"},
        {3, 60.0f, {600, 88}, "Trigger :  I1", "Frequency : 60 Hz"},
        {5, 0.0f, {600, 88}, "Trigger :  I1", "Frequency : 0 Hz"},
    };
    for (const Case& c : cases) {
        protocol::SamplingDataType m = Measurement();
        m.Trigger = c.trigger;
        m.U1_Frequency = c.frequency;
        const WaveformDraw canvas(m);
        EXPECT_EQ(TextStringAt(canvas, c.triggerAt.X, c.triggerAt.Y), c.triggerText);
        EXPECT_EQ(TextStringAt(canvas, 600, 124), c.frequencyText);
    }
}

TEST(WaveformView, HeaderClicks)
{
    // A 512 x 384 pane: columns of 497 / 9 = 55.2 pixels, header band 31 pixels high.
    struct Case {
        int x, y;
        WaveClickTarget target;
    };
    // The cases fit column = floor(x * 9 / 497): 110 gives 1.99 (None), 111 gives 2.01 (U1) and
    // 166 gives 3.006 (U2), with columns 2 to 8 naming U1 to All. x below 56 gives None even far
    // below the header, y = 31 gives None, and from y = 32 down the result is BelowHeader.
    const Case cases[] = {
        {55, 10, WaveClickTarget::None},    // left of 56: ignored
        {55, 200, WaveClickTarget::None},
        {110, 10, WaveClickTarget::None},   // not beyond two columns
        {111, 10, WaveClickTarget::U1},
        {165, 10, WaveClickTarget::U1},
        {166, 10, WaveClickTarget::U2},
        {221, 10, WaveClickTarget::U3},
        {277, 10, WaveClickTarget::I1},
        {332, 10, WaveClickTarget::I2},
        {387, 30, WaveClickTarget::I3},
        {442, 10, WaveClickTarget::All},
        {511, 0, WaveClickTarget::All},
        {300, 31, WaveClickTarget::None},   // on the band's edge
        {300, 32, WaveClickTarget::BelowHeader},
        {60, 383, WaveClickTarget::BelowHeader},
    };
    // Width 512 and height 384 are passed with every click, so the columns and band height derive
    // from them.
    for (const Case& c : cases)
        EXPECT_EQ(WaveHeaderClick(c.x, c.y, 512, 384), c.target) << c.x << ", " << c.y;
}
