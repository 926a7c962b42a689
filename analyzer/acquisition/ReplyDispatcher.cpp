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

// The lengths of the replies the instrument sends (the 8-byte one is a register
// write's echo).
constexpr std::size_t kFrameLengths[] = {kShortReadLast + 1, 8, kPhaseReadLast + 1, kSettingsLast + 1,
                                         kRecordHeaderLast + 1, kRecordPacketLast + 1, kMeasurementLast + 1};
// What must be left besides a whole reply for the rest to count as a reply of its own:
// fewer bytes hold no CRC, and stay part of one reply too long.
constexpr std::size_t kLeastReply = 3;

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
    const std::int64_t nowMs = link_.loop.monotonicMs();
    if (count != cd.Old_Comm1_DataCount) {
        if (!s.Record_RUN) {
            c_.sProgressBar1.setMax(cd.MaxRxByte);
            c_.sProgressBar1.setPosition(count);
        }
        cd.Old_Comm1_DataCount = count;
        lastGrowthMs_ = nowMs;
        return;
    }
    if (lastGrowthMs_ < 0)
        lastGrowthMs_ = nowMs;
    // A reply that pauses short of its length (a hub or the instrument holding back its
    // tail for a moment) is waited for: taken at the pause, it and its rest would both
    // be turned away. One that stays short past the stall limit is taken as it stands.
    if (static_cast<std::size_t>(count) < AwaitedLength(count, s, link_.Link.SentBuff[1]) &&
        nowMs - lastGrowthMs_ < kStallLimitMs)
        return;

    bool nothingWaiting = false;
    std::size_t length = 0;
    const int H = readReply(Sender, nothingWaiting, length);
    if (nothingWaiting)
        return;
    lastGrowthMs_ = -1;
    // Fewer than three bytes hold no CRC to test; they are a broken reply like any
    // other, as is a read that brought no fresh bytes.
    if (H < 2) {
        rejected(length);
        return;
    }
    const std::size_t n = static_cast<std::size_t>(H) + 1;
    const bool whole = protocol::FrameCrcMatches(link_.Link.ByteRecieve.data(), n);
    if (!whole && FirstOfTwoRepliesLength(link_.Link.ByteRecieve.data(), n) != 0) {
        takeApart(n);
        return;
    }
    take(n, whole);
}

void ReplyDispatcher::take(std::size_t n, bool whole)
{
    if (whole) {
        link_.statistics.ReplyAccepted(link_.loop.monotonicMs());
        accepted(static_cast<int>(n) - 1);
    } else {
        rejected(n);
    }
}

void ReplyDispatcher::takeApart(std::size_t n)
{
    // The replies are found from both ends: a whole one at the front or the back comes
    // off, and what lies between is looked at again, until no part begins or ends with
    // a whole reply. Each part is then taken in its order through the receive buffer.
    auto& rx = link_.Link.ByteRecieve;
    const std::vector<std::uint8_t> pile(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
    struct Part {
        std::size_t at, length;
    };
    std::vector<Part> parts;
    std::vector<Part> open{{0, n}};
    while (!open.empty()) {
        const Part p = open.back();
        open.pop_back();
        const std::uint8_t* bytes = pile.data() + p.at;
        const std::size_t first = protocol::FrameCrcMatches(bytes, p.length)
                                      ? 0
                                      : FirstOfTwoRepliesLength(bytes, p.length);
        if (first == 0) {
            parts.push_back(p);
            continue;
        }
        // The later part is looked at after the earlier one.
        open.push_back({p.at + first, p.length - first});
        open.push_back({p.at, first});
    }
    for (const Part& p : parts) {
        std::copy_n(pile.begin() + static_cast<std::ptrdiff_t>(p.at), p.length, rx.begin());
        take(p.length, protocol::FrameCrcMatches(rx.data(), p.length));
    }
}

std::size_t ReplyDispatcher::AwaitedLength(std::size_t count, const AnalyzerState& state,
                                           std::uint8_t lastFunction)
{
    if (state.Record_RUN)
        return count <= kRecordHeaderLast + 1 ? kRecordHeaderLast + 1 : kRecordPacketLast + 1;
    constexpr std::uint8_t kWriteRegisters = 16;
    constexpr std::size_t kWriteEcho = 8;
    if (lastFunction == kWriteRegisters)
        return kWriteEcho;
    // Copied first: the field sits unaligned in its packed record.
    const std::int32_t maxRxByte = state.Communication_data.MaxRxByte;
    return static_cast<std::size_t>(std::max<std::int32_t>(maxRxByte, 0));
}

std::size_t ReplyDispatcher::FirstOfTwoRepliesLength(const std::uint8_t* bytes, std::size_t length)
{
    for (const std::size_t frame : kFrameLengths) {
        if (frame + kLeastReply > length)
            continue;
        if (protocol::FrameCrcMatches(bytes, frame))
            return frame;
        if (protocol::FrameCrcMatches(bytes + (length - frame), frame))
            return length - frame;
    }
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
