#pragma once
#include "analyzer/acquisition/InstrumentLink.h"
#include "toolkit/Controls.h"

namespace analyzer {

// Keeps the instrument's USB serial link alive. Every receive event clears the two
// counters; this tick counts them up every 100 ms. After 0.6 s without a reply it sends
// a keep-alive read, and after 0.8 s it closes the port, checks that the device can be
// opened at all and opens it again, so a USB device that was unplugged or reset is
// picked up as soon as it is back. On any other port it does nothing.
class UsbSupervisor {
public:
    // The window's control the supervisor drives: panel 0 says the device is gone or back.
    struct Controls {
        toolkit::StatusBar& sStatusBar1;
    };

    UsbSupervisor(InstrumentLink link, Controls controls) : link_(link), c_(controls) {}

    static constexpr int kIntervalMs = 100;
    static constexpr int kRecordingIntervalMs = 2000;

    // One tick of the supervisor (the software settings frame's Timer1 runs it).
    void Tick();

private:
    void reopen();

    InstrumentLink link_;
    Controls c_;
};

} // namespace analyzer
