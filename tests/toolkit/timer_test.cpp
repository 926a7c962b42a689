/*
 * Checks the toolkit timer against a virtual event loop, whose clock moves only through advance or
 * pause, and once against a real-time loop. The cases fix the firing times, that a long hold-up
 * fires once, when enabling or an interval change restarts the count, how a handler nests a pump,
 * and that a zero interval or destruction stops firing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/RealTimeLoop.h"
#include "toolkit/Timer.h"
#include "toolkit/VirtualEventLoop.h"

using toolkit::Timer;
using toolkit::VirtualEventLoop;

TEST(Timer, FiresEveryIntervalWhileEnabled)
{
    VirtualEventLoop loop;
    Timer t(loop, 100, true);
    std::vector<std::int64_t> at;
    t.OnTimer = [&] { at.push_back(loop.monotonicMs()); };
    loop.advance(350);
    // Advancing 350 ms with a 100 ms interval gives firings at 100, 200 and 300; the partial
    // interval left over does not fire.
    EXPECT_EQ(at, (std::vector<std::int64_t>{100, 200, 300}));
}

TEST(RealTimeLoop, TimerHeldUpForSeveralIntervalsFiresOnceNotOncePerInterval)
{
    toolkit::RealTimeLoop loop;
    Timer t(loop, 40, true);
    int runs = 0;
    t.OnTimer = [&] { ++runs; };
    // The program is held up (not scheduled) for more than four intervals.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loop.wait(0);
    // At least five 40 ms intervals fell due during the sleep, yet one wait runs the handler only
    // once.
    EXPECT_EQ(runs, 1);
    EXPECT_GE(loop.monotonicMs(), 200);
}

TEST(Timer, HandlerThatDisablesItsTimerMakesItOneShot)
{
    VirtualEventLoop loop;
    Timer t(loop, 150, false);
    int runs = 0;
    t.OnTimer = [&] {
        ++runs;
        t.setEnabled(false);
    };
    t.setEnabled(true);
    loop.advance(1000);
    EXPECT_EQ(runs, 1);
    t.setEnabled(true);  // re-arming starts a fresh interval
    loop.advance(149);
    EXPECT_EQ(runs, 1);
    // Re-enabled at 1000, the timer next fires at 1150, a full interval later.
    loop.advance(1);
    EXPECT_EQ(runs, 2);
}

TEST(Timer, IntervalChangeRestartsAndEnablingARunningTimerDoesNot)
{
    VirtualEventLoop loop;
    Timer t(loop, 200, true);
    std::vector<std::int64_t> at;
    t.OnTimer = [&] { at.push_back(loop.monotonicMs()); };
    loop.advance(150);
    t.setEnabled(true);  // already running: no restart
    loop.advance(60);
    ASSERT_EQ(at, (std::vector<std::int64_t>{200}));
    loop.advance(40);  // now 250
    t.setInterval(100);
    loop.advance(100);
    // Enabling at 150 kept the schedule, so the timer fired at 200. The change to 100 at 250
    // restarts the count, giving 350 rather than 300.
    EXPECT_EQ(at, (std::vector<std::int64_t>{200, 350}));
}

TEST(Timer, PauseBlocksHandlersAndNestedPumpRunsOthersButNotItself)
{
    VirtualEventLoop loop;
    Timer outer(loop, 100, true);
    Timer other(loop, 50, true);
    std::vector<std::string> log;
    other.OnTimer = [&] { log.push_back("other@" + std::to_string(loop.monotonicMs())); };
    outer.OnTimer = [&] {
        log.push_back("outer@" + std::to_string(loop.monotonicMs()));
        loop.pause(120);  // nothing fires during a blocking pause
        loop.processEvents();  // the pump runs what became due, never outer itself
        outer.setEnabled(false);
    };
    loop.advance(100);
    // The pause moves the clock from 100 to 220 without firing anything. The other timer's due
    // firings then run once, at 220, in the nested pump.
    EXPECT_EQ(log, (std::vector<std::string>{"other@50", "outer@100", "other@220"}));
    EXPECT_EQ(loop.pausedMs(), 120);
}

TEST(Timer, ZeroIntervalAndDestructionStopFiring)
{
    VirtualEventLoop loop;
    int runs = 0;
    {
        Timer t(loop, 0, true);
        t.OnTimer = [&] { ++runs; };
        loop.advance(1000);
    }
    loop.advance(1000);
    // The zero-interval timer did not fire, and once destroyed it was no longer called by the
    // loop.
    EXPECT_EQ(runs, 0);
}
