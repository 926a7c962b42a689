/*
 * Drives the single-instrument model through HandleFrame, which takes a request frame, a time in
 * seconds and the line's baud rate (0 in most calls) and returns the replies. Reply payloads are
 * copied past the 3-byte header into the protocol structs to check field values. Settings written
 * at register 7000 change later measurement blocks, and a recording request starts a packet stream
 * drained with NextStreamed. Each test builds its own model, so no state carries between tests.
 */
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "Frames.h"
#include "sim/InstrumentModel.h"
#include "sim/Measurement.h"

using namespace simtest;
using protocol::SamplingDataType;

namespace {

// Noise, drift and real-time pacing are off, so equal requests at equal times give repeatable
// values and recorded packets can be drained at once.
sim::InstrumentConfig SteadyConfig()
{
    sim::InstrumentConfig c;
    c.noise = false;
    c.source.drift = false;
    c.realTimeRecording = false;
    return c;
}

// Flags any count other than one but still returns bytes (empty if there were none), so the caller
// fails on content rather than crashing.
Bytes Only(const std::vector<sim::Reply>& replies)
{
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : replies.front().bytes;
}

std::unique_ptr<SamplingDataType> BlockOf(const Bytes& reply)
{
    auto block = std::make_unique<SamplingDataType>();
    // Zero-filled so that a reply of the wrong size leaves zeros, which fail the value checks,
    // instead of garbage.
    std::memset(block.get(), 0, sizeof *block);
    // 3236 registers are 6472 bytes; with the 3 header and 2 CRC bytes that is 6477.
    EXPECT_EQ(reply.size(), 6477u);
    if (reply.size() == 6477)
        std::memcpy(block.get(), reply.data() + 3, protocol::kMeasurementBlockBytes);
    return block;
}

std::unique_ptr<SamplingDataType> Measure(sim::InstrumentModel& model, double now)
{
    // Reads the whole measurement block from register 100 of slave 1 at time now.
    return BlockOf(Only(model.HandleFrame(ReadFrame(1, 100, 3236), now, 0)));
}

// Relative error with the reference floored at 1e-9, so a zero reference does not divide by zero.
double Rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-9); }

} // namespace

