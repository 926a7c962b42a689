#include "analyzer/acquisition/RecordingTransfer.h"

#include "analyzer/Texts.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace analyzer {

namespace {

constexpr int kDataStart = 3;

// The instrument's USB port (the supervisor and the keep-alive only run there).
bool OnUsbPort(const AnalyzerState &s) {
    return s.CommPortType == kInstrumentUsbPort;
}

int ToInt(std::uint32_t v) {
    return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX));
}

} // namespace

void RecordingTransfer::setSupervisorInterval(int ms) {
    if (supervisorTimer_)
        supervisorTimer_->setInterval(ms);
}

std::uint16_t RecordingTransfer::PointsPerCycle(int index) {
    switch (index) {
    case 1:
        return 16;
    case 2:
        return 32;
    case 3:
        return 64;
    default:
        return 8;
    }
}

std::uint32_t RecordingTransfer::CyclesForLength(int index) {
    constexpr std::uint32_t kCycles[] = {250, 500, 1500, 3000, 6000};
    if (index < 0 || index >= static_cast<int>(std::size(kCycles)))
        return kCycles[0];
    return kCycles[index];
}

void RecordingTransfer::sSpeedButton10Click() {
    auto &s = link_.state;
    c_.sSpeedButton8.click();

    const std::uint16_t p = PointsPerCycle(c_.sComboBox1.itemIndex());
    // A record length nobody chose counts as the first one, and is shown as chosen.
    if (c_.sComboBox2.itemIndex() < 0 && !c_.sComboBox2.items().empty())
        c_.sComboBox2.setItemIndex(0);
    const std::uint32_t L = p * CyclesForLength(c_.sComboBox2.itemIndex());
    s.Record_Length = L;
    s.Record_RUN = 1;

    if (c_.sComboBox3.itemIndex() < 0)
        c_.sComboBox3.setItemIndex(0);
    if (c_.sComboBox4.itemIndex() < 0)
        c_.sComboBox4.setItemIndex(0);
    const auto vRange = static_cast<std::uint8_t>(std::max(0, c_.sComboBox3.itemIndex()));
    const auto iRange = static_cast<std::uint8_t>(std::max(0, c_.sComboBox4.itemIndex()));

    link_.Link.ReadInstrumentRecdorCommand(s.InstrumentAddress, protocol::reg::Recording, p, L, vRange,
                                      iRange);

    s.i_shift = 0;
    s.RecordData.Total_Record_quantity = L;
    s.RecordData.Sampling_Rate = 1.0f / p / 50.0f;
    s.RecordData.U_RANGE = vRange;
    s.RecordData.I_RANGE = iRange;

    c_.sProgressBar1.setPosition(0);
    s.Communication_data.commBusy = false;
    c_.sStatusBar1.setPanelText(3, s.dString[text::Measuring]);

    c_.sSpeedButton4.setEnabled(false);
    c_.sSpeedButton6.setEnabled(false);
    c_.sSpeedButton10.setEnabled(false);
    c_.sSpeedButton8.setEnabled(true);
    s.UsbConnCounter = 0;
    s.UsbResetcount = 0;
    // Packets come every few hundred milliseconds and no reply to a keep-alive is
    // wanted in between: the supervisor looks only every 2 s.
    setSupervisorInterval(kRecordingSupervisorMs);
    if (OnUsbPort(s))
        c_.Vexlo_Connection_Timer1.setEnabled(false);
}

void RecordingTransfer::linkSupervisionIdle() {
    setSupervisorInterval(kIdleSupervisorMs);
    if (OnUsbPort(link_.state))
        c_.Vexlo_Connection_Timer1.setEnabled(true);
}

void RecordingTransfer::sSpeedButton24Click() {
    auto &s = link_.state;
    if (s.Record_RUN) {
        // The recording is what arrived: nothing at all when no packet came, not the
        // planned length over the samples of an earlier recording.
        s.RecordData.Total_Record_quantity = s.i_shift;
        c_.Timer_Updata_Record_Display.setEnabled(true);
    }
    s.Record_RUN = 0;
    link_.Link.ReadInstrumentRecdorCommand(s.InstrumentAddress, protocol::reg::Recording, 0, 0, 0, 0);
    if (OnUsbPort(s))
        linkSupervisionIdle();
    c_.sSpeedButton10.setEnabled(true);
    c_.sSpeedButton8.click();
}

