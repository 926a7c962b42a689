#pragma once

namespace analyzer {

class TForm1;

// Keeps the instrument's USB serial link alive. Every receive event clears the two
// counters; this tick counts them up every 100 ms. After 0.6 s without a reply it sends
// a keep-alive read, and after 0.8 s it closes the port, checks that the device can be
// opened at all and opens it again, so a USB device that was unplugged or reset is
// picked up as soon as it is back. On any other port it does nothing.
class UsbSupervisor {
public:
    explicit UsbSupervisor(TForm1& form) : form_(form) {}

    static constexpr int kIntervalMs = 100;
    static constexpr int kRecordingIntervalMs = 2000;

    // One tick of the supervisor (the software settings frame's Timer1).
    void Tick();

private:
    void reopen();

    TForm1& form_;
};

} // namespace analyzer
