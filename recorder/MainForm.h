#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modbus/RtuTransport.h"
#include "modbus/TcpClient.h"
#include "recorder/MainMenu.h"
#include "recorder/PollPlan.h"
#include "recorder/RecordFile.h"
#include "recorder/Records.h"
#include "recorder/chart/ChartControl.h"
#include "serial/LinkStatistics.h"
#include "serial/LinkStatisticsForm.h"
#include "serial/TComm.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace toolkit {
class EventLoop;
class Dialogs;
} // namespace toolkit

namespace recorder {

// What New takes from the settings window: its current texts and sample step.
struct ChannelTexts {
    std::array<std::string, kChannels> placeNames;
    std::array<std::string, kChannels> unitNames;
    std::uint8_t sampleStepIndex = 0;
};

// The recorder's main window as the logic sees it: the acquisition state machine,
// the Panel page, the recording and the record file commands.
class TForm1 {
public:
    TForm1(RecorderState& state, toolkit::EventLoop& loop, toolkit::Dialogs& dialogs,
           serial::TComm::DeviceFactory devices = {});

    RecorderState& state;
    serial::TComm Comm1;
    // The links the poll speaks through: Modbus RTU on Comm1 (the default), or Modbus
    // TCP to a device on the network.
    modbus::RtuTransport Rtu{Comm1};
    modbus::TcpClient Tcp;
    toolkit::Timer SentTimer;
    toolkit::Timer ReSentTimer;
    toolkit::Timer RecordTimer;
    toolkit::Timer TimerSave;
    toolkit::Timer GridTimer;

    toolkit::Control Window{"Form1"};
    toolkit::Button SeSkinSpeedButton1{"SeSkinSpeedButton1"}; // New
    toolkit::Button SeSkinSpeedButton2{"SeSkinSpeedButton2"}; // Open
    toolkit::Button SeSkinSpeedButton5{"SeSkinSpeedButton5"}; // Single sampling
    toolkit::Button SeSkinSpeedButton6{"SeSkinSpeedButton6"}; // Continuous sampling
    toolkit::Button SeSkinSpeedButton7{"SeSkinSpeedButton7"}; // Stop sampling
    toolkit::Button SeSkinSpeedButton8{"SeSkinSpeedButton8"}; // Start recording
    toolkit::Button SeSkinSpeedButton9{"SeSkinSpeedButton9"}; // Stop recording
    // The toolbar's command buttons, in its order (as above).
    std::array<toolkit::Button*, 7> ToolbarButtons()
    {
        return {&SeSkinSpeedButton1, &SeSkinSpeedButton2, &SeSkinSpeedButton5, &SeSkinSpeedButton6,
                &SeSkinSpeedButton7, &SeSkinSpeedButton8, &SeSkinSpeedButton9};
    }
    toolkit::StatusBar StatusBar1{"StatusBar1", {180, 150, 100, 120, 150, 150, 150}};
    toolkit::ProgressBar ProgressBar1{"ProgressBar1"};
    toolkit::PageControl PageControl1{"PageControl1"};
    toolkit::Control RecordToolbar{"RecordToolbar"};
    toolkit::Control OpenToolbar{"OpenToolbar"};
    std::array<toolkit::Label, kChannels> PanelNames;
    std::array<toolkit::Label, kChannels> PanelValues;
    std::array<toolkit::Label, kChannels> RecordNames;
    std::array<toolkit::Label, kChannels> OpenNames;
    TMainMenu MainMenu1;

    // The Record page's chart (the live recording) and the Open Record page's (the file).
    TChart RecordChart;
    TChart OpenChart;
    // The folder holding PenData, the charts' pen images.
    std::string PenDataDir;

    // Set by the program: the settings window's mode item (0 Single Slave Mode,
    // 1 Bus Mode) and its texts for New.
    std::function<int()> ModeOf;
    std::function<ChannelTexts()> TextsForNew;
    // Told after every sample is stored (the headless command counts them).
    std::function<void()> SampleTaken;
    // Also told after every sample is stored, after SampleTaken (the publisher's hook).
    std::function<void()> SampleStored;
    // Told when the link changes state: up at the first accepted reply and at the first
    // after a failure; down once every switched-on channel was given up in a row (with
    // the reason). The publisher's hook.
    std::function<void(bool up, const std::string& reason)> LinkStateChanged;

    RecordWriter Writer;
    // What the link has done since start-up or the last reset (the statistics window,
    // the headless summary).
    serial::LinkStatistics Statistics;
    // The link statistics window (Options > Link Statistics), shown without being modal.
    serial::LinkStatisticsForm StatisticsForm;

    static constexpr int kPanelPage = 0, kRecordPage = 1, kOpenPage = 2;

