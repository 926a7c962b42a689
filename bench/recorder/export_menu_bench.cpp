// export_menu_bench: File > "Export Excel" of a full live recording (900000 samples of
// twelve channels) in the real window, offscreen, with the save dialog answered by a
// script. Beside it, the same CSV written to /dev/null (formatting alone) and to the file
// without the window (formatting and writing). A 10 ms heartbeat timer runs throughout:
// the longest time between two of its ticks during the export is how long the window
// showed no sign of life (goal: no stall of more than 0.3 s).
//
// Usage: export_menu_bench [folder]   (default $TMPDIR or /tmp)
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "recorder/CsvExport.h"
#include "recorder/RecorderApp.h"
#include "recorder/qt/MainWindow.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/qt/QtEventLoop.h"

namespace {

// Twelve quantities wandering with noise, one sample a second (as recorder_csv_bench).
void FillRecording(recorder::RecordControlType& r)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double base[12] = {230, 231, 229, 12.5, 11.8, 13.1, 2875, 2726, 2999, 0.97, 50, 8612};
    const double spread[12] = {0.8, 0.8, 0.8, 0.3, 0.3, 0.3, 40, 40, 40, 0.005, 0.01, 90};
    const double start = toolkit::EncodeDateTime(2026, 3, 1, 8, 0, 0);
    for (int s = 0; s < recorder::kCapacity; ++s) {
        for (int k = 0; k < 12; ++k)
            r.Values[k][s] = static_cast<float>(base[k] + spread[k] * noise(rng));
        r.Times[s] = start + s / 86400.0;
    }
    r.Active = -1;
    r.Count = r.LastIndex = recorder::kCapacity;
}

// The heartbeat: the longest gap between ticks while `running`.
struct Heartbeat {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    bool running = false;
    void tick()
    {
        const qint64 now = clock.elapsed();
        if (running) {
            longest = std::max(longest, now - last);
            ++ticks;
        }
        last = now;
    }
};

double Seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

// Processor time of this process: on a shared machine the wall clock says as much about
// the neighbours as about the export.
double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    const std::filesystem::path dir = folder / "export_menu_bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "SysSet.ini") << "[Language]\nLanguage=2\n[Switch]\nChA=1\n[Mode]\nMode=1\n";

    toolkit::qt::QtEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    recorder::RecorderApp rec(recorder::RecorderEnvironment{loop, dialogs, {}, (dir / "SysSet.ini").string(), "",
                                                            dir.string(), recorder::kCapacity,
                                                            BENCH_LANGUAGE_DIR, [] { return 1033; }});
    recorder::qt::MainWindow window(rec.form, rec.recSetForm, rec.commForm);
    rec.Start(false);
    window.show();
    FillRecording(rec.state.RecordControl);
    rec.form.PageControl1.userSelect(recorder::TForm1::kRecordPage);
    rec.form.RecordChart.Draw();
    QApplication::processEvents();
    auto& r = rec.state.RecordControl;
    const int samples = recorder::LiveSamples(r);

    QElapsedTimer t;
    t.start();
    double cpu = CpuSeconds();
    recorder::WriteRecordingCsv("/dev/null", r, samples);
    const double formatting = Seconds(t), formattingCpu = CpuSeconds() - cpu;
    const std::string plainPath = (dir / "plain.csv").string();
    t.restart();
    cpu = CpuSeconds();
    recorder::WriteRecordingCsv(plainPath, r, samples);
    const double plain = Seconds(t), plainCpu = CpuSeconds() - cpu;

    QAction* exportItem = nullptr;
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == "Export Excel")
            exportItem = a;
    if (!exportItem) {
        std::fprintf(stderr, "export_menu_bench: no \"Export Excel\" menu item\n");
        return 1;
    }
    const std::string menuPath = (dir / "menu.csv").string();
    std::filesystem::remove(menuPath);
    dialogs.saveNames.push_back(menuPath);

    Heartbeat beat;
    beat.clock.start();
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { beat.tick(); });
    heartbeat.start(10);
    QApplication::processEvents();
    int progressChanges = 0;
    rec.form.ProgressBar1.addObserver([&] { ++progressChanges; });

    beat.last = beat.clock.elapsed();
    beat.running = true;
    t.restart();
    cpu = CpuSeconds();
    exportItem->trigger();
    const double menu = Seconds(t), menuCpu = CpuSeconds() - cpu;
    // The gap up to the end of the export counts too.
    beat.tick();
    beat.running = false;

    const bool completed = !dialogs.messages.empty() && dialogs.messages.back().text == recorder::kExportCompleted;
    std::printf("File > Export Excel, %d samples x 12 channels, %.1f MB\n", samples,
                std::filesystem::file_size(menuPath) / 1e6);
    std::printf("                                        wall s   processor s\n");
    std::printf("  formatting alone (to /dev/null)      %7.3f  %7.3f\n", formatting, formattingCpu);
    std::printf("  formatting and writing (no window)   %7.3f  %7.3f\n", plain, plainCpu);
    std::printf("  the menu item, window shown          %7.3f  %7.3f  %s\n", menu, menuCpu,
                completed ? "completed" : "NOT COMPLETED");
    std::printf("  longest time without a heartbeat     %7.3f s  (%d ticks of 10 ms, goal <= 0.300 s)\n",
                beat.longest / 1e3, beat.ticks - 1);
    std::printf("  progress bar changes                 %7d\n", progressChanges);
    std::filesystem::remove_all(dir);
    return completed ? 0 : 1;
}
