#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <memory>

#include "toolkit/EventLoop.h"
#include "toolkit/qt/QtDateFormats.h"

namespace toolkit::qt {

// The event loop of the running program: toolkit timers become QTimers, the blocking
// pause really blocks the UI thread, and the event pump is Qt's.
class QtEventLoop : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;

    void startTimer(Timer& timer) override;
    void stopTimer(Timer& timer) override;
    void pause(int milliseconds) override;
    void processEvents() override;
    double now() const override;
    std::int64_t monotonicMs() const override;
    const DateFormats& dateFormats() const override { return dates_; }

private:
    std::map<Timer*, std::unique_ptr<QTimer>> timers_;
    QElapsedTimer clock_;
    QtDateFormats dates_;
};

} // namespace toolkit::qt
