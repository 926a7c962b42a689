#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "toolkit/EventLoop.h"

namespace toolkit {

// A headless event loop on a virtual clock, for tests. Time moves only when the test
// advances it (or when a handler pauses); due timers then fire in the order of their
// due times, so a 2 s watchdog test runs in microseconds and never flakes.
class VirtualEventLoop : public EventLoop {
public:
    // start: the date-time value that virtual time 0 stands for.
    explicit VirtualEventLoop(double start = EncodeDateTime(2026, 1, 1, 12, 0, 0));
    ~VirtualEventLoop() override;

    void startTimer(Timer& timer) override;
    void stopTimer(Timer& timer) override;
    void pause(int milliseconds) override;
    void processEvents() override;
    double now() const override;
    std::int64_t monotonicMs() const override { return nowMs_; }

    // Moves virtual time forward, firing every timer that falls due on the way.
    void advance(std::int64_t milliseconds);
    // Advances in steps until the predicate holds or the limit is reached; returns
    // whether it held.
    bool advanceUntil(const std::function<bool()>& done, std::int64_t limitMs);

    // Total virtual time spent in blocking pauses, and their count.
    std::int64_t pausedMs() const { return pausedMs_; }
    int pauseCount() const { return pauseCount_; }

    // Called after every change of virtual time (serial devices pace their bytes by it).
    std::function<void(std::int64_t nowMs)> OnTimeChanged;

protected:
    // Like advance, but a timer fires at most once: intervals it missed within the
    // span are skipped, its next due time stays on its cadence after the span's end
    // (as a window's event loop treats a timer that was held up).
    void advanceSkippingMissed(std::int64_t milliseconds);

private:
    struct Entry {
        Timer* timer;
        std::int64_t due;
    };
    bool fireNextDue(std::int64_t limit, bool skipMissed = false);
    void setNow(std::int64_t ms);

    double start_;
    std::int64_t nowMs_ = 0;
    std::int64_t pausedMs_ = 0;
    int pauseCount_ = 0;
    std::uint64_t sequence_ = 0;
    // Keyed by (due time, arming order): the next timer to fire is the first entry.
    std::map<std::pair<std::int64_t, std::uint64_t>, Timer*> queue_;
    std::map<Timer*, std::pair<std::int64_t, std::uint64_t>> keyOf_;
};

} // namespace toolkit
