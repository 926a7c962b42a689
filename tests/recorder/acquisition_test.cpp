// The acquisition state machine against fixed-value bus slaves on a virtual clock.
#include <gtest/gtest.h>

#include "RecorderFixture.h"
#include "recorder/Steps.h"

#include <cmath>
#include <map>

using namespace recorder_test;
using recorder::kContinuous;
using recorder::kStopped;

namespace {

float Fixed(int k) // channel k of Settings(): slave k + 1, parameter k
{
    return sim::FixedBusValue(static_cast<std::uint8_t>(k + 1), k);
}

std::vector<int> PolledChannels(const std::vector<Request>& requests)
{
    std::vector<int> channels;
    for (const Request& r : requests)
        channels.push_back(r.slave() - 1);
    return channels;
}

} // namespace

TEST(Acquisition, BusModeVisitsSwitchedOnChannelsAndASingleRunEndsAfterTheLast)
{
    RecorderFixture f(Settings("ACK"));
    EXPECT_EQ(f.state().comData.LastChannel, 10);
    f.form().SeSkinSpeedButton5.click();
    EXPECT_FALSE(f.form().SeSkinSpeedButton5.enabled());
    ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == kStopped; }));
    f.loop.advance(3000);
    EXPECT_EQ(PolledChannels(f.requests), (std::vector<int>{0, 2, 10}));
    EXPECT_TRUE(f.form().SeSkinSpeedButton5.enabled());
    EXPECT_TRUE(f.form().SeSkinSpeedButton6.enabled());
    EXPECT_EQ(f.requests[1].reg(), 100 + 2 * 2);
    EXPECT_FLOAT_EQ(f.state().comData.Data[10], Fixed(10));

    // Continuous: 0, 2, 10, then back to 0.
    f.requests.clear();
    f.form().SeSkinSpeedButton6.click();
    ASSERT_TRUE(f.runUntil([&] { return f.requests.size() >= 5; }));
    EXPECT_EQ(PolledChannels(f.requests), (std::vector<int>{0, 2, 10, 0, 2}));
    // Stop sampling ends the cycle at the reply of the last channel.
    f.form().SeSkinSpeedButton7.click();
    f.loop.advance(3000);
    EXPECT_EQ(PolledChannels(f.requests).back(), 10);
    EXPECT_EQ(f.state().SampleMode, kStopped);
}

TEST(Acquisition, ChannelAOffIsStillPolledFirstAndNoChannelOnEndsTheRun)
{
    {
        RecorderFixture f(Settings("CK"));
        f.form().SeSkinSpeedButton5.click();
        ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == kStopped; }));
        EXPECT_EQ(PolledChannels(f.requests), (std::vector<int>{0, 2, 10}));
    }
    {
        // No channel on: ChA's reply would start an endless search for the next one.
        RecorderFixture f(Settings(""));
        EXPECT_EQ(f.state().comData.ChannelCount, 0);
        f.form().SeSkinSpeedButton6.click();
        ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == kStopped; }, 5000));
        f.loop.advance(5000);
        EXPECT_EQ(f.requests.size(), 1u);
        EXPECT_EQ(f.form().StatusBar1.panelText(0), "No channel is switched on");
        EXPECT_TRUE(f.form().SeSkinSpeedButton6.enabled());
    }
}

TEST(Acquisition, SingleSlaveModeSendsOneBlockRequestAndPicksEachChannelsValue)
{
    RecorderFixture f(Settings("ABH", recorder::kSingleSlaveMode));
    // Every row addresses ChA's slave in this mode.
    EXPECT_EQ(f.state().comData.SlaveAddress[7], 1);
    f.form().SeSkinSpeedButton5.click();
    ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == kStopped; }));
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].frame, WithCrc({1, 3, 0x00, 0x64, 0x00, 0x80}));
    EXPECT_EQ(f.form().StatusBar1.panelText(0), "Requesting: Slave 1");
    // ChH: parameter 7 of slave 1 in unit W, 1007.5 W.
    EXPECT_FLOAT_EQ(f.form().ChannelValue(7), sim::FixedBusValue(1, 7));
    // 1007.5 W: 1.0075 kW rounded at three decimals, the half to even.
    EXPECT_EQ(f.form().PanelValues[7].caption(), "1.008 KW");
    EXPECT_EQ(f.form().ProgressBar1.position(), f.form().ProgressBar1.max());
}

