#include "analyzer/acquisition/RequestScheduler.h"

#include "analyzer/Texts.h"
#include "protocol/Frames.h"

namespace analyzer {

std::uint8_t RequestScheduler::IntegralValue(int task)
{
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
    readSent_ = link_.Link.ReadInstrumentCommand(link_.state.InstrumentAddress, protocol::reg::Measurement,
                                                 protocol::reg::MeasurementCount);
}

void RequestScheduler::sendKeepAlive()
{
    link_.Link.ReadInstrumentCommand(link_.state.InstrumentAddress, protocol::reg::KeepAlive, 2);
}

void RequestScheduler::sendIntegral(int task)
{
    // One register, its value low byte first as the instrument reads it.
    const std::uint8_t value[2] = {IntegralValue(task), 0};
    link_.Link.WriteInstrumentBlockByte(link_.state.InstrumentAddress,
                                        protocol::reg::EnergyIntegral, value, 2);
    auto& cd = link_.state.Communication_data;
    cd.commBusy = false;
    cd.Communication_Pointer = static_cast<std::uint8_t>(task);
}

// Each measurement read gets a fresh 2 s watch. A watchdog left running from an earlier
// read would fire while the repeated read's reply is still coming in, send the read a
// third time, and the two replies would run into one frame that is turned away.
void RequestScheduler::armWatchdog()
{
    c_.ReReadTimer.setEnabled(false);
    c_.ReReadTimer.setEnabled(true);
}

// What single and continuous measurement have in common after the mode is set.
void RequestScheduler::startMeasuring()
{
    auto& s = link_.state;
    s.Communication_data.Task_flag[kMeasurementStarted] = true;
    sendMeasurementRead();
    c_.sProgressBar1.setPosition(0);
    s.Communication_data.commBusy = false;
    c_.sStatusBar1.setPanelText(3, s.dString[text::Measuring]);
    c_.sSpeedButton6.setEnabled(false);
    c_.sSpeedButton4.setEnabled(false);
    c_.sSpeedButton8.setEnabled(true);
    armWatchdog();
    s.UsbConnCounter = 0;
    s.UsbResetcount = 0;
}

void RequestScheduler::sSpeedButton6Click()
{
    auto& cd = link_.state.Communication_data;
    cd.Comm_Mode = 0;
    cd.CRC_Equal_flag = true;
    startMeasuring();
}

void RequestScheduler::sSpeedButton4Click()
{
    link_.state.Communication_data.Comm_Mode = 1;
    startMeasuring();
}

void RequestScheduler::sSpeedButton8Click()
{
    link_.state.Communication_data.Comm_Mode = 0;
    c_.sSpeedButton6.setEnabled(true);
    c_.sSpeedButton4.setEnabled(true);
    c_.sSpeedButton8.setEnabled(false);
    c_.ReReadTimer.setEnabled(false);
}

void RequestScheduler::IntegralButtonClick(int task)
{
    auto& cd = link_.state.Communication_data;
    if (cd.commBusy)
        sendIntegral(task);
    else
        cd.Task_flag[task] = true;
}

void RequestScheduler::Continuous_Read_TimerTimer()
{
    auto& s = link_.state;
    auto& cd = s.Communication_data;
    c_.Continuous_Read_Timer.setEnabled(false);
    cd.commBusy = true;

    if (!cd.CRC_Equal_flag) {
        // The last exchange failed. A lost integral command is not repeated; a lost
        // measurement read is.
        if (cd.Communication_Pointer != 0)
            return;
        link_.statistics.Resent();
        sendMeasurementRead();
        cd.commBusy = false;
        armWatchdog();
        return;
    }

    // A measurement read went out and is still unanswered (its watchdog runs): this tick
    // was armed by another reply, a keep-alive's or a write's echo. A second read now
    // would have its reply run into the first one's; the block, or the watchdog, brings
    // the next tick. (A read that found the port closed is not waited for.)
    if (cd.Comm_Mode == 1 && cd.Task_flag[kMeasurementStarted] && c_.ReReadTimer.enabled() && readSent_)
        return;

    cd.Task_flag[kUnused] = false;
    if (cd.Task_flag[kKeepAlive]) {
        cd.Task_flag[kKeepAlive] = false;
        if (s.CommPortType == kInstrumentUsbPort)
            sendKeepAlive();
        link_.loop.pause(kCommandGapMs);
    }
    for (int task : {kStopIntegral, kStartIntegral, kClearIntegral}) {
        if (!cd.Task_flag[task])
            continue;
        sendIntegral(task);
        cd.Task_flag[task] = false;
        link_.loop.pause(kCommandGapMs);
    }
    if (!cd.Task_flag[kMeasurementStarted])
        return;
    if (cd.Comm_Mode == 1) {
        sendMeasurementRead();
        cd.commBusy = false;
        cd.Communication_Pointer = 0;
        armWatchdog();
        c_.sStatusBar1.setPanelText(3, s.dString[text::Measuring]);
        return;
    }
    // A single measurement has been answered.
    c_.sSpeedButton6.setEnabled(true);
    c_.sSpeedButton4.setEnabled(true);
}

void RequestScheduler::ReReadTimerTimer()
{
    link_.statistics.TimedOut();
    link_.state.Communication_data.CRC_Equal_flag = false;
    c_.Continuous_Read_Timer.setEnabled(true);
}

void RequestScheduler::Vexlo_Connection_Timer1Timer()
{
    if (link_.state.CommPortType == kInstrumentUsbPort)
        link_.state.Communication_data.Task_flag[kKeepAlive] = true;
}

} // namespace analyzer
