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

    // Sleeps, then runs every timer that fell due meanwhile, once, keeping its cadence,
    // as a window's event loop does. A periodic timer held up for several intervals (the
    // process was not scheduled, a slow disk) does not fire again and again to catch up:
    // a serial port's receive ticks would then see a reply that is still arriving as one
    // that has stopped growing, and take half of it.
    void wait(int milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        const auto real =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin_).count();
        if (real > monotonicMs())
            advanceSkippingMissed(real - monotonicMs());
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point origin_;
};

} // namespace toolkit
