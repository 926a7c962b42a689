// The charts' drawing: samples shown, status panels, range modes, arrowheads, the scale
// and the statistics table, on a recording canvas; gaps for NaN samples also on the
// screen's surface.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/RecordingCanvas.h"
#include "canvas/qt/QPainterCanvas.h"
#include "recorder/ValueText.h"
#include "recorder/chart/ChartDraw.h"
#include "toolkit/Controls.h"

using canvas::DrawOp;
using canvas::RecordingCanvas;
using recorder::ChartKind;
using recorder::ChartStateType;

namespace {

// H 532 makes k = (H - 32) / 500 exactly 1: a scaled value is its pixel count.
constexpr int kW = 700, kH = 532;

struct Chart {
    recorder::RecorderState state;
    ChartStateType chart;
    RecordingCanvas main{2400, 1600};
    RecordingCanvas scale{1280, 1024};
    toolkit::StatusBar status{"StatusBar1", {180, 150, 100, 120, 150, 150, 150}};
    std::array<std::string, 12> units{"V", "A", "W", "V", "V", "V", "V", "V", "V", "V", "V", "V"};
    int W2 = 50;

    explicit Chart(int capacity = 1000) { recorder::InitializeRecorder(state, capacity); }

    // `count` samples: channel c at sample s is c + s / 1000, stamped one second apart.
    recorder::RecordControlType& fill(ChartKind kind, int count)
    {
        auto& r = kind == ChartKind::Record ? state.RecordControl : state.OpenControl;
        for (int s = 0; s < count; ++s) {
            for (int c = 0; c < 12; ++c)
                r.Values[c][s] = static_cast<float>(c + s / 1000.0);
            r.Times[s] = 46000 + s / 86400.0;
        }
        r.Active = -1;
        if (kind == ChartKind::Record)
            r.Count = r.LastIndex = count;
        else
            r.LastIndex = count - 1;
        return r;
    }
    recorder::ChartDrawResult draw(ChartKind kind)
    {
        main.clear();
        scale.clear();
        const auto& r = kind == ChartKind::Record ? state.RecordControl : state.OpenControl;
        return recorder::DrawChart(kind, chart, r, units, {main, kW, kH, scale, W2, kH}, &status);
    }
    // Trace segments: the solid lines two pixels wide.
    std::vector<const DrawOp*> traceLines(canvas::Color color) const
    {
        std::vector<const DrawOp*> out;
        for (const DrawOp* op : main.lines(color))
            if (op->pen.width == 2)
                out.push_back(op);
        return out;
    }
};

} // namespace

TEST(ChartDraw, RecordChartOfOneAndTwoSamples)
{
    Chart t;
    t.fill(ChartKind::Record, 1);
    auto drawn = t.draw(ChartKind::Record);
    EXPECT_EQ(drawn.points, 0);
    EXPECT_TRUE(t.traceLines(recorder::kChannelColors[0]).empty());
    EXPECT_EQ(t.main.lines(recorder::kChartGrid).size(), 11u + kW / 20 + 1) << "the grid only";
    EXPECT_EQ(t.status.panelText(3), "");

    // Two samples: both drawn, the newest (1) at x 0 and sample 0 at x 1.
    t.fill(ChartKind::Record, 2);
    drawn = t.draw(ChartKind::Record);
    EXPECT_EQ(drawn.points, 2);
    EXPECT_EQ(drawn.newest, 1);
    EXPECT_EQ(drawn.oldest, 0);
    EXPECT_EQ(t.status.panelText(2), "Dispaly Step:1");
    EXPECT_EQ(t.status.panelText(3), "Dispaly Length:2");
    EXPECT_EQ(t.status.panelText(6), "Total records:2");
    const auto lines = t.traceLines(recorder::kChannelColors[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points[1], (canvas::Point{1, 516}));
}

TEST(ChartDraw, OpenChartOfAHundredThousandSamples)
{
    Chart t(100000);
    t.fill(ChartKind::Open, 100000); // LastIndex 99999
    const auto drawn = t.draw(ChartKind::Open);
    EXPECT_EQ(drawn.points, kW);
    EXPECT_EQ(drawn.newest, 99999) << "the file's last sample is drawn";
    EXPECT_EQ(drawn.oldest, 99300);
    const auto& times = t.state.OpenControl.Times;
    EXPECT_EQ(t.status.panelText(2), "Display Step:1");
    EXPECT_EQ(t.status.panelText(3), "Dispaly Length:700");
    EXPECT_EQ(t.status.panelText(4), "Start:" + recorder::DateTimeText(times[99300]));
    EXPECT_EQ(t.status.panelText(5), "End:" + recorder::DateTimeText(times[99999]));
    EXPECT_EQ(t.status.panelText(6), "Total records:100000");
    // ChB's first point is sample 99999: 1 + 99.999 scaled by 2.
    const auto lines = t.traceLines(recorder::kChannelColors[1]);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kW - 1));
    EXPECT_EQ(lines[0]->points[0].Y, 516 - static_cast<int>(std::nearbyint(100.999f * 2.0)));

    // Step 3 and an offset: every third sample from 99999 - 1000, down to sample 0.
    t.chart.DisplayStep = 3;
    t.chart.ScrollOffset = 98000;
    const auto stepped = t.draw(ChartKind::Open);
    EXPECT_EQ(stepped.points, 667);
    EXPECT_EQ(stepped.newest, 1999);
    EXPECT_EQ(stepped.oldest, 1);
    EXPECT_EQ(t.status.panelText(2), "Display Step:3");
    // An offset past the oldest sample shows nothing.
    t.chart.ScrollOffset = 100000;
    EXPECT_EQ(t.draw(ChartKind::Open).points, 0);
    EXPECT_EQ(t.status.panelText(4), "Start:");
}

