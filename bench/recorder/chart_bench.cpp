// chart_bench: one redraw of the recorder's chart at 1600 x 900 with all twelve channels
// of a 900000-sample recording, on the QPainter surfaces the window uses (main surface
// 2400 x 1600, scale surface of screen size): one sample per column at the newest end,
// the whole recording squeezed into the width, a scroll of that squeezed recording (the
// Older button's step, and a drag of ten pixels), and one sample per column with the
// statistics table and the cursor readout. Goal: at most 8 ms. For one sample per column
// and the squeezed recording also the first redraw after start-up (which learns the step
// shapes at pixel ratios above 1) and the first on new surfaces, as the window makes them
// (the median of five); goal for that one: within 2x a later redraw.
//
// --ratio N gives the surfaces N device pixels per logical pixel, as on a high-DPI screen.
// With --save DIR it also writes each case's surfaces as PNG files (and those of the
// squeezed recording in the other two range modes, where the traces leave the chart), so
// that two builds' drawings can be compared pixel for pixel.
#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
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
    std::string saveDir;
    int ratio = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: chart_bench [--ratio 1|2|3] [--save DIR]\n"
                        "Times redraws of the recorder chart at 1600 x 900 (12 channels x 900000 samples).\n"
                        "  --ratio N   device pixels per logical pixel of the surfaces (a high-DPI screen); 1\n"
                        "  --save DIR  also write each case's surfaces as PNG files into DIR\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            saveDir = argv[++i];
        } else if (std::strcmp(argv[i], "--ratio") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 1 &&
                   argv[i + 1][0] >= '1' && argv[i + 1][0] <= '3') {
            ratio = argv[++i][0] - '0';
        } else {
            std::fprintf(stderr, "chart_bench: unknown argument %s (try --help)\n", argv[i]);
            return 2;
        }
    }
    if (!saveDir.empty() && !QDir().mkpath(QString::fromStdString(saveDir))) {
        std::fprintf(stderr, "chart_bench: cannot make %s\n", saveDir.c_str());
        return 1;
    }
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
    const auto factory = [ratio](int w, int h) { return std::make_unique<canvas::QPainterCanvas>(w, h, ratio); };
    chart.CreateSurfaces(1920, 1080, factory);
    // A group box that gives the chart's paint box 1600 x 900.
    const int groupWidth = 1600 + 10 + recorder::TChart::kPenStrip + recorder::TChart::kNarrow;
    const int groupHeight = 900 + 21 + recorder::TChart::kBottomRow;
    chart.Layout(groupWidth, groupHeight, "/nonexistent");
    std::printf("chart paint box %d x %d, %d samples x %d channels, pixel ratio %d\n", chart.ChartBox.width(),
                chart.ChartBox.height(), kSamples, recorder::kChannels, ratio);

    // Each redraw ends with the surfaces finished, as a paint's copy needs them.
    auto redraw = [&] {
        chart.Draw();
        static_cast<const canvas::QPainterCanvas*>(chart.MainSurface())->image();
        static_cast<const canvas::QPainterCanvas*>(chart.ScaleSurface())->image();
    };
    // The surfaces as they are after a case, for comparing builds.
    bool saved = true;
    const auto save = [&](const char* name) {
        if (saveDir.empty())
            return;
        for (const auto& [surface, part] : {std::pair{chart.MainSurface(), "main"}, {chart.ScaleSurface(), "scale"}})
            saved = static_cast<const canvas::QPainterCanvas*>(surface)->SavePng(saveDir + "/" + name + "-" + part +
                                                                                  ".png") &&
                    saved;
    };
    const auto timedRedraw = [&] {
        const double t0 = CpuMs();
        redraw();
        return CpuMs() - t0;
    };
    const int rounds = 60;
    const double newestStartup = timedRedraw();
    const Figures newest = Measure(rounds, redraw);
    save("newest");
    const int squeezed = kSamples / 1600;
    chart.State.DisplayStep = squeezed;
    const double wholeStartup = timedRedraw();
    const Figures whole = Measure(rounds, redraw);
    save("whole");
    // The first redraws on new surfaces: the median of five.
    const auto firstOnNew = [&] {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            chart.CreateSurfaces(1920, 1080, factory);
            ms.push_back(timedRedraw());
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    const double wholeFirst = firstOnNew();
    chart.State.DisplayStep = 1;
    const double newestFirst = firstOnNew();
    chart.State.DisplayStep = squeezed;
    // Scrolling the squeezed recording: every step shows other samples in every column.
    const Figures older = Measure(rounds, [&] {
        chart.OlderClick();
        static_cast<const canvas::QPainterCanvas*>(chart.MainSurface())->image();
        static_cast<const canvas::QPainterCanvas*>(chart.ScaleSurface())->image();
    });
    save("older");
    chart.State.ScrollOffset = 0;
    chart.ChartMouseDown(1500);
    int mouse = 1500;
    const Figures drag = Measure(rounds, [&] {
        mouse -= 10;
        chart.ChartMouseMove(mouse);
        static_cast<const canvas::QPainterCanvas*>(chart.MainSurface())->image();
        static_cast<const canvas::QPainterCanvas*>(chart.ScaleSurface())->image();
    });
    chart.ChartMouseUp(mouse);
    save("drag");
    if (!saveDir.empty()) {
        chart.State.ScrollOffset = 0;
        for (const int mode : {1, 2}) {
            chart.State.RangeMode = mode;
            redraw();
            save(mode == 1 ? "whole-range1" : "whole-range2");
        }
        chart.State.RangeMode = 0;
    }
    chart.State.ScrollOffset = 0;
    chart.State.DisplayStep = 1;
    chart.ToggleStatistics(); // the Open chart widens at once
    const Figures stats = Measure(rounds, redraw);
    save("stats");
    const Figures cursor = Measure(rounds, [&] {
        chart.ChartMouseMove(800);
        static_cast<const canvas::QPainterCanvas*>(chart.MainSurface())->image();
    });
    save("cursor");
    const auto print = [](const char* what, const Figures& f) {
        std::printf("%-48s median %6.2f ms  best %6.2f  worst %6.2f  (goal <= 8 ms: %s)\n", what, f.median, f.best,
                    f.worst, f.median <= 8 ? "met" : "NOT met");
    };
    const auto printFirst = [](double startup, double first, const Figures& later) {
        const double times = first / later.median;
        std::printf("%-48s start-up %6.2f ms  first %6.2f ms = %4.1fx (goal <= 2x: %s)\n",
                    "  first redraw: after start-up / new surfaces", startup, first, times,
                    times <= 2 ? "met" : "NOT met");
    };
    print("redraw, 1 sample per column", newest);
    printFirst(newestStartup, newestFirst, newest);
    print("redraw, whole recording (562 per column)", whole);
    printFirst(wholeStartup, wholeFirst, whole);
    print("scroll the whole recording, Older (500)", older);
    print("scroll the whole recording, drag 10 pixels", drag);
    print("redraw with the statistics table (1400 wide)", stats);
    print("cursor readout (redraw + line + labels)", cursor);
    if (!saved) {
        std::fprintf(stderr, "chart_bench: cannot write the pictures into %s\n", saveDir.c_str());
        return 1;
    }
    return 0;
}
