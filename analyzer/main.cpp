// power-analyzer: the PC program of the TQX4870 PLUS power analyzer.
#include <QApplication>
#include <QBoxLayout>
#include <QStatusBar>
#include <QPrinter>
#include <QGuiApplication>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "analyzer/HarmonicsCommand.h"
#include "analyzer/AnalyzerState.h"
#include "analyzer/CommandLine.h"
#include "analyzer/ExportCommand.h"
#include "analyzer/MainForm.h"
#include "analyzer/InstrumentParts.h"
#include "analyzer/LogCommand.h"
#include "analyzer/MeasureCommand.h"
#include "analyzer/RecordCommand.h"
#include "analyzer/RenderCommand.h"
#include "analyzer/ReportCommand.h"
#include "analyzer/SettingsCommand.h"
#include "analyzer/qt/LiveViewWidgets.h"
#include "analyzer/qt/MainWindow.h"
#include "analyzer/options/InstrumentOptionsLink.h"
#include "analyzer/qt/CalibrationWindow.h"
#include "analyzer/qt/InstrumentFrame.h"
#include "analyzer/qt/OptionsFrame.h"
#include "analyzer/options/AnalyzerSettings.h"
#include "analyzer/publish/AnalyzerPublishing.h"
#include "publish/PublishForm.h"
#include "publish/qt/PublishWidgets.h"
#include "canvas/qt/QPainterCanvas.h"
#include "files/qt/PrinterJob.h"
#include "files/qt/PdfFileJob.h"
#include "settings/Locations.h"
#include "toolkit/qt/Guard.h"
#include "toolkit/qt/HeadlessApplication.h"
#include "toolkit/qt/QtDialogs.h"
#include "toolkit/qt/QtEventLoop.h"
#include "toolkit/qt/QtSkinManager.h"

namespace {

// The folder name of this program's settings and installed data.
constexpr char kProgramFolder[] = "power-analyzer";

// Without a display, Qt would stop with an obscure platform-plugin error: say what is
// happening and run offscreen instead.
void ChoosePlatform()
{
    if (std::getenv("QT_QPA_PLATFORM"))
        return;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland))
        return;
    std::cerr << "power-analyzer: no display found ($DISPLAY and $WAYLAND_DISPLAY are not set); "
                 "running offscreen.\n";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// --port and --baud replace the configured port and rate for this run (nothing is
// stored). The port is a COM number ("7", "COM7") or a device path; a path the port
// map does not know is listed as COM255.
bool ApplyPortOptions(const analyzer::CommandLine& cl, analyzer::AnalyzerSettings& options, std::string& error)
{
    analyzer::PortOverride& chosen = options.Frame_Options.CommandLinePort;
    if (cl.port) {
        analyzer::PortArgument port;
        if (!analyzer::ParsePortArgument(*cl.port, port, error))
            return false;
        if (port.number == 0) {
            port.number = options.Ports.PortNumber(port.path);
            if (port.number == 0) {
                port.number = 255;
                options.Ports.AddOverride(port.number, port.path);
            }
        }
        chosen.number = port.number;
    }
    if (cl.baud) {
        serial::TBaudRate rate{};
        if (!analyzer::ParseBaudArgument(*cl.baud, rate, error))
            return false;
        chosen.rate = rate;
    }
    return true;
}

// Where the settings and texts are, for --help.
std::string FilesText()
{
    const settings::Locations files = settings::FindLocations(settings::LocationInputs::FromEnvironment(kProgramFolder));
    std::error_code ec;
    std::string text = "\nSettings file: " + files.settingsFile;
    if (!std::filesystem::exists(files.settingsFile, ec))
        text += files.settingsDefaults.empty()
                    ? " (not written yet; built-in defaults until then)"
                    : " (not written yet; until then the settings of " + files.settingsDefaults + ")";
    return text + "\nLanguage files: " + files.languageDir + "\n";
}

// render: draws the live view of a measurement file into a PNG; no window is opened,
// whatever display there is.
int RunRender(int argc, char** argv, const analyzer::CommandLine& cl)
{
    toolkit::qt::HeadlessApplication app(argc, argv);
    const analyzer::RenderBackend backend{
        analyzer::qt::ScreenSurfaceFactory(1.0),
        [](const canvas::Canvas& picture, const std::string& path) {
            const auto* image = dynamic_cast<const canvas::QPainterCanvas*>(&picture);
            return image && image->SavePng(path);
        }};
    return analyzer::RunRenderCommand(cl.arguments, std::cout, std::cerr, backend);
}

// report: prints a report into a PDF; no window, no printer.
int RunReport(int argc, char** argv, const analyzer::CommandLine& cl)
{
    toolkit::qt::HeadlessApplication app(argc, argv);
    const analyzer::ReportBackend backend{[](const std::string& path, files::PaperSize size) {
        return std::unique_ptr<canvas::PrintJob>(std::make_unique<files::PdfFileJob>(path, size));
    }};
    return analyzer::RunReportCommand(cl.arguments, std::cout, std::cerr, backend,
                                      settings::FindLocations(settings::LocationInputs::FromEnvironment(kProgramFolder)),
                                      toolkit::SystemNow());
}

