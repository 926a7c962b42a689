#pragma once
#include <functional>

namespace toolkit {

class EventLoop;

// A timer with an interval in milliseconds and an enabled flag. Enabling a stopped
// timer starts a fresh interval (enabling a running one changes nothing); a handler
// that disables its own timer makes it one-shot; changing the interval of a running
// timer restarts it. An interval of 0 keeps the timer from firing.
class Timer {
public:
    explicit Timer(EventLoop& loop, int intervalMs = 1000, bool enabled = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int milliseconds);

    std::function<void()> OnTimer;

    // Called by the event loop when the interval has run out.
    void fire();
    bool running() const { return enabled_ && interval_ > 0; }
    bool inHandler() const { return inHandler_; }

    // Slot for the event loop's own bookkeeping.
    void* loopData = nullptr;
    EventLoop& loop() const { return loop_; }

private:
    void update();

    EventLoop& loop_;
    int interval_;
    bool enabled_;
    bool inHandler_ = false;
};

} // namespace toolkit
