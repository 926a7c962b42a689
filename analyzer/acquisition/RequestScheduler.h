#pragma once
#include <cstdint>

#include "analyzer/acquisition/InstrumentLink.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace analyzer {

// Decides when the next request goes out. There is no request queue: the task flags of
// Communication_data and three timers of the main window drive it. The 200 ms
// Continuous_Read_Timer runs one scheduler tick per arming (every reply arms it), the
// 2 s ReReadTimer repeats a lost measurement read, and Vexlo_Connection_Timer1 asks
// for a keep-alive read on the instrument's USB port every 5 s.
class RequestScheduler {
public:
    // The window's controls and timers the scheduler drives.
    struct Controls {
        toolkit::Button& sSpeedButton6; // single measurement
        toolkit::Button& sSpeedButton4; // continuous measurement
        toolkit::Button& sSpeedButton8; // stop measuring
        toolkit::StatusBar& sStatusBar1;
        toolkit::ProgressBar& sProgressBar1;
        toolkit::Timer& Continuous_Read_Timer;
        toolkit::Timer& ReReadTimer;
    };

    RequestScheduler(InstrumentLink link, Controls controls) : link_(link), c_(controls) {}

    // Task flag indices.
    static constexpr int kMeasurementStarted = 0;
    static constexpr int kClearIntegral = 1;
    static constexpr int kStartIntegral = 2;
    static constexpr int kStopIntegral = 3;
    static constexpr int kKeepAlive = 4;
    static constexpr int kUnused = 5;

    // Gap left after each command a tick sends, so the instrument takes them apart.
    static constexpr int kCommandGapMs = 50;

    // Ribbon buttons: single, continuous and stop measuring.
    void sSpeedButton6Click();
    void sSpeedButton4Click();
    void sSpeedButton8Click();
    // Energy integral buttons: start (task 2), stop (task 3), clear (task 1).
    void sSpeedButton9Click() { IntegralButtonClick(kStartIntegral); }
    void sSpeedButton23Click() { IntegralButtonClick(kStopIntegral); }
    void sSpeedButton7Click() { IntegralButtonClick(kClearIntegral); }

    // The scheduler tick.
    void Continuous_Read_TimerTimer();
    // The measurement read's watchdog: counts as a bad exchange and runs the scheduler.
    void ReReadTimerTimer();
    // Asks for a keep-alive read on the instrument's USB port.
    void Vexlo_Connection_Timer1Timer();

    // The value written to the energy integral register for a task flag.
    static std::uint8_t IntegralValue(int task);

private:
    // Sends the command at once while a tick is under way, else leaves it for the next.
    void IntegralButtonClick(int task);
    void sendIntegral(int task);
    void sendMeasurementRead();
    void sendKeepAlive();
    void startMeasuring();
    void armWatchdog();

    InstrumentLink link_;
    Controls c_;
    bool readSent_ = false; // the last measurement read reached the port
};

} // namespace analyzer
