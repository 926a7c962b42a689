#pragma once
#include <cstdint>
#include <span>

#include "analyzer/acquisition/InstrumentLink.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace analyzer {

// Receives a waveform recording of all six signals: the start button sends the
// recording command, the instrument answers with a header (the gains) and streams
// packets of 512 samples per signal, each placed in RecordData at the position its
// packet number gives, while the progress bar and the status bar follow (a lost packet
// leaves its slot at zero). The stop button sends the all-zero command; the recording
// then holds what arrived.
class RecordingTransfer {
public:
    // The window's controls and timers the transfer drives.
    struct Controls {
        // Record page: sampling rate, record length, voltage range, current range.
        toolkit::ComboBox &sComboBox1;
        toolkit::ComboBox &sComboBox2;
        toolkit::ComboBox &sComboBox3;
        toolkit::ComboBox &sComboBox4;
        // Single and continuous measurement, stop measurement, start recording.
        toolkit::Button &sSpeedButton6;
        toolkit::Button &sSpeedButton4;
        toolkit::Button &sSpeedButton8;
        toolkit::Button &sSpeedButton10;
        toolkit::ProgressBar &sProgressBar1;
        toolkit::StatusBar &sStatusBar1;
        // The record view's scroll bar.
        toolkit::ScrollBar &sScrollBar1;
        // The keep-alive timer and the record view's redraw timer.
        toolkit::Timer &Vexlo_Connection_Timer1;
        toolkit::Timer &Timer_Updata_Record_Display;
    };

    RecordingTransfer(InstrumentLink link, Controls controls) : link_(link), c_(controls) {}

    // The USB supervisor's tick (the software settings frame's Timer1), once that frame
    // exists: it looks every 2 s while a recording streams in, every 100 ms otherwise.
    // Without it (no window) there is no supervision to slow down.
    void SetSupervisorTimer(toolkit::Timer *timer) { supervisorTimer_ = timer; }

    // Points per cycle for an index of the sampling-rate list (anything unknown: 8).
    static std::uint16_t PointsPerCycle(int index);
    // Cycles recorded for an index of the record-length list (unknown: 5 s worth).
    static std::uint32_t CyclesForLength(int index);

    // Start (sSpeedButton10) and stop (sSpeedButton24) recording.
    void sSpeedButton10Click();
    void sSpeedButton24Click();

    // The dispatcher's 41-byte header and 6157-byte packet replies, whole frames.
    void RecordingHeaderReceived(std::span<const std::uint8_t> reply);
    void RecordingPacketReceived(std::span<const std::uint8_t> reply);

    static constexpr std::size_t kHeaderReplyBytes = 41;
    static constexpr std::size_t kPacketReplyBytes = 6157;
    static constexpr int kRecordingSupervisorMs = 2000;
    static constexpr int kIdleSupervisorMs = 100;

private:
    void linkSupervisionIdle();
    void setSupervisorInterval(int ms);

    InstrumentLink link_;
    Controls c_;
    toolkit::Timer *supervisorTimer_ = nullptr;
};

} // namespace analyzer
