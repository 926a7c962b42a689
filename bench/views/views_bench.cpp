// Drawing time of the views of one measurement on QPainter surfaces the size of the
// live view's panes: the waveform / phase-diagram and parameter panes (W/2 - 8 by
// H/2 - 8) and the harmonic pane (W - 10 by H/2 - 8) of a W x H main window, at device
// pixel ratios 1 and 2. Prints milliseconds per drawing, the mean over many rounds, and
// the refresh of all three panes with the slower view of each pane.
//
// Usage: views_bench [rounds]   (offscreen unless QT_QPA_PLATFORM names a platform)

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "display/HarmonicView.h"
#include "display/ParameterView.h"
#include "display/PhaseDiagram.h"
#include "display/WaveformView.h"
#include "canvas/qt/QPainterCanvas.h"
#include "sim/InstrumentModel.h"
#include "sim/Measurement.h"

using namespace display;

namespace {

DisplayControlType Colours()
{
    DisplayControlType d;
    d.BackgroundColor = 0x000000;
    d.ScaleColor = 0xC0C0C0;
    d.CH1_VoltageColor = 0x00FFFF;
    d.CH2_VoltageColor = 0x00FF00;
    d.CH3_VoltageColor = 0x0000FF;
    d.CH1_CurrentColor = 0xFFFF00;
    d.CH2_CurrentColor = 0xFF00FF;
    d.CH3_CurrentColor = 0xFF8000;
    d.ZonghecanshuColor = 0xFFFFFF;
    return d;
}

// The rectangle a refresh passes for a pane of w x h.
Rect PaneRect(int w, int h)
{
    return {static_cast<int>(std::lround(0.01 * w)), static_cast<int>(std::lround(0.07 * h)),
            static_cast<int>(std::lround(0.99 * w)), static_cast<int>(std::lround(0.94 * h))};
}

// Mean milliseconds of one fill-and-draw of a surface.
double Time(int rounds, QPainterCanvas& canvas, Color background,
            const std::function<void(Canvas&)>& draw)
{
    const auto once = [&] {
        canvas.setBrushColor(background);
        canvas.FillRect({0, 0, canvas.width(), canvas.height()});
        draw(canvas);
        canvas.image(); // finishes the painting
    };
    once(); // warm the font caches
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        once();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The views draw on images: no display is needed, and none is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const sim::ThreePhaseSource source{sim::SourceConfig{}};
    protocol::SamplingDataType data{};
    sim::MeasureBlock(source, sim::InstrumentModel::DefaultSettings(), 10.0, nullptr, data);
    const protocol::Instrument_SetDataType settings = sim::InstrumentModel::DefaultSettings();
    const DisplayControlType colours = Colours();

    std::printf("views of one measurement, ms per drawing (mean of %d)\n", rounds);
    std::printf("%-11s %5s %9s %8s %10s %9s %9s %14s\n", "window", "ratio", "waveform", "phase",
                "parameters", "harm bars", "harm table", "refresh");
    for (const auto& [W, H] : {std::pair{1024, 768}, std::pair{2048, 1536}})
        for (double ratio : {1.0, 2.0}) {
            const int w1 = W / 2 - 8, h1 = H / 2 - 8, w2 = W - 10, h2 = H / 2 - 8;
            QPainterCanvas top(w1, h1, ratio), parameters(w1, h1, ratio), bottom(w2, h2, ratio);
            const Rect r1 = PaneRect(w1, h1);
            const Rect r2{r1.Left, r1.Top, static_cast<int>(std::lround(0.99 * w2)), h2};
            DisplayControlType bars = colours, table = colours;
            bars.Display_THD_Index = 0;
            table.Display_THD_Index = 1;
            const Color bg = colours.BackgroundColor;
            const double wave = Time(rounds, top, bg, [&](Canvas& c) { DisplaySamplingWave(c, r1, colours, data); });
            const double phase = Time(rounds, top, bg, [&](Canvas& c) { PrintDeg(c, r1, colours, data); });
            const double param = Time(rounds, parameters, bg, [&](Canvas& c) {
                DisplayParameters(c, r1, colours, data, settings);
            });
            const double harmBars = Time(rounds, bottom, bg, [&](Canvas& c) {
                DisplayHarmonicWave(c, r2, bars, 0, data);
            });
            const double harmTable = Time(rounds, bottom, bg, [&](Canvas& c) {
                DisplayHarmonicWave(c, r2, table, 1, data);
            });
            char window[32];
            std::snprintf(window, sizeof window, "%dx%d", W, H);
            std::printf("%-11s %5.0f %9.3f %8.3f %10.3f %9.3f %9.3f %14.3f\n", window, ratio, wave,
                        phase, param, harmBars, harmTable,
                        std::max(wave, phase) + param + std::max(harmBars, harmTable));
        }
    return 0;
}
