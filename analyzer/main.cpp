// power-analyzer: the PC program of the TQX4870 PLUS power analyzer.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "analyzer/AnalyzerState.h"
#include "analyzer/CommandLine.h"
#include "analyzer/MainForm.h"
#include "analyzer/MeasureCommand.h"
#include "analyzer/qt/MainWindow.h"
#include "toolkit/qt/Guard.h"
#include "toolkit/qt/QtDialogs.h"
#include "toolkit/qt/QtEventLoop.h"
#include "toolkit/qt/QtSkinManager.h"

namespace {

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

int RunWindow(int argc, char** argv, const analyzer::CommandLine&)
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
    analyzer::qt::MainWindow window(form);
    dialogs.setParent(&window);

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
        std::cout << analyzer::UsageText();
        return 0;
    case analyzer::CommandLine::Action::Version:
        std::cout << "power-analyzer " << PA_VERSION << "\n";
        return 0;
    case analyzer::CommandLine::Action::Error:
        std::cerr << "power-analyzer: " << cl.error << "\n" << analyzer::UsageText();
        return 2;
    case analyzer::CommandLine::Action::Command:
        if (cl.command == "measure")
            return analyzer::RunMeasureCommand(cl.arguments, std::cout, std::cerr);
        std::cerr << "power-analyzer: the command \"" << cl.command << "\" is not available yet\n";
        return 2;
    case analyzer::CommandLine::Action::RunWindow:
        break;
    }
    return RunWindow(argc, argv, cl);
}
