#include "analyzer/UsbSupervisor.h"

#include "analyzer/MainForm.h"
#include "protocol/Frames.h"
#include "serial/TComm.h"

namespace analyzer {

namespace {
constexpr int kKeepAliveAfterTicks = 5; // sent on the 6th tick without a reply
constexpr int kReopenAfterTicks = 7;    // reopened on the 8th
constexpr int kDeviceGoneText = 29;
constexpr int kDeviceBackText = 30;
} // namespace

void UsbSupervisor::Tick()
{
    auto& s = form_.state();
    ++s.UsbConnCounter;
    ++s.UsbResetcount;
    if (s.CommPortType != kInstrumentUsbPort)
        return;
    if (s.UsbConnCounter > kKeepAliveAfterTicks) {
        s.UsbConnCounter = 0;
        form_.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::KeepAlive, 2);
    }
    if (s.UsbResetcount > kReopenAfterTicks) {
        s.UsbResetcount = 0;
        reopen();
    }
}

void UsbSupervisor::reopen()
{
    auto& s = form_.state();
    auto& comm = form_.Comm1;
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
        form_.sStatusBar1.setPanelText(0, s.dString[kDeviceGoneText]);
        return;
    }
    form_.sStatusBar1.setPanelText(0, s.dString[kDeviceBackText]);
    s.UsbConnCounter = 0;
    form_.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::KeepAlive, 2);
}

} // namespace analyzer
