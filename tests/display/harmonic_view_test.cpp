/*
 * Checks the harmonic view: page captions and colours, the row of twelve page check boxes above
 * the chart, the bar chart of a wave page, the table of a report page, and the mapping of header
 * clicks to pages. Each drawing test renders one page into a recording canvas and asserts on the
 * recorded operations: their kind, colour, pen, font and exact pixel positions. HarmonicDraw does
 * the drawing in its constructor, so a test builds one and then queries it; Bars narrows its
 * rectangles down to those of one page colour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/HarmonicView.h"
#include "tests/canvas/Printers.h"
#include "tests/display/ViewFixture.h"

using namespace display;
using namespace views_test;

namespace {

// The harmonic rectangle of the tests: 1000 wide, so W = 980; H = 400, so the chart's
// baseline is at 40 + 360 and a tenth of the chart is 36 pixels.
constexpr Rect kPane{10, 40, 1010, 440};

// Left edges of the twelve page check boxes: 10 + round(980 / 13 x k).
const int kBoxLeft[kHarmonicPages] = {85, 161, 236, 312, 387, 462, 538, 613, 688, 764, 839, 915};

// A harmonic page of a measurement drawn on a new recording canvas.
struct HarmonicDraw : RecordingCanvas {
    // The page is set both as Display_THD_Index in the settings and as the page argument, so the
    // marked check box and the drawn content agree.
    HarmonicDraw(int page, const protocol::SamplingDataType& m)
    {
        DisplayControlType d = Settings();
        d.Display_THD_Index = page;
        DisplayHarmonicWave(*this, kPane, d, page, m);
    }
};

// U1 a pure sine of 230 V RMS (gain 0.01 V per raw unit), one period in N = 256.
protocol::SamplingDataType PureFundamental()
{
    protocol::SamplingDataType m = Measurement();
    // 32527 raw x 0.01 = 325.27 V peak, and 325.27 / sqrt 2 = 230.0 V, the RMS the report page
    // prints for n = 1.
    Sine(m.u1_Sampling, 32527, 2);
    return m;
}

// Keeps a rectangle only when both pen and brush carry the colour, in drawing order, so the filled
// bars of a page count and rectangles of other colours do not.
std::vector<Rect> Bars(const RecordingCanvas& canvas, Color color)
{
    std::vector<Rect> bars;
    for (const DrawOp* op : canvas.ofKind(DrawOp::Kind::Rectangle))
        if (op->pen.color == color && op->brush.color == color)
            bars.push_back(op->rect);
    return bars;
}

} // namespace

TEST(HarmonicView, PageCaptionsAndColours)
{
    const DisplayControlType d = Settings();
    const char* captions[] = {"U1 Wave", "U1 Report", "I1 Wave", "I1 Report",
                              "U2 Wave", "U2 Report", "I2 Wave", "I2 Report",
                              "U3 Wave", "U3 Report", "I3 Wave", "I3 Report"};
    const Color colors[] = {U1Color, I1Color, U2Color, I2Color, U3Color, I3Color};
    for (int page = 0; page < kHarmonicPages; ++page) {
        EXPECT_EQ(HarmonicPageCaption(page), captions[page]);
        // page / 2 pairs each wave page with its report page, so both share one signal colour.
        EXPECT_EQ(HarmonicPageColor(d, page), colors[page / 2]) << page;
    }
    // An index past the last page gives an empty caption rather than an error.
    EXPECT_EQ(HarmonicPageCaption(12), "");
}

TEST(HarmonicView, CheckBoxesMarkTheSelectedPage)
{
    // 12 and -1 lie outside pages 0 to 11, so every box is drawn and none is marked.
    for (int page : {0, 1, 11, 12, -1}) {
        SCOPED_TRACE(page);
        const HarmonicDraw canvas(page, Measurement());
        const auto fills = canvas.ofKind(DrawOp::Kind::FillRect);
        // Exactly twelve fills: the boxes are the view's only FillRect operations, in page order,
        // so fills[k] is box k.
        ASSERT_EQ(fills.size(), 12u);
        for (int k = 0; k < kHarmonicPages; ++k) {
            const Rect box{kBoxLeft[k], 26, kBoxLeft[k] + 11, 37};
            EXPECT_EQ(fills[k]->rect, box) << k;
            EXPECT_EQ(HarmonicPageBox(kPane, -11, k), box);
            EXPECT_EQ(fills[k]->brush.color, HarmonicPageColor(Settings(), k));
            const DrawOp* caption = TextAt(canvas, kBoxLeft[k] + 15, 25);
            ASSERT_NE(caption, nullptr) << k;
            EXPECT_EQ(caption->text, HarmonicPageCaption(k));
            EXPECT_EQ(caption->font.size, 8);
            EXPECT_EQ(caption->font.style, FontStyle::Plain);
            const bool selected = k == page;
            // The selected caption is inverted, Scale background with BackColor text; the others
            // have the reverse.
            EXPECT_EQ(caption->background, (Background{true, selected ? Scale : BackColor}));
            EXPECT_EQ(caption->font.color, selected ? BackColor : Scale);
            const DrawOp* tick = TextAt(canvas, kBoxLeft[k], 25);
            if (selected) {
                ASSERT_NE(tick, nullptr);
                EXPECT_EQ(tick->text, "\u221A ");
                EXPECT_EQ(tick->font.color, 0x000000);
                // On the page colour the box's fill left as the brush, as on the waveform header.
                EXPECT_EQ(tick->background, (Background{true, HarmonicPageColor(Settings(), k)}));
            } else {
                EXPECT_EQ(tick, nullptr) << k;
            }
        }
    }
}

TEST(HarmonicView, AnIndexBeyondTheLastPageDrawsOnlyTheCheckBoxes)
{
    // Only the twelve captions remain: no chart lines, no bars and no tick.
    const HarmonicDraw canvas(12, Measurement());
    EXPECT_TRUE(canvas.lines().empty());
    EXPECT_TRUE(canvas.ofKind(DrawOp::Kind::Rectangle).empty());
    EXPECT_EQ(canvas.texts().size(), 12u);
    EXPECT_EQ(canvas.findText("\u221A "), nullptr);
}

TEST(HarmonicView, BarChartScaledToTheTallestBar)
{
    const HarmonicDraw canvas(0, PureFundamental());

    // Baseline, ten dotted tenths up to the 100% line, ticks every fifth harmonic.
    const auto scaleLines = canvas.lines(Scale);
    // One baseline, ten dotted lines and ten ticks. The dotted lines run from the 100% line at y
    // 40 down to 364, 36 pixels above the baseline, so scaleLines[k] for k from 1 to 10 sits at 40
    // + 36 x (k - 1).
    ASSERT_EQ(scaleLines.size(), 1u + 10u + 10u);
    EXPECT_EQ(scaleLines[0]->points, (std::vector<Point>{{10, 400}, {1000, 400}}));
    EXPECT_EQ(scaleLines[0]->pen.width, 2);
    EXPECT_EQ(scaleLines[1]->points, (std::vector<Point>{{10, 40}, {1000, 40}}));
    EXPECT_EQ(scaleLines[10]->points, (std::vector<Point>{{10, 364}, {1000, 364}}));
    EXPECT_EQ(scaleLines[10]->pen.style, PenStyle::Dot);
    // Ticks are 6 pixels tall, from one pixel above the baseline to five below it.
    EXPECT_EQ(scaleLines[11]->points, (std::vector<Point>{{108, 399}, {108, 405}}));
    EXPECT_EQ(scaleLines[20]->points, (std::vector<Point>{{990, 399}, {990, 405}}));

    struct Label {
        Point at;
        const char* text;
    };
    const Label labels[] = {{{10, 404}, "0"}, {{10, 26}, "100%"}, {{105, 404}, "5"},
                            {{200, 404}, "10"}, {{984, 404}, "50"}};
    for (const Label& l : labels) {
        const DrawOp* op = TextAt(canvas, l.at.X, l.at.Y);
        ASSERT_NE(op, nullptr) << l.text;
        EXPECT_EQ(op->text, l.text);
        EXPECT_EQ(op->font.color, Scale);
    }

    // The fundamental reaches the top line; the rest of a pure sine is flat.
    EXPECT_EQ(Bars(canvas, U1Color), (std::vector<Rect>{{28, 40, 32, 400}}));
}

TEST(HarmonicView, LargeDcMakesBarZeroTheTallest)
{
    protocol::SamplingDataType m = Measurement();
    Sine(m.u1_Sampling, 5000, 2, 0, 10000); // 100 V DC, 35.36 V RMS fundamental
    const auto bars = Bars(HarmonicDraw(0, m), U1Color);
    // Only DC and the fundamental are nonzero, so there are exactly two bars. DC at 100 V is the
    // tallest and fills all 360 pixels; the fundamental gets 35.36 / 100 x 360 = 127.3, so its top
    // is at 400 - 127 = 273.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], (Rect{8, 40, 12, 400}));
    EXPECT_EQ(bars[1], (Rect{28, 273, 32, 400}));
}

TEST(HarmonicView, ReportTables)
{
    struct Cell {
        Point at;
        const char* text;
    };
    struct Case {
        int page;
        protocol::SamplingDataType m;
        Color color;
        std::vector<Cell> cells;
    };
    // The report lists harmonics 0 to 53 in six groups of nine rows, 36 pixels apart from y 78, so
    // n = 53, the ninth row of the last group, sits at y 78 + 8 x 36 = 366.
    const Case cases[] = {
        {1, PureFundamental(), U1Color,
         {{{33, 78}, "0.0V"}, {{91, 78}, "0.0%"},          // n = 0
          {{33, 114}, "230.0V"}, {{91, 114}, "100.0%"},    // n = 1
          {{33, 150}, "0.0V"}, {{91, 150}, "0.0%"},        // n = 2
          {{850, 366}, "0.0V"}, {{908, 366}, "0.0%"}}},    // n = 53
        {11, Measurement(), I3Color,
         {{{33, 114}, "4.95A"}, {{91, 114}, "100.0%"}, {{850, 366}, "0.0A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const HarmonicDraw canvas(c.page, c.m);
        for (const Cell& cell : c.cells) {
            const DrawOp* op = TextAt(canvas, cell.at.X, cell.at.Y);
            ASSERT_NE(op, nullptr) << cell.text;
            EXPECT_EQ(op->text, cell.text);
            EXPECT_EQ(op->font.color, c.color);
            EXPECT_EQ(op->font.size, 11);
            // Value cells are 11 point, in the page colour, on an opaque BackColor box.
            EXPECT_EQ(op->background, (Background{true, BackColor}));
        }
        // 54 harmonics, each with its RMS value and percentage.
        EXPECT_EQ(TextsIn(canvas, c.color).size(), 108u);

        // Heads and harmonic numbers as inverse tags; the last group lists 45 to 53.
        const Cell tags[] = {{{17, 50}, "n"},  {{36, 50}, "RMS"}, {{95, 50}, "%F"},
                             {{176, 50}, "n"}, {{17, 83}, "0"},   {{827, 83}, "45"},
                             {{827, 371}, "53"}};
        for (const Cell& tag : tags) {
            const DrawOp* op = TextAt(canvas, tag.at.X, tag.at.Y);
            ASSERT_NE(op, nullptr) << tag.text;
            EXPECT_EQ(op->text, tag.text);
            EXPECT_EQ(op->background, (Background{true, Scale}));
        }

        // Bottom rule and ten dotted row lines.
        const auto lines = canvas.lines(Scale);
        // These lines take the same rows as the chart's dotted lines, but the bottom rule here is
        // 1 pixel wide instead of 2.
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0]->points, (std::vector<Point>{{10, 400}, {1000, 400}}));
        EXPECT_EQ(lines[0]->pen.width, 1);
        EXPECT_EQ(lines[10]->points, (std::vector<Point>{{10, 364}, {1000, 364}}));
    }
}

TEST(HarmonicView, HeaderClicks)
{
    // A 1000 x 384 pane: columns of 970 / 13 = 74.6 pixels, header band 31 pixels high.
    struct Case {
        int x, y;
        std::optional<int> page;
    };
    // Page boundaries fall at multiples of 74.6: below 74.6 there is no page, up to 149.2 it is
    // page 0, then page 1, and from 895.2 it is page 11. x = 999 at the right edge is still page
    // 11, and y = 31 lies below the band.
    const Case cases[] = {
        {55, 10, std::nullopt},  {74, 10, std::nullopt}, {75, 10, 0},  {149, 10, 0},
        {150, 10, 1},            {500, 30, 5},           {895, 10, 10}, {896, 10, 11},
        {999, 0, 11},            {500, 31, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarmonicHeaderClick(c.x, c.y, 1000, 384), c.page) << c.x << ", " << c.y;
}
