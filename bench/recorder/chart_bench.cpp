// chart_bench: one redraw of the recorder's chart at 1600 x 900 with all twelve channels
// of a 900000-sample recording, on the QPainter surfaces the window uses (main surface
// 2400 x 1600, scale surface of screen size): one sample per column at the newest end,
// the whole recording squeezed into the width, and the same with the statistics table
// and the cursor readout. Goal: at most 8 ms.
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "canvas/qt/QPainterCanvas.h"
#include "recorder/chart/ChartControl.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

// Processor time of this process: on a shared machine wall-clock figures say more about
// the neighbours than about the drawing.
double CpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figures {
    double median, best, worst;
};

template <class F>
Figures Measure(int rounds, F&& redraw)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = CpuMs();
        redraw();
        ms.push_back(CpuMs() - t0);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    constexpr int kSamples = recorder::kCapacity;
    recorder::RecorderState state;
    recorder::InitializeRecorder(state);
    auto& r = state.OpenControl;
    for (int s = 0; s < kSamples; ++s) {
        for (int c = 0; c < recorder::kChannels; ++c)
            r.Values[c][s] = static_cast<float>(100 + 80 * std::sin(s / (300.0 + 40 * c)) + c * 10);
        r.Times[s] = 46000 + s / 86400.0;
    }
    r.Active = -1;
    r.LastIndex = kSamples - 1;
    r.UnitName.fill("V");

    toolkit::VirtualEventLoop loop;
    std::array<toolkit::Label, recorder::kChannels> names;
    toolkit::StatusBar status("StatusBar1", {180, 150, 100, 120, 150, 150, 150});
    recorder::TChart chart(recorder::ChartKind::Open, r, names, status, loop);
    chart.CreateSurfaces(1920, 1080, [](int w, int h) { return std::make_unique<canvas::QPainterCanvas>(w, h); });
    // A group box that gives the chart's paint box 1600 x 900.
    const int groupWidth = 1600 + 10 + recorder::TChart::kPenStrip + recorder::TChart::kNarrow;
    const int groupHeight = 900 + 21 + recorder::TChart::kBottomRow;
    chart.Layout(groupWidth, groupHeight, "/nonexistent");
    std::printf("chart paint box %d x %d, %d samples x %d channels\n", chart.ChartBox.width(),
                chart.ChartBox.height(), kSamples, recorder::kChannels);

    // Each redraw ends with the surfaces finished, as a paint's copy needs them.
    auto redraw = [&] {
        chart.Draw();
        static_cast<const canvas::QPainterCanvas*>(chart.MainSurface())->image();
        static_cast<const canvas::QPainterCanvas*>(chart.ScaleSurface())->image();
    };
    const int rounds = 60;
    redraw();
    const Figures newest = Measure(rounds, redraw);
    chart.State.DisplayStep = kSamples / 1600;
    const Figures whole = Measure(rounds, redraw);
    chart.State.DisplayStep = 1;
    chart.ToggleStatistics(); // the Open chart widens at once
    const Figures stats = Measure(rounds, redraw);
    const Figures cursor = Measure(rounds, [&] {
        chart.ChartMouseMove(800);
        static_cast<const canvas::QPainterCanvas*>(chart.MainSurface())->image();
    });
    const auto print = [](const char* what, const Figures& f) {
        std::printf("%-44s median %6.2f ms  best %6.2f  worst %6.2f  (goal <= 8 ms: %s)\n", what, f.median, f.best,
                    f.worst, f.median <= 8 ? "met" : "NOT met");
    };
    print("redraw, 1 sample per column", newest);
    print("redraw, whole recording (562 per column)", whole);
    print("redraw with the statistics table (1400 wide)", stats);
    print("cursor readout (redraw + line + labels)", cursor);
    return 0;
}