TEST(Acquisition, RejectedRepliesAreResentAfter50msAndNeverShown)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        const char* status; // panel 0 afterwards, when given
    };
    const Case cases[] = {
        {"bad CRC", [](auto& r) { r[4] ^= 0x10; }, nullptr},
        {"short frame", [](auto& r) { r = WithCrc({r[0], 3, 2, 0x12, 0x34}); }, nullptr},
        {"wrong slave", [](auto& r) { r[0] = 9; r = WithCrc({r.begin(), r.end() - 2}); }, nullptr},
        {"exception", [](auto& r) { r = WithCrc({r[0], 0x83, 2}); },
         "Slave 1: exception 2 (illegal data address)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f(Settings("A"));
        bool spoiled = false;
        f.fault = [&](const Request&, std::vector<std::uint8_t>& reply, bool&) {
            if (!spoiled) {
                spoiled = true;
                c.spoil(reply);
            }
        };
        f.form().SeSkinSpeedButton5.click();
        ASSERT_TRUE(f.runUntil([&] { return f.requests.size() >= 2; }));
        // The second request is the same one, 50 ms after the rejected reply was read.
        EXPECT_EQ(f.requests[1].frame, f.requests[0].frame);
        if (c.status) {
            EXPECT_EQ(f.form().StatusBar1.panelText(4), c.status);
        }
        EXPECT_EQ(f.form().PanelValues[0].caption(), "");
        ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == kStopped; }));
        EXPECT_FLOAT_EQ(f.state().comData.Data[0], Fixed(0));
        EXPECT_EQ(f.form().Statistics.accepted, 1u);
        EXPECT_EQ(f.form().StatusBar1.panelText(4), "");
    }
}

TEST(Acquisition, BadReplyIsResentAfterExactly50ms)
{
    RecorderFixture f(Settings("A"));
    std::int64_t readAt = -1;
    bool spoiled = false;
    f.fault = [&](const Request&, std::vector<std::uint8_t>& reply, bool&) {
        if (!spoiled) {
            spoiled = true;
            reply[5] ^= 0x01;
        }
    };
    f.form().Comm1.OnReceiveData = [&](serial::TComm&) {
        readAt = f.loop.monotonicMs();
        f.form().Comm1ReceiveData();
    };
    f.form().SeSkinSpeedButton5.click();
    ASSERT_TRUE(f.runUntil([&] { return f.requests.size() >= 2; }));
    EXPECT_EQ(f.requests[1].atMs - readAt, 50);
}

TEST(Acquisition, SilentBusIsRetriedEverySecondAndStopsARecordingAfterThreeTicks)
{
    RecorderFixture f(Settings("A"));
    f.dialogs.saveNames.push_back(f.dir / "silent");
    f.form().SeSkinSpeedButton1.click();
    f.form().SeSkinSpeedButton8.click();
    ASSERT_TRUE(f.form().RecordTimer.enabled());
    ASSERT_TRUE(f.runUntil([&] { return f.state().RecordControl.Count >= 3; }));
    f.answering = false;
    const std::size_t before = f.requests.size();
    ASSERT_TRUE(f.runUntil([&] { return !f.form().RecordTimer.enabled(); }, 10000));
    EXPECT_GE(f.requests.size() - before, 3u);
    ASSERT_FALSE(f.dialogs.messages.empty());
    EXPECT_EQ(f.dialogs.messages.back().text, recorder::kCommunicationFailure);
    EXPECT_FALSE(f.form().ReSentTimer.enabled());
    // Every sample taken is in the file.
    const auto count = f.state().RecordControl.Count;
    recorder::RecorderState opened;
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "silent.kqb", opened.OpenControl);
    EXPECT_EQ(opened.OpenControl.LastIndex, count - 1);

    // Without a recording the retries go on every second.
    RecorderFixture g(Settings("A"));
    g.answering = false;
    g.form().SeSkinSpeedButton6.click();
    g.loop.advance(10050);
    EXPECT_EQ(g.requests.size(), 11u);
    EXPECT_EQ(g.requests[2].atMs - g.requests[1].atMs, 1000);
    EXPECT_EQ(g.state().SampleMode, kContinuous);
}

