#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "tests/analyzer/acquisition/IntakeFixture.h"

using intake_test::IntakeFixture;
using intake_test::WithCrc;

namespace {

// A form whose instrument is silent: the test hands it replies itself.
struct QuietLine : IntakeFixture {
    QuietLine()
    {
        answering = false;
        settle();
    }
    // Puts a reply on the line and lets the port's ticks take it.
    void deliver(const std::vector<std::uint8_t>& reply)
    {
        line->arrive(reply);
        loop.advanceUntil([this] { return line->inFlight() == 0 && line->waiting() == 0; }, 5000);
        loop.advance(10);
    }
    // Writes a request as if the program had sent it, so the dispatcher sees its register.
    void lastRequest(std::uint16_t reg, std::uint16_t count)
    {
        form.Link.ReadInstrumentCommand(1, reg, count);
    }
};

std::vector<std::uint8_t> ReadReply(std::uint8_t address, std::vector<std::uint8_t> data)
{
    std::vector<std::uint8_t> frame{address, 3, static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return WithCrc(frame);
}

} // namespace

TEST(ReplyDispatcher, MeasurementBlockArrivingOverSeveralTicksFillsTheInstrumentPartOnly)
{
    IntakeFixture f;
    f.settle();
    int redraws = 0;
    f.form.RefreshLiveView = [&] { ++redraws; };
    f.state.Sampling_Data.Z1Vol[7] = 42.0f;
    f.state.Sampling_Data.Z3Amp[50] = 43.0f;

    f.form.SpeedButton(4).click();
    // While the block comes in the progress bar follows its byte count.
    f.loop.advance(300);
    EXPECT_EQ(f.form.sProgressBar1.max(), 6477);
    EXPECT_GT(f.form.sProgressBar1.position(), 0);
    EXPECT_LT(f.form.sProgressBar1.position(), 6477);
    EXPECT_EQ(f.panel(3), "D20");

    ASSERT_TRUE(f.loop.advanceUntil([&] { return f.panel(3) == "D14"; }, 2000));
    const double takenAt = f.loop.now();
    protocol::SamplingDataType expected;
    f.instrument.Measure(f.requests.at(0).atMs / 1000.0, expected);
    EXPECT_EQ(std::memcmp(&f.state.Sampling_Data, &expected, 6472), 0);
    EXPECT_EQ(f.state.Sampling_Data.Z1Vol[7], 42.0f);
    EXPECT_EQ(f.state.Sampling_Data.Z3Amp[50], 43.0f);
    EXPECT_DOUBLE_EQ(f.state.Sampling_Data.TestTime, takenAt);
    EXPECT_TRUE(f.comm().CRC_Equal_flag);
    EXPECT_FALSE(f.form.ReReadTimer.enabled());
    EXPECT_TRUE(f.form.Timer_UpdataDisplay.enabled());
    f.loop.advance(150);
    EXPECT_EQ(redraws, 1);
}

TEST(ReplyDispatcher, FunctionThreeRepliesGoWhereTheirLengthSays)
{
    QuietLine f;
    std::optional<std::pair<std::string, std::string>> scan;
    std::optional<int> speed;
    std::optional<float> phase;
    int decoded = 0;
    std::vector<std::size_t> headers, packets;
    f.form.Dispatcher.SlaveScanAnswered = [&](const std::string& b, const std::string& a) { scan = {b, a}; };
    f.form.Dispatcher.ResponseSpeedRead = [&](int i) { speed = i; };
    f.form.Dispatcher.CalibrationPhaseRead = [&](float p) { phase = p; };
    f.form.Dispatcher.Decode_Set_Data = [&] { ++decoded; };
    f.form.Dispatcher.RecordingHeaderReceived = [&](auto r) { headers.push_back(r.size()); };
    f.form.Dispatcher.RecordingPacketReceived = [&](auto r) { packets.push_back(r.size()); };

    // Slave scan answer from address 0: found at the fast rate, address 5.
    f.deliver(ReadReply(0, {5, 1}));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->first, "D12");
    EXPECT_EQ(scan->second, "D135");
    EXPECT_FALSE(speed);
    scan.reset();
    f.deliver(ReadReply(0, {7, 0}));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->first, "D11");
    // The same shape from the instrument's own address is the response speed.
    scan.reset();
    f.deliver(ReadReply(1, {4, 0}));
    EXPECT_FALSE(scan);
    EXPECT_EQ(speed, 4);

    // Settings: 30 bytes over the record, the rest of the record kept.
    f.state.Instrument_SetData.Rs485Address = 9;
    f.state.Instrument_SetData.Rs485Baudrate = 1;
    std::vector<std::uint8_t> settings(32);
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = static_cast<std::uint8_t>(0x40 + i);
    f.deliver(ReadReply(1, settings));
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(std::memcmp(&f.state.Instrument_SetData, settings.data(), 30), 0);
    EXPECT_EQ(f.state.Instrument_SetData.Rs485Address, 9);
    EXPECT_EQ(f.state.Instrument_SetData.Rs485Baudrate, 1);

    // Recording header and packet reach the recording transfer whole.
    f.deliver(ReadReply(1, std::vector<std::uint8_t>(36, 1)));
    f.deliver(ReadReply(1, std::vector<std::uint8_t>(6152, 2)));
    EXPECT_EQ(headers, std::vector<std::size_t>{41});
    EXPECT_EQ(packets, std::vector<std::size_t>{6157});

    // A 9-byte reply is the calibration phase only after the phase read.
    const float value = 12.5f;
    std::vector<std::uint8_t> four(4);
    std::memcpy(four.data(), &value, 4);
    f.lastRequest(30001, 2);
    f.form.sStatusBar1.setPanelText(3, "");
    f.deliver(ReadReply(1, four));
    EXPECT_FALSE(phase);
    EXPECT_EQ(f.panel(3), "");
    f.lastRequest(7116, 2);
    f.deliver(ReadReply(1, four));
    EXPECT_EQ(phase, 12.5f);

    // Any other length only shows the index of its last byte.
    f.deliver(ReadReply(1, std::vector<std::uint8_t>(6, 0)));
    EXPECT_EQ(f.panel(3), "10");
    EXPECT_TRUE(f.comm().CRC_Equal_flag);
}

