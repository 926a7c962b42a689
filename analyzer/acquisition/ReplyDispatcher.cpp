#include "analyzer/acquisition/ReplyDispatcher.h"

#include <algorithm>
#include <cstring>

#include "analyzer/Ribbon.h"
#include "analyzer/Texts.h"
#include "protocol/Crc.h"
#include "serial/TComm.h"

namespace analyzer {

namespace {

// Reply lengths by the index of their last byte (total length - 1).
constexpr int kShortReadLast = 6;        // one register: slave scan, response speed
constexpr int kPhaseReadLast = 8;        // two registers: calibration phase, keep-alive
constexpr int kSettingsLast = 36;        // the measuring set-up
constexpr int kRecordHeaderLast = 40;    // recording header
constexpr int kRecordPacketLast = 6156;  // recording packet
constexpr int kMeasurementLast = 6476;   // measurement block

constexpr std::size_t kMeasurementBytes = 6472;
constexpr std::size_t kSettingsBytes = 30;
constexpr int kDataStart = 3;

constexpr std::uint16_t kSettingsWritten = 7000;
constexpr std::uint16_t kSlaveSettingsTaken = 8000;

void Run(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

int ReplyDispatcher::SettlingWaitMs(int baudRate)
{
    switch (baudRate) {
    case 4800:
        return 500;
    case 9600:
        return 250;
    case 14400:
        return 75;
    default:
        return 0;
    }
}

const std::string& ReplyDispatcher::D(std::size_t n) const
{
    return link_.state.dString[n];
}

void ReplyDispatcher::Comm1ReceiveData(serial::TComm& Sender)
{
    auto& s = link_.state;
    auto& cd = s.Communication_data;

    // Any sign of life on the instrument's USB port restarts the link supervision.
    if (s.CommPortType == kInstrumentUsbPort) {
        s.UsbConnCounter = 0;
        s.UsbResetcount = 0;
    }

    if (const int wait = SettlingWaitMs(serial::BaudRateValue(Sender.BaudRate())); wait > 0)
        link_.loop.pause(wait);

    // A reply is taken only once the count seen at a tick equals the one stored at an
    // earlier tick, that is, once it has stopped growing.
    const std::int32_t count = static_cast<std::uint16_t>(Sender.DataCount2());
    if (count != cd.Old_Comm1_DataCount) {
        if (!s.Record_RUN) {
            c_.sProgressBar1.setMax(cd.MaxRxByte);
            c_.sProgressBar1.setPosition(count);
        }
        cd.Old_Comm1_DataCount = count;
        return;
    }

    bool nothingWaiting = false;
    std::size_t length = 0;
    const int H = readReply(Sender, nothingWaiting, length);
    if (nothingWaiting)
        return;
    // Fewer than three bytes hold no CRC to test; they are a broken reply like any
    // other, as is a read that brought no fresh bytes.
    if (H < 2) {
        rejected(length);
        return;
    }
    auto& rx = link_.Link.ByteRecieve;
    const std::size_t n = static_cast<std::size_t>(H) + 1;
    if (protocol::FrameCrcMatches(rx.data(), n)) {
        link_.statistics.ReplyAccepted(link_.loop.monotonicMs());
        accepted(H);
        return;
    }
    if (const std::size_t first = LeadingReplyLength(rx.data(), n)) {
        // Two replies back to back, at least one of them whole: each is taken when
        // whole and turned away on its own when not.
        if (protocol::FrameCrcMatches(rx.data(), first)) {
            link_.statistics.ReplyAccepted(link_.loop.monotonicMs());
            accepted(static_cast<int>(first) - 1);
        } else {
            rejected(first);
        }
        std::memmove(rx.data(), rx.data() + first, n - first);
        if (protocol::FrameCrcMatches(rx.data(), n - first)) {
            link_.statistics.ReplyAccepted(link_.loop.monotonicMs());
            accepted(static_cast<int>(n - first) - 1);
        } else {
            rejected(n - first);
        }
        return;
    }
    rejected(length);
}

std::size_t ReplyDispatcher::LeadingReplyLength(const std::uint8_t* bytes, std::size_t length)
{
    // The short replies that are answered ahead of a measurement read in the same
    // scheduler tick: a slave-scan or speed read, a register write's echo, a keep-alive
    // or phase read, the settings.
    constexpr std::size_t kShortReplies[] = {kShortReadLast + 1, 8, kPhaseReadLast + 1, kSettingsLast + 1,
                                             kRecordHeaderLast + 1};
    for (const std::size_t first : kShortReplies)
        if (first + 5 <= length && (protocol::FrameCrcMatches(bytes + first, length - first) ||
                                    protocol::FrameCrcMatches(bytes, first)))
            return first;
    return 0;
}

int ReplyDispatcher::readReply(serial::TComm& comm, bool& nothingWaiting, std::size_t& length)
{
    // The component hands back its previous block when a read takes nothing, which
    // would dispatch an old reply a second time: only fresh bytes count.
    const std::size_t waiting = comm.DataCount();
    if (waiting == 0) {
        nothingWaiting = true;
        return -1;
    }
    length = waiting;
    std::vector<std::uint8_t> block;
    const int last = comm.ReadInputByte(block);
    if (waiting > serial::TComm::InputBufferSize || last < 0)
        return -1; // thrown away unread
    auto& rx = link_.Link.ByteRecieve;
    const std::size_t n = std::min(block.size(), rx.size());
    std::copy_n(block.begin(), n, rx.begin());
    return static_cast<int>(n) - 1;
}

void ReplyDispatcher::accepted(int H)
{
    auto& cd = link_.state.Communication_data;
    cd.CRC_Equal_flag = true;
    switch (link_.Link.ByteRecieve[1]) {
    case 3:
        functionThree(H);
        break;
    case 9:
        functionNine(H);
        break;
    default:
        break; // e.g. the echo of a register write
    }
    c_.Continuous_Read_Timer.setEnabled(true);
}

void ReplyDispatcher::functionThree(int H)
{
    auto& s = link_.state;
    const auto& rx = link_.Link.ByteRecieve;
    const std::span<const std::uint8_t> reply(rx.data(), static_cast<std::size_t>(H) + 1);
    switch (H) {
    case kShortReadLast:
        if (rx[0] == 0 && SlaveScanAnswered)
            SlaveScanAnswered(rx[4] != 0 ? D(text::Found115200) : D(text::Found19200), D(text::AddressLabel) + std::to_string(rx[3]));
        if (rx[0] == s.InstrumentAddress && ResponseSpeedRead)
            ResponseSpeedRead(rx[3]);
        break;
    case kPhaseReadLast: {
        const std::uint16_t r = link_.Link.LastRequestRegister();
        if ((r == kCalibrationPhaseRegister || r == kCalibrationPhaseRegisterAlt) &&
            CalibrationPhaseRead) {
            float phase;
            std::memcpy(&phase, &rx[kDataStart], sizeof phase);
            CalibrationPhaseRead(phase);
        }
        break;
    }
    case kSettingsLast:
        std::memcpy(&s.Instrument_SetData, &rx[kDataStart], kSettingsBytes);
        Run(Decode_Set_Data);
        break;
    case kRecordHeaderLast:
        if (RecordingHeaderReceived)
            RecordingHeaderReceived(reply);
        break;
    case kRecordPacketLast:
        if (RecordingPacketReceived)
            RecordingPacketReceived(reply);
        break;
    case kMeasurementLast:
        static_assert(kMeasurementBytes <= sizeof s.Sampling_Data);
        std::memcpy(&s.Sampling_Data, &rx[kDataStart], kMeasurementBytes);
        s.Sampling_Data.TestTime = link_.loop.now();
        c_.Timer_UpdataDisplay.setEnabled(true);
        c_.sStatusBar1.setPanelText(3, D(text::MeasurementReceived));
        c_.ReReadTimer.setEnabled(false);
        Run(MeasurementAccepted);
        break;
    default:
        c_.sStatusBar1.setPanelText(3, std::to_string(H));
        break;
    }
}

void ReplyDispatcher::functionNine(int H)
{
    // The code is the first two data bytes, low byte first. A frame too short to carry
    // them after its header is no acknowledgement.
    if (H < kShortReadLast)
        return;
    const auto& rx = link_.Link.ByteRecieve;
    const std::uint16_t code = static_cast<std::uint16_t>(rx[4] << 8 | rx[3]);
    if (code == kSettingsWritten) {
        if (SettingsWriteAcknowledged)
            SettingsWriteAcknowledged(D(text::SettingsSaved));
        c_.sStatusBar1.setPanelText(3, D(text::SettingsSaved));
        c_.sProgressBar1.setPosition(link_.state.Communication_data.MaxRxByte);
    } else if (code == kSlaveSettingsTaken) {
        Run(SlaveSettingsAcknowledged);
        link_.dialogs.information(D(text::SlaveSettingsTaken));
        c_.sStatusBar1.setPanelText(3, D(text::CommunicationChanged));
    }
}

std::size_t ReplyDispatcher::ExpectedLength(std::size_t length, const AnalyzerState& state)
{
    // Whole frames of a length the instrument sends: a damaged one has a bad CRC.
    constexpr std::size_t kFrameLengths[] = {kShortReadLast + 1, 8, kPhaseReadLast + 1, kSettingsLast + 1,
                                             kRecordHeaderLast + 1, kRecordPacketLast + 1,
                                             kMeasurementLast + 1};
    for (const std::size_t frame : kFrameLengths)
        if (length == frame)
            return length;
    if (state.Record_RUN)
        return kRecordPacketLast + 1;
    // Copied first: the field sits unaligned in its packed record.
    const std::int32_t maxRxByte = state.Communication_data.MaxRxByte;
    return static_cast<std::size_t>(std::max<std::int32_t>(maxRxByte, 0));
}

void ReplyDispatcher::rejected(std::size_t length)
{
    auto& s = link_.state;
    link_.statistics.ReplyRejected(length, ExpectedLength(length, s));
    if (s.Record_RUN) {
        // The recording cannot be repaired by asking again: the user starts it anew.
        link_.dialogs.information("Recording wave is wrong!");
        c_.sSpeedButton10.setEnabled(true);
        return;
    }
    c_.Continuous_Read_Timer.setEnabled(true);
    s.Communication_data.CRC_Equal_flag = false;
}

} // namespace analyzer