// Every request of the analyzer gets a reply of the shape its dispatcher expects
// (or none where it expects none).
TEST(InstrumentModel, AnswersEveryRequestInTheExpectedShape)
{
    struct Case {
        const char* what;
        Bytes request;
        std::size_t length; // 0: no reply
        std::uint8_t function;
    };
    // Read replies are 5 bytes plus two per register, e.g. 16 settings registers give 37 and one
    // register gives 7. Write acknowledgements are 8 bytes. A length of 0 marks a request the
    // model answers with silence.
    const Case cases[] = {
        {"measurement block", ReadFrame(1, 100, 3236), 6477, 3},
        {"settings read", ReadFrame(1, 7000, 16), 37, 3},
        {"keep-alive", ReadFrame(1, 30001, 2), 9, 3},
        {"keep-alive after printing", ReadFrame(1, 30001, 1), 7, 3},
        {"link release", ReadFrame(1, 30000, 1), 7, 3},
        {"response speed read", ReadFrame(1, 8002, 1), 7, 3},
        {"phase calibration read", ReadFrame(1, 7116, 2), 9, 3},
        {"settings write", WriteFrame(1, 7000, Bytes(28, 0)), 8, 9},
        {"integral start", WriteFrame(1, 218, {1, 0}), 8, 16},
        {"integral stop", WriteFrame(1, 218, {2, 0}), 8, 16},
        {"integral clear", WriteFrame(1, 218, {3, 0}), 8, 16},
        {"response speed write", WriteFrame(1, 8002, {2, 0}), 0, 0},
        {"reference voltage", WriteFrame(1, 7100, {0, 0, 0x5c, 0x43}), 0, 0},
        {"reference current", WriteFrame(1, 7108, {0, 0, 0x80, 0x3f}), 0, 0},
        {"phase correction", WriteFrame(1, 7116, {0x0a, 0xd7, 0xa3, 0x3b}), 0, 0},
        {"calibration lock", WriteFrame(1, 7120, {0, 0}), 0, 0},
        {"range delay", WriteFrame(1, 7122, {1, 0}), 0, 0},
        {"low-frequency compensation", WriteFrame(1, 7124, {1, 0}), 0, 0},
        {"clear calibration", WriteFrame(1, 30005, {0xff, 0}), 0, 0},
        {"start recording", RecordFrame(1, 16, 8000, 5, 7), 41, 3},
        {"stop recording", RecordFrame(1, 0, 0, 0, 0), 0, 0},
        {"slave scan", ReadFrame(0, 8000, 1), 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::InstrumentModel model(SteadyConfig());
        // 115200 matches the default instrument rate, so the broadcast slave scan is answered.
        const auto replies = model.HandleFrame(c.request, 1.0, 115200);
        if (c.length == 0) {
            EXPECT_TRUE(replies.empty());
            continue;
        }
        const Bytes reply = Only(replies);
        ASSERT_EQ(reply.size(), c.length);
        EXPECT_TRUE(CrcOk(reply));
        EXPECT_EQ(reply[0], c.request[0]);
        EXPECT_EQ(reply[1], c.function);
    }
}

TEST(InstrumentModel, AcknowledgesSettingsWithCodeLowByteFirst)
{
    sim::InstrumentModel model(SteadyConfig());
    const Bytes ack = Only(model.HandleFrame(WriteFrame(1, 7000, Bytes(28, 0)), 0, 0));
    ASSERT_EQ(ack.size(), 8u);
    // 0x1B58 is 7000, the register written, echoed low byte first.
    EXPECT_EQ(ack[3], 0x58);
    EXPECT_EQ(ack[4], 0x1B);
}

TEST(InstrumentModel, IgnoresBadCrcAndOtherAddresses)
{
    sim::InstrumentModel model(SteadyConfig());
    Bytes bad = ReadFrame(1, 100, 3236);
    // Byte 7 is the last CRC byte of the 8-byte read.
    bad[7] ^= 0x01;
    EXPECT_TRUE(model.HandleFrame(bad, 0, 0).empty());
    EXPECT_TRUE(model.HandleFrame(ReadFrame(2, 100, 3236), 0, 0).empty());
    EXPECT_TRUE(model.HandleFrame(WriteFrame(0, 218, {1, 0}), 0, 0).empty()) << "a broadcast gets no answer";
}

// The computed fields agree with the block's own samples and gains.
TEST(InstrumentModel, MeasurementAgreesWithItsSamples)
{
    sim::InstrumentConfig config;
    config.noise = true;
    sim::InstrumentModel model(config);
    const auto b = Measure(model, 12.3);
    const std::int16_t* samples[6] = {b->u1_Sampling, b->i1_Sampling, b->u2_Sampling,
                                      b->i2_Sampling, b->u3_Sampling, b->i3_Sampling};
    // Relies on the struct holding the six gains in a row in the order u1, i1, u2, i2, u3, i3,
    // matching samples.
    const float* gains = &b->U1Gene;
    const float* fields = &b->U1_rms;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        double su = 0, si = 0, sp = 0, pu = 0, pi = 0;
        for (int n = 0; n < 512; ++n) {
            const double u = samples[2 * c][n] * double(gains[2 * c]);
            const double i = samples[2 * c + 1][n] * double(gains[2 * c + 1]);
            su += u * u;
            si += i * i;
            sp += u * i;
            pu = std::max(pu, std::fabs(u));
            pi = std::max(pi, std::fabs(i));
        }
        const float* f = fields + 18 * c;
        EXPECT_LT(Rel(f[0], std::sqrt(su / 512)), 0.005) << "U rms";
        EXPECT_LT(Rel(f[1], pu), 0.005) << "U peak";
        EXPECT_LT(Rel(f[7], std::sqrt(si / 512)), 0.005) << "I rms";
        EXPECT_LT(Rel(f[8], pi), 0.005) << "I peak";
        EXPECT_LT(Rel(f[13], sp / 512), 0.005) << "active power";
        EXPECT_LT(Rel(f[14], f[0] * f[7]), 0.005) << "apparent power";
        EXPECT_LT(Rel(f[16], f[13] / f[14]), 0.005) << "power factor";
    }
    EXPECT_LT(Rel(b->ActivePower, b->CH1_ActivePower + b->CH2_ActivePower + b->CH3_ActivePower), 0.005);
    // And what they describe is the configured load.
    EXPECT_NEAR(b->U1_rms, 230, 230 * 0.01);
    EXPECT_NEAR(b->U1_Frequency, 50, 0.05);
    EXPECT_NEAR(b->U2_Phase, -120, 2);
    EXPECT_NEAR(b->U3_Phase, 120, 2);
    EXPECT_NEAR(b->I1_Phase, -30, 2);
    EXPECT_NEAR(b->Uab, 230 * std::sqrt(3.0), 230 * std::sqrt(3.0) * 0.02);
    EXPECT_GT(b->I1_thdF, 0.05) << "a fraction, not percent";
    EXPECT_LT(b->I1_thdF, 1);
    EXPECT_EQ(b->SamplingNumber, 512);
    EXPECT_EQ(b->N, 256);
    EXPECT_EQ(b->Wiring, 2);
    EXPECT_NEAR(b->Z1Vol[1], b->U1_rms, b->U1_rms * 0.01) << "fundamental of U1";
    // Consecutive blocks differ a little.
    const auto next = Measure(model, 12.5);
    // Noise is on here, so a block 0.2 s later must differ somewhere in its bytes.
    EXPECT_NE(std::memcmp(b.get(), next.get(), protocol::kMeasurementBlockBytes), 0);
}

