/*
 * Keeps the event loop's schedule in step with the timer's state: each change of the enabled flag
 * or the interval re-arms or unregisters the timer, and fire runs the handler while refusing to
 * re-enter it.
 */
#include "toolkit/Timer.h"

#include "toolkit/EventLoop.h"

namespace toolkit {

Timer::Timer(EventLoop& loop, int intervalMs, bool enabled)
    : loop_(loop), interval_(intervalMs), enabled_(enabled)
{
    update();
}

Timer::~Timer()
{
    // Unregistering here keeps the loop from holding a pointer to a destroyed timer.
    loop_.stopTimer(*this);
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    update();
}

void Timer::setInterval(int milliseconds)
{
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    update();
}

void Timer::update()
{
    if (running())
        loop_.startTimer(*this);
    else
        loop_.stopTimer(*this);
}

void Timer::fire()
{
    // A timer does not fire again inside its own handler (a nested event pump).
    if (!running() || inHandler_ || !OnTimer)
        return;
    inHandler_ = true;
    try {
        OnTimer();
    } catch (...) {
        // Clearing the flag before rethrowing keeps a throwing handler from blocking every later
        // fire.
        inHandler_ = false;
        throw;
    }
    inHandler_ = false;
}

} // namespace toolkit
