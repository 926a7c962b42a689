// The charts' controls: navigation and its limits, the scroll bar, dragging, the cursor
// readout, the statistics panel, the channel strips, the layout pass and the wiring
// into the main window.
#include <gtest/gtest.h>

#include <cmath>

#include "RecorderFixture.h"
#include "canvas/RecordingCanvas.h"
#include "recorder/ValueText.h"
#include "recorder/chart/ChartControl.h"

using namespace recorder_test;
using recorder::ChartKind;
using recorder::TChart;

namespace {

// One chart on recording surfaces, laid out in a group box of 800 x 400: the chart's
// paint box is 715 x 359 (800 - 10 - 25 - 50, 400 - 21 - 20).
struct ChartFixture {
    TempDir dir;
    toolkit::VirtualEventLoop loop;
    recorder::RecorderState state;
    std::array<toolkit::Label, 12> names;
    toolkit::StatusBar status{"StatusBar1", {180, 150, 100, 120, 150, 150, 150}};
    TChart chart;
    std::vector<std::string> told;

    explicit ChartFixture(ChartKind kind, int samples = 2000)
        : chart(kind, kind == ChartKind::Record ? state.RecordControl : state.OpenControl, names, status, loop)
    {
        recorder::InitializeRecorder(state, std::max(samples, 1));
        auto& r = kind == ChartKind::Record ? state.RecordControl : state.OpenControl;
        for (int s = 0; s < samples; ++s) {
            for (int c = 0; c < 12; ++c)
                r.Values[c][s] = static_cast<float>(c + s / 100.0);
            r.Times[s] = 46000.25 + s / 86400.0;
        }
        r.Active = -1;
        r.Count = kind == ChartKind::Record ? samples : 0;
        r.LastIndex = kind == ChartKind::Record ? samples : samples - 1;
        r.UnitName.fill("V");
        chart.PenImagesMissing = [this](const std::string& t) { told.push_back(t); };
        chart.CreateSurfaces(1280, 1024, [](int w, int h) { return std::make_unique<canvas::RecordingCanvas>(w, h); });
        chart.Layout(800, 400, dir.path.string());
    }
    const canvas::RecordingCanvas& main() const
    {
        return static_cast<const canvas::RecordingCanvas&>(*chart.MainSurface());
    }
};

void WritePenImages(const std::string& dir)
{
    fs::create_directories(fs::path(dir) / "PenData");
    for (const char* name : recorder::kPenImageNames)
        WriteText((fs::path(dir) / "PenData" / name).string(), "png");
}

} // namespace

TEST(ChartControl, LayoutPlacesThePartsAndMissingPenImagesLeaveTheChartDrawn)
{
    ChartFixture t(ChartKind::Open);
    const auto& g = t.chart.Geometry();
    EXPECT_EQ(g.panel, (canvas::Rect{5, 16, 795, 395}));
    EXPECT_EQ(g.pens, (canvas::Rect{5, 16, 30, 375}));
    EXPECT_EQ(g.chart, (canvas::Rect{30, 16, 745, 375}));
    EXPECT_EQ(g.right, (canvas::Rect{745, 16, 795, 375}));
    EXPECT_EQ(g.scroll, (canvas::Rect{30, 375, 745, 395}));
    EXPECT_EQ(g.range, (canvas::Rect{746, 375, 794, 395}));
    EXPECT_EQ(t.chart.ChartBox.width(), 715);
    EXPECT_EQ(t.chart.ChartBox.height(), 359);

    // No PenData folder: told once, every image empty, and the chart drawn all the same.
    ASSERT_EQ(t.told.size(), 1u);
    EXPECT_NE(t.told[0].find("highlight.dat"), std::string::npos);
    EXPECT_EQ(t.chart.LastDraw().points, 715);
    EXPECT_FALSE(t.main().lines(recorder::kChannelColors[11]).empty());
    for (const auto& pen : t.chart.Pens)
        EXPECT_EQ(pen.picture(), "");
    t.chart.Layout(900, 400, t.dir.path.string());
    EXPECT_EQ(t.told.size(), 1u) << "told once";
    EXPECT_EQ(t.chart.ChartBox.width(), 815);

    // With the files the images show them; each sits beside its trace's newest point.
    WritePenImages(t.dir.path.string());
    t.chart.Layout(800, 400, t.dir.path.string());
    EXPECT_EQ(t.chart.Pens[5].picture(), (t.dir.path / "PenData" / "red2.dat").string());
    EXPECT_EQ(t.chart.Pens[5].width(), 25);
    EXPECT_EQ(t.chart.PenTop[0], t.chart.LastDraw().penTop[0]);
}

