#include <gtest/gtest.h>

#include "tests/analyzer/acquisition/IntakeFixture.h"

using intake_test::IntakeFixture;
using intake_test::Request;

namespace {

std::vector<std::int64_t> TimesOf(const std::vector<Request>& requests)
{
    std::vector<std::int64_t> out;
    for (const auto& r : requests)
        out.push_back(r.atMs);
    return out;
}

// Value written to the energy integral register, or -1 for any other request.
int IntegralCommandOf(const Request& r)
{
    if (r.function() != 16 || r.reg() != 218)
        return -1;
    return r.frame.at(7) | r.frame.at(8) << 8;
}

} // namespace

TEST(RequestScheduler, IntegralCommandsQueuedDuringAMeasurementGoOutStopStartClearThenTheRead)
{
    IntakeFixture f;
    f.settle();
    f.form.SpeedButton(4).click();
    f.loop.advance(100);  // the block is on its way: the commands wait for the next tick
    f.form.SpeedButton(9).click();
    f.form.SpeedButton(23).click();
    f.form.SpeedButton(7).click();
    ASSERT_EQ(f.requests.size(), 1u);

    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.requests.size() >= 5; }, 3000));
    const auto& r = f.requests;
    EXPECT_EQ(IntegralCommandOf(r[1]), 2);
    EXPECT_EQ(IntegralCommandOf(r[2]), 1);
    EXPECT_EQ(IntegralCommandOf(r[3]), 3);
    EXPECT_TRUE(r[4].isMeasurementRead());
    EXPECT_EQ(r[2].atMs - r[1].atMs, 50);
    EXPECT_EQ(r[3].atMs - r[2].atMs, 50);
    EXPECT_EQ(r[4].atMs - r[3].atMs, 50);
    for (int task = 1; task <= 3; ++task)
        EXPECT_FALSE(f.comm().Task_flag[task]) << task;
    EXPECT_EQ(f.comm().Communication_Pointer, 0);
    // The instrument saw them in that order: stopped, started again, cleared.
    EXPECT_TRUE(f.instrument.Integral().running);
}

TEST(RequestScheduler, IntegralButtonSendsAtOnceWhenATickSentNothing)
{
    IntakeFixture f;
    f.settle();  // the settings reply ran a tick that had no measurement to send
    ASSERT_TRUE(f.comm().commBusy);
    f.form.SpeedButton(9).click();
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(IntegralCommandOf(f.requests[0]), 1);
    EXPECT_FALSE(f.comm().commBusy);
    EXPECT_EQ(f.comm().Communication_Pointer, 2);
    EXPECT_FALSE(f.comm().Task_flag[2]);
}

TEST(RequestScheduler, LostSingleMeasurementIsRepeatedEveryTwoSecondsUntilStop)
{
    IntakeFixture f;
    f.settle();
    f.fault = [](const Request& r, sim::Bytes&, bool& drop) { drop = r.isMeasurementRead(); };
    const auto start = f.loop.monotonicMs();
    f.form.SpeedButton(6).click();
    EXPECT_FALSE(f.form.SpeedButton(6).enabled());
    EXPECT_FALSE(f.form.SpeedButton(4).enabled());
    EXPECT_TRUE(f.form.SpeedButton(8).enabled());
    // The watchdog runs out 2 s after each read and the scheduler sends at its next run.
    f.loop.advance(6700);
    EXPECT_EQ(TimesOf(f.measurementReads()),
              (std::vector<std::int64_t>{start, start + 2200, start + 4400, start + 6600}));
    f.form.SpeedButton(8).click();
    f.loop.advance(10000);
    EXPECT_EQ(f.measurementReads().size(), 4u);
    EXPECT_TRUE(f.form.SpeedButton(6).enabled());
}

TEST(RequestScheduler, SingleMeasurementEndsAtTheTickAfterItsBlock)
{
    IntakeFixture f;
    f.settle();
    f.form.SpeedButton(6).click();
    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.form.SpeedButton(6).enabled(); }, 2000));
    EXPECT_TRUE(f.form.SpeedButton(4).enabled());
    f.loop.advance(5000);
    EXPECT_EQ(f.measurementReads().size(), 1u);
}

TEST(RequestScheduler, ContinuousMeasurementChainsReadsAndStopsAtTheNextTick)
{
    IntakeFixture f;
    f.settle();
    int blocks = 0;
    f.form.RefreshLiveView = [&] { ++blocks; };
    f.form.SpeedButton(4).click();
    f.loop.advance(5000);
    const auto reads = f.measurementReads();
    ASSERT_GE(reads.size(), 5u);
    EXPECT_GE(blocks, 4);
    f.form.SpeedButton(8).click();
    f.loop.advance(5000);
    // At most the read of the tick already armed goes out after stop.
    EXPECT_LE(f.measurementReads().size(), reads.size() + 1);
    const auto after = f.measurementReads().size();
    f.loop.advance(5000);
    EXPECT_EQ(f.measurementReads().size(), after);
}

