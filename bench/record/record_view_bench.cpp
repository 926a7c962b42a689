// record_view_bench: one redraw of the record view at 1024 x 768 with 512 samples of all
// six traces (the widest zoom), with and without the cursor, on the QPainter surface the
// window uses. Goal: under 5 ms. The first redraw on a new surface is shown beside: it also
// learns the shapes of the wide pen's segments.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/RecordView.h"
#include "canvas/qt/QPainterCanvas.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

// Processor time of this process: on a machine shared with other work, wall-clock
// figures say more about the neighbours than about the drawing.
double CpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figures {
    double median, best, first;
};

// `scroll`: every redraw shows the window 37 samples further on, as while scrolling.
Figures RedrawMs(int penWidth, bool cursor, double ratio, int rounds, bool scroll = false) {
    auto record = std::make_unique<protocol::RecordDataType>();
    const double rate = 16 * 50.0;
    record->Total_Record_quantity = 8192;
    record->Sampling_Rate = static_cast<float>(1 / rate);
    record->Display_Number = 512;
    record->Point_Start = 4000;
    record->U1Gene = record->U2Gene = record->U3Gene = 0.05f;
    record->I1Gene = record->I2Gene = record->I3Gene = 0.001f;
    std::int16_t *traces[] = {record->U1_Sampling, record->I1_Sampling, record->U2_Sampling,
                              record->I2_Sampling, record->U3_Sampling, record->I3_Sampling};
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 8192; ++k)
            traces[s][k] = static_cast<std::int16_t>(
                std::lround((s % 2 ? 5000 : 6500) *
                            std::sin(2 * M_PI * 50 * k / rate - (s / 2) * 2.094 - (s % 2) * 0.5)));

    display::DisplayControlType dc;
    dc.PenWidth = penWidth;
    toolkit::VirtualEventLoop loop;
    toolkit::StatusBar status("sStatusBar1", {100, 120, 220, 250, 100});
    double data = 46000;
    display::TFrame_Record frame(dc, *record, data, status, loop, {});
    // The Record page's frame in a 1024 x 768 window: the client area less ribbon and
    // status bar, the paint box above the scroll bar.
    frame.SetFrameSize(1024, 768 - 83 - 22);
    frame.CreateSurface(1024, 768, [ratio](int w, int h) {
        return std::make_unique<canvas::QPainterCanvas>(w, h, ratio);
    });
    if (cursor) {
        frame.PaintBox1MouseEnter();
        frame.PaintBox1MouseMove(500, 300);
    }
    // The first redraw on a new surface also learns the shapes of the trace segments.
    double t0 = CpuMs();
    frame.Redraw();
    static_cast<canvas::QPainterCanvas &>(*frame.Canvas_RecordWave).image();
    const double first = CpuMs() - t0;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        if (scroll)
            record->Point_Start = (record->Point_Start + 37) % (8192 - 512);
        t0 = CpuMs();
        frame.Redraw();
        static_cast<canvas::QPainterCanvas &>(*frame.Canvas_RecordWave).image();
        ms.push_back(CpuMs() - t0);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), first};
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = 50;
    std::printf(
        "record view redraw, 512 samples x 6 traces, processor time, median of %d (goal < 5 ms at "
        "1024x768 x1)\n",
        rounds);
    for (double ratio : {1.0, 2.0})
        for (int pen : {1, 2})
            for (bool cursor : {false, true}) {
                const Figures f = RedrawMs(pen, cursor, ratio, rounds);
                std::printf("1024x768 x%.0f  pen %d px  %-10s median %6.2f ms  best %6.2f ms  first %6.2f ms%s\n",
                            ratio, pen, cursor ? "cursor" : "no cursor", f.median, f.best, f.first,
                            ratio == 1.0 ? (f.median < 5.0 ? "  (goal met)" : "  (goal MISSED)") : "");
            }
    const Figures f = RedrawMs(2, false, 1.0, rounds, true);
    std::printf("1024x768 x1  pen 2 px  scrolling  median %6.2f ms  best %6.2f ms  first %6.2f ms%s\n", f.median,
                f.best, f.first, f.median < 5.0 ? "  (goal met)" : "  (goal MISSED)");
    return 0;
}
