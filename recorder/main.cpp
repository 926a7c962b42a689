// modbus-recorder: a twelve-channel Modbus recorder.
#include <QApplication>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdlib>
#include <iostream>

#include "recorder/CommandLine.h"
#include "recorder/ExportCommand.h"
#include "recorder/Files.h"
#include "recorder/RecordCommand.h"
#include "recorder/RecorderApp.h"
#include "recorder/RenderCommand.h"
#include "recorder/publish/RecorderPublishing.h"
#include "publish/PublishForm.h"
#include "publish/qt/PublishWidgets.h"
#include "toolkit/qt/Bindings.h"
#include "recorder/qt/MainWindow.h"
#include "recorder/qt/Windows.h"
#include "canvas/qt/QPainterCanvas.h"
#include "toolkit/qt/Guard.h"
#include "toolkit/qt/HeadlessApplication.h"
#include "toolkit/qt/QtDialogs.h"
#include "toolkit/qt/QtEventLoop.h"

namespace {

// Without a display Qt would stop with an obscure platform-plugin error: say so and
// run offscreen instead.
void ChoosePlatform()
{
    // An explicit platform choice in the environment is left alone.
    if (std::getenv("QT_QPA_PLATFORM"))
        return;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    if ((display && *display) || (wayland && *wayland))
        return;
    std::cerr << "modbus-recorder: no display found ($DISPLAY and $WAYLAND_DISPLAY are not set); "
                 "running offscreen.\n";
    // This must happen before QApplication is constructed, because Qt reads the variable then.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

std::string FilesText()
{
    const recorder::RecorderFiles files = recorder::FindRecorderFiles();
    return "\nSettings file: " + files.settingsFile + "\nCatalogues (Parameter.txt, Unit.txt): " + files.dataDir +
           "\nLanguage files: " + files.languageDir + "\n";
}

// render: draws the Open chart of a record file into a PNG; no window is opened.
int RunRender(int argc, char** argv, const std::vector<std::string>& args)
{
    // Rendering needs Qt painting but no window, so a headless application is enough.
    toolkit::qt::HeadlessApplication app(argc, argv);
    const recorder::RenderBackend backend{
        [](int width, int height) { return std::make_unique<canvas::QPainterCanvas>(width, height); },
        [](const canvas::Canvas& picture, const std::string& path) {
            const auto* image = dynamic_cast<const canvas::QPainterCanvas*>(&picture);
            // Saving succeeds only for a QPainterCanvas, which the factory above always creates;
            // any other canvas reports failure.
            return image && image->SavePng(path);
        }};
    return recorder::RunRenderCommand(args, std::cout, std::cerr, backend);
}

int RunWindow(int argc, char** argv, const recorder::CommandLine& cl)
{
    // ChoosePlatform runs first so the environment is set before the QApplication below exists.
    ChoosePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Modbus Applications");
    QApplication::setApplicationVersion(QStringLiteral(PA_VERSION));

    toolkit::qt::QtEventLoop loop;
    toolkit::qt::QtDialogs dialogs;
    toolkit::qt::SetErrorReporter([&dialogs](const std::string& text) { dialogs.error(text); });

    const recorder::RecorderFiles files = recorder::FindRecorderFiles();
    // A settings file given on the command line replaces the found one, and then no defaults file
    // is passed.
    recorder::RecorderApp rec(recorder::RecorderEnvironment{
        loop, dialogs, {}, cl.settingsFile.empty() ? files.settingsFile : cl.settingsFile,
        cl.settingsFile.empty() ? files.settingsDefaults : "", files.dataDir, recorder::kCapacity,
        files.languageDir});
    recorder::qt::MainWindow window(rec.form, rec.recSetForm, rec.commForm);
    // The dialogs are parented only once the main window exists.
    dialogs.setParent(&window);
    recorder::qt::BuildCommWindow(rec.commForm, &window);
    recorder::qt::BuildRecSetWindow(rec.recSetForm, &window);
    // Publishing (off until Options > Publishing turns it on): each stored sample and
    // each change of the link.
    recorder::RecorderPublishing publishing(rec.form);
    publish::PublishForm publishForm("Form1", loop);
    publishForm.publisher = &publishing.publisher;
    // Restart stops without draining (0 ms) and starts again only when enabled; disabled settings
    // count as success.
    publishForm.Restart = [&publishing](const publish::PublishSettings& s, std::string& error) {
        publishing.Stop(0);
        return !s.enabled || publishing.Start(s, error);
    };
    // Apply writes the publishing settings into the recorder's ini.
    publishForm.Apply.OnClick = [&publishForm, &rec] { publishForm.ApplyTo(rec.ini); };
    toolkit::Window publishWindow("PublishWindow");
    publishWindow.setCaption("Publishing");
    publishWindow.Hide();
    rec.form.MainMenu1.Publishing.OnClick = [&publishWindow] { publishWindow.Show(); };
    {
        // The main window owns this widget as its Qt parent; the Qt::Window flag makes it a
        // separate top-level window.
        auto* w = new QWidget(&window, Qt::Window);
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(publish::qt::BuildPublishSection(w, publishForm));
        w->setMinimumWidth(640);
        toolkit::qt::BindWindow(w, publishWindow);
        recorder::qt::ShowOverParent(w, publishWindow);
        publish::qt::AddPublishStatusPanel(window.statusBar(), publishForm);
    }

    // Start-up: the buffers, the port search, the channel settings, then the file named
    // on the command line.
    rec.Start(true);
    // The publishing form reads its settings from the ini after rec.Start has run.
    publishForm.StartUp(rec.ini);
    if (!cl.file.empty())
        toolkit::qt::RunGuarded([&] { rec.form.CommandLineOpen(cl.file); });
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // args excludes the program name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const recorder::CommandLine cl = recorder::ParseCommandLine(args);
    switch (cl.action) {
    case recorder::CommandLine::Action::Help:
        std::cout << recorder::UsageText() << FilesText();
        return 0;
    case recorder::CommandLine::Action::Version:
        std::cout << "modbus-recorder " << PA_VERSION << "\n";
        return 0;
    case recorder::CommandLine::Action::Error:
        std::cerr << "modbus-recorder: " << cl.error << "\n" << recorder::UsageText();
        // Command-line errors exit with 2, help and version with 0.
        return 2;
    case recorder::CommandLine::Action::Record:
        return recorder::RunRecordCommand(cl.arguments, std::cout, std::cerr);
    case recorder::CommandLine::Action::Export:
        return recorder::RunExportCommand(cl.arguments, std::cout, std::cerr);
    case recorder::CommandLine::Action::Render:
        // Render keeps argc and argv because its Qt application needs them.
        return RunRender(argc, argv, cl.arguments);
    case recorder::CommandLine::Action::RunWindow:
        break;
    }
    // Every other action returns inside the switch, so only RunWindow gets here.
    return RunWindow(argc, argv, cl);
}