TEST(ChartControl, NewerOlderAndStepButtonsStopAtTheirLimits)
{
    for (ChartKind kind : {ChartKind::Open, ChartKind::Record}) {
        SCOPED_TRACE(kind == ChartKind::Open ? "Open" : "Record");
        ChartFixture t(kind, 2000);
        auto& s = t.chart.State;
        t.chart.Newer.click();
        EXPECT_FALSE(t.chart.Newer.enabled()) << "already at the newest";
        EXPECT_EQ(s.ScrollOffset, 0);
        // Older: 500 at a time while there is room (Record: room left beside the offset).
        std::vector<int> offsets;
        for (int i = 0; i < 4; ++i) {
            t.chart.Older.click();
            offsets.push_back(s.ScrollOffset);
        }
        if (kind == ChartKind::Open)
            EXPECT_EQ(offsets, (std::vector<int>{500, 1000, 1500, 1500}));
        else
            EXPECT_EQ(offsets, (std::vector<int>{500, 1000, 1000, 1000}));
        EXPECT_FALSE(t.chart.Older.enabled());
        EXPECT_TRUE(t.chart.Newer.enabled());
        EXPECT_EQ(t.chart.ScrollBar.position(), static_cast<int>(std::nearbyint(offsets.back() * 450.0 / 2000)));
        t.chart.Newer.click();
        EXPECT_EQ(s.ScrollOffset, offsets.back() - 300);
        EXPECT_TRUE(t.chart.Older.enabled());
        for (int i = 0; i < 6; ++i)
            t.chart.Newer.click();
        EXPECT_EQ(s.ScrollOffset, 0);

        // Step up while 2000 / step > round(0.95 x 715) = 679: up to 3.
        int steps = 0;
        for (int i = 0; i < 5; ++i)
            t.chart.StepUp.click(), steps = s.DisplayStep;
        EXPECT_EQ(steps, 3);
        EXPECT_FALSE(t.chart.StepUp.enabled());
        EXPECT_EQ(t.status.panelText(2), (kind == ChartKind::Open ? "Display Step:3" : "Dispaly Step:3"));
        for (int i = 0; i < 5; ++i)
            t.chart.StepDown.click();
        EXPECT_EQ(s.DisplayStep, 1);
        EXPECT_FALSE(t.chart.StepDown.enabled());
        EXPECT_TRUE(t.chart.StepUp.enabled());
    }
}

TEST(ChartControl, ScrollBarMovesTheChartAfterItsTimer)
{
    ChartFixture t(ChartKind::Open, 10000);
    t.chart.ScrollBar.userSetPosition(90);
    EXPECT_EQ(t.chart.State.ScrollOffset, 2000);
    EXPECT_EQ(t.chart.LastDraw().newest, 9999) << "drawn only when the timer fires";
    t.loop.advance(100);
    EXPECT_EQ(t.chart.LastDraw().newest, 7999);
    EXPECT_FALSE(t.chart.ScrollTimer.enabled());
    // Too near the oldest end to fill 95 % of the chart: nothing happens.
    t.chart.ScrollBar.userSetPosition(445);
    EXPECT_EQ(t.chart.State.ScrollOffset, 2000);
    // The buttons move the thumb without their offset being rounded to the bar's steps.
    t.chart.ScrollBar.userSetPosition(0);
    t.chart.Older.click();
    EXPECT_EQ(t.chart.State.ScrollOffset, 500);
    EXPECT_EQ(t.chart.ScrollBar.position(), 22); // 22.5, halves to even
    // A file of no more than 450 samples does not scroll.
    ChartFixture small(ChartKind::Open, 450);
    small.chart.ScrollBar.userSetPosition(100);
    EXPECT_EQ(small.chart.State.ScrollOffset, 0);
}

