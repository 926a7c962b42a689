// The recording transfer of the Record page against the simulated instrument on an
// in-memory line, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/ByteOrder.h"
#include "tests/analyzer/acquisition/IntakeFixture.h"

namespace {

// Button numbers passed to SpeedButton: start and stop of a recording, stop measuring, continuous
// and single.
constexpr int kStart = 10, kStop = 24, kStopMeasuring = 8, kContinuous = 4, kSingle = 6;

// The form with the instrument streaming its recording packets onto the line as the
// simulator's transport does: each packet paced at the line rate, then a pause.
struct TransferFixture : intake_test::IntakeFixture {
    explicit TransferFixture(std::uint8_t portType = 2) : IntakeFixture(portType) {
        // Gives the recording the supervisor's timer, whose interval is checked as 2000 during a
        // recording and back to 100 ms afterwards for USB. settle then drops the start-up settings
        // read from requests.
        form.Recording.SetSupervisorTimer(&supervisorTick);
        settle();
    }

    std::vector<protocol::RecordInstrumentDataType> sent;
    // Virtual seconds before the instrument may stream its next packet.
    double busyUntil = 0;
    int corruptPacket = -1; // PackNumber of a packet to spoil on the line

    // Advances virtual time, letting the instrument stream.
    void run(int ms) {
        // Steps in 10 ms, and each step lets at most one packet onto the line.
        for (int t = 0; t < ms; t += 10) {
            loop.advance(10);
            const double now = loop.monotonicMs() / 1000.0;
            if (now < busyUntil)
                continue;
            if (auto packet = instrument.NextStreamed(now)) {
                protocol::RecordInstrumentDataType data;
                // The packet's payload starts after the three-byte address, function and count
                // header. A copy is kept so received samples can be compared with what was sent.
                std::memcpy(&data, packet->bytes.data() + 3, sizeof data);
                sent.push_back(data);
                if (static_cast<int>(data.PackNumber) == corruptPacket)
                    packet->bytes[1000] ^= 0x04;
                line->arrive(packet->bytes);
                // A packet takes bytes * 10 bits at 115200 on the line, then 0.3 s of pause. For
                // example, 6157 bytes gives about 0.534 s + 0.3 s = 0.834 s.
                busyUntil = now + packet->bytes.size() * 10.0 / 115200 + 0.3;
            }
        }
    }
    void runUntilIdle(int limitMs) {
        // Runs while either the form or the instrument still records, in 100 ms steps up to
        // limitMs.
        for (int t = 0; t < limitMs && (state.Record_RUN || instrument.Recording()); t += 100)
            run(100);
    }
    const intake_test::Request &lastRequest() const { return requests.back(); }
    // Sample k of the recording is sample k % 512 of sent packet k / 512. For example, k = 1030 is
    // sample 6 of packet 2. This needs sent to hold every packet that count reaches.
    bool samplesMatchSent(std::uint32_t count) const {
        const auto &r = state.RecordData;
        for (std::uint32_t k = 0; k < count; ++k) {
            const auto &p = sent[k / 512];
            const std::uint32_t j = k % 512;
            if (r.U1_Sampling[k] != p.u1_Sampling[j] || r.I1_Sampling[k] != p.i1_Sampling[j] ||
                r.U2_Sampling[k] != p.u2_Sampling[j] || r.I2_Sampling[k] != p.i2_Sampling[j] ||
                r.U3_Sampling[k] != p.u3_Sampling[j] || r.I3_Sampling[k] != p.i3_Sampling[j])
                return false;
        }
        return true;
    }
};

TEST(RecordingTransfer, SixteenPointsForTenSecondsGiveSixteenPacketsAnd8192Samples) {
    // Port type 1 is USB and 2 is the other port. The two differ only in the connection timer and
    // the supervisor interval.
    for (std::uint8_t portType : {1, 2}) {
        TransferFixture f(portType);
        const bool usb = portType == 1;
        f.state.RecordData.Display_Number = 64;
        // These selections yield 16 at bytes 4 and 5 and 8000 at bytes 6 to 9 of the start frame,
        // both big-endian. The range indexes 5 and 7 go to bytes 10 and 11.
        f.form.sComboBox1.setItemIndex(1);
        f.form.sComboBox2.setItemIndex(1);
        f.form.sComboBox3.setItemIndex(5);
        f.form.sComboBox4.setItemIndex(7);
        f.form.SpeedButton(kStart).click();

        const auto &frame = f.lastRequest().frame;
        // Fourteen bytes: address, function, two register bytes, eight payload bytes and the
        // two-byte CRC.
        ASSERT_EQ(frame.size(), 14u);
        EXPECT_EQ(f.lastRequest().reg(), 5000);
        EXPECT_EQ(protocol::GetBigEndian16(&frame[4]), 16);
        EXPECT_EQ(protocol::GetBigEndian32(&frame[6]), 8000u);
        EXPECT_EQ(frame[10], 5);
        EXPECT_EQ(frame[11], 7);
        EXPECT_EQ(f.state.Record_RUN, 1);
        EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, 8000u);
        EXPECT_FLOAT_EQ(+f.state.RecordData.Sampling_Rate, 1.0f / 800);
        EXPECT_EQ(f.panel(3), "D20");
        for (int n : {kStart, kContinuous, kSingle})
            EXPECT_FALSE(f.form.SpeedButton(n).enabled()) << n;
        EXPECT_TRUE(f.form.SpeedButton(kStopMeasuring).enabled());
        EXPECT_EQ(f.supervisorTick.interval(), 2000);
        // During a recording the connection timer stays on only for USB.
        EXPECT_EQ(f.form.Vexlo_Connection_Timer1.enabled(), !usb);

        f.runUntilIdle(30000);
        EXPECT_EQ(f.state.Record_RUN, 0);
        // 8000 planned samples take 16 packets of 512, so 8192 arrive, and Total_Record_quantity
        // becomes the received count.
        ASSERT_EQ(f.sent.size(), 16u);
        EXPECT_EQ(f.state.i_shift, 8192u);
        EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, 8192u);
        EXPECT_TRUE(f.samplesMatchSent(8192));
        EXPECT_EQ(f.panel(3), "Total Sampling Points: 8192");
        EXPECT_EQ(f.panel(4), "Total Sample Packet: 16");
        // The bar's maximum stays at the plan minus one, while its position is the received 8192.
        EXPECT_EQ(f.form.sProgressBar1.max(), 7999);
        EXPECT_EQ(f.form.sProgressBar1.position(), 8192);
        EXPECT_TRUE(f.form.SpeedButton(kStart).enabled());
        // The supervisor tick returns to 100 ms only on USB, and otherwise keeps 2000.
        EXPECT_EQ(f.supervisorTick.interval(), usb ? 100 : 2000);
        EXPECT_TRUE(f.form.Vexlo_Connection_Timer1.enabled());
        // The view follows the newest samples, held at the planned length by the scroll bar.
        EXPECT_EQ(f.form.Frame_Record.sScrollBar1.max(), 8000);
        EXPECT_EQ(+f.state.RecordData.Point_Start, 8000u);
        EXPECT_NE(+f.state.RecordData.RecordDateTime, 0.0);
        EXPECT_FLOAT_EQ(+f.state.RecordData.U1Gene, +f.state.RecordHeader.U1Gene);
    }
}