// The program is held up for 1.5 s (a busy machine) right after a request, and the
// reply waits in the port meanwhile: when the program runs again the reply is taken,
// not counted as a time-out, even after a channel that really stopped answering.
TEST(Acquisition, AReplyThatCameWhileTheProgramWasHeldUpIsTakenNotTimedOut)
{
    RecorderFixture f(Settings("AB"));
    f.fault = [](const Request& r, std::vector<std::uint8_t>&, bool& drop) { drop = r.slave() == 1; };
    f.dialogs.saveNames.push_back(f.dir / "held");
    f.form().SeSkinSpeedButton1.click();
    f.form().SeSkinSpeedButton8.click();
    ASSERT_TRUE(f.form().RecordTimer.enabled());
    for (int stalls = 0; stalls < 5; ++stalls) {
        // Channel A's slave is silent: after its retries the poll asks B's once.
        const std::size_t before = f.requests.size();
        ASSERT_TRUE(f.runUntil([&] { return f.requests.size() > before && f.requests.back().slave() == 2; }));
        const auto accepted = f.form().Statistics.accepted;
        f.loop.stall(1500);
        f.loop.advance(300);
        EXPECT_EQ(f.form().Statistics.accepted, accepted + 1) << "stall " << stalls;
        ASSERT_TRUE(f.form().RecordTimer.enabled()) << "the recording goes on after stall " << stalls;
    }
}

TEST(Acquisition, StartingARecordingNeedsAFileButLeavesContinuousSamplingRunning)
{
    RecorderFixture f(Settings("A"));
    f.form().SeSkinSpeedButton8.click();
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, recorder::kNeedFile);
    EXPECT_EQ(f.state().SampleMode, kContinuous);
    EXPECT_FALSE(f.form().RecordTimer.enabled());
}

TEST(Acquisition, RecordingStoresEveryChannelAtEachTickAndStopSavesTheRest)
{
    RecorderFixture f(Settings("AH", 1, /*sample 0.25 s*/ 0, /*save 300 s*/ 4));
    f.dialogs.saveNames.push_back(f.dir / "rec.kqb");
    f.form().SeSkinSpeedButton1.click();
    EXPECT_EQ(f.form().PageControl1.activePage(), recorder::TForm1::kRecordPage);
    f.form().SeSkinSpeedButton6.click();
    ASSERT_TRUE(f.runUntil([&] { return f.state().comData.Data[7] != 0; }));
    f.form().SeSkinSpeedButton8.click();
    EXPECT_FALSE(f.form().SeSkinSpeedButton7.enabled());
    EXPECT_TRUE(f.form().SeSkinSpeedButton9.enabled());
    f.loop.advance(250 * 1500 + 10);
    const auto& r = f.state().RecordControl;
    ASSERT_EQ(r.Count, 1500);
    EXPECT_EQ(r.LastIndex, 1500);
    EXPECT_FLOAT_EQ(r.Values[7][1499], Fixed(7));
    EXPECT_FLOAT_EQ(r.Values[0][0], Fixed(0));
    EXPECT_GT(r.Times[1499], r.Times[0]);
    // The save tick at 300 s wrote about 1200 samples; stopping writes the rest.
    std::ifstream in(f.dir / "rec.kqb", std::ios::binary);
    recorder::RecordBlockType block;
    in.seekg(58408).read(reinterpret_cast<char*>(&block), sizeof block);
    EXPECT_GE(block.Count, 1199);
    EXPECT_LE(block.Count, 1200);
    f.form().SeSkinSpeedButton9.click();
    EXPECT_EQ(fs::file_size(f.dir / "rec.kqb"), 2 * 58408u);
    recorder::RecorderState opened;
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "rec.kqb", opened.OpenControl);
    EXPECT_EQ(opened.OpenControl.LastIndex, 1499);
    EXPECT_FLOAT_EQ(opened.OpenControl.Values[7][1499], Fixed(7));
    // Sampling stops; the request in flight is answered and nothing follows it.
    EXPECT_EQ(f.state().SampleMode, kStopped);
    const std::size_t sent = f.requests.size();
    f.loop.advance(3000);
    EXPECT_LE(f.requests.size(), sent + 1);
}