TEST(ChartDraw, RangeModesPlaceValuesAndSetArrowheads)
{
    struct Case {
        int mode;
        float value; // ChA's raw value; ScaleFactor 2 doubles it
        int y;       // ChA's row
        bool above, below;
    };
    const Case cases[] = {
        {0, 0, 516, false, false},    {0, 250, 16, false, false},   {0, 300, -84, true, false},
        {1, -250, 516, false, false}, {1, 250, 16, false, false},   {1, 0, 266, false, false},
        {2, 0, 16, false, false},     {2, -250, 516, false, false}, {2, -400, 816, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        Chart t(10);
        auto& r = t.fill(ChartKind::Open, 3);
        for (int s = 0; s < 3; ++s)
            r.Values[0][s] = c.value;
        t.chart.RangeMode = c.mode;
        const auto drawn = t.draw(ChartKind::Open);
        const auto lines = t.traceLines(recorder::kChannelColors[0]);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0]->points[0].Y, c.y);
        EXPECT_EQ(drawn.penTop[0], c.y - 7);
        std::vector<std::vector<canvas::Point>> arrows;
        for (const DrawOp* op : t.main.ofKind(DrawOp::Kind::Polygon))
            if (op->brush.color == recorder::kChannelColors[0])
                arrows.push_back(op->points);
        const int x = kW - 144;
        std::vector<std::vector<canvas::Point>> expected;
        if (c.above)
            expected.push_back({{x, 5}, {x + 10, 5}, {x + 5, 0}});
        if (c.below)
            expected.push_back({{x, kH - 6}, {x + 10, kH - 6}, {x + 5, kH - 1}});
        EXPECT_EQ(arrows, expected);
    }
}

TEST(ChartDraw, ScaleLabelsFollowTheRangeMode)
{
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {"100%", "90%", "0%"}}, {1, {"100%", "80%", "-100%"}}, {2, {"-0%", "-10%", "-100%"}}};
    for (const auto& [mode, labels] : cases) {
        Chart t;
        t.chart.RangeMode = mode;
        t.draw(ChartKind::Open);
        const auto texts = t.scale.textStrings();
        ASSERT_EQ(texts.size(), 11u);
        EXPECT_EQ((std::vector<std::string>{texts[0], texts[1], texts[10]}), labels) << "mode " << mode;
        EXPECT_EQ(t.scale.findText(labels[0])->textPos(), (canvas::Point{20, 16 - 6}));
    }
}

TEST(ChartDraw, StatisticsTableAtTheWidePanelOnly)
{
    Chart t(10);
    auto& r = t.fill(ChartKind::Open, 4);
    for (int s = 0; s < 4; ++s)
        r.Values[2][s] = -1.5f - s; // all negative: the maximum stays 0
    r.Values[0][0] = 12345;         // ChA: 0, 0.001, 0.002, 12345 (sample 0 counts too)

    t.W2 = 50;
    t.draw(ChartKind::Open);
    EXPECT_EQ(t.scale.findText(" ChA: "), nullptr) << "only the scale at 50 pixels";

    t.W2 = 250;
    t.draw(ChartKind::Open);
    const double r24 = kH / 24.5;
    auto top = [&](int row) { return static_cast<int>(std::nearbyint(r24 * row)) + 10; };
    const DrawOp* name = t.scale.findText(" ChC: ");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textPos(), (canvas::Point{52, top(4)}));
    EXPECT_EQ(name->brush.color, recorder::kChannelColors[2]);
    EXPECT_EQ(name->font.style, canvas::FontStyle::Bold);
    EXPECT_EQ(t.scale.findText(" ChE: ")->font.color, 0x808080);
    EXPECT_EQ(t.scale.textsAt(95, top(0)).at(0)->text, "AVG");
    EXPECT_EQ(t.scale.textsAt(95, top(1)).at(0)->text, "Max");
    EXPECT_EQ(t.scale.textsAt(180, top(1)).at(0)->text, "Min");
    // ChC: Max 0.0 (starts at 0), Min -4.5, average -3.
    EXPECT_EQ(t.scale.textsAt(125, top(5)).at(0)->text, "0.0W");
    EXPECT_EQ(t.scale.textsAt(205, top(5)).at(0)->text, "-4.5W");
    EXPECT_EQ(t.scale.textsAt(125, top(4)).at(0)->text, "-3.0W");
    // ChA's maximum, 12345, in kilo, and its average over the four samples.
    EXPECT_EQ(t.scale.textsAt(125, top(1)).at(0)->text, "12.34 KV");
    EXPECT_EQ(t.scale.textsAt(125, top(1)).at(0)->font.color, 0x000000);
    EXPECT_EQ(t.scale.textsAt(125, top(0)).at(0)->text, "3.086 KV");
}

