#pragma once
#include "setup/Launcher.h"

class QWidget;

namespace setup::qt {

// The desktop's default action for a file through QDesktopServices (xdg-open or the
// desktop portal underneath), else xdg-open itself; the path becomes a file URL or
// xdg-open's one argument, never a command line.
class QtDesktopServices : public DesktopServices {
public:
    bool OpenFile(const std::string& path) override;
};

// Message boxes over the launcher window.
class QtMessageBoxes : public MessageBoxes {
public:
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowMessage(const std::string& text) override;
    bool Ask(const std::string& text) override;

private:
    QWidget* parent_ = nullptr;
};

// pkexec found on PATH, run through QProcess. While it runs (and polkit's agent asks
// for the password) the window keeps drawing but takes no clicks.
class PkexecRunner : public AdminRunner {
public:
    bool Available() override;
    Outcome Run(const std::vector<std::string>& program) override;
};

} // namespace setup::qt
