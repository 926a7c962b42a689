// The record view: its drawing (grid, labels, traces, legend, cursor readouts), the
// bounds it keeps, and the frame's mouse, scroll and zoom handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "display/RecordView.h"
#include "canvas/RecordingCanvas.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

using canvas::DrawOp;
using canvas::RecordingCanvas;

constexpr display::Rect kRecordPlot{8, 31, 1016, 722};

struct ViewFixture {
    std::unique_ptr<protocol::RecordDataType> record = std::make_unique<protocol::RecordDataType>();
    display::DisplayControlType dc;
    display::RecordWaveSwitches switches;
    RecordingCanvas canvas{1024, 768};

    ViewFixture() {
        record->Display_Number = 64;
        record->Sampling_Rate = 1.0f / 400;
        record->U1Gene = record->U2Gene = record->U3Gene = 0.5f;
        record->I1Gene = record->I2Gene = record->I3Gene = 0.01f;
    }
    void draw(int x = 0, int en = 0) {
        canvas.clear();
        display::DisplayRecordWave(canvas, kRecordPlot, dc, *record, switches, x, 0, en);
    }
    // The lines of one trace (drawn in its colour with the trace pen).
    std::vector<const DrawOp *> trace(display::Color color) const {
        std::vector<const DrawOp *> out;
        for (const DrawOp *op : canvas.lines(color))
            if (op->pen.style == display::PenStyle::Solid)
                out.push_back(op);
        return out;
    }
    bool hasText(const std::string &text) const { return canvas.findText(text) != nullptr; }
};

TEST(RecordView, TimeLabelsFollowTheWindowAndTheSampleInterval) {
    ViewFixture f;
    f.draw();
    const auto texts = f.canvas.textStrings();
    // 8 points per cycle, 64 samples per window: 6.4 samples, 16 ms per division.
    for (const char *label : {"0.0 ", "0.016 ", "0.032 ", "0.048 ", "0.16 "})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;

    f.record->Total_Record_quantity = 8000;
    f.record->Point_Start = 4000;
    f.record->Display_Number = 512;
    f.draw();
    EXPECT_TRUE(f.hasText("10.0 "));   // 4000 / 400 s
    EXPECT_TRUE(f.hasText("10.128 ")); // + 51.2 samples
}

TEST(RecordView, TimeLabelsStayLegibleInThePrintColours) {
    // A printed report draws with a white background and a black scale: the labels must
    // not stand in a box of their own colour.
    ViewFixture f;
    f.dc.BackgroundColor = 0xFFFFFF;
    f.dc.ScaleColor = 0;
    f.draw();
    const DrawOp *label = f.canvas.findText("0.016 ");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font.color, 0);
    EXPECT_TRUE(!label->background.opaque || label->background.color != label->font.color);
}

TEST(RecordView, WithoutARecordingSixFlatTracesLieOnTheCentreLine) {
    ViewFixture f;
    f.draw();
    const int centre = kRecordPlot.Top + kRecordPlot.Height() / 2;
    for (display::Color color :
         {f.dc.CH1_VoltageColor, f.dc.CH2_VoltageColor, f.dc.CH3_VoltageColor,
          f.dc.CH1_CurrentColor, f.dc.CH2_CurrentColor, f.dc.CH3_CurrentColor}) {
        const auto lines = f.trace(color);
        ASSERT_EQ(lines.size(), 63u) << color;
        for (const DrawOp *op : lines)
            EXPECT_EQ(op->points[1].Y, centre);
        EXPECT_EQ(lines.back()->points[1].X, kRecordPlot.Right);
    }
}

TEST(RecordView, EachTraceFillsThePlotToItsOwnPeak) {
    ViewFixture f;
    f.record->Total_Record_quantity = 64;
    f.record->U1_Sampling[10] = 1000;
    f.record->I1_Sampling[20] = -50;
    f.draw();
    const int centre = kRecordPlot.Top + kRecordPlot.Height() / 2;
    const auto u1 = f.trace(f.dc.CH1_VoltageColor);
    const auto i1 = f.trace(f.dc.CH1_CurrentColor);
    EXPECT_EQ(u1[9]->points[1].Y, kRecordPlot.Top); // the voltage peak touches the top
    const int division = kRecordPlot.Height() / 8;
    EXPECT_NEAR(i1[19]->points[1].Y, centre + (centre - kRecordPlot.Top - division), 1);
}

TEST(RecordView, ZoomStepsThroughFourWindowsAndLeavesOtherValues) {
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {64, 128}, {128, 256}, {256, 512}, {512, 64}, {100, 100}, {0, 0}, {1000, 1000}};
    for (auto [from, to] : cases)
        EXPECT_EQ(display::NextRecordZoom(from), to) << from;
}