TEST(ChartDraw, HiddenChannelsAndGridPhase)
{
    Chart t(10);
    t.fill(ChartKind::Record, 5);
    t.chart.ChannelShown[3] = 0;
    t.chart.GridPhase = 7;
    const auto drawn = t.draw(ChartKind::Record);
    EXPECT_FALSE(drawn.traced[3]);
    EXPECT_TRUE(t.traceLines(recorder::kChannelColors[3]).empty());
    EXPECT_TRUE(drawn.traced[4]);
    // The first vertical grid line stands at the phase; the Open chart's at 0.
    auto firstVertical = [&] {
        for (const DrawOp* op : t.main.lines(recorder::kChartGrid))
            if (op->points[0].X == op->points[1].X)
                return op->points[0].X;
        return -1;
    };
    EXPECT_EQ(firstVertical(), 7);
    t.fill(ChartKind::Open, 5);
    t.draw(ChartKind::Open);
    EXPECT_EQ(firstVertical(), 0);
}

TEST(ChartDraw, ValuesBeyondTheScreenStayDrawable)
{
    Chart t(10);
    auto& r = t.fill(ChartKind::Open, 3);
    r.Values[1][2] = 3e38f;
    const auto drawn = t.draw(ChartKind::Open);
    EXPECT_TRUE(drawn.traced[1]);
    EXPECT_LT(t.traceLines(recorder::kChannelColors[1])[0]->points[0].Y, -100000);
}

namespace {

// Twelve samples shown one per column, x = 11 - sample. ChA holds NaN (a channel no
// longer refreshed) at both ends and in the middle, with one lone value between gaps:
//   x      0   1   2   3   4   5   6   7   8   9  10  11
//   ChA   NaN NaN 20  30  40  NaN NaN 50  NaN 60  70  NaN
// ChB is NaN throughout, ChC has no NaN.
constexpr int kShown = 12;
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kChA[kShown] = {kNan, kNan, 20, 30, 40, kNan, kNan, 50, kNan, 60, 70, kNan};
constexpr int kGapColumns[] = {0, 1, 5, 6, 8, 11};

int RowOf(float value)
{
    return 516 - static_cast<int>(2 * value); // ScaleFactor 2, k = 1, range mode 0
}

void FillWithGaps(recorder::RecordControlType& r)
{
    for (int x = 0; x < kShown; ++x) {
        r.Values[0][kShown - 1 - x] = kChA[x];
        r.Values[1][kShown - 1 - x] = kNan;
    }
}

} // namespace

