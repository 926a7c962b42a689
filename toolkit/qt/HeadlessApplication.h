#pragma once
#include <QGuiApplication>

namespace toolkit::qt {

// The Qt application of a command that draws without a window (render, report): it
// runs offscreen whatever display there is, and its error stream carries only the
// command's own messages. Qt notes on the way in that a session without a runtime
// folder ($XDG_RUNTIME_DIR unset: as root, over ssh, in CI) gets a default one; such
// a command never uses that folder, so the note is left out. Every other message of
// Qt's goes where it went before.
class HeadlessApplication {
public:
    HeadlessApplication(int& argc, char** argv);
    ~HeadlessApplication();
    HeadlessApplication(const HeadlessApplication&) = delete;
    HeadlessApplication& operator=(const HeadlessApplication&) = delete;

private:
    QtMessageHandler previous_;
    QGuiApplication app_;
};

} // namespace toolkit::qt
