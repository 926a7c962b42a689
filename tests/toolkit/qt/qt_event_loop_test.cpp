// The Qt event loop keeps the toolkit's timer contract.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <vector>

#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"
#include "toolkit/qt/QtDateFormats.h"
#include "toolkit/qt/QtEventLoop.h"

namespace {

// Pumps Qt's events until `done` or the limit (generous: only lower bounds on time
// are asserted, a busy machine may be late but a timer is never early).
void PumpUntil(const std::function<bool()> &done, int limitMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST(QtEventLoop, KeepsTheTimerContract) {
    int argc = 1;
    char name[] = "qt_event_loop_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    toolkit::qt::QtEventLoop loop;
    QElapsedTimer clock;

    // Enabling starts a fresh interval and keeps the interval set.
    toolkit::Timer timer(loop, 60, false);
    std::vector<qint64> fired;
    timer.OnTimer = [&] { fired.push_back(clock.elapsed()); };
    clock.start();
    timer.setEnabled(true);
    EXPECT_EQ(timer.interval(), 60);
    PumpUntil([&] { return fired.size() >= 2; });
    // Each firing is measured from the enabling: the k-th comes no earlier than k
    // intervals, less the 5% a coarse Qt timer may be early. (A gap between two firings
    // proves nothing: a repeating timer keeps its schedule, so a late first firing is
    // followed by a short gap.)
    ASSERT_GE(fired.size(), 2u);
    EXPECT_GE(fired[0], 60 - 3);
    EXPECT_GE(fired[1], 2 * 60 - 6);

    // Changing the interval of a running timer restarts it from the change.
    timer.setEnabled(false);
    fired.clear();
    timer.setInterval(200);
    clock.restart();
    timer.setEnabled(true);
    PumpUntil([&] { return clock.elapsed() >= 120; });
    const qint64 changed = clock.elapsed();
    timer.setInterval(150);
    PumpUntil([&] { return !fired.empty(); });
    ASSERT_FALSE(fired.empty());
    EXPECT_GE(fired[0] - changed, 150 - 7) << "fired on the old interval, " << changed
                                           << " ms after the enabling";

    // A handler that disables its own timer makes it one-shot.
    int runs = 0;
    toolkit::Timer once(loop, 20, false);
    once.OnTimer = [&] {
        ++runs;
        once.setEnabled(false);
    };
    timer.setEnabled(false);
    once.setEnabled(true);
    clock.restart();
    PumpUntil([&] { return clock.elapsed() >= 200; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(once.enabled());
}

TEST(QtDateFormats, FollowTheLocaleAndKeepIsoWhereItHasNoForms) {
    const double when = toolkit::EncodeDateTime(2026, 12, 13, 9, 5, 7);
    const toolkit::qt::QtDateFormats german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.ShortDate(when), "13.12.26");
    EXPECT_EQ(german.DateTime(when), "13.12.26 09:05:07");
    const toolkit::qt::QtDateFormats c(QLocale::c());
    EXPECT_EQ(c.ShortDate(when), "2026-12-13");
    EXPECT_EQ(c.DateTime(when), "2026-12-13 09:05:07");
    const toolkit::qt::QtDateFormats chinese(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_NE(chinese.DateTime(when).find("2026"), std::string::npos) << chinese.DateTime(when);
    EXPECT_EQ(chinese.DateTime(when).find("GMT"), std::string::npos) << chinese.DateTime(when);
    // Taiwan's long time form has a day period and a bracketed time zone: neither shows.
    const toolkit::qt::QtDateFormats taiwan(QLocale(QLocale::Chinese, QLocale::Taiwan));
    EXPECT_EQ(taiwan.DateTime(when), "2026/12/13 9:05:07");
}