TEST(ReplyDispatcher, FunctionNineCodeIsReadLowByteFirst)
{
    struct Case {
        std::uint8_t lo, hi;
        const char* panel3;  // "" when ignored
        bool written, slave;
    } cases[] = {
        {0x58, 0x1B, "D15", true, false},  // 7000
        {0x1B, 0x58, "", false, false},    // 0x1B58 read the other way round: ignored
        {0x40, 0x1F, "D17", false, true},  // 8000
    };
    for (const auto& c : cases) {
        QuietLine f;
        std::string label;
        bool slave = false;
        f.form.Dispatcher.SettingsWriteAcknowledged = [&](const std::string& t) { label = t; };
        f.form.Dispatcher.SlaveSettingsAcknowledged = [&] { slave = true; };
        f.form.sStatusBar1.setPanelText(3, "");
        f.deliver(WithCrc({1, 9, 3, c.lo, c.hi, 0}));
        EXPECT_EQ(f.panel(3), c.panel3) << int(c.lo);
        EXPECT_EQ(label, c.written ? "D15" : "") << int(c.lo);
        EXPECT_EQ(slave, c.slave) << int(c.lo);
        if (c.written) {
            const int expected = f.comm().MaxRxByte;  // packed field: copied before comparing
            EXPECT_EQ(f.form.sProgressBar1.position(), expected);
        }
        if (c.slave) {
            ASSERT_EQ(f.dialogs.messages.size(), 1u);
            EXPECT_EQ(f.dialogs.messages[0].text, "D16");
        } else {
            EXPECT_TRUE(f.dialogs.messages.empty());
        }
    }
}

TEST(ReplyDispatcher, BadRepliesAreRequestedAgainOutsideARecordingAndReportedInsideOne)
{
    auto flipped = ReadReply(1, std::vector<std::uint8_t>(32, 7));
    flipped[10] ^= 0x10;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
    } cases[] = {
        {"one flipped bit", flipped},
        {"one byte", {0x01}},
        {"two bytes", {0x01, 0x03}},
    };
    for (const auto& c : cases) {
        for (bool recording : {false, true}) {
            QuietLine f;
            f.state.Record_RUN = recording;
            f.comm().CRC_Equal_flag = true;
            const auto before = f.state.Instrument_SetData;
            f.deliver(c.reply);
            EXPECT_EQ(std::memcmp(&before, &f.state.Instrument_SetData, sizeof before), 0) << c.name;
            if (!recording) {
                EXPECT_FALSE(f.comm().CRC_Equal_flag) << c.name;
                EXPECT_TRUE(f.dialogs.messages.empty()) << c.name;
                // The scheduler asks again for the measurement 200 ms later.
                ASSERT_TRUE(f.loop.advanceUntil([&] { return !f.measurementReads().empty(); }, 300)) << c.name;
            } else {
                EXPECT_TRUE(f.comm().CRC_Equal_flag) << c.name;
                ASSERT_EQ(f.dialogs.messages.size(), 1u) << c.name;
                EXPECT_EQ(f.dialogs.messages[0].text, "Recording wave is wrong!");
                EXPECT_TRUE(f.form.SpeedButton(10).enabled());
                EXPECT_EQ(f.state.Record_RUN, 1);
                f.loop.advance(1000);
                EXPECT_TRUE(f.requests.empty()) << c.name;
            }
        }
    }
}