TEST(Acquisition, CapacityLimitStoresTheLastSampleStopsAndSaves)
{
    RecorderFixture f(Settings("A", 1, 0, 4), recorder::kCapacity);
    f.dialogs.saveNames.push_back(f.dir / "full.kqb");
    f.form().SeSkinSpeedButton1.click();
    f.form().SeSkinSpeedButton8.click();
    auto& r = f.state().RecordControl;
    r.Count = 899998;
    f.loop.advance(260);
    EXPECT_EQ(r.Count, 899999);
    EXPECT_TRUE(f.form().RecordTimer.enabled());
    f.loop.advance(250);
    EXPECT_EQ(r.Count, 900000);
    EXPECT_NE(r.Times[899999], 0.0);
    EXPECT_FALSE(f.form().RecordTimer.enabled());
    EXPECT_FALSE(f.form().TimerSave.enabled());
    EXPECT_FALSE(f.form().SeSkinSpeedButton8.enabled());
    EXPECT_FALSE(f.form().SeSkinSpeedButton9.enabled());
    ASSERT_FALSE(f.dialogs.messages.empty());
    EXPECT_EQ(f.dialogs.messages.back().text, recorder::kCapacityReached);
    // Saved at once: 900 blocks, none past the buffers, the last one holding the 900000th.
    EXPECT_EQ(fs::file_size(f.dir / "full.kqb"), 900 * 58408u);
    std::ifstream in(f.dir / "full.kqb", std::ios::binary);
    recorder::RecordBlockType last;
    in.seekg(899 * 58408).read(reinterpret_cast<char*>(&last), sizeof last);
    EXPECT_EQ(last.Count, 900000);
    EXPECT_EQ(last.Times[999], r.Times[899999]);
}

TEST(Acquisition, ClosingTheWindowWhileRecordingSavesEverySample)
{
    RecorderFixture f(Settings("A", 1, 1, 4));
    f.dialogs.saveNames.push_back(f.dir / "close.kqb");
    f.form().SeSkinSpeedButton1.click();
    f.form().SeSkinSpeedButton8.click();
    f.loop.advance(5500);
    ASSERT_EQ(f.state().RecordControl.Count, 5);
    f.form().FormClose();
    recorder::RecorderState opened;
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "close.kqb", opened.OpenControl);
    EXPECT_EQ(opened.OpenControl.LastIndex, 4);
}

TEST(Acquisition, CancellingNewDuringARecordingKeepsItAndItsFile)
{
    RecorderFixture f(Settings("A", 1, 0, 0)); // 0.25 s samples, saved every 15 s
    f.dialogs.saveNames.push_back(f.dir / "keep.kqb");
    f.form().SeSkinSpeedButton1.click();
    f.form().SeSkinSpeedButton8.click();
    f.loop.advance(20010);
    ASSERT_EQ(f.state().RecordControl.Count, 80);
    f.form().SeSkinSpeedButton1.click(); // the dialog is cancelled
    EXPECT_EQ(f.state().RecordControl.Count, 80);
    f.loop.advance(20000);
    f.form().SeSkinSpeedButton9.click();
    recorder::RecorderState opened;
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "keep.kqb", opened.OpenControl);
    EXPECT_EQ(opened.OpenControl.LastIndex, 159);
    EXPECT_NE(opened.OpenControl.Times[0], 0.0);
}

namespace {

// When the bus put a good reply of each slave on the line (slave -> times).
struct GoodReplies {
    std::map<int, std::vector<std::int64_t>> at;
    // The last good reply of `slave` put on the line at or before `t`; -1 if none.
    std::int64_t LastBefore(int slave, std::int64_t t) const
    {
        std::int64_t last = -1;
        if (auto it = at.find(slave); it != at.end())
            for (std::int64_t a : it->second)
                if (a <= t)
                    last = a;
        return last;
    }
};

// Samples' times as monotonic milliseconds: the recording tick runs every 250 ms
// from the moment recording started.
constexpr std::int64_t kStepMs = 250;

} // namespace

