#pragma once
#include <chrono>
#include <thread>

#include "toolkit/VirtualEventLoop.h"

namespace toolkit {

// An event loop without a window: the virtual clock kept in step with the real one.
// Time moves when the owner waits, and a pause really blocks, so timers fire at their
// real times (to within the owner's waiting step).
class RealTimeLoop : public VirtualEventLoop {
public:
    RealTimeLoop() : VirtualEventLoop(SystemNow()), origin_(Clock::now()) {}

    void pause(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        VirtualEventLoop::pause(milliseconds);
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

} // namespace toolkit
