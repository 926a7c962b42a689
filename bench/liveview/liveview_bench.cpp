// liveview_bench: how long one refresh of the live view takes (waveform or phase diagram,
// parameter table and harmonic page drawn onto their off-screen surfaces), at the normal
// window size and at twice its resolution as on a high-DPI screen. The goal is a refresh
// well inside the 150 ms redraw interval, under 5 ms at 1024 x 768.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Measurement.h"
#include "display/LiveView.h"
#include "canvas/qt/QPainterCanvas.h"

namespace {

struct Result {
    double median, best, worst;
};

Result Time(int width, int height, double ratio, int page, int phase, int rounds, int penWidth)
{
    auto data = liveview_test::ThreePhaseMeasurement();
    display::DisplayControlType dc;
    dc.BackgroundColor = 0x010200;
    dc.ScaleColor = 0xC0C0C0;
    dc.CH1_VoltageColor = 0x00D7FF;
    dc.CH2_VoltageColor = 0x008000;
    dc.CH3_VoltageColor = 0x0000FF;
    dc.CH1_CurrentColor = 0xFFFF00;
    dc.CH2_CurrentColor = 0xFF0000;
    dc.CH3_CurrentColor = 0x00FF00;
    dc.ZonghecanshuColor = 0x808000;
    dc.PenWidth = penWidth;
    dc.Display_THD_Index = page;
    dc.Display_Wave_Deg_Index = phase;
    const std::uint8_t mode = 0;
    toolkit::StatusBar status("sStatusBar1", {100, 120, 220, 250, 100});
    display::TFrame_Test frame(dc, *data, mode, status, {});
    // The window's client area less ribbon and status bar.
    frame.SetFrameSize(width, height - 83 - 22);
    frame.SetFormWidth(width);
    frame.Initialize_Test_Form();
    frame.CreateSurfaces(width, height, [ratio](int w, int h) {
        return std::make_unique<canvas::QPainterCanvas>(w, h, ratio);
    });
    frame.Refresh(); // fonts and caches warm up
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame.Refresh();
        // The surfaces finish their drawing before anything copies them.
        for (auto* s : {&frame.Canvas_SamplingWave, &frame.Canvas_Deg, &frame.Canvas_Parameter,
                        &frame.Canvas_Harmonic})
            static_cast<canvas::QPainterCanvas&>(**s).image();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = 50;
    std::printf("live view refresh, %d rounds each (window size, pixel ratio, panes): median / "
                "best / worst ms\n",
                rounds);
    std::printf("(x2 is the same window on a high-DPI screen: 2048 x 1536 device pixels)\n");
    struct Case {
        double ratio;
        int page, phase, pen;
        const char* what;
    } cases[] = {
        // The shipped settings draw traces 2 pixels wide; without a settings file, 3.
        {1.0, 0, 0, 2, "waveform 2 px, U1 bar chart"},
        {1.0, 1, 0, 2, "waveform 2 px, U1 table"},
        {1.0, 0, 0, 1, "waveform 1 px, U1 bar chart"},
        {1.0, 0, 0, 3, "waveform 3 px, U1 bar chart"},
        {1.0, 0, 1, 2, "phase diagram, U1 bar chart"},
        {2.0, 0, 0, 2, "waveform 2 px, U1 bar chart"},
        {2.0, 1, 0, 2, "waveform 2 px, U1 table"},
        {2.0, 0, 0, 1, "waveform 1 px, U1 bar chart"},
        {2.0, 0, 0, 3, "waveform 3 px, U1 bar chart"},
        {2.0, 0, 1, 2, "phase diagram, U1 bar chart"},
    };
    for (const auto& c : cases) {
        const Result r = Time(1024, 768, c.ratio, c.page, c.phase, rounds, c.pen);
        std::printf("1024x768 x%.0f  %-28s %7.2f / %7.2f / %7.2f%s\n", c.ratio, c.what, r.median,
                    r.best, r.worst, c.ratio == 1.0 ? (r.median < 5.0 ? "  (goal < 5 ms: met)" : "  (goal < 5 ms: MISSED)") : "");
    }
    return 0;
}