TEST(ChartControl, DraggingTheOpenChartAndClickingForStatistics)
{
    ChartFixture t(ChartKind::Open, 2000);
    auto& box = t.chart.ChartBox;
    box.mouseDown(toolkit::MouseButton::Left, 0, 300, 50);
    box.mouseMove(0, 200, 50);
    EXPECT_EQ(t.chart.State.ScrollOffset, 100);
    box.mouseMove(0, -2000, 50);
    EXPECT_EQ(t.chart.State.ScrollOffset, 1500) << "held 500 samples short of the oldest";
    box.mouseMove(0, 600, 50);
    EXPECT_EQ(t.chart.State.ScrollOffset, 0) << "held at the newest";
    box.mouseUp(toolkit::MouseButton::Left, 0, 600, 50);
    EXPECT_FALSE(t.chart.State.StatsShown) << "a drag is no click";

    // A click widens the right-hand panel at once, and the next narrows it.
    box.mouseDown(toolkit::MouseButton::Left, 0, 300, 50);
    box.mouseUp(toolkit::MouseButton::Left, 0, 300, 50);
    EXPECT_TRUE(t.chart.State.StatsShown);
    EXPECT_EQ(t.chart.RightBox.width(), 250);
    EXPECT_EQ(t.chart.ChartBox.width(), 515);
    EXPECT_EQ(t.chart.Geometry().range.Left, t.chart.Geometry().right.Left + 1);
    EXPECT_NE(static_cast<const canvas::RecordingCanvas*>(t.chart.ScaleSurface())->findText(" ChA: "), nullptr);
    t.chart.RightBox.mouseUp(toolkit::MouseButton::Left, 0, 10, 10);
    EXPECT_EQ(t.chart.RightBox.width(), 50);

    // The Record chart does not drag; its panel widens 200 pixels per 25 ms tick.
    ChartFixture r(ChartKind::Record, 2000);
    r.chart.ChartBox.mouseDown(toolkit::MouseButton::Left, 0, 300, 50);
    r.chart.ChartBox.mouseMove(0, 100, 50);
    r.chart.ChartBox.mouseUp(toolkit::MouseButton::Left, 0, 100, 50);
    EXPECT_EQ(r.chart.State.ScrollOffset, 0);
    r.chart.RightBox.mouseUp(toolkit::MouseButton::Left, 0, 10, 10);
    EXPECT_EQ(r.chart.RightBox.width(), 50);
    r.loop.advance(25);
    EXPECT_EQ(r.chart.RightBox.width(), 250);
    EXPECT_FALSE(r.chart.ZoomInTimer.enabled());
    r.chart.RightBox.mouseUp(toolkit::MouseButton::Left, 0, 10, 10);
    r.loop.advance(100);
    EXPECT_EQ(r.chart.RightBox.width(), 50);
    EXPECT_FALSE(r.chart.ZoomOutTimer.enabled());
}

TEST(ChartControl, CursorReadsTheSampleUnderTheMouse)
{
    ChartFixture t(ChartKind::Open, 2000);
    t.chart.State.DisplayStep = 2;
    t.chart.State.ScrollOffset = 10;
    t.state.OpenControl.UnitName[3] = "%";
    t.state.OpenControl.Values[3][1979] = 0.05f;
    t.chart.ChartBox.mouseMove(0, 5, 20);
    // Sample 2000 - (10 + 5 x 2 + 1) = 1979.
    const double time = t.state.OpenControl.Times[1979];
    EXPECT_EQ(t.chart.DateLabel.caption(), "Date: " + recorder::DateText(time) + "      ");
    EXPECT_EQ(t.chart.TimeLabel.caption(), "Time: " + recorder::TimeText(time) + "  ");
    EXPECT_EQ(t.chart.Strips[0].Value.caption(), "19.79 V");
    EXPECT_EQ(t.chart.Strips[3].Value.caption(), "5.0 %");
    const auto cursor = t.main().lines(recorder::kCursorColor);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0]->points, (std::vector<canvas::Point>{{5, 0}, {5, 359}}));
    EXPECT_EQ(cursor[0]->pen.style, canvas::PenStyle::Dot);

    // Sample 0 is read at the oldest column; past it nothing changes.
    t.chart.State.DisplayStep = 1;
    t.chart.State.ScrollOffset = 1500;
    t.chart.ChartBox.mouseMove(0, 499, 20);
    EXPECT_EQ(t.chart.Strips[1].Value.caption(), "1.0 V");
    t.chart.ChartBox.mouseMove(0, 600, 20);
    EXPECT_EQ(t.chart.Strips[1].Value.caption(), "1.0 V");

    ChartFixture r(ChartKind::Record, 100);
    r.chart.CursorUnit = [](int) { return std::string("A"); };
    r.chart.ChartBox.mouseMove(0, 0, 20);
    EXPECT_EQ(r.chart.DateLabel.caption(), "Date: " + recorder::DateText(r.state.RecordControl.Times[99]) + "  ");
    EXPECT_EQ(r.chart.Strips[2].Value.caption(), "2.99 A");
}

