// The charts' drawing: samples shown, status panels, range modes, arrowheads, the scale
// and the statistics table, on a recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "canvas/RecordingCanvas.h"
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

TEST(ChartDraw, ValuesThatAreNoNumberStayDrawable)
{
    Chart t(10);
    auto& r = t.fill(ChartKind::Open, 3);
    r.Values[0][2] = std::nanf("");
    r.Values[1][2] = 3e38f;
    const auto drawn = t.draw(ChartKind::Open);
    EXPECT_EQ(drawn.penTop[0], 516 - 7);
    EXPECT_TRUE(drawn.traced[1]);
    EXPECT_LT(t.traceLines(recorder::kChannelColors[1])[0]->points[0].Y, -100000);
}