TEST(RecordView, NoReadOutsideTheArraysAndOddZoomsDrawSanely) {
    // Windows at and past the arrays' end, and Display_Number values a damaged file
    // brings: the window is drawn with 64 samples for 0 and 1, 512 at most, and the
    // positions past the arrays' end lie on the centre line.
    struct Case {
        const char *name;
        std::uint32_t total, start;
        std::uint16_t zoom;
        std::size_t lines;
    } cases[] = {
        {"zoom 0", 1000, 0, 0, 63},
        {"zoom 1", 1000, 0, 1, 63},
        {"zoom 1000", 1000, 0, 1000, 511},
        {"zoom 300", 1000, 0, 300, 299},
        {"window past the end", protocol::kRecordSamples, protocol::kRecordSamples - 10, 512, 511},
        {"total beyond the arrays", 4000000000u, 4000000000u, 64, 63},
    };
    for (const Case &c : cases) {
        ViewFixture f;
        std::fill(std::begin(f.record->U1_Sampling), std::end(f.record->U1_Sampling), 100);
        f.record->Total_Record_quantity = c.total;
        f.record->Point_Start = c.start;
        f.record->Display_Number = c.zoom;
        f.draw(kRecordPlot.Right + 40, 1);
        const auto u1 = f.trace(f.dc.CH1_VoltageColor);
        ASSERT_EQ(u1.size(), c.lines) << c.name;
        for (const DrawOp *op : u1)
            EXPECT_TRUE(op->points[1].X >= kRecordPlot.Left && op->points[1].X <= kRecordPlot.Right) << c.name;
        if (c.start >= protocol::kRecordSamples - 10) {
            EXPECT_EQ(u1.back()->points[1].Y, kRecordPlot.Top + kRecordPlot.Height() / 2) << c.name;
        }
        EXPECT_EQ(+f.record->Display_Number, c.zoom) << c.name; // the record keeps its value
    }
}

TEST(RecordView, CursorReadsTheSampleUnderItAndTheEntryAtTheArraysEnds) {
    struct Case {
        const char *name;
        std::uint32_t start;
        int x;
        const char *u1;
    } cases[] = {
        // n = Round((x - L) / W x 64) + Point_Start - 1.
        {"in the window", 0, kRecordPlot.Left + kRecordPlot.Width() / 2, "16.0 V"}, // sample 31
        {"left of the plot at the start", 0, 0, "0.5 V"},               // n = -1: sample 0
        {"right of the last entry", protocol::kRecordSamples - 1, kRecordPlot.Right, "288.0 V"},
    };
    for (const Case &c : cases) {
        ViewFixture f;
        f.record->Total_Record_quantity = protocol::kRecordSamples;
        f.record->U1_Sampling[0] = 1;
        f.record->U1_Sampling[31] = 32;
        f.record->U1_Sampling[protocol::kRecordSamples - 1] = 576;
        f.record->Point_Start = c.start;
        f.draw(c.x, 1);
        EXPECT_TRUE(f.hasText(c.u1)) << c.name;
    }
}

TEST(RecordView, PowerRowsOnlyWithBothTracesAndTheSumOnlyWithAll) {
    ViewFixture f;
    f.record->Total_Record_quantity = 64;
    std::fill_n(f.record->U1_Sampling, 64, 200); // 100 V
    std::fill_n(f.record->I1_Sampling, 64, 300); // 3 A
    f.draw(500, 1);
    EXPECT_TRUE(f.hasText("U1*I1:  "));
    EXPECT_TRUE(f.hasText("300.0 W"));
    EXPECT_TRUE(f.hasText("P1+P2+P3:"));
    EXPECT_TRUE(f.hasText("U3*I3:  "));

    f.switches.Record_WAVE_I1_Index = 0;
    f.switches.Record_WAVE_ALL_Index = 0;
    f.draw(500, 1);
    EXPECT_TRUE(f.hasText("U1: "));
    EXPECT_FALSE(f.hasText("I1:  "));
    EXPECT_FALSE(f.hasText("U1*I1:  "));
    EXPECT_TRUE(f.hasText("U2*I2:  "));
    EXPECT_FALSE(f.hasText("P1+P2+P3:"));

    f.draw(500, 0);
    EXPECT_FALSE(f.hasText("U1: "));
}

TEST(RecordView, PointStartPastTheRecordingIsBroughtBack) {
    ViewFixture f;
    f.record->Total_Record_quantity = 1000;
    f.record->Point_Start = 5000;
    f.draw();
    EXPECT_EQ(+f.record->Point_Start, 1000u);
}

// The frame on a virtual clock, its paint box 1000 x 700.
struct FrameFixture {
    toolkit::VirtualEventLoop loop;
    std::unique_ptr<protocol::RecordDataType> record = std::make_unique<protocol::RecordDataType>();
    double data = toolkit::EncodeDateTime(2026, 3, 4, 5, 6, 7);
    display::DisplayControlType dc;
    toolkit::StatusBar status{"sStatusBar1", {100, 120, 220, 250, 100}};
    int redraws = 0;
    display::TFrame_Record frame{dc, *record, data, status, loop, [this] { ++redraws; }};