TEST(RequestScheduler, CorruptMeasurementReplyIsRequestedAgain200msLater)
{
    IntakeFixture f;
    f.settle();
    bool spoiled = false;
    f.fault = [&](const Request& r, sim::Bytes& reply, bool&) {
        if (r.isMeasurementRead() && !spoiled) {
            reply[100] ^= 0x01;
            spoiled = true;
        }
    };
    f.form.SpeedButton(4).click();
    ASSERT_TRUE(f.loop.advanceUntil([&] { return !f.comm().CRC_Equal_flag; }, 2000));
    const auto rejectedAt = f.loop.monotonicMs();
    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.measurementReads().size() == 2; }, 2000));
    EXPECT_EQ(f.measurementReads()[1].atMs - rejectedAt, 200);
    // The repeated read is answered and the chain goes on.
    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.panel(3) == "D14"; }, 2000));
}

TEST(RequestScheduler, EachRepeatedReadGetsTheWholeWatchForItsReply)
{
    // Two spoiled blocks in a row: the third read goes out 1.6 s after the first, and
    // its block takes 0.56 s on the line. A watchdog still timing the first read would
    // run out meanwhile and send a fourth read, whose reply would run into the third.
    IntakeFixture f;
    f.settle();
    int spoiled = 0;
    f.fault = [&](const Request& r, sim::Bytes& reply, bool&) {
        if (r.isMeasurementRead() && spoiled < 2) {
            reply[100] ^= 0x01;
            ++spoiled;
        }
    };
    f.form.SpeedButton(4).click();
    const auto start = f.loop.monotonicMs();
    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.panel(3) == "D14"; }, 3000));
    const auto reads = f.measurementReads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_GT(reads[2].atMs - start, 1500);
    EXPECT_EQ(f.form.Statistics.timeouts, 0u);
    EXPECT_EQ(f.form.Statistics.crcErrors, 2u);
    EXPECT_EQ(f.form.Statistics.resends, 2u);
}

TEST(RequestScheduler, AnotherReplyWhileAReadIsOnItsWaySendsNoSecondRead)
{
    // The block of the first read is slow to come (here: never); meanwhile the USB
    // supervisor's keep-alive is answered. The tick that reply arms must not send a
    // second read, whose reply would run into the first one's block.
    IntakeFixture f;
    f.settle();
    f.form.Statistics.Reset();
    f.fault = [](const Request& r, sim::Bytes&, bool& drop) { drop = r.isMeasurementRead(); };
    f.form.SpeedButton(4).click();
    const auto start = f.loop.monotonicMs();
    f.loop.advance(300);
    f.form.Link.ReadInstrumentCommand(1, 30001, 2);
    f.loop.advance(1600);
    EXPECT_EQ(f.measurementReads().size(), 1u);
    EXPECT_EQ(f.form.Statistics.accepted, 1u); // the keep-alive's reply
    // The watchdog still repeats the read 2 s after it went out.
    f.loop.advance(400);
    ASSERT_EQ(f.measurementReads().size(), 2u);
    EXPECT_EQ(f.measurementReads()[1].atMs - start, 2200);
}

TEST(RequestScheduler, CorruptSettingsReplyWithNoMeasurementRunningSendsOneMeasurementRead)
{
    IntakeFixture f(2, false);
    // The start-up settings read has its reply spoiled on the way.
    f.fault = [](const Request& r, sim::Bytes& reply, bool&) {
        if (r.reg() == 7000)
            reply[5] ^= 0x80;
    };
    f.comm().CRC_Equal_flag = true;  // so the rejection shows
    f.form.OpenInstrumentPort();
    ASSERT_TRUE(f.loop.advanceUntil([&] { return !f.comm().CRC_Equal_flag; }, 1000));
    f.loop.advance(6000);
    EXPECT_EQ(f.measurementReads().size(), 1u);
    EXPECT_TRUE(f.comm().CRC_Equal_flag);
    EXPECT_FALSE(f.form.ReReadTimer.enabled());
}

TEST(RequestScheduler, LostIntegralCommandIsNotRepeated)
{
    IntakeFixture f;
    f.settle();
    f.form.SpeedButton(9).click();  // sent at once: the scheduler's last tick sent nothing
    // The watchdog's view of it: the exchange failed.
    f.scheduler().ReReadTimerTimer();
    f.loop.advance(5000);
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(IntegralCommandOf(f.requests[0]), 1);
}

TEST(RequestScheduler, KeepAliveFlagOnTheUsbPortGoesOutBeforeTheNextRead)
{
    IntakeFixture f(1);
    f.settle();
    f.form.SpeedButton(4).click();
    f.loop.advance(6000);
    std::size_t keepAlive = 0;
    while (keepAlive < f.requests.size() && !f.requests[keepAlive].isKeepAlive())
        ++keepAlive;
    ASSERT_LT(keepAlive + 1, f.requests.size());
    EXPECT_TRUE(f.requests[keepAlive + 1].isMeasurementRead());
    EXPECT_EQ(f.requests[keepAlive + 1].atMs - f.requests[keepAlive].atMs, 50);
    EXPECT_FALSE(f.comm().Task_flag[4]);
    // Replies keep coming, so the supervisor never had to reopen the port.
    EXPECT_EQ(f.line->openCount, 1);
}