// The same load gives the same total active power whatever the wiring system
// (1P2W sees one phase only).
TEST(InstrumentModel, TotalPowerDoesNotDependOnWiring)
{
    double total[4] = {};
    for (std::uint8_t wiring = 0; wiring < 4; ++wiring) {
        sim::InstrumentModel model(SteadyConfig());
        // BytesOf(s, 28) sends the first 28 bytes of the settings, which are what register 7000
        // takes.
        protocol::Instrument_SetDataType s = sim::InstrumentModel::DefaultSettings();
        s.Wiring = wiring;
        ASSERT_EQ(Only(model.HandleFrame(WriteFrame(1, 7000, BytesOf(s, 28)), 0, 0)).size(), 8u);
        const auto b = Measure(model, 1.0);
        EXPECT_EQ(b->Wiring, wiring);
        total[wiring] = b->ActivePower;
        if (wiring == 0) {
            EXPECT_EQ(b->U2_rms, 0.0f);
            EXPECT_EQ(b->I3_rms, 0.0f);
        }
    }
    EXPECT_NEAR(total[1], total[2], total[2] * 0.01) << "3P3W";
    EXPECT_NEAR(total[3], total[2], total[2] * 0.01) << "3P3W(3PT3CT)";
    // Only one of the three phases is seen, and they differ slightly, hence the wider 6%
    // tolerance.
    EXPECT_NEAR(total[0] * 3, total[2], total[2] * 0.06) << "1P2W sees one of three similar phases";
}

TEST(InstrumentModel, SettingsWriteIsReadBackAndTakesEffect)
{
    sim::InstrumentModel model(SteadyConfig());
    const auto before = Measure(model, 1.0);

    protocol::Instrument_SetDataType s = sim::InstrumentModel::DefaultSettings();
    s.CT = 10;
    s.PT = 2;
    s.ThdArithmetic = 1;
    s.LockRangeSwitch = 1;
    s.LockRangeVolBand = 6;
    s.LockRangeAmpBand = 7;
    s.Trigger = 3;
    s.StopTime = 1234;
    // The write carries 28 bytes, and Mode comes right after them in the 32 bytes read back, so it
    // is read back apart from the rest.
    s.Mode = 99; // read-only: must not be taken
    ASSERT_EQ(Only(model.HandleFrame(WriteFrame(1, 7000, BytesOf(s, 28)), 1.0, 0)).size(), 8u);

    const Bytes read = Only(model.HandleFrame(ReadFrame(1, 7000, 16), 1.0, 0));
    ASSERT_EQ(read.size(), 37u);
    EXPECT_EQ(std::memcmp(read.data() + 3, &s, 28), 0);
    std::uint16_t mode = 0;
    std::memcpy(&mode, read.data() + 3 + 28, 2);
    EXPECT_EQ(mode, 20) << "Mode is the instrument's own";

    const auto after = Measure(model, 1.0);
    // CT 10 scales current tenfold and PT 2 doubles voltage, within 1%.
    EXPECT_NEAR(after->I1_rms, before->I1_rms * 10, before->I1_rms * 10 * 0.01);
    EXPECT_NEAR(after->U1_rms, before->U1_rms * 2, before->U1_rms * 2 * 0.01);
    EXPECT_EQ(after->Auto_Range, 1);
    EXPECT_EQ(after->U1_Range, 6);
    EXPECT_EQ(after->I3_Range, 7);
    EXPECT_EQ(after->Trigger, 3);
    // Bit 0x80 of Error_code reports the THD-R method chosen by ThdArithmetic.
    EXPECT_EQ(after->Error_code & 0x80, 0x80) << "THD-R";
    EXPECT_LT(after->I1_thdF, before->I1_thdF) << "THD-R is below THD-F";
}

