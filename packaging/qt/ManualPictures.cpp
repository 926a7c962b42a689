// manual-pictures: draws the pictures of the user manual with the programs' own windows,
// offscreen, against the simulated instrument and Modbus slaves on in-memory lines and a
// virtual clock, so the pictures always show what the programs of this build show.
//   manual-pictures SOURCE_DIR PROGRAM_DIR OUT_DIR
// SOURCE_DIR holds the language files (Language/) and the recorder's catalogues
// (recorder/data/); PROGRAM_DIR the built programs with PenData/.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "analyzer/AnalyzerState.h"
#include "analyzer/InstrumentParts.h"
#include "analyzer/MainForm.h"
#include "analyzer/Ribbon.h"
#include "analyzer/options/AnalyzerSettings.h"
#include "analyzer/options/InstrumentOptionsLink.h"
#include "analyzer/qt/CalibrationWindow.h"
#include "analyzer/qt/InstrumentFrame.h"
#include "analyzer/qt/MainWindow.h"
#include "analyzer/qt/OptionsFrame.h"
#include "recorder/RecorderApp.h"
#include "recorder/qt/MainWindow.h"
#include "recorder/qt/Windows.h"
#include "serial/MemoryDevice.h"
#include "setup/Launcher.h"
#include "setup/qt/LauncherWindow.h"
#include "setup/qt/QtDesktop.h"
#include "sim/BusModel.h"
#include "sim/InstrumentModel.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"
#include "toolkit/qt/QtSkinManager.h"

namespace fs = std::filesystem;

namespace {

struct Paths {
    fs::path source;   // the source tree
    fs::path programs; // the built programs
    fs::path out;      // where the pictures go
    fs::path work;     // settings and record files of this run
};

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.empty())
        throw std::runtime_error("cannot read " + path.string());
    return text;
}

// Settings text with the language set to English (2), whatever it chose.
std::string WithEnglish(std::string text)
{
    const auto section = text.find("[Language]");
    if (section == std::string::npos)
        return text + "\n[Language]\nLanguage=2\n";
    const auto key = text.find("\nLanguage=", section);
    const auto end = text.find('\n', key + 1);
    return text.replace(key, end - key, "\nLanguage=2");
}

// Lets Qt lay out and paint what the logic changed, then saves the window as it looks.
void Save(QWidget& window, const Paths& paths, const std::string& name)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const fs::path file = paths.out / (name + ".png");
    if (!window.grab().save(QString::fromStdString(file.string()), "PNG"))
        throw std::runtime_error("cannot write " + file.string());
    std::fprintf(stderr, "manual-pictures: %s\n", file.string().c_str());
}

// What a simulated device does on its own between requests (the instrument streams its
// recording packets), run after each step of the clock.
std::function<void()> deviceStep;

// Runs the virtual clock for ms milliseconds, letting Qt handle what the logic changed
// (sizes, repaints) between its steps, as a real event loop would.
void Run(toolkit::VirtualEventLoop& loop, std::int64_t ms)
{
    for (std::int64_t t = 0; t < ms; t += 10) {
        if (t % 50 == 0)
            QApplication::processEvents();
        loop.advance(std::min<std::int64_t>(10, ms - t));
        if (deviceStep)
            deviceStep();
    }
    QApplication::processEvents();
}

// Runs the virtual clock until `done` holds; a picture of a state never reached would
// mislead, so that is an error.
void RunUntil(toolkit::VirtualEventLoop& loop, const std::function<bool()>& done, const char* what)
{
    for (std::int64_t t = 0; t < 120000 && !done(); t += 50)
        Run(loop, 50);
    if (!done())
        throw std::runtime_error(std::string("the simulated run never reached: ") + what);
}