TEST(RecordingTransfer, StopSendsTheZeroFrameAndKeepsWhatArrived) {
    TransferFixture f(1);
    f.form.sComboBox1.setItemIndex(1);
    f.form.sComboBox2.setItemIndex(1);
    f.form.SpeedButton(kStart).click();
    f.run(3000);
    const std::uint32_t received = f.state.i_shift;
    // Three seconds is enough for at least two packets and too short for the whole plan.
    ASSERT_GE(received, 1024u);
    ASSERT_LT(received, 8000u);

    f.form.SpeedButton(kStop).click();
    const auto &frame = f.lastRequest().frame;
    ASSERT_EQ(frame.size(), 14u);
    EXPECT_EQ(f.lastRequest().reg(), 5000);
    // A stop is the start frame with every payload byte zero.
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(frame[i], 0) << i;
    EXPECT_EQ(f.state.Record_RUN, 0);
    EXPECT_TRUE(f.form.SpeedButton(kStart).enabled());
    EXPECT_EQ(f.supervisorTick.interval(), 100);
    EXPECT_TRUE(f.form.Vexlo_Connection_Timer1.enabled());

    f.run(3000);
    EXPECT_FALSE(f.instrument.Recording());
    // A packet already on the line when stop was pressed is still taken.
    EXPECT_EQ(f.state.i_shift, f.sent.size() * 512);
    EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, f.state.i_shift);
    EXPECT_TRUE(f.samplesMatchSent(f.state.i_shift));
}