TEST(ReplyDispatcher, SettlingWaitFollowsTheLineRate)
{
    const std::pair<serial::TBaudRate, int> cases[] = {
        {serial::TBaudRate::br4800, 500}, {serial::TBaudRate::br9600, 250},
        {serial::TBaudRate::br14400, 75}, {serial::TBaudRate::br19200, 0},
        {serial::TBaudRate::br115200, 0},
    };
    for (const auto& [rate, wait] : cases) {
        QuietLine f;
        f.form.Comm1.SetBaudRate(rate);
        f.line->arrive(std::vector<std::uint8_t>{1});
        // Each receive event waits once; the first only stores the count.
        const auto before = f.loop.pausedMs();
        f.loop.advance(110);
        EXPECT_EQ(f.loop.pausedMs() - before, wait) << static_cast<int>(rate);
    }
}

TEST(ReplyDispatcher, ReplyOfTheSameLengthAsTheLastIsTakenAtTheFirstTick)
{
    QuietLine f;
    int decoded = 0;
    f.form.Dispatcher.Decode_Set_Data = [&] { ++decoded; };
    const auto settings = ReadReply(1, std::vector<std::uint8_t>(32, 3));
    f.deliver(settings);
    ASSERT_EQ(decoded, 1);
    // The stored count is never cleared: the same length again is taken at once.
    f.line->arrive(settings);
    f.loop.advance(100);
    EXPECT_EQ(decoded, 2);
}

TEST(ReplyDispatcher, MoreThanOneReadHoldsIsDroppedNotTakenForThePreviousReply)
{
    QuietLine f;
    int decoded = 0;
    f.form.Dispatcher.Decode_Set_Data = [&] { ++decoded; };
    f.deliver(ReadReply(1, std::vector<std::uint8_t>(32, 3)));
    ASSERT_EQ(decoded, 1);
    ASSERT_TRUE(f.comm().CRC_Equal_flag);
    // The port throws such a pile away unread and would hand back its last block.
    f.deliver(std::vector<std::uint8_t>(serial::TComm::InputBufferSize + 1, 0x55));
    EXPECT_EQ(decoded, 1);
    EXPECT_FALSE(f.comm().CRC_Equal_flag);
}

TEST(ReplyDispatcher, ShortReplyAndMeasurementBlockReadAsOneAreBothTaken)
{
    // The keep-alive of a scheduler tick is answered at once and the tick's measurement
    // read 50 ms later; when the block follows quickly, both are read in one go. Link
    // supervision's keep-alive can also go out just as a block comes in, and its answer
    // then ends the pile.
    const auto keepAlive = ReadReply(1, {0, 0, 0, 0});
    std::vector<std::uint8_t> data(6472);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const auto block = ReadReply(1, data);
    auto spoiledBlock = block;
    spoiledBlock[500] ^= 0x04;
    auto spoiledKeepAlive = keepAlive;
    spoiledKeepAlive[4] ^= 0x04;
    const std::vector<std::uint8_t> halfKeepAlive(keepAlive.begin(), keepAlive.begin() + 4);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> first, second;
        bool blockTaken, lastWhole;
        std::uint64_t accepted, crcErrors, tooShort, tooLong;
    } cases[] = {
        {"both whole", keepAlive, block, true, true, 2, 0, 0, 0},
        {"spoiled keep-alive reply", spoiledKeepAlive, block, true, true, 1, 1, 0, 0},
        {"spoiled block", keepAlive, spoiledBlock, false, false, 1, 1, 0, 0},
        // Not taken apart: the pile is one reply, longer than the block asked for.
        {"both spoiled", spoiledKeepAlive, spoiledBlock, false, false, 0, 0, 0, 1},
        {"block, then keep-alive", block, keepAlive, true, true, 2, 0, 0, 0},
        {"spoiled block, then keep-alive", spoiledBlock, keepAlive, false, true, 1, 1, 0, 0},
        {"block, then half a keep-alive", block, halfKeepAlive, true, false, 1, 0, 1, 0},
        // Two bytes besides hold no CRC: one reply, too long.
        {"block and two bytes", block, {0x01, 0x03}, false, false, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        QuietLine f;
        f.lastRequest(100, 3236);
        f.comm().CRC_Equal_flag = true;
        f.form.Statistics.Reset();
        std::vector<std::uint8_t> both = c.first;
        both.insert(both.end(), c.second.begin(), c.second.end());
        f.deliver(both);
        EXPECT_EQ(std::memcmp(&f.state.Sampling_Data, data.data(), 16) == 0, c.blockTaken) << c.name;
        EXPECT_EQ(f.comm().CRC_Equal_flag, c.lastWhole) << c.name;
        EXPECT_EQ(f.form.Statistics.accepted, c.accepted) << c.name;
        EXPECT_EQ(f.form.Statistics.crcErrors, c.crcErrors) << c.name;
        EXPECT_EQ(f.form.Statistics.tooShort, c.tooShort) << c.name;
        EXPECT_EQ(f.form.Statistics.tooLong, c.tooLong) << c.name;
    }
}

