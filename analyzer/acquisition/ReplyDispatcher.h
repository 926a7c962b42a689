#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "analyzer/acquisition/InstrumentLink.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace analyzer {

// The main window's receive handler: turns the bytes waiting on Comm1 into one reply,
// checks its CRC and hands it on by function code and length. Replies carry no
// sequence number, so their shape alone says what they answer. Every dispatch ends by
// arming the scheduler's 200 ms timer (or, after a bad reply, by asking it to repeat).
class ReplyDispatcher {
public:
    // The window's controls and timers the dispatcher drives.
    struct Controls {
        toolkit::StatusBar& sStatusBar1;
        toolkit::ProgressBar& sProgressBar1;
        toolkit::Button& sSpeedButton10;       // start recording, offered again after a broken recording
        toolkit::Timer& Continuous_Read_Timer; // armed after every dispatch
        toolkit::Timer& ReReadTimer;           // stopped by an accepted measurement
        toolkit::Timer& Timer_UpdataDisplay;   // the live view's redraw request
    };

    ReplyDispatcher(InstrumentLink link, Controls controls) : link_(link), c_(controls) {}

    // Comm1's OnReceiveData.
    void Comm1ReceiveData(serial::TComm& Sender);

    // Settling wait before the byte count is looked at, by the port's rate in bits per
    // second: slow lines get time for the rest of a reply to come in.
    static int SettlingWaitMs(int baudRate);

    // The length a rejected reply of `length` bytes is counted against in the link
    // statistics: its own when the instrument sends frames that long (a damaged frame),
    // else the reply the last read asked for (a recording packet while recording).
    static std::size_t ExpectedLength(std::size_t length, const AnalyzerState& state);

    // The length the reply now coming in should reach, from what was last asked: while
    // recording the 41-byte header (as long as no more has come) and then 6157-byte
    // packets; after a register write its 8-byte echo; else the read's normal reply.
    static std::size_t AwaitedLength(std::size_t count, const AnalyzerState& state,
                                     std::uint8_t lastFunction);

    // When the bytes read are not one whole reply but begin or end with one of a length
    // the instrument sends (its CRC matches) and hold at least a few bytes besides, the
    // length of the first of the two parts; else 0. The instrument answers the
    // keep-alive or a register write and the measurement read of the same moment
    // back to back; when the second reply comes quickly, both are read as one.
    static std::size_t FirstOfTwoRepliesLength(const std::uint8_t* bytes, std::size_t length);

    // How long a reply that stopped short of its awaited length is waited for before it
    // is taken as it stands.
    static constexpr std::int64_t kStallLimitMs = 1000;

    // --- Where replies for other parts of the program go ------------------------------
    // Reply texts use the dialog texts of the loaded language.

    // A measurement block has been taken into Sampling_Data and stamped (for headless
    // use; the window redraws through its redraw timer).
    std::function<void()> MeasurementAccepted;
    // The 37-byte settings reply has been copied over Instrument_SetData.
    std::function<void()> Decode_Set_Data;
    // A 41-byte recording header and a 6157-byte recording packet, whole frames.
    std::function<void(std::span<const std::uint8_t> reply)> RecordingHeaderReceived;
    std::function<void(std::span<const std::uint8_t> reply)> RecordingPacketReceived;
    // The slave scan found an instrument: the texts for the settings frame's baud
    // and address labels (its scan timer is to stop).
    std::function<void(const std::string& baudLabel, const std::string& addressLabel)>
        SlaveScanAnswered;
    // The instrument's response speed, as the index of the settings frame's hidden list.
    std::function<void(int index)> ResponseSpeedRead;
    // The calibration window's phase read-back (bytes 3-6 of a 9-byte reply).
    std::function<void(float phase)> CalibrationPhaseRead;
    // Function-9 acknowledgement 7000 (settings written): the settings frame's status label.
    std::function<void(const std::string& text)> SettingsWriteAcknowledged;
    // Function-9 acknowledgement 8000 (new slave address and rate taken): the settings
    // frames follow the instrument before the message box is shown.
    std::function<void()> SlaveSettingsAcknowledged;

    // Start registers after which a 9-byte reply is the calibration phase read-back:
    // the calibration window's read button asks for 7116; 0x0844 is accepted as well.
    static constexpr std::uint16_t kCalibrationPhaseRegister = 7116;
    static constexpr std::uint16_t kCalibrationPhaseRegisterAlt = 0x0844;

private:
    // Reads the waiting reply into ByteRecieve; the index of its last byte, or -1 when
    // the read brought no fresh bytes (more than one read holds, or none waiting).
    // `length` is told how many bytes were waiting.
    int readReply(serial::TComm& comm, bool& nothingWaiting, std::size_t& length);
    void accepted(int H);
    void functionThree(int H);
    void functionNine(int H);
    void rejected(std::size_t length);
    // Takes the reply of n bytes at the front of ByteRecieve: accepted when whole (its
    // CRC matches, as the caller found).
    void take(std::size_t n, bool whole);
    // Several replies read as one: each is taken in its order.
    void takeApart(std::size_t n);
    const std::string& D(std::size_t n) const;

    InstrumentLink link_;
    Controls c_;
    // When the byte count last grew; -1 after a reply is taken, until bytes come again.
    std::int64_t lastGrowthMs_ = -1;
};

} // namespace analyzer