TEST(RecordingTransfer, NoRangeSelectedSendsIndexZeroAndSelectsIt) {
    TransferFixture f;
    // An index of -1 on both range boxes is sent as 0, and the boxes and the record's ranges are
    // set to 0.
    f.form.sComboBox3.setItemIndex(-1);
    f.form.sComboBox4.setItemIndex(-1);
    f.form.SpeedButton(kStart).click();
    const auto &frame = f.lastRequest().frame;
    EXPECT_EQ(frame[10], 0);
    EXPECT_EQ(frame[11], 0);
    EXPECT_EQ(f.form.sComboBox3.itemIndex(), 0);
    EXPECT_EQ(f.form.sComboBox4.itemIndex(), 0);
    EXPECT_EQ(+f.state.RecordData.U_RANGE, 0);
    EXPECT_EQ(+f.state.RecordData.I_RANGE, 0);
}

TEST(RecordingTransfer, DamagedPacketShowsTheMessageAndKeepsTheSamplesBefore) {
    TransferFixture f;
    // Packet 2 is spoiled, so only packets 0 and 1, which are 1024 samples, are kept before the
    // message.
    f.corruptPacket = 2;
    f.form.SpeedButton(kStart).click();
    f.run(5000);
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, "Recording wave is wrong!");
    EXPECT_TRUE(f.form.SpeedButton(kStart).enabled());
    // Record_RUN stays 1 even though the start button is enabled again.
    EXPECT_EQ(f.state.Record_RUN, 1);
    EXPECT_EQ(f.state.i_shift, 1024u);
    EXPECT_TRUE(f.samplesMatchSent(1024));

    // The packet after the damaged one lands at its own place; the lost one's slot is
    // zero (over the samples of an earlier recording).
    auto &r = f.state.RecordData;
    std::int16_t *const signals[] = {r.U1_Sampling, r.I1_Sampling, r.U2_Sampling,
                                     r.I2_Sampling, r.U3_Sampling, r.I3_Sampling};
    for (std::int16_t *signal : signals)
        std::fill(signal + 1024, signal + 2048, std::int16_t{99});
    f.runUntilIdle(10000);
    // The default selections plan 2000 samples, which is four packets.
    ASSERT_EQ(f.sent.size(), 4u);
    EXPECT_EQ(f.state.i_shift, 2048u);
    EXPECT_EQ(+r.Total_Record_quantity, 2048u);
    EXPECT_EQ(f.state.Record_RUN, 0);
    for (std::int16_t *signal : signals)
        EXPECT_EQ(std::count(signal + 1024, signal + 1536, 0), 512);
    for (std::uint32_t j = 0; j < 512; ++j)
        ASSERT_EQ(r.I3_Sampling[1536 + j], f.sent[3].i3_Sampling[j]) << j;
    EXPECT_EQ(f.panel(4), "Total Sample Packet: 4");
}