    // --- Link ------------------------------------------------------------------------
    // Polls over Modbus TCP (Tcp) or over the serial port (Rtu, the default).
    void UseTcp(bool tcp);
    bool UsingTcp() const { return link_ == &Tcp; }
    modbus::Transport& Link() { return *link_; }
    // Sends a function-3 read; false (nothing sent) when the port is closed.
    bool ReadInstrumentCommand(std::uint8_t slave, std::uint16_t reg, std::uint16_t count);
    // Sends a read of holding (3) or input (4) registers; false when the link is closed.
    bool ReadRegisters(std::uint8_t slave, std::uint8_t function, std::uint16_t reg, std::uint16_t count);
    // The Bus Mode requests of a cycle as the channels are set now.
    PollPlan Plan() const;
    // Reads and checks the waiting reply of channel `index`; true when accepted.
    bool ParseReply(int index, const std::string& unit);
    // Comm1's receive notification: the reply on the serial link.
    void Comm1ReceiveData();
    // A reply is waiting on the link in use.
    void ReplyArrived();
    void SentTimerTimer();
    void ReSentTimerTimer();

    // --- Commands ----------------------------------------------------------------------
    void SingleSampling();
    void ContinuousSampling();
    void StopSampling();
    void StartRecording();
    void StopRecording();
    void NewRecordFile();
    void OpenRecord();
    // Loads a record file into OpenControl and shows it (Open and the command line).
    void LoadRecordFile(const std::string& path);
    // The command-line open: the text after the program's path; a file that is not a
    // record file is named in a message and not opened.
    void CommandLineOpen(const std::string& parameter);
    void PageControl1Change();
    // The layout pass of both charts, for their group boxes' sizes.
    void LayoutCharts(int groupWidth, int groupHeight);
    // Closing the window: a running recording is stopped and saved.
    void FormClose();

    // --- Recording -----------------------------------------------------------------------
    void RecordTimerTimer();
    void TimerSaveTimer();
    void GridTimerTimer();
    // Writes every sample taken so far (the save tick's work); false when it failed.
    bool SaveRecording();

    bool BusMode() const;
    // The value channel k shows and records now.
    float ChannelValue(int k) const;
    // True when channel k's value is no longer being refreshed: no reply for it has
    // been accepted within OldValueLimitMs (or none since start-up). A recording
    // stores NaN for such a channel. Switched-off channels of Bus Mode are never old:
    // they are not polled and are recorded as they are.
    bool ChannelValueOld(int k) const;
    // How old a value may grow before it counts as old: twice a healthy poll cycle of
    // the switched-on channels at the port's rate, plus a channel's whole retry time.
    std::int64_t OldValueLimitMs() const;
    toolkit::EventLoop& loop() { return loop_; }
    toolkit::Dialogs& dialogs() { return dialogs_; }

private:
    void EndRun();
    void SendCurrent();
    // After an accepted reply or a given-up channel: the next channel to poll. False
    // when the run has ended (a single run's cycle closed, or no channel is on).
    bool AdvanceChannel();
    // A rejected reply or a time-out of the current request: repeat it, or give the
    // channel up for this cycle once it has had its attempts.
    void RequestFailed(bool timedOut);
    // The channel (Bus Mode: Index; Single Slave Mode: 0) whose request is in flight.
    int PolledChannel() const;
    // The request channel k's turn sends (Bus Mode), or the block (Single Slave Mode).
    PollRequest RequestOf(int k) const;
    // Greys the Panel page's values that are old, and shows them normally again.
    void MarkOldValues();
    void ShowPanelValue(int k, float value, const std::string& unit);
    void ShowOpenStatus();
    void EndRecording();
    void SetLinkState(bool up, const std::string& reason);

    toolkit::EventLoop& loop_;
    toolkit::Dialogs& dialogs_;
    modbus::Transport* link_ = &Rtu;
    std::uint8_t lastSlave_ = 0;
    std::uint8_t lastFunction_ = 3;
    std::uint16_t lastCount_ = 0;
    // Channels read on their own since a device refused the group they were in.
    std::array<bool, kChannels> alone_{};
    bool linkMessageShown_ = false; // status panel 4 holds a refused reply's reason
    bool resendDue_ = false; // the next send repeats a request whose reply was turned away
    int requestedChannel_ = -1; // the channel whose request went out last
    std::vector<std::uint8_t> reply_;
    // Channels given up in their last cycle: they get one attempt a cycle until they
    // answer again, so a meter that is off costs the others little time.
    std::array<bool, kChannels> down_{};
    // Switched-on channels given up one after another since the last accepted reply;
    // once every switched-on channel has been, the link answers nothing usefully.
    int giveUpStreak_ = 0;
    int linkState_ = -1; // -1 not known yet, 0 down, 1 up
    // When each channel's value was last accepted (monotonic ms); kNever before.
    static constexpr std::int64_t kNever = INT64_MIN;
    std::array<std::int64_t, kChannels> acceptedAtMs_;
};

// Messages of the acquisition.
inline constexpr char kCommunicationFailure[] = "  Communication failure, recording stop!   ";
inline constexpr char kNeedContinuous[] =
    "   To start the record must be in continuous sampling mode, records are not start!  ";
inline constexpr char kNeedFile[] = "    New record file please!   ";
inline constexpr char kCapacityReached[] =
    "    Data recorded over the maximum limit, create a new file and start again.    ";
inline constexpr char kSamplingStopped[] = "   You have to stop the continuous sampling, record stop!   ";
inline constexpr char kOverwrite[] = "  File already exists, overwrite?  ";

// The date-time text of the status panels ("2026-01-01 12:00:00").
std::string DateTimeText(double value);

} // namespace recorder
