#pragma once
#include <cstdint>
#include <span>

#include "analyzer/AnalyzerState.h"
#include "protocol/Frames.h"
#include "toolkit/Controls.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"

namespace analyzer {

// The controls and timers the recording transfer drives.
struct RecordingControls {
    // Record page: sampling rate, record length, voltage range, current range.
    toolkit::ComboBox& sComboBox1;
    toolkit::ComboBox& sComboBox2;
    toolkit::ComboBox& sComboBox3;
    toolkit::ComboBox& sComboBox4;
    // Single and continuous measurement, stop measurement, start recording.
    toolkit::Button& sSpeedButton6;
    toolkit::Button& sSpeedButton4;
    toolkit::Button& sSpeedButton8;
    toolkit::Button& sSpeedButton10;
    toolkit::ProgressBar& sProgressBar1;
    toolkit::StatusBar& sStatusBar1;
    // The record view's scroll bar.
    toolkit::ScrollBar& sScrollBar1;
    // The USB supervisor's tick, the keep-alive timer and the record view's redraw timer.
    toolkit::Timer& Frame_Options_Timer1;
    toolkit::Timer& Vexlo_Connection_Timer1;
    toolkit::Timer& Timer_Updata_Record_Display;
};

// Receives a waveform recording of all six signals: the start button sends the
// recording command, the instrument answers with a header (the gains) and streams
// packets of 512 samples per signal, which are appended to RecordData while the
// progress bar and the status bar follow. The stop button sends the all-zero command.
class RecordingTransfer {
public:
    RecordingTransfer(AnalyzerState& state, RecordingControls controls, protocol::Communication& Link,
                      toolkit::EventLoop& loop);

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

    AnalyzerState& state_;
    RecordingControls c_;
    protocol::Communication& Link_;
    toolkit::EventLoop& loop_;
};

} // namespace analyzer