void RecordingTransfer::RecordingHeaderReceived(std::span<const std::uint8_t> reply) {
    auto &s = link_.state;
    if (reply.size() < kDataStart + sizeof s.RecordHeader)
        return;
    std::memcpy(&s.RecordHeader, reply.data() + kDataStart, sizeof s.RecordHeader);
    s.i_shift = 0;
    c_.sProgressBar1.setPosition(0);
    auto &r = s.RecordData;
    r.U1Gene = s.RecordHeader.U1Gene;
    r.I1Gene = s.RecordHeader.I1Gene;
    r.U2Gene = s.RecordHeader.U2Gene;
    r.I2Gene = s.RecordHeader.I2Gene;
    r.U3Gene = s.RecordHeader.U3Gene;
    r.I3Gene = s.RecordHeader.I3Gene;
    r.RecordDateTime = link_.loop.now();
}

void RecordingTransfer::RecordingPacketReceived(std::span<const std::uint8_t> reply) {
    auto &s = link_.state;
    auto &packet = s.RecordInstrumentData;
    if (reply.size() < kDataStart + sizeof packet)
        return;
    std::memcpy(&packet, reply.data() + kDataStart, sizeof packet);

    // Each packet goes where its number puts it. A packet that never arrived whole (a
    // damaged one is turned away) leaves its slot at zero, on the centre line, and the
    // packets after it keep their true positions in time. Samples that would land past
    // the arrays' end (a stream that goes on and on) are dropped: the recording never
    // claims more samples than the arrays hold.
    auto &r = s.RecordData;
    const std::uint64_t position = std::uint64_t{packet.PackNumber} * protocol::kPacketSamples;
    if (position < protocol::kRecordSamples) {
        const auto at = static_cast<std::uint32_t>(position);
        const std::uint32_t fits = std::min(protocol::kPacketSamples, protocol::kRecordSamples - at);
        std::int16_t *const signals[] = {r.U1_Sampling, r.I1_Sampling, r.U2_Sampling,
                                         r.I2_Sampling, r.U3_Sampling, r.I3_Sampling};
        const std::int16_t *const samples[] = {packet.u1_Sampling, packet.i1_Sampling, packet.u2_Sampling,
                                               packet.i2_Sampling, packet.u3_Sampling, packet.i3_Sampling};
        for (int k = 0; k < 6; ++k) {
            if (at > s.i_shift)
                std::fill(signals[k] + s.i_shift, signals[k] + at, std::int16_t{0});
            std::memcpy(signals[k] + at, samples[k], fits * sizeof(std::int16_t));
        }
        s.i_shift = std::max(s.i_shift, at + fits);
    }
    r.Total_Record_quantity = s.i_shift;

    c_.sProgressBar1.setMax(ToInt(s.Record_Length) - 1);
    c_.sProgressBar1.setPosition(ToInt(s.i_shift));
    s.UsbConnCounter = 0;
    s.UsbResetcount = 0;
    c_.sStatusBar1.setPanelText(3, "Total Sampling Points: " + std::to_string(s.i_shift));
    c_.sStatusBar1.setPanelText(4, "Total Sample Packet: " +
                                       std::to_string(std::uint64_t{packet.PackNumber} + 1));

    if (s.i_shift >= s.Record_Length) {
        s.Record_RUN = 0;
        c_.sSpeedButton10.setEnabled(true);
        if (OnUsbPort(s))
            linkSupervisionIdle();
    }

    // The view follows the newest samples (from sample 0 while fewer than a window
    // have arrived).
    const std::uint32_t start =
        r.Total_Record_quantity > r.Display_Number ? r.Total_Record_quantity - r.Display_Number : 0;
    r.Point_Start = start;
    c_.Timer_Updata_Record_Display.setEnabled(true);
    c_.sScrollBar1.setMax(ToInt(s.Record_Length));
    c_.sScrollBar1.setPosition(ToInt(start));
}

} // namespace analyzer