// The analyzer window against the simulated instrument: the Measure page during
// continuous measurement, the phase diagram with a harmonic report, the Record page
// after a recording, and both settings pages.
void AnalyzerPictures(const Paths& paths)
{
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    toolkit::qt::QtSkinManager skins;
    auto line = std::make_shared<serial::MemoryLine>();
    sim::InstrumentModel instrument{sim::InstrumentConfig{}};
    line->setClock([&loop] { return loop.monotonicMs(); });
    line->OnWrite = [&](const std::vector<std::uint8_t>& block) {
        for (auto& reply : instrument.HandleFrame(block, loop.monotonicMs() / 1000.0,
                                                  static_cast<unsigned>(line->settings.baudRate)))
            line->arrive(reply.bytes);
    };

    // The recording's packets, each once the line has carried the one before it.
    double lineBusyUntil = 0;
    deviceStep = [&] {
        const double now = loop.monotonicMs() / 1000.0;
        if (now < lineBusyUntil)
            return;
        if (auto packet = instrument.NextStreamed(now)) {
            line->arrive(packet->bytes);
            lineBusyUntil = now + packet->bytes.size() * 10.0 / 115200 + 0.3;
        }
    };

    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs, &skins,
                          [line] { return std::make_unique<serial::MemoryDevice>(line); });
    // The shipped settings, in English.
    const fs::path settingsFile = paths.work / "power-analyzer.ini";
    WriteText(settingsFile, WithEnglish(ReadText(paths.source / "SysSet.ini")));
    analyzer::AnalyzerSettings options(form, {settingsFile.string(), "", (paths.source / "Language").string()},
                                       &skins);
    // The simulator stands where the port search would find the instrument, at the
    // instrument's rate.
    form.Search_Communication_Port = [&] {
        state.CommPortType = analyzer::kChosenPort;
        form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
        form.OpenInstrumentPort();
    };
    analyzer::qt::MainWindow window(form);
    analyzer::qt::BuildOptionsFrame(window.frameWidget(form.Frame_Options.name()), options.Frame_Options);
    analyzer::InstrumentParts parts(form, {settingsFile.string(), "", (paths.source / "Language").string()});
    analyzer::ConnectInstrumentParts(options, parts);
    analyzer::qt::BuildInstrumentFrame(window.frameWidget(form.Frame_Instrument_Options.name()),
                                       parts.Frame_Instrument_Options);
    analyzer::qt::BuildCalibrationWindow(window.calibrationWindow(), parts.Calibration, form.SpeedButton(5));
    form.FormCreate();
    window.show();
    Run(loop, 1000);

    form.sPageControl2.userSelect(analyzer::PageMeasure);
    form.SpeedButton(analyzer::button::ContinuousMeasure).click();
    Run(loop, 3000);
    Save(window, paths, "analyzer-measure");

    auto& dc = state.DisplayControl;
    dc.Display_Wave_Deg_Index = 1; // the phase diagram in the waveform pane
    dc.Display_THD_Index = 1;      // U1's harmonic report
    form.Frame_Test.Refresh();
    Run(loop, 1000);
    Save(window, paths, "analyzer-phase-report");
    dc.Display_Wave_Deg_Index = 0;
    dc.Display_THD_Index = 0;
    form.SpeedButton(analyzer::button::StopMeasure).click();
    Run(loop, 1000);

    // A 5-second recording at 32 points per cycle, in ranges that hold 230 V and 5 A.
    form.sPageControl2.userSelect(analyzer::PageRecord);
    form.sComboBox1.userSelect(2);
    form.sComboBox2.userSelect(0);
    form.sComboBox3.userSelect(5);
    form.sComboBox4.userSelect(form.sComboBox4.items().size() - 1);
    form.SpeedButton(analyzer::button::StartRecording).click();
    RunUntil(loop, [&] { return !state.Record_RUN && !instrument.Recording(); }, "a finished recording");
    Run(loop, 1000);
    Save(window, paths, "analyzer-record");

    form.sPageControl2.userSelect(analyzer::PageOptions);
    form.SpeedButton(1).click();
    Run(loop, 2000);
    Save(window, paths, "analyzer-instrument");
    form.SpeedButton(2).click();
    Run(loop, 500);
    Save(window, paths, "analyzer-software");
    window.hide();
    deviceStep = nullptr;
}