TEST(InstrumentModel, TooSmallManualRangeReportsOverflow)
{
    sim::InstrumentModel model(SteadyConfig());
    protocol::Instrument_SetDataType s = sim::InstrumentModel::DefaultSettings();
    s.LockRangeSwitch = 1;
    s.LockRangeVolBand = 0; // 10 V for 230 V
    s.LockRangeAmpBand = 7;
    model.HandleFrame(WriteFrame(1, 7000, BytesOf(s, 28)), 0, 0);
    // Bit 0 is voltage overflow and bit 1 current overflow; only the first may be set.
    EXPECT_EQ(Measure(model, 1.0)->Error_code & 3, 1) << "U overflow only";
}

TEST(InstrumentModel, RecordingStreamsRoundedUpPackets)
{
    struct Case {
        std::uint16_t points;
        std::uint32_t asked;
        std::uint32_t packets;
    };
    // Packets hold 512 points and the count rounds up: 8000 asks give 16, 2000 give 4 (3.9 rounded
    // up) and 512 gives exactly 1.
    const Case cases[] = {{16, 16 * 500, 16}, {8, 8 * 250, 4}, {32, 512, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        sim::InstrumentModel model(SteadyConfig());
        const Bytes header = Only(model.HandleFrame(RecordFrame(1, c.points, c.asked, 5, 7), 0, 0));
        ASSERT_EQ(header.size(), 41u);
        protocol::RecordHeaderType h;
        std::memcpy(&h, header.data() + 3, sizeof h);
        EXPECT_FLOAT_EQ(h.U1Gene, float(sim::RangeGain(500)));
        EXPECT_FLOAT_EQ(h.I3Gene, float(sim::RangeGain(20)));
        std::uint32_t count = 0;
        // Real-time recording is off, so any late time releases every remaining packet, then none.
        while (auto packet = model.NextStreamed(1000.0)) {
            ASSERT_EQ(packet->bytes.size(), 6157u);
            EXPECT_EQ(packet->kind, sim::ReplyKind::RecordingPacket);
            EXPECT_TRUE(CrcOk(packet->bytes));
            protocol::RecordInstrumentDataType data;
            std::memcpy(&data, packet->bytes.data() + 3, sizeof data);
            EXPECT_EQ(data.PackNumber, count);
            ++count;
        }
        EXPECT_EQ(count, c.packets);
        EXPECT_EQ(count * 512, (c.asked + 511) / 512 * 512);
    }
}

TEST(InstrumentModel, RecordingPacketsComeAtTheSamplingPaceAndStopOnRequest)
{
    sim::InstrumentConfig config = SteadyConfig();
    config.realTimeRecording = true;
    sim::InstrumentModel model(config);
    model.HandleFrame(RecordFrame(1, 16, 8000, 5, 7), 10.0, 0);
    // 512 points at 16 per 50 Hz cycle take 0.64 s per packet, so none is due at 0.576 s after the
    // start.
    const double packetSeconds = 512.0 / (16 * 50);
    EXPECT_FALSE(model.NextStreamed(10.0 + packetSeconds * 0.9));
    ASSERT_TRUE(model.NextStreamed(10.0 + packetSeconds));
    // The samples are a continuous 50 Hz wave at 16 points per cycle.
    auto second = model.NextStreamed(10.0 + 2 * packetSeconds);
    ASSERT_TRUE(second);
    protocol::RecordInstrumentDataType data;
    std::memcpy(&data, second->bytes.data() + 3, sizeof data);
    // Index 16 is one cycle after index 0, so the two should nearly match if the wave runs on
    // across packets.
    EXPECT_NEAR(data.u1_Sampling[0], data.u1_Sampling[16], 40);
    // A record frame with all zeros stops recording and gets no reply; packets left unsent are
    // dropped too.
    EXPECT_TRUE(model.HandleFrame(RecordFrame(1, 0, 0, 0, 0), 11.5, 0).empty());
    EXPECT_FALSE(model.Recording());
    EXPECT_FALSE(model.NextStreamed(100.0));
}

TEST(InstrumentModel, SlaveScanAnswersOnlyAtTheInstrumentsRate)
{
    struct Case {
        unsigned instrumentBaud, lineRate;
        bool answered;
        std::uint8_t code;
    };
    // A line rate of 0 counts as matching. The code in byte 4 is 1 for a 115200 instrument and 0
    // for 19200.
    const Case cases[] = {{115200, 115200, true, 1}, {115200, 19200, false, 0}, {19200, 19200, true, 0},
                          {19200, 115200, false, 0}, {115200, 0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineRate);
        sim::InstrumentConfig config = SteadyConfig();
        config.baud = c.instrumentBaud;
        config.address = 9;
        sim::InstrumentModel model(config);
        const auto replies = model.HandleFrame(ReadFrame(0, 8000, 1), 0, c.lineRate);
        ASSERT_EQ(replies.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            // The reply keeps the broadcast address 0, and byte 3 carries the instrument's own
            // address.
            EXPECT_EQ(replies[0].bytes[0], 0);
            EXPECT_EQ(replies[0].bytes[3], 9);
            EXPECT_EQ(replies[0].bytes[4], c.code);
        }
    }
}

TEST(InstrumentModel, SlaveAddressChangeMovesTheInstrument)
{
    sim::InstrumentModel model(SteadyConfig()); // address 1, 115200
    // A broadcast write of 5 to register 8000 is heard only at the instrument's current rate.
    EXPECT_TRUE(model.HandleFrame(WriteFrame(0, 8000, {5, 0}), 0, 19200).empty()) << "not heard at 19200";
    const Bytes ack = Only(model.HandleFrame(WriteFrame(0, 8000, {5, 0}), 0, 115200));
    ASSERT_EQ(ack.size(), 8u);
    EXPECT_EQ(ack[1], 9);
    // 0x1F40 is 8000, the register written, low byte first. The write also moves the instrument to
    // 19200, and the old address 1 is no longer answered.
    EXPECT_EQ(ack[3], 0x40);
    EXPECT_EQ(ack[4], 0x1F);
    EXPECT_EQ(model.Address(), 5);
    EXPECT_EQ(model.DeviceRate(), 19200u);
    EXPECT_TRUE(model.HandleFrame(ReadFrame(1, 30001, 2), 0, 0).empty());
    EXPECT_EQ(Only(model.HandleFrame(ReadFrame(5, 30001, 2), 0, 0)).size(), 9u);
}

TEST(InstrumentModel, ResponseSpeedAndPhaseCalibrationAreReadBack)
{
    sim::InstrumentModel model(SteadyConfig());
    model.HandleFrame(WriteFrame(1, 8002, {2, 0}), 0, 0);
    EXPECT_EQ(Only(model.HandleFrame(ReadFrame(1, 8002, 1), 0, 0))[3], 2);
    const float correction = 0.005f;
    model.HandleFrame(WriteFrame(1, 7116, BytesOf(correction)), 0, 0);
    const Bytes read = Only(model.HandleFrame(ReadFrame(1, 7116, 2), 0, 0));
    float back = 0;
    std::memcpy(&back, read.data() + 3, 4);
    EXPECT_EQ(back, correction);
    // Writing 0xff to register 30005 clears the calibration values, which resets the phase
    // correction to 0.
    model.HandleFrame(WriteFrame(1, 30005, {0xff, 0}), 0, 0);
    std::memcpy(&back, Only(model.HandleFrame(ReadFrame(1, 7116, 2), 0, 0)).data() + 3, 4);
    EXPECT_EQ(back, 0.0f) << "clearing the calibration values";
}

TEST(InstrumentModel, EnergyIntegralStartsStopsAndClears)
{
    sim::InstrumentModel model(SteadyConfig());
    const double power = Measure(model, 0.0)->ActivePower;
    model.HandleFrame(WriteFrame(1, 218, {1, 0}), 0.0, 0);
    auto b = Measure(model, 3600.0);
    EXPECT_EQ(b->dTime, 3600u);
    // One hour at the power measured at start gives power / 1000 kWh, while the average power
    // stays the same.
    EXPECT_NEAR(b->KWH, power / 1000.0, power / 1000.0 * 0.01);
    EXPECT_NEAR(b->Average_Power, power, power * 0.01);
    model.HandleFrame(WriteFrame(1, 218, {2, 0}), 3600.0, 0);
    EXPECT_EQ(Measure(model, 7200.0)->dTime, 3600u) << "stopped";
    // Clearing after the stop resets both the elapsed time and the energy.
    model.HandleFrame(WriteFrame(1, 218, {3, 0}), 7200.0, 0);
    b = Measure(model, 7300.0);
    EXPECT_EQ(b->dTime, 0u);
    EXPECT_EQ(b->KWH, 0.0f);

    // With a stop time the integral ends there by itself.
    protocol::Instrument_SetDataType s = sim::InstrumentModel::DefaultSettings();
    s.StopTime = 10;
    model.HandleFrame(WriteFrame(1, 7000, BytesOf(s, 28)), 7300.0, 0);
    model.HandleFrame(WriteFrame(1, 218, {1, 0}), 7300.0, 0);
    b = Measure(model, 7400.0);
    EXPECT_EQ(b->dTime, 10u);
    // KWH times 3.6e6 is joules, so 10 s at the measured power; integration ends at StopTime 10 s
    // even though 100 s passed.
    EXPECT_NEAR(b->KWH * 3.6e6, power * 10, power * 10 * 0.02);
}
