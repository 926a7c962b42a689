// record_view_bench: one redraw of the record view at 1024 x 768 with 512 samples of all
// six traces (the widest zoom), with and without the cursor, on the QPainter surface the
// window uses. Goal: under 5 ms. Shown beside: the first redraw after start-up (the first
// surface of the process, which learns the shapes of the pen's segments from the painter)
// and the first redraw on a new surface of the same view, as after a page switch or a
// resize (the median of five new surfaces); goal for that one: within 2x a later redraw.
// With --save DIR it also writes each case's last picture as a PNG file, so that two
// builds' drawings can be compared pixel for pixel.
#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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
    double median, best, startup, first;
};

// Where the pictures go (none when empty), and whether all could be written.
std::string saveDir;
bool saved = true;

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
    const auto factory = [ratio](int w, int h) { return std::make_unique<canvas::QPainterCanvas>(w, h, ratio); };
    frame.CreateSurface(1024, 768, factory);
    if (cursor) {
        frame.PaintBox1MouseEnter();
        frame.PaintBox1MouseMove(500, 300);
    }
    const auto timedRedraw = [&] {
        const double t0 = CpuMs();
        frame.Redraw();
        static_cast<canvas::QPainterCanvas &>(*frame.Canvas_RecordWave).image();
        return CpuMs() - t0;
    };
    const double startup = timedRedraw();
    // New surfaces for the same view, as a page switch or a resize makes them: the median
    // of their first redraws.
    std::vector<double> firsts;
    for (int i = 0; i < 5; ++i) {
        frame.CreateSurface(1024, 768, factory);
        firsts.push_back(timedRedraw());
    }
    std::sort(firsts.begin(), firsts.end());
    const double first = firsts[firsts.size() / 2];
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        if (scroll)
            record->Point_Start = (record->Point_Start + 37) % (8192 - 512);
        ms.push_back(timedRedraw());
    }
    std::sort(ms.begin(), ms.end());
    if (!saveDir.empty()) {
        const std::string name = saveDir + "/x" + std::to_string(static_cast<int>(ratio)) + "-pen" +
                                 std::to_string(penWidth) + (scroll ? "-scrolling" : cursor ? "-cursor" : "") + ".png";
        saved = static_cast<canvas::QPainterCanvas &>(*frame.Canvas_RecordWave).SavePng(name) && saved;
    }
    return {ms[ms.size() / 2], ms.front(), startup, first};
}

void Print(const char *what, double ratio, int pen, const Figures &f) {
    const double times = f.first / f.median;
    std::printf("1024x768 x%.0f  pen %d px  %-10s median %6.2f ms  best %6.2f ms  start-up %6.2f ms  "
                "first %6.2f ms = %4.1fx (goal <= 2x %s)%s\n",
                ratio, pen, what, f.median, f.best, f.startup, f.first, times, times <= 2 ? "met" : "MISSED",
                ratio == 1.0 ? (f.median < 5.0 ? "  (goal < 5 ms met)" : "  (goal < 5 ms MISSED)") : "");
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: record_view_bench [--save DIR]\n"
                        "Times redraws of the record view at 1024 x 768 (512 samples x 6 traces) at pixel ratios 1\n"
                        "and 2: later redraws (goal < 5 ms at ratio 1), the first after start-up, and the first on\n"
                        "a new surface (goal within 2x a later one).\n"
                        "  --save DIR  also write each case's picture as a PNG file into DIR\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            saveDir = argv[++i];
            continue;
        }
        std::fprintf(stderr, "record_view_bench: unknown argument %s (try --help)\n", argv[i]);
        return 2;
    }
    if (!saveDir.empty() && !QDir().mkpath(QString::fromStdString(saveDir))) {
        std::fprintf(stderr, "record_view_bench: cannot make %s\n", saveDir.c_str());
        return 1;
    }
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
            for (bool cursor : {false, true})
                Print(cursor ? "cursor" : "no cursor", ratio, pen, RedrawMs(pen, cursor, ratio, rounds));
    Print("scrolling", 1.0, 2, RedrawMs(2, false, 1.0, rounds, true));
    if (!saved) {
        std::fprintf(stderr, "record_view_bench: cannot write the pictures into %s\n", saveDir.c_str());
        return 1;
    }
    return 0;
}
