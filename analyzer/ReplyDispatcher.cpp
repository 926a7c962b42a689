#include "analyzer/ReplyDispatcher.h"

#include <algorithm>
#include <cstring>

#include "analyzer/MainForm.h"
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

constexpr int kStartRecordingButton = 10;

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

const std::string& ReplyDispatcher::D(int n) const
{
    return form_.state().dString[static_cast<std::size_t>(n)];
}

void ReplyDispatcher::Comm1ReceiveData(serial::TComm& Sender)
{
    auto& s = form_.state();
    auto& cd = s.Communication_data;

    // Any sign of life on the instrument's USB port restarts the link supervision.
    if (s.CommPortType == kInstrumentUsbPort) {
        s.UsbConnCounter = 0;
        s.UsbResetcount = 0;
    }

    if (const int wait = SettlingWaitMs(serial::BaudRateValue(Sender.BaudRate())); wait > 0)
        form_.loop().pause(wait);

    // A reply is taken only once the count seen at a tick equals the one stored at an
    // earlier tick, that is, once it has stopped growing.
    const std::int32_t count = static_cast<std::uint16_t>(Sender.DataCount2());
    if (count != cd.Old_Comm1_DataCount) {
        if (!s.Record_RUN) {
            form_.sProgressBar1.setMax(cd.MaxRxByte);
            form_.sProgressBar1.setPosition(count);
        }
        cd.Old_Comm1_DataCount = count;
        return;
    }

    bool nothingWaiting = false;
    const int H = readReply(Sender, nothingWaiting);
    if (nothingWaiting)
        return;
    // Fewer than three bytes hold no CRC to test; they are a broken reply like any
    // other, as is a read that brought no fresh bytes.
    if (H < 2) {
        rejected();
        return;
    }
    const auto& rx = form_.Link.ByteRecieve;
    const std::uint16_t received = static_cast<std::uint16_t>(rx[H] << 8 | rx[H - 1]);
    const std::uint16_t computed = protocol::GetCRC(rx.data(), static_cast<std::size_t>(H - 1));
    if (received != computed) {
        rejected();
        return;
    }
    accepted(H);
}

int ReplyDispatcher::readReply(serial::TComm& comm, bool& nothingWaiting)
{
    // The component hands back its previous block when a read takes nothing, which
    // would dispatch an old reply a second time: only fresh bytes count.
    const std::size_t waiting = comm.DataCount();
    if (waiting == 0) {
        nothingWaiting = true;
        return -1;
    }
    std::vector<std::uint8_t> block;
    const int last = comm.ReadInputByte(block);
    if (waiting > serial::TComm::InputBufferSize || last < 0)
        return -1; // thrown away unread
    auto& rx = form_.Link.ByteRecieve;
    const std::size_t n = std::min(block.size(), rx.size());
    std::copy_n(block.begin(), n, rx.begin());
    return static_cast<int>(n) - 1;
}

void ReplyDispatcher::accepted(int H)
{
    auto& cd = form_.state().Communication_data;
    cd.CRC_Equal_flag = true;
    switch (form_.Link.ByteRecieve[1]) {
    case 3:
        functionThree(H);
        break;
    case 9:
        functionNine(H);
        break;
    default:
        break; // e.g. the echo of a register write
    }
    form_.Continuous_Read_Timer.setEnabled(true);
}

void ReplyDispatcher::functionThree(int H)
{
    auto& s = form_.state();
    const auto& rx = form_.Link.ByteRecieve;
    const std::span<const std::uint8_t> reply(rx.data(), static_cast<std::size_t>(H) + 1);
    switch (H) {
    case kShortReadLast:
        if (rx[0] == 0 && SlaveScanAnswered)
            SlaveScanAnswered(rx[4] != 0 ? D(12) : D(11), D(13) + std::to_string(rx[3]));
        if (rx[0] == s.InstrumentAddress && ResponseSpeedRead)
            ResponseSpeedRead(rx[3]);
        break;
    case kPhaseReadLast: {
        const std::uint16_t r = form_.Link.LastRequestRegister();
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
        s.Sampling_Data.TestTime = form_.loop().now();
        form_.Timer_UpdataDisplay.setEnabled(true);
        form_.sStatusBar1.setPanelText(3, D(14));
        form_.ReReadTimer.setEnabled(false);
        Run(MeasurementAccepted);
        break;
    default:
        form_.sStatusBar1.setPanelText(3, std::to_string(H));
        break;
    }
}

void ReplyDispatcher::functionNine(int H)
{
    // The code is the first two data bytes, low byte first. A frame too short to carry
    // them after its header is no acknowledgement.
    if (H < kShortReadLast)
        return;
    const auto& rx = form_.Link.ByteRecieve;
    const std::uint16_t code = static_cast<std::uint16_t>(rx[4] << 8 | rx[3]);
    if (code == kSettingsWritten) {
        if (SettingsWriteAcknowledged)
            SettingsWriteAcknowledged(D(15));
        form_.sStatusBar1.setPanelText(3, D(15));
        form_.sProgressBar1.setPosition(form_.state().Communication_data.MaxRxByte);
    } else if (code == kSlaveSettingsTaken) {
        Run(SlaveSettingsAcknowledged);
        form_.dialogs().information(D(16));
        form_.sStatusBar1.setPanelText(3, D(17));
    }
}

void ReplyDispatcher::rejected()
{
    auto& s = form_.state();
    if (s.Record_RUN) {
        // The recording cannot be repaired by asking again: the user starts it anew.
        form_.dialogs().information("Recording wave is wrong!");
        form_.SpeedButton(kStartRecordingButton).setEnabled(true);
        return;
    }
    form_.Continuous_Read_Timer.setEnabled(true);
    s.Communication_data.CRC_Equal_flag = false;
}

} // namespace analyzer
