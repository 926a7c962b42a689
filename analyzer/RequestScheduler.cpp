/*
 * Drives the instrument link from the ribbon buttons and three timers, through the shared
 * Communication_data. A button click sets Comm_Mode and Task_flag entries and sends the first
 * measurement read. ReReadTimer then clears CRC_Equal_flag and arms the one-shot
 * Continuous_Read_Timer. That timer's tick sends any queued keep-alive and integral commands, then
 * either repeats the read (continuous mode) or gives the buttons back (single mode).
 * Vexlo_Connection_Timer1 only queues a keep-alive on the instrument USB port, and commBusy and
 * Communication_Pointer tell the tick whether it may send and what went out last.
 */
#include "analyzer/RequestScheduler.h"

#include "analyzer/MainForm.h"
#include "protocol/Frames.h"

namespace analyzer {

namespace {
constexpr int kSingleButton = 6;
constexpr int kContinuousButton = 4;
constexpr int kStopButton = 8;
constexpr int kMeasuringText = 20;
} // namespace

std::uint8_t RequestScheduler::IntegralValue(int task)
{
    // Only the three integral tasks have a protocol value; any other task number gives 0, which
    // sendIntegral writes as it is.
    switch (task) {
    case kClearIntegral:
        return static_cast<std::uint8_t>(protocol::IntegralCommand::Clear);
    case kStartIntegral:
        return static_cast<std::uint8_t>(protocol::IntegralCommand::Start);
    case kStopIntegral:
        return static_cast<std::uint8_t>(protocol::IntegralCommand::Stop);
    default:
        return 0;
    }
}

void RequestScheduler::sendMeasurementRead()
{
    form_.Link.ReadInstrumentCommand(form_.state().InstrumentAddress, protocol::reg::Measurement,
                                     protocol::reg::MeasurementCount);
}

void RequestScheduler::sendKeepAlive()
{
    form_.Link.ReadInstrumentCommand(form_.state().InstrumentAddress, protocol::reg::KeepAlive, 2);
}

void RequestScheduler::sendIntegral(int task)
{
    // One register, its value low byte first as the instrument reads it.
    const std::uint8_t value[2] = {IntegralValue(task), 0};
    form_.Link.WriteInstrumentBlockByte(form_.state().InstrumentAddress,
                                        protocol::reg::EnergyIntegral, value, 2);
    auto& cd = form_.state().Communication_data;
    cd.commBusy = false;
    // Communication_Pointer keeps the integral task number. A failed exchange after it is then not
    // retried as a measurement read, and a continuous measurement read sets it back to 0.
    cd.Communication_Pointer = static_cast<std::uint8_t>(task);
}

// What single and continuous measurement have in common after the mode is set.
void RequestScheduler::startMeasuring()
{
    auto& s = form_.state();
    s.Communication_data.Task_flag[kMeasurementStarted] = true;
    sendMeasurementRead();
    form_.sProgressBar1.setPosition(0);
    s.Communication_data.commBusy = false;
    form_.sStatusBar1.setPanelText(3, s.dString[kMeasuringText]);
    // While measuring, only Stop stays usable. Single mode gets single and continuous back in the
    // timer tick; continuous mode gets them back only through Stop.
    form_.SpeedButton(kSingleButton).setEnabled(false);
    form_.SpeedButton(kContinuousButton).setEnabled(false);
    form_.SpeedButton(kStopButton).setEnabled(true);
    // ReReadTimer is what leads to the next Continuous_Read_Timer tick, through ReReadTimerTimer.
    form_.ReReadTimer.setEnabled(true);
    s.UsbConnCounter = 0;
    s.UsbResetcount = 0;
}

void RequestScheduler::sSpeedButton6Click()
{
    auto& cd = form_.state().Communication_data;
    cd.Comm_Mode = 0;
    cd.CRC_Equal_flag = true;
    startMeasuring();
}

void RequestScheduler::sSpeedButton4Click()
{
    form_.state().Communication_data.Comm_Mode = 1;
    startMeasuring();
}

void RequestScheduler::sSpeedButton8Click()
{
    form_.state().Communication_data.Comm_Mode = 0;
    form_.SpeedButton(kSingleButton).setEnabled(true);
    form_.SpeedButton(kContinuousButton).setEnabled(true);
    form_.SpeedButton(kStopButton).setEnabled(false);
    form_.ReReadTimer.setEnabled(false);
}

void RequestScheduler::IntegralButtonClick(int task)
{
    auto& cd = form_.state().Communication_data;
    // With commBusy set, the command goes out at once. Otherwise it waits in Task_flag until the
    // next tick, which sends stop, start and clear in that order.
    if (cd.commBusy)
        sendIntegral(task);
    else
        cd.Task_flag[task] = true;
}

void RequestScheduler::Continuous_Read_TimerTimer()
{
    auto& s = form_.state();
    auto& cd = s.Communication_data;
    // One-shot: the tick switches its own timer off, and only ReReadTimerTimer switches it on
    // again.
    form_.Continuous_Read_Timer.setEnabled(false);
    cd.commBusy = true;

    if (!cd.CRC_Equal_flag) {
        // The last exchange failed. A lost integral command is not repeated; a lost
        // measurement read is.
        if (cd.Communication_Pointer != 0)
            return;
        sendMeasurementRead();
        cd.commBusy = false;
        form_.ReReadTimer.setEnabled(true);
        return;
    }

    cd.Task_flag[kUnused] = false;
    if (cd.Task_flag[kKeepAlive]) {
        cd.Task_flag[kKeepAlive] = false;
        if (s.CommPortType == kInstrumentUsbPort)
            sendKeepAlive();
        // kCommandGapMs separates this frame from the next command sent in the same tick.
        form_.loop().pause(kCommandGapMs);
    }
    for (int task : {kStopIntegral, kStartIntegral, kClearIntegral}) {
        if (!cd.Task_flag[task])
            continue;
        sendIntegral(task);
        cd.Task_flag[task] = false;
        form_.loop().pause(kCommandGapMs);
    }
    if (!cd.Task_flag[kMeasurementStarted])
        return;
    if (cd.Comm_Mode == 1) {
        sendMeasurementRead();
        cd.commBusy = false;
        cd.Communication_Pointer = 0;
        form_.ReReadTimer.setEnabled(true);
        form_.sStatusBar1.setPanelText(3, s.dString[kMeasuringText]);
        return;
    }
    // A single measurement has been answered.
    form_.SpeedButton(kSingleButton).setEnabled(true);
    form_.SpeedButton(kContinuousButton).setEnabled(true);
}

void RequestScheduler::ReReadTimerTimer()
{
    // Cleared here, so unless something sets it back to true before the tick, the tick takes the
    // retry path and sends the measurement read again.
    form_.state().Communication_data.CRC_Equal_flag = false;
    form_.Continuous_Read_Timer.setEnabled(true);
}

void RequestScheduler::Vexlo_Connection_Timer1Timer()
{
    // The flag only queues the keep-alive; it is sent by the next tick that finds CRC_Equal_flag
    // true.
    if (form_.state().CommPortType == kInstrumentUsbPort)
        form_.state().Communication_data.Task_flag[kKeepAlive] = true;
}

} // namespace analyzer
