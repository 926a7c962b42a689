#include "analyzer/acquisition/UsbSupervisor.h"

#include "analyzer/Texts.h"
#include "protocol/Frames.h"
#include "serial/TComm.h"

namespace analyzer {

namespace {
constexpr int kKeepAliveAfterTicks = 5; // sent on the 6th tick without a reply
constexpr int kReopenAfterTicks = 7;    // reopened on the 8th
} // namespace

void UsbSupervisor::Tick()
{
    auto& s = link_.state;
    ++s.UsbConnCounter;
    ++s.UsbResetcount;
    if (s.CommPortType != kInstrumentUsbPort)
        return;
    if (s.UsbConnCounter > kKeepAliveAfterTicks) {
        s.UsbConnCounter = 0;
        link_.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::KeepAlive, 2);
    }
    if (s.UsbResetcount > kReopenAfterTicks) {
        s.UsbResetcount = 0;
        reopen();
    }
}

void UsbSupervisor::reopen()
{
    auto& s = link_.state;
    auto& comm = link_.Comm1;
    comm.SetPortOpen(false);
    // Opening can still fail between the probe and the open (the device goes again):
    // that is the same state as a failed probe, and a timer tick must not throw.
    bool back = comm.ProbePort(comm.CommPort()).ok();
    if (back) {
        try {
            comm.SetPortOpen(true);
        } catch (const serial::ECommError&) {
            back = false;
        }
    }
    if (!back) {
        c_.sStatusBar1.setPanelText(0, s.dString[text::UsbLost]);
        return;
    }
    c_.sStatusBar1.setPanelText(0, s.dString[text::UsbReconnected]);
    link_.statistics.Reconnected();
    s.UsbConnCounter = 0;
    link_.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::KeepAlive, 2);
}

} // namespace analyzer
