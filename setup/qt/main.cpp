// setup: the launcher of the installation medium.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "setup/CommandLine.h"
#include "setup/Launcher.h"
#include "setup/RuleInstall.h"
#include "setup/qt/LauncherWindow.h"
#include "setup/qt/QtDesktop.h"

namespace {

// An empty value counts as unset; QT_QPA_PLATFORM alone is enough, so a platform such as offscreen
// runs without X or Wayland.
bool HaveDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const setup::CommandLine cl = setup::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Every action but Window ends before QApplication exists, so help, version, usage errors
    // (exit 2) and rule installation work without a display.
    switch (cl.action) {
    case setup::CommandLine::Action::Help:
        std::cout << setup::HelpText();
        return 0;
    case setup::CommandLine::Action::Version:
        std::cout << "setup " << PA_VERSION << "\n";
        return 0;
    case setup::CommandLine::Action::Error:
        std::cerr << "setup: " << cl.error << "\n" << "usage: setup [--help | --version | --install-rule RULE]\n";
        return 2;
    case setup::CommandLine::Action::InstallRule:
        // The rule installer's result becomes the exit status.
        return setup::InstallPortRule(cl.rule, setup::kInstalledRule, setup::RunAndWait, std::cerr);
    case setup::CommandLine::Action::Window:
        break;
    }
    // Checked before QApplication is built, so a missing display ends in this message and exit 1.
    if (!HaveDisplay()) {
        std::cerr << "setup: no display found ($DISPLAY and $WAYLAND_DISPLAY are not set); "
                     "the launcher needs a desktop.\n";
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(setup::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(setup::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(PA_VERSION));

    setup::qt::QtDesktopServices desktop;
    setup::qt::QtMessageBoxes messages;
    setup::qt::PkexecRunner admin;
    // desktop, messages and admin are declared before the form that refers to them, and the window
    // after the form, so each is destroyed before what it uses.
    setup::TForm1 form(desktop, messages, admin, QCoreApplication::applicationFilePath().toStdString());
    setup::qt::LauncherWindow window(form);
    // The parent is set once the window exists, so every box opens over it.
    messages.SetParent(&window);
    window.CentreOnScreen();
    window.show();
    return app.exec();
}