    FrameFixture() {
        record->Display_Number = 64;
        record->Total_Record_quantity = 8000;
        frame.SetFrameSize(1000, 700 + display::TFrame_Record::kScrollBarHeight);
        frame.sScrollBar1.setMax(8000);
    }
    // Column centre of legend entry j (0 U1 ... 6 ALL) and a y inside the legend row.
    int legendX(int j) const { return static_cast<int>((5.5 + j) * (970 / 12.0)); }
    static constexpr int kLegendY = 10;
    void click(int x, int y) { frame.PaintBox1MouseDown(toolkit::MouseButton::Left, x, y); }
};

TEST(RecordFrame, LegendClicksToggleTracesAndAllFollows) {
    FrameFixture f;
    auto &s = f.frame.Switches;
    const auto six = [&] {
        return std::vector<int>{s.Record_WAVE_U1_Index, s.Record_WAVE_U2_Index,
                                s.Record_WAVE_U3_Index, s.Record_WAVE_I1_Index,
                                s.Record_WAVE_I2_Index, s.Record_WAVE_I3_Index};
    };
    f.click(f.legendX(6), f.kLegendY);
    EXPECT_EQ(six(), std::vector<int>(6, 0));
    EXPECT_EQ(s.Record_WAVE_ALL_Index, 0);
    f.click(f.legendX(6), f.kLegendY);
    EXPECT_EQ(six(), std::vector<int>(6, 1));
    EXPECT_EQ(s.Record_WAVE_ALL_Index, 1);

    f.click(f.legendX(4), f.kLegendY); // I2
    EXPECT_EQ(s.Record_WAVE_I2_Index, 0);
    EXPECT_EQ(s.Record_WAVE_ALL_Index, 0);
    f.click(f.legendX(4), f.kLegendY);
    EXPECT_EQ(s.Record_WAVE_ALL_Index, 1);
    EXPECT_EQ(f.redraws, 4);

    // Left of the legend, right-button clicks and clicks near the left edge toggle nothing.
    f.click(f.legendX(-2), f.kLegendY);
    f.frame.PaintBox1MouseDown(toolkit::MouseButton::Right, f.legendX(0), f.kLegendY);
    f.click(50, f.kLegendY);
    EXPECT_EQ(six(), std::vector<int>(6, 1));
    EXPECT_EQ(f.redraws, 5); // only the click right of 55 pixels asks for a redraw
}

TEST(RecordFrame, DragScrollsOneSamplePerPixelAndStopsAtBothEnds) {
    FrameFixture f;
    f.record->Point_Start = 100;
    f.frame.sScrollBar1.setPosition(100);
    f.click(500, 300);
    f.frame.PaintBox1MouseMove(450, 300); // left by 50: later samples
    EXPECT_EQ(+f.record->Point_Start, 150u);
    f.frame.PaintBox1MouseMove(700, 300); // right by 250: before sample 0
    EXPECT_EQ(+f.record->Point_Start, 0u);
    EXPECT_EQ(f.frame.sScrollBar1.position(), 0);
    // Past the end: held there by the scroll bar and by the redraws between the moves.
    f.frame.CreateSurface(1024, 768,
                          [](int w, int h) { return std::make_unique<RecordingCanvas>(w, h); });
    for (int x = 500; x >= -9000; x -= 200) {
        f.frame.PaintBox1MouseMove(x, 300);
        f.frame.Redraw();
    }
    EXPECT_EQ(+f.record->Point_Start, 8000u);
    f.frame.PaintBox1MouseUp(toolkit::MouseButton::Left, -9000, 300);
    f.frame.PaintBox1MouseMove(0, 300);
    EXPECT_EQ(+f.record->Point_Start, 8000u);
    // Scroll movements are bunched: Timer1 asks for one redraw 50 ms later.
    const int before = f.redraws;
    f.loop.advance(60);
    EXPECT_EQ(f.redraws, before + 1);
}

TEST(RecordFrame, ReleaseInTheLegendRowEndsTheDragToo) {
    FrameFixture f;
    f.record->Point_Start = 1000;
    f.click(500, 300);
    f.frame.PaintBox1MouseUp(toolkit::MouseButton::Left, 500, f.kLegendY);
    EXPECT_EQ(f.frame.mouse_down_flag, 0);
    f.frame.PaintBox1MouseMove(300, 300);
    EXPECT_EQ(+f.record->Point_Start, 1000u);
}

TEST(RecordFrame, RedrawShowsTheRecordTimeAndTheCursorWhileTheMouseIsInside) {
    FrameFixture f;
    f.frame.CreateSurface(1024, 768,
                          [](int w, int h) { return std::make_unique<RecordingCanvas>(w, h); });
    // Through the paint box, as the window reports the pointer.
    f.frame.PaintBox1.mouseEnter();
    f.frame.PaintBox1.mouseMove(0, 400, 300);
    f.frame.Redraw();
    EXPECT_EQ(f.status.panelText(2), "Record Time: 2026-03-04 05:06:07");
    auto &surface = static_cast<RecordingCanvas &>(*f.frame.Canvas_RecordWave);
    EXPECT_NE(surface.findText("P1+P2+P3:"), nullptr);
    surface.clear();
    f.frame.PaintBox1.mouseLeave();
    f.frame.Redraw();
    EXPECT_EQ(surface.findText("P1+P2+P3:"), nullptr);
}

} // namespace