// ChA, ChB and ChC on slaves 1, 2 and 3 record every 0.25 s for 30 s while slave 2's
// replies go wrong in one way. The others keep their normal poll rate, no request
// waits longer than the retry tick, and a sample holds NaN exactly when the value of
// its channel was older than the limit (within the after-trigger's delay of at most
// three 100 ms ticks between a reply on the line and its acceptance).
TEST(Acquisition, AFaultySlaveNeitherStallsTheOthersNorLeavesStaleValuesUnmarked)
{
    using Spoil = std::function<void(std::int64_t now, const Request&, std::vector<std::uint8_t>&, bool& drop)>;
    struct Case {
        const char* name;
        Spoil spoil;
        bool slave2Answers; // some of slave 2's replies are accepted
        int minPolled;      // requests each to slaves 1 and 3 in the 30 s
    };
    bool cutDone = false;
    const Case cases[] = {
        {"a reply of slave 2 cut to 1 byte",
         [&](std::int64_t now, const Request& q, auto& r, bool&) {
             if (q.slave() == 2 && now > 10000 && !cutDone) {
                 cutDone = true;
                 r.resize(1);
             }
         },
         true, 25},
        {"a reply of slave 2 cut to 2 bytes",
         [&](std::int64_t now, const Request& q, auto& r, bool&) {
             if (q.slave() == 2 && now > 10000 && !cutDone) {
                 cutDone = true;
                 r.resize(2);
             }
         },
         true, 25},
        {"slave 2 answers every request with exception 2",
         [](std::int64_t, const Request& q, auto& r, bool&) {
             if (q.slave() == 2)
                 r = WithCrc({2, 0x83, 2});
         },
         false, 25},
        {"slave 2's replies come as slave 9's",
         [](std::int64_t, const Request& q, auto& r, bool&) {
             if (q.slave() == 2) {
                 r[0] = 9;
                 r = WithCrc({r.begin(), r.end() - 2});
             }
         },
         false, 25},
        {"slave 2 is switched off from 5 s to 20 s",
         [](std::int64_t now, const Request& q, auto&, bool& drop) {
             drop = q.slave() == 2 && now >= 5000 && now < 20000;
         },
         // A silent meter costs the cycle its one-second time-out.
         true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cutDone = false;
        RecorderFixture f(Settings("ABC", 1, /*0.25 s*/ 0, /*300 s*/ 4));
        f.dialogs.saveNames.push_back(f.dir / "faulty.kqb");
        f.form().SeSkinSpeedButton1.click();
        f.form().SeSkinSpeedButton6.click();
        ASSERT_TRUE(f.runUntil([&] { return f.requests.size() >= 3; }));
        f.loop.advance(500);
        GoodReplies good;
        f.fault = [&](const Request& q, std::vector<std::uint8_t>& reply, bool& drop) {
            const std::int64_t now = f.loop.monotonicMs();
            c.spoil(now, q, reply, drop);
            if (!drop && reply.size() == 9 && reply[0] == q.slave() && reply[1] == 3)
                good.at[q.slave()].push_back(now);
        };
        // The samples start from here; the values of this run's first cycle are fresh.
        const std::int64_t start = f.loop.monotonicMs();
        const std::size_t before = f.requests.size();
        f.form().SeSkinSpeedButton8.click();
        f.loop.advance(30000 + 10);
        ASSERT_TRUE(f.form().RecordTimer.enabled()) << "the recording must go on";
        const auto& r = f.state().RecordControl;
        ASSERT_EQ(r.Count, 120);

        // The others are polled about as often as in a healthy cycle of three (about
        // 0.3 s a request, so 30 s give some 33 requests each), or, past a silent
        // meter, once more a second.
        std::map<int, int> polled;
        std::int64_t longestGap = 0;
        for (std::size_t i = before; i < f.requests.size(); ++i) {
            ++polled[f.requests[i].slave()];
            if (i > before)
                longestGap = std::max(longestGap, f.requests[i].atMs - f.requests[i - 1].atMs);
        }
        EXPECT_GE(polled[1], c.minPolled);
        EXPECT_GE(polled[3], c.minPolled);
        EXPECT_LE(longestGap, 1000);

        const std::int64_t limit = f.form().OldValueLimitMs();
        for (int k = 0; k < 3; ++k) {
            int nans = 0;
            for (int i = 0; i < r.Count; ++i) {
                const std::int64_t t = start + (i + 1) * kStepMs;
                // A reply is accepted at most 300 ms after it was put on the line.
                // Before the spoiling began, the last good reply was the warm-up's.
                const auto age = [&](std::int64_t last) { return last < 0 ? t - (start - 500) : t - last; };
                const std::int64_t ageAtMost = age(good.LastBefore(k + 1, t - 300));
                const std::int64_t ageAtLeast = age(good.LastBefore(k + 1, t)) - 300;
                const bool isNan = std::isnan(r.Values[k][i]);
                nans += isNan;
                if (ageAtLeast > limit) {
                    EXPECT_TRUE(isNan) << "channel " << k << " sample " << i;
                } else if (ageAtMost <= limit) {
                    EXPECT_FALSE(isNan) << "channel " << k << " sample " << i;
                }
                if (!isNan) {
                    EXPECT_FLOAT_EQ(r.Values[k][i], Fixed(k));
                }
            }
            if (k != 1) {
                EXPECT_EQ(nans, 0);
            }
        }
        if (c.slave2Answers) {
            EXPECT_FALSE(std::isnan(r.Values[1][r.Count - 1])) << "slave 2 is read again";
        } else {
            EXPECT_FALSE(f.form().PanelValues[1].enabled()) << "the Panel greys an old value";
        }
        EXPECT_TRUE(f.form().PanelValues[0].enabled());
    }
}

// A line that spoils every reply answers nothing usefully: the recording stops with
// the failure message within 4 s for the first channel and 1 s for each other one.
TEST(Acquisition, ALinkThatAnswersNothingUsefullyStopsTheRecordingInTime)
{
    using Spoil = std::function<void(std::vector<std::uint8_t>&, bool&)>;
    const std::pair<const char*, Spoil> cases[] = {
        {"every CRC wrong", [](auto& r, bool&) { r[3] ^= 0x40; }},
        {"every reply cut to 2 bytes", [](auto& r, bool&) { r.resize(2); }},
        {"every reply an exception", [](auto& r, bool&) { r = WithCrc({r[0], 0x83, 4}); }},
        {"silence", [](auto&, bool& drop) { drop = true; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        RecorderFixture f(Settings("ABC", 1, 0, 4));
        f.dialogs.saveNames.push_back(f.dir / "bad.kqb");
        f.form().SeSkinSpeedButton1.click();
        f.form().SeSkinSpeedButton8.click();
        f.loop.advance(3000);
        const auto taken = f.state().RecordControl.Count;
        f.fault = [&](const Request&, std::vector<std::uint8_t>& reply, bool& drop) { spoil(reply, drop); };
        const std::int64_t spoiledFrom = f.loop.monotonicMs();
        ASSERT_TRUE(f.runUntil([&] { return !f.form().RecordTimer.enabled(); }, 20000));
        EXPECT_LE(f.loop.monotonicMs() - spoiledFrom, 4000 + 2 * 1000 + 300);
        ASSERT_FALSE(f.dialogs.messages.empty());
        EXPECT_EQ(f.dialogs.messages.back().text, recorder::kCommunicationFailure);
        EXPECT_GT(f.state().RecordControl.Count, taken);
        EXPECT_EQ(f.state().SampleMode, kStopped);
    }
}

TEST(Acquisition, SingleSlaveModeTakesABlockWhateverItsCountByteHolds)
{
    for (int countByte : {0x00, 0x80, 0xFF}) {
        SCOPED_TRACE(countByte);
        RecorderFixture f(Settings("AH", recorder::kSingleSlaveMode));
        f.fault = [&](const Request&, std::vector<std::uint8_t>& reply, bool&) {
            reply[2] = static_cast<std::uint8_t>(countByte);
            reply = WithCrc({reply.begin(), reply.end() - 2});
        };
        f.form().SeSkinSpeedButton5.click();
        ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == kStopped; }));
        EXPECT_EQ(f.requests.size(), 1u);
        EXPECT_FLOAT_EQ(f.form().ChannelValue(7), sim::FixedBusValue(1, 7));
    }
}
