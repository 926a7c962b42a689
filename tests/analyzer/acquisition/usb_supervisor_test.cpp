#include <gtest/gtest.h>

#include "tests/analyzer/acquisition/IntakeFixture.h"

using intake_test::IntakeFixture;

namespace {

// The instrument's USB port with an instrument that never answers.
struct SilentUsb : IntakeFixture {
    SilentUsb() : IntakeFixture(1, false)
    {
        answering = false;
        form.OpenInstrumentPort();
    }

    std::vector<std::int64_t> keepAlives() const
    {
        std::vector<std::int64_t> out;
        for (const auto& r : requests)
            if (r.isKeepAlive())
                out.push_back(r.atMs);
        return out;
    }
};

} // namespace

TEST(UsbSupervisor, KeepAliveAfterSixSilentTicksAndReopenAfterEight)
{
    SilentUsb f;  // the supervisor's ticks and the port both start at time 0
    f.loop.advance(700);
    EXPECT_EQ(f.keepAlives(), std::vector<std::int64_t>{600});
    EXPECT_EQ(f.line->openCount, 1);
    f.loop.advance(1000);
    // Reopened at 0.8 s (and a keep-alive at once), then the same again from there.
    EXPECT_EQ(f.keepAlives(), (std::vector<std::int64_t>{600, 800, 1400, 1600}));
    EXPECT_EQ(f.line->openCount, 5);  // each reopen first probes the device
    EXPECT_TRUE(f.form.Comm1.PortOpen());
    EXPECT_EQ(f.panel(0), "D30");
}

TEST(UsbSupervisor, GoneDeviceShowsItsStateUntilItCanBeOpenedAgain)
{
    SilentUsb f;
    f.loop.advance(700);
    f.line->refuseOpen = serial::OpenError::NotFound;
    f.loop.advance(200);
    EXPECT_FALSE(f.form.Comm1.PortOpen());
    EXPECT_EQ(f.panel(0), "D29");
    f.loop.advance(750);  // 1650: tried again at 1600 and still gone
    EXPECT_FALSE(f.form.Comm1.PortOpen());
    EXPECT_EQ(f.line->openCount, 1);
    EXPECT_EQ(f.keepAlives(), std::vector<std::int64_t>{600});  // nothing goes out on a closed port

    f.line->refuseOpen = serial::OpenError::Ok;
    f.loop.advance(800);  // 2450: back at 2400
    EXPECT_TRUE(f.form.Comm1.PortOpen());
    EXPECT_EQ(f.line->openCount, 3);
    EXPECT_EQ(f.panel(0), "D30");
    EXPECT_EQ(f.keepAlives(), (std::vector<std::int64_t>{600, 2400}));
}

TEST(UsbSupervisor, NothingHappensOnAPortThatIsNotTheInstrumentsUsbPort)
{
    IntakeFixture f(2);
    f.answering = false;
    f.loop.advance(12000);
    ASSERT_EQ(f.requests.size(), 1u);  // only the settings read of the opening
    EXPECT_EQ(f.requests[0].reg(), 7000);
    EXPECT_EQ(f.line->openCount, 1);
    EXPECT_FALSE(f.comm().Task_flag[4]);
    EXPECT_EQ(f.panel(0), "");
}

TEST(UsbSupervisor, ContinuousMeasurementResumesByItselfAfterAnUnplug)
{
    IntakeFixture f(1);
    f.settle();
    int blocks = 0;
    f.form.Dispatcher.MeasurementAccepted = [&] { ++blocks; };
    f.form.SpeedButton(4).click();
    ASSERT_TRUE(f.loop.advanceUntil([&] { return blocks >= 2; }, 3000));

    // Unplugged: the device stops answering and cannot be opened.
    f.answering = false;
    f.line->refuseOpen = serial::OpenError::NotFound;
    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.panel(0) == "D29"; }, 2000));
    EXPECT_FALSE(f.form.Comm1.PortOpen());
    f.loop.advance(2000);
    const int before = blocks;

    // Plugged in again: the port comes back and measuring goes on without a click.
    f.answering = true;
    f.line->refuseOpen = serial::OpenError::Ok;
    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.panel(0) == "D30"; }, 1000));
    EXPECT_TRUE(f.form.Comm1.PortOpen());
    EXPECT_TRUE(f.loop.advanceUntil([&] { return blocks >= before + 3; }, 5000));
}
