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

private:
    QWidget* parent_ = nullptr;
};

} // namespace setup::qt
