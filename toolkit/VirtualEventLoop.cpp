/*
 * Runs timers on a virtual millisecond clock: queue_ orders the armed timers by due time and
 * arming sequence, and keyOf_ maps each timer back to its key so stopping and re-arming find the
 * entry directly. Advancing fires due timers one at a time, moving the clock to each due time
 * before the handler runs, and every change of time is reported through OnTimeChanged. A fired
 * timer is re-armed before its handler runs, so a handler that stops or restarts it has the last
 * word.
 */
#include "toolkit/VirtualEventLoop.h"

#include <vector>

#include "toolkit/Timer.h"

namespace toolkit {

VirtualEventLoop::VirtualEventLoop(double start) : start_(start) {}

VirtualEventLoop::~VirtualEventLoop() = default;

void VirtualEventLoop::startTimer(Timer& timer)
{
    // Removing the old entry first keeps one entry per timer; sequence_ breaks ties, so two 100 ms
    // timers started at time 0 fire in the order they were started.
    stopTimer(timer);
    const auto key = std::make_pair(nowMs_ + timer.interval(), sequence_++);
    queue_[key] = &timer;
    keyOf_[&timer] = key;
}

void VirtualEventLoop::stopTimer(Timer& timer)
{
    auto it = keyOf_.find(&timer);
    if (it == keyOf_.end())
        return;
    queue_.erase(it->second);
    keyOf_.erase(it);
}

void VirtualEventLoop::setNow(std::int64_t ms)
{
    // An unchanged time sends no notification.
    if (ms == nowMs_)
        return;
    nowMs_ = ms;
    if (OnTimeChanged)
        OnTimeChanged(nowMs_);
}

void VirtualEventLoop::pause(int milliseconds)
{
    // Zero or negative pauses are neither counted nor added to the paused total.
    if (milliseconds <= 0)
        return;
    pausedMs_ += milliseconds;
    ++pauseCount_;
    setNow(nowMs_ + milliseconds);
}

bool VirtualEventLoop::fireNextDue(std::int64_t limit, bool skipMissed)
{
    // Skip timers whose handler is running: a timer never fires inside itself.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->first.first > limit)
            return false;
        Timer* timer = it->second;
        if (timer->inHandler())
            continue;
        const std::int64_t due = it->first.first;
        if (due > nowMs_)
            setNow(due);
        // Re-arm for the next interval before the handler runs; the handler may stop it.
        queue_.erase(it);
        std::int64_t next = nowMs_ + timer->interval();
        // Pushes the next due time past the limit on the timer's cadence: interval 100 fired at 0
        // with limit 350 gives next 100, then 100 + ((350 - 100) / 100 + 1) * 100 = 400.
        if (skipMissed && timer->interval() > 0 && next <= limit)
            next += ((limit - next) / timer->interval() + 1) * timer->interval();
        const auto key = std::make_pair(next, sequence_++);
        queue_[key] = timer;
        keyOf_[timer] = key;
        // One timer per call: the handler may add or remove entries, which would invalidate the
        // loop's iterator, so the caller scans again.
        timer->fire();
        return true;
    }
    return false;
}

void VirtualEventLoop::processEvents()
{
    // Fire what is due now, each timer at most once per pump.
    std::vector<Timer*> fired;
    for (;;) {
        bool any = false;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->first.first > nowMs_)
                break;
            Timer* t = it->second;
            if (t->inHandler())
                continue;
            bool already = false;
            // Each timer fires at most once per call, even if its new due time is not later than
            // now.
            for (Timer* f : fired)
                already = already || f == t;
            if (already)
                continue;
            fired.push_back(t);
            queue_.erase(it);
            const auto next = std::make_pair(nowMs_ + t->interval(), sequence_++);
            queue_[next] = t;
            keyOf_[t] = next;
            t->fire();
            any = true;
            // Restarts the scan from the front, since the handler may have changed the queue.
            break;
        }
        if (!any)
            return;
    }
}

void VirtualEventLoop::advance(std::int64_t milliseconds)
{
    const std::int64_t end = nowMs_ + milliseconds;
    while (fireNextDue(end)) {
    }
    // A handler's pause may already have moved the clock past end; the clock never moves back.
    if (end > nowMs_)
        setNow(end);
}

void VirtualEventLoop::advanceSkippingMissed(std::int64_t milliseconds)
{
    const std::int64_t end = nowMs_ + milliseconds;
    while (fireNextDue(end, true)) {
    }
    if (end > nowMs_)
        setNow(end);
}

bool VirtualEventLoop::advanceUntil(const std::function<bool()>& done, std::int64_t limitMs)
{
    const std::int64_t end = nowMs_ + limitMs;
    while (!done()) {
        if (nowMs_ >= end)
            return false;
        // Steps of 1 ms check the predicate after every step; with a limit of 0 and a false
        // predicate the call returns false at once.
        advance(1);
    }
    return true;
}

double VirtualEventLoop::now() const
{
    // 86,400,000 ms per day: nowMs_ 43,200,000 adds half a day to start_.
    return start_ + static_cast<double>(nowMs_) / 86400000.0;
}

} // namespace toolkit