// No line runs to or from a NaN sample and nothing is drawn in its column; the runs
// between gaps are drawn as before, a lone value as a short mark in its own column.
TEST(ChartDraw, SamplesThatAreNoNumberLeaveGapsInTheTrace)
{
    Chart t(20);
    FillWithGaps(t.fill(ChartKind::Open, kShown));
    t.W2 = 250;
    const auto drawn = t.draw(ChartKind::Open);
    ASSERT_EQ(drawn.points, kShown);

    std::vector<std::pair<canvas::Point, canvas::Point>> segments;
    for (const DrawOp* op : t.traceLines(recorder::kChannelColors[0]))
        segments.push_back({op->points[0], op->points[1]});
    const std::vector<std::pair<canvas::Point, canvas::Point>> expected = {
        {{2, RowOf(20)}, {3, RowOf(30)}},
        {{3, RowOf(30)}, {4, RowOf(40)}},
        {{9, RowOf(60)}, {10, RowOf(70)}},
    };
    EXPECT_EQ(segments, expected);
    std::vector<canvas::Rect> marks;
    for (const DrawOp* op : t.main.ofKind(DrawOp::Kind::FillRect))
        if (op->brush.color == recorder::kChannelColors[0])
            marks.push_back(op->rect);
    EXPECT_EQ(marks, (std::vector<canvas::Rect>{{7, RowOf(50), 8, RowOf(50) + 2}}));
    // The pen stands beside the newest value drawn.
    EXPECT_TRUE(drawn.traced[0]);
    EXPECT_EQ(drawn.penTop[0], RowOf(20) - 7);

    // A channel with no value at all draws nothing; one without NaN its whole trace.
    EXPECT_FALSE(drawn.traced[1]);
    EXPECT_TRUE(t.traceLines(recorder::kChannelColors[1]).empty());
    EXPECT_EQ(t.traceLines(recorder::kChannelColors[2]).size(), static_cast<std::size_t>(kShown - 1));

    // The statistics skip the NaN samples; a channel without values has no figures.
    const auto& s = drawn.statistics;
    EXPECT_EQ(s.counted[0], 6);
    EXPECT_DOUBLE_EQ(s.average[0], (20 + 30 + 40 + 50 + 60 + 70) / 6.0);
    EXPECT_EQ(s.maximum[0], 70);
    EXPECT_EQ(s.minimum[0], 20);
    EXPECT_EQ(s.counted[1], 0);
    EXPECT_TRUE(std::isnan(s.average[1]) && std::isnan(s.maximum[1]) && std::isnan(s.minimum[1]));
    const double r24 = kH / 24.5;
    auto top = [&](int row) { return static_cast<int>(std::nearbyint(r24 * row)) + 10; };
    EXPECT_EQ(t.scale.textsAt(125, top(0)).at(0)->text, "45.0V");  // ChA AVG
    EXPECT_EQ(t.scale.textsAt(125, top(1)).at(0)->text, "70.0V");  // ChA Max
    EXPECT_EQ(t.scale.textsAt(205, top(1)).at(0)->text, "20.0V");  // ChA Min
    EXPECT_EQ(t.scale.textsAt(125, top(2)).at(0)->text, recorder::kNoValueText); // ChB AVG
    EXPECT_EQ(t.scale.textsAt(125, top(3)).at(0)->text, recorder::kNoValueText); // ChB Max
    EXPECT_EQ(t.scale.textsAt(205, top(3)).at(0)->text, recorder::kNoValueText); // ChB Min

    // Nothing shown at all (an offset past the oldest sample): no figures either.
    t.chart.ScrollOffset = kShown;
    const auto none = t.draw(ChartKind::Open);
    EXPECT_TRUE(std::isnan(none.statistics.maximum[2]));
    EXPECT_EQ(t.scale.textsAt(205, top(5)).at(0)->text, recorder::kNoValueText);
}

// On the screen's surface: no channel ink in a NaN sample's column, and every column away
// from the gaps exactly as the same trace without NaN draws it.
TEST(ChartDraw, GapsOnTheScreenSurfaceLeaveTheOtherColumnsAlone)
{
    const int W = 40, H = 200;
    int rows[kShown], full[kShown];
    for (int x = 0; x < kShown; ++x) {
        full[x] = RowOf(std::isnan(kChA[x]) ? 10.0f * x : kChA[x]) / 4;
        rows[x] = std::isnan(kChA[x]) ? recorder::kNoPoint : full[x];
    }
    const canvas::Color color = recorder::kChannelColors[0];
    canvas::QPainterCanvas gapped(W, H), whole(W, H), traced(W, H);
    for (canvas::QPainterCanvas* c : {&gapped, &whole, &traced}) {
        c->setBrushColor(recorder::kChartBackground);
        c->FillRect({0, 0, W, H});
    }
    EXPECT_EQ(recorder::DrawChannelTrace(gapped, W, H, color, 144, false, false, rows, kShown), full[2] - 7);
    recorder::DrawChannelTrace(whole, W, H, color, 144, false, false, full, kShown);
    // Without NaN the trace is the plain two-pixel trace, pixel for pixel.
    traced.setPenColor(color);
    traced.setPenWidth(2);
    traced.Trace(0, full, kShown);
    EXPECT_TRUE(whole.image() == traced.image());

    const QImage& a = gapped.image();
    const QImage& b = whole.image();
    const QRgb ink = QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF).rgb();
    auto nearGap = [](int x) {
        for (int g : kGapColumns)
            if (std::abs(x - g) <= 1)
                return true;
        return false;
    };
    for (int x = 0; x < W; ++x) {
        const bool gap = std::find(std::begin(kGapColumns), std::end(kGapColumns), x) != std::end(kGapColumns);
        for (int y = 0; y < H; ++y) {
            if (gap) {
                ASSERT_NE(a.pixel(x, y), ink) << "ink in the gap column " << x << " at row " << y;
            } else if (!nearGap(x)) {
                ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << ", " << y;
            }
        }
    }
    // The lone value's mark is in its own column.
    EXPECT_EQ(a.pixel(7, full[7]), ink);
    EXPECT_EQ(a.pixel(7, full[7] + 1), ink);
}