TEST(ChartControl, ScaleButtonsNeverLeaveTheTable)
{
    for (ChartKind kind : {ChartKind::Open, ChartKind::Record}) {
        ChartFixture t(kind, 10);
        auto& strip = t.chart.Strips[4];
        // Enlarging ends at 10000x on the Record page, at 500x on the Open Record page.
        const int top = kind == ChartKind::Open ? 16 : 20;
        const float topFactor = kind == ChartKind::Open ? 500.0f : 10000.0f;
        auto& s = t.chart.State;
        for (int i = 0; i < 30; ++i)
            strip.ScaleUp.click();
        EXPECT_EQ(+s.ScaleIndex[4], top);
        EXPECT_EQ(s.ScaleFactor[4], topFactor);
        EXPECT_FALSE(strip.ScaleUp.enabled());
        // Hiding and showing again does not bring back a button at its end.
        strip.ShowHide.click();
        EXPECT_FALSE(strip.ScaleDown.enabled());
        EXPECT_FALSE(t.chart.Pens[4].visible());
        EXPECT_FALSE(t.chart.LastDraw().traced[4]);
        strip.ShowHide.click();
        EXPECT_FALSE(strip.ScaleUp.enabled());
        EXPECT_TRUE(strip.ScaleDown.enabled());
        EXPECT_TRUE(t.chart.LastDraw().traced[4]);
        strip.ScaleUp.click(); // a click that reaches it all the same changes nothing
        EXPECT_EQ(+s.ScaleIndex[4], top);
        for (int i = 0; i < 30; ++i)
            strip.ScaleDown.click();
        EXPECT_EQ(+s.ScaleIndex[4], 0);
        EXPECT_EQ(s.ScaleFactor[4], 0.001f);
        EXPECT_FALSE(strip.ScaleDown.enabled());
        EXPECT_TRUE(strip.ScaleUp.enabled());
    }
    // The first click leaves the start factor 2.0 for the table's neighbours of index 2.
    ChartFixture t(ChartKind::Open, 10);
    t.chart.Strips[0].ScaleUp.click();
    t.chart.Strips[1].ScaleDown.click();
    EXPECT_EQ(t.chart.State.ScaleFactor[0], 0.025f);
    EXPECT_EQ(t.chart.State.ScaleFactor[1], 0.005f);
}

TEST(ChartControl, StripButtonsShowOnHoverAndRangeButtonCycles)
{
    ChartFixture t(ChartKind::Open, 10);
    EXPECT_FALSE(t.chart.Strips[3].ShowHide.visible());
    t.chart.Strips[3].Area.mouseMove(0, 5, 5);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(t.chart.Strips[c].ScaleUp.visible(), c == 3);
    t.chart.StripGroup.mouseMove(0, 1, 1);
    EXPECT_FALSE(t.chart.Strips[3].ScaleUp.visible());
    t.chart.Strips[3].ShowHide.click();
    EXPECT_FALSE(t.names[3].enabled());
    EXPECT_FALSE(t.chart.Strips[3].Value.enabled());

    const char* texts[] = {"Range:Positive and negative", "Range:Negative", "Range:Positive"};
    for (int i = 0; i < 3; ++i) {
        t.chart.RangeButton.click();
        EXPECT_EQ(t.chart.State.RangeMode, (i + 1) % 3);
        EXPECT_EQ(t.status.panelText(6), texts[i]);
    }
}

TEST(ChartControl, MainWindowWiring)
{
    RecorderFixture f(Settings("A", 1, /*1 s*/ 2));
    auto& form = f.form();
    auto& chart = form.RecordChart;
    chart.CreateSurfaces(1280, 1024, [](int w, int h) { return std::make_unique<canvas::RecordingCanvas>(w, h); });
    form.LayoutCharts(800, 400);
    // The catalogue folder has no pen images: one message for both charts.
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_NE(f.dialogs.messages[0].text.find("Pen images missing"), std::string::npos);

    // The grid timer follows the display step and moves the grid 0 .. 19.
    const int sampleMs = form.RecordTimer.interval();
    chart.State.DisplayStep = 3;
    chart.StepDown.click();
    EXPECT_EQ(form.GridTimer.interval(), sampleMs * 2);
    chart.State.GridPhase = 18;
    form.GridTimerTimer();
    form.GridTimerTimer();
    EXPECT_EQ(chart.State.GridPhase, 0);

    // Starting a recording shows the newest samples one per column, and each tick draws.
    chart.State.ScrollOffset = 700;
    f.dialogs.saveNames.push_back(f.dir / "w.kqb");
    form.SeSkinSpeedButton1.click();
    form.SeSkinSpeedButton8.click();
    ASSERT_TRUE(form.RecordTimer.enabled());
    EXPECT_EQ(chart.State.DisplayStep, 1);
    EXPECT_EQ(chart.State.ScrollOffset, 0);
    EXPECT_EQ(form.GridTimer.interval(), sampleMs);
    ASSERT_TRUE(f.runUntil([&] { return f.state().RecordControl.Count >= 3; }));
    EXPECT_EQ(chart.LastDraw().points, 3);
    EXPECT_EQ(form.StatusBar1.panelText(3), "Dispaly Length:3");
    // The replies that follow leave the chart's "Start:" panel as it is.
    const std::size_t requests = f.requests.size();
    ASSERT_TRUE(f.runUntil([&] { return f.requests.size() > requests + 2; }));
    EXPECT_EQ(form.StatusBar1.panelText(4).substr(0, 6), "Start:");
}
