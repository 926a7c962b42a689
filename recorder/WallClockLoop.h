#pragma once
#include <chrono>
#include <thread>

#include "toolkit/VirtualEventLoop.h"

namespace recorder {

// An event loop without a window: virtual time kept in step with the real clock. Time
// moves when the owner waits, and a pause really blocks, so timers fire at their real
// times (to within the waiting step).
class WallClockLoop : public toolkit::VirtualEventLoop {
public:
    WallClockLoop() : toolkit::VirtualEventLoop(toolkit::SystemNow()), origin_(Clock::now()) {}

    void pause(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        toolkit::VirtualEventLoop::pause(milliseconds);
    }

    // Sleeps, then fires every timer that fell due meanwhile.
    void wait(int milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        const auto real =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin_).count();
        if (real > monotonicMs())
            advance(real - monotonicMs());
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point origin_;
};

} // namespace recorder