// The recorder against six simulated meters on a bus: the Panel page, the Record page
// during a recording, the Open Record page with the saved file, and the channel settings.
void RecorderPictures(const Paths& paths)
{
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    auto line = std::make_shared<serial::MemoryLine>();
    sim::BusModel bus{[] {
        sim::BusConfig c;
        for (std::uint8_t a = 1; a <= 6; ++a)
            c.addresses.push_back(a);
        return c;
    }()};
    line->setClock([&loop] { return loop.monotonicMs(); });
    line->OnWrite = [&](const std::vector<std::uint8_t>& block) {
        for (auto& reply : bus.HandleFrame(block, loop.monotonicMs() / 1000.0, 115200))
            line->arrive(reply.bytes);
    };

    // The demonstration's channel set-up, in English.
    const fs::path settingsFile = paths.work / "modbus-recorder.ini";
    WriteText(settingsFile, WithEnglish(ReadText(paths.source / "recorder" / "data" / "demo-SysSet.ini")));

    recorder::RecorderApp rec(recorder::RecorderEnvironment{
        loop, dialogs, [line] { return std::make_unique<serial::MemoryDevice>(line); }, settingsFile.string(), "",
        (paths.source / "recorder" / "data").string(), recorder::kCapacity, (paths.source / "Language").string(),
        [] { return 1033; }});
    rec.form.PenDataDir = (paths.programs / "PenData").string();
    recorder::qt::MainWindow window(rec.form, rec.recSetForm, rec.commForm);
    recorder::qt::BuildCommWindow(rec.commForm, &window);
    QWidget* channels = recorder::qt::BuildRecSetWindow(rec.recSetForm, &window);
    rec.Start(false);
    rec.form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    rec.form.Comm1.SetPortOpen(true);
    window.resize(1024, 700);
    window.show();

    const fs::path record = paths.work / "Demo.kqb";
    dialogs.saveNames.push_back(record.string());
    dialogs.answers.push_back(true);
    rec.form.NewRecordFile();
    rec.form.ContinuousSampling();
    Run(loop, 2000);
    rec.form.PageControl1.userSelect(recorder::TForm1::kPanelPage);
    Save(window, paths, "recorder-panel");

    rec.form.StartRecording();
    Run(loop, 150000);
    rec.form.PageControl1.userSelect(recorder::TForm1::kRecordPage);
    Run(loop, 1000);
    Save(window, paths, "recorder-record");
    rec.form.StopRecording();
    rec.form.StopSampling();
    Run(loop, 1000);

    dialogs.openNames.push_back(record.string());
    rec.form.OpenRecord();
    rec.form.PageControl1.userSelect(recorder::TForm1::kOpenPage);
    Run(loop, 500);
    Save(window, paths, "recorder-open");

    rec.recSetForm.Window.Show();
    Run(loop, 200);
    Save(*channels, paths, "recorder-channels");
    rec.recSetForm.Window.Hide();
    window.hide();
}

// The launcher of the installation medium.
void SetupPicture(const Paths& paths)
{
    setup::qt::QtDesktopServices desktop;
    setup::qt::QtMessageBoxes messages;
    setup::qt::PkexecRunner admin;
    setup::TForm1 form(desktop, messages, admin, (paths.programs / "setup").string());
    setup::qt::LauncherWindow window(form);
    window.show();
    Save(window, paths, "setup");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: manual-pictures SOURCE_DIR PROGRAM_DIR OUT_DIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    Paths paths{argv[1], argv[2], argv[3], {}};
    std::error_code ec;
    fs::create_directories(paths.out, ec);
    std::string pattern = (fs::temp_directory_path() / "manual-pictures-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("manual-pictures: temporary folder");
        return 1;
    }
    paths.work = pattern;
    int status = 0;
    try {
        AnalyzerPictures(paths);
        RecorderPictures(paths);
        SetupPicture(paths);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "manual-pictures: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(paths.work, ec);
    return status;
}