int RunWindow(int argc, char** argv, const analyzer::CommandLine& cl)
{
    ChoosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(analyzer::TForm1::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(PA_VERSION));

    toolkit::qt::QtEventLoop loop;
    toolkit::qt::QtDialogs dialogs;
    toolkit::qt::QtSkinManager skins;
    toolkit::qt::SetErrorReporter([&dialogs](const std::string& text) { dialogs.error(text); });

    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs, &skins);
    // Settings, texts and the port search, wired into the form's start-up.
    const settings::Locations files = settings::FindLocations(settings::LocationInputs::FromEnvironment(kProgramFolder));
    analyzer::AnalyzerSettings options(form, files, &skins);
    std::string problems;
    if (!options.AddSystemPortOverrides(&problems))
        std::cerr << "power-analyzer: " << problems << "\n";
    std::string error;
    if (!ApplyPortOptions(cl, options, error)) {
        std::cerr << "power-analyzer: " << error << "\n";
        return 2;
    }
    analyzer::qt::MainWindow window(form);
    dialogs.setParent(&window);
    analyzer::qt::BuildOptionsFrame(window.frameWidget(form.Frame_Options.name()), options.Frame_Options);
    // Publishing (off until the Options page's section turns it on): each accepted
    // measurement and each interval the Trend page's log closes.
    analyzer::AnalyzerPublishing publishing;
    publish::PublishForm publishForm("Frame_Options", loop);
    publishForm.publisher = &publishing.publisher;
    publishForm.OpenSettings = [&options] { return options.Frame_Options.OpenSettings(); };
    publishForm.Restart = [&publishing](const publish::PublishSettings& s, std::string& error) {
        publishing.Stop(0);
        return !s.enabled || publishing.Start(s, "{\"mode\":\"window\"}", error);
    };
    int published = 0;
    form.Dispatcher.MeasurementAccepted = [&form, &state, &publishing, &published,
                                           trend = form.Dispatcher.MeasurementAccepted] {
        if (trend)
            trend();
        if (publishing.running())
            publishing.Measurement(state.Sampling_Data, ++published);
    };
    form.Trend.IntervalClosed = [&publishing](const analyzer::trend::TrendInterval& i,
                                              const analyzer::trend::ParameterSet& set, int seconds) {
        publishing.Interval(i, set, seconds);
    };
    {
        // Below the Options page's three columns, above its buttons.
        QWidget* frame = window.frameWidget(form.Frame_Options.name());
        if (auto* outer = qobject_cast<QBoxLayout*>(frame->layout()))
            outer->insertWidget(1, publish::qt::BuildPublishSection(frame, publishForm));
        publish::qt::AddPublishStatusPanel(window.statusBar(), publishForm);
        publishForm.StartUp(options.Frame_Options.OpenSettings());
    }
    // The instrument settings frame and the calibration window.
    analyzer::InstrumentParts instrument(form, files);
    analyzer::ConnectInstrumentParts(options, instrument);
    analyzer::qt::BuildInstrumentFrame(window.frameWidget(form.Frame_Instrument_Options.name()),
                                       instrument.Frame_Instrument_Options);
    analyzer::qt::BuildCalibrationWindow(window.calibrationWindow(), instrument.Calibration, form.SpeedButton(5));

    // The print buttons print on the printer the set-up dialog chose, with the print
    // column's texts in the footer. Where the machine has no printer at all, the report
    // becomes a PDF file of its title in the documents folder.
    form.Reports.MakePrintJob = [&dialogs](const std::string& title) {
        return files::PrinterJob(dialogs.printer(), title,
                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    };
    form.Reports.Footer = [&options] {
        const auto& f = options.Frame_Options;
        return files::ReportFooter{f.sEdit2.text(), f.sEdit3.text(), f.sEdit4.text(), f.sEdit5.text()};
    };

    // The last step of start-up opens a measurement or record file named by the first argument.
    form.OpenCommandLineFile = [&form, &cl] { form.OpenCommandLineFiles(cl.arguments); };

    toolkit::qt::RunGuarded([&form] { form.FormCreate(); });
    window.centerOnScreen();
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const analyzer::CommandLine cl = analyzer::ParseCommandLine(args);
    switch (cl.action) {
    case analyzer::CommandLine::Action::Help:
        std::cout << analyzer::UsageText() << FilesText();
        return 0;
    case analyzer::CommandLine::Action::Version:
        std::cout << "power-analyzer " << PA_VERSION << "\n";
        return 0;
    case analyzer::CommandLine::Action::Error:
        std::cerr << "power-analyzer: " << cl.error << "\n" << analyzer::UsageText();
        return 2;
    case analyzer::CommandLine::Action::Command:
        if (cl.command == "render")
            return RunRender(argc, argv, cl);
        if (cl.command == "measure")
            return analyzer::RunMeasureCommand(cl.arguments, std::cout, std::cerr);
        if (cl.command == "report")
            return RunReport(argc, argv, cl);
        if (cl.command == "export")
            return analyzer::RunExportCommand(cl.arguments, std::cout, std::cerr);
        if (cl.command == "record")
            return analyzer::RunRecordCommand(cl.arguments, std::cout, std::cerr);
        if (cl.command == "settings")
            return analyzer::RunSettingsCommand(
                cl.arguments, settings::FindLocations(settings::LocationInputs::FromEnvironment(kProgramFolder)),
                std::cout, std::cerr);
        if (cl.command == "harmonics")
            return analyzer::RunHarmonicsCommand(cl.arguments, std::cout, std::cerr);
        if (cl.command == "log")
            return analyzer::RunLogCommand(cl.arguments, std::cout, std::cerr);
        std::cerr << "power-analyzer: unknown command \"" << cl.command << "\"\n";
        return 2;
    case analyzer::CommandLine::Action::RunWindow:
        break;
    }
    return RunWindow(argc, argv, cl);
}