TEST(ReplyDispatcher, ThreeRepliesReadAsOneAreEachTakenInTheirOrder)
{
    // The settings, the recording's header and its first packet, come in as one pile.
    QuietLine f;
    f.state.Record_RUN = 1;
    f.form.Statistics.Reset();
    std::vector<std::string> taken;
    f.form.Dispatcher.Decode_Set_Data = [&] { taken.push_back("settings"); };
    f.form.Dispatcher.RecordingHeaderReceived = [&](auto r) { taken.push_back("header " + std::to_string(r.size())); };
    f.form.Dispatcher.RecordingPacketReceived = [&](auto r) {
        taken.push_back("packet " + std::to_string(r.size()) + " " + std::to_string(r[100]));
    };
    std::vector<std::uint8_t> pile = ReadReply(1, std::vector<std::uint8_t>(32, 3));
    const auto header = ReadReply(1, std::vector<std::uint8_t>(36, 1));
    const auto packet = ReadReply(1, std::vector<std::uint8_t>(6152, 9));
    pile.insert(pile.end(), header.begin(), header.end());
    pile.insert(pile.end(), packet.begin(), packet.end());
    f.deliver(pile);
    EXPECT_EQ(taken, (std::vector<std::string>{"settings", "header 41", "packet 6157 9"}));
    EXPECT_EQ(f.form.Statistics.accepted, 3u);
    EXPECT_TRUE(f.dialogs.messages.empty());
}

TEST(ReplyDispatcher, ReplyThatPausesShortOfItsLengthIsWaitedForUpToTheStallLimit)
{
    std::vector<std::uint8_t> data(6472, 0x21);
    const auto block = ReadReply(1, data);
    const std::vector<std::uint8_t> head(block.begin(), block.begin() + 3000);
    const std::vector<std::uint8_t> tail(block.begin() + 3000, block.end());
    constexpr auto kStall = analyzer::ReplyDispatcher::kStallLimitMs;

    // The tail comes after a pause shorter than the limit: one whole block.
    QuietLine f;
    f.lastRequest(100, 3236);
    f.form.Statistics.Reset();
    f.line->arrive(head);
    f.loop.advance(kStall - 300);
    EXPECT_EQ(f.form.Statistics.Rejected(), 0u);
    EXPECT_EQ(f.line->waiting(), head.size());
    f.deliver(tail);
    EXPECT_EQ(f.form.Statistics.accepted, 1u);
    EXPECT_EQ(f.form.Statistics.Rejected(), 0u);
    EXPECT_EQ(std::memcmp(&f.state.Sampling_Data, data.data(), 16), 0);

    // A part that stays short past the limit is taken as it stands: too short.
    QuietLine g;
    g.lastRequest(100, 3236);
    g.form.Statistics.Reset();
    g.line->arrive(head);
    g.loop.advance(kStall + 500);
    EXPECT_EQ(g.line->waiting(), 0u);
    EXPECT_EQ(g.form.Statistics.tooShort, 1u);
    EXPECT_EQ(g.form.Statistics.accepted, 0u);
}