TEST(RecordingTransfer, StopBeforeTheFirstPacketLeavesAnEmptyRecording) {
    TransferFixture f;
    f.form.SpeedButton(kStart).click();
    f.runUntilIdle(10000);
    ASSERT_EQ(+f.state.RecordData.Total_Record_quantity, 2048u);

    // A second recording, stopped once the header is in but before any packet.
    f.form.SpeedButton(kStart).click();
    // While running, Total_Record_quantity holds the plan of 2000, not the 2048 from before.
    EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, 2000u); // the plan, while it runs
    f.run(500);
    ASSERT_TRUE(f.instrument.Recording());
    // Still four from the first recording, so no packet of the second has been streamed.
    ASSERT_EQ(f.sent.size(), 4u);
    // Disabling the display timer first shows that the stop turns it back on.
    f.form.Timer_Updata_Record_Display.setEnabled(false);
    f.form.SpeedButton(kStop).click();
    EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, 0u);
    EXPECT_EQ(f.state.i_shift, 0u);
    EXPECT_TRUE(f.form.Timer_Updata_Record_Display.enabled()); // the view shows it
}

TEST(RecordingTransfer, PacketsPastTheArraysEndAreCutOffThere) {
    TransferFixture f;
    auto &r = f.state.RecordData;
    // Record_Length lies far past what the arrays hold, so only the array end limits the copy.
    f.state.Record_Length = 600000;
    // 1124 packets have arrived; the arrays end one sample into packet 1125.
    f.state.i_shift = 1124 * 512;
    // A packet reply is 6157 bytes: the three-byte header, a 6152-byte payload and two CRC bytes.
    // Address 1 and function 3 are set.
    std::vector<std::uint8_t> reply(6157, 0);
    reply[0] = 1;
    reply[1] = 3;
    std::int16_t *const signals[] = {r.U1_Sampling, r.I1_Sampling, r.U2_Sampling,
                                     r.I2_Sampling, r.U3_Sampling, r.I3_Sampling};
    for (std::int16_t *s : signals)
        s[0] = 5;
    // Sets the low byte of each two-byte sample from offset 11 and leaves its high byte zero.
    for (std::size_t k = 11; k + 1 < reply.size() - 2; k += 2)
        reply[k] = 7; // every sample 7
    // Packet 1124 fits whole, 1125 crosses the end, and 1126 lies wholly past it. 0xFFFFFFFF
    // overflows when it is multiplied by 512.
    for (std::uint32_t number : {1124u, 1125u, 1126u, 0xFFFFFFFFu}) {
        // PackNumber sits at offset 3, copied in host byte order.
        std::memcpy(reply.data() + 3, &number, sizeof number);
        f.form.Recording.RecordingPacketReceived(reply);
    }
    // The received count stops at the arrays' length, not at packet 1126 * 512.
    EXPECT_EQ(f.state.i_shift, protocol::kRecordSamples);
    EXPECT_EQ(+r.Total_Record_quantity, protocol::kRecordSamples);
    for (std::int16_t *s : signals) {
        // Packet 1124 lands at 1124 * 512, and the last sample of each array is filled from packet
        // 1125.
        EXPECT_EQ(s[1124 * 512], 7);
        EXPECT_EQ(s[protocol::kRecordSamples - 1], 7);
    }
    // What follows each array (the next signal's first samples, the view's window) is
    // untouched.
    for (std::int16_t *s :
         {r.I1_Sampling, r.U2_Sampling, r.I2_Sampling, r.U3_Sampling, r.I3_Sampling})
        EXPECT_EQ(s[0], 5);
    EXPECT_EQ(+r.Display_Number, 0);  // the field after the arrays is untouched
    EXPECT_LE(+r.Point_Start, protocol::kRecordSamples);
}

} // namespace
