#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/AnalyzerState.h"
#include "analyzer/Texts.h"
#include "analyzer/TrendPage.h"
#include "analyzer/acquisition/ReplyDispatcher.h"
#include "analyzer/acquisition/RequestScheduler.h"
#include "analyzer/Ribbon.h"
#include "analyzer/acquisition/RecordingTransfer.h"
#include "analyzer/acquisition/UsbSupervisor.h"
#include "display/LiveView.h"
#include "display/RecordView.h"
#include "files/CsvExport.h"
#include "files/MeasurementFile.h"
#include "files/RecordFile.h"
#include "files/ReportPrinting.h"
#include "protocol/Frames.h"
#include "serial/LinkStatistics.h"
#include "serial/LinkStatisticsForm.h"
#include "serial/TComm.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"

namespace analyzer {

// The analyzer's main window as the logic sees it: the ribbon, the status and progress
// bars, the frames of the client area (one visible at a time), the window size, and
// the start-up, resize, page change and closing handlers. A Qt window shows it; tests
// drive it headless.
class TForm1 {
    // The ribbon's buttons exist before the units that drive them are made.
    std::map<int, std::unique_ptr<toolkit::Button>> buttons_;

public:
    // devices makes the serial device for each open (real ports unless a test says otherwise).
    TForm1(AnalyzerState& state, toolkit::EventLoop& loop, toolkit::Dialogs& dialogs,
           toolkit::SkinManager* skins = nullptr, serial::TComm::DeviceFactory devices = {});
    virtual ~TForm1();

    // Client area size of the form in normal and compact layout.
    static constexpr int kClientWidth = 1017;
    static constexpr int kClientHeight = 729;

    // Start-up, in the order the program runs it.
    void FormCreate();
    void Initialize_Variable();
    // Closing: sends the link-release read on the instrument's USB port; always allowed.
    bool FormCloseQuery();
    void FormResize();

    // Shows the frame for the current ribbon page and sub-page.
    void Feed();

    // Handlers.
    void sPageControl2PageChanging();
    void sPageControl2Change();
    void sCheckBox1Click();

    AnalyzerState& state() { return state_; }
    toolkit::Dialogs& dialogs() { return dialogs_; }
    toolkit::EventLoop& loop() { return loop_; }

    // The serial port of the instrument link and the request frame builders on it.
    serial::TComm Comm1;
    protocol::Communication Link;
    // What the link has done since start-up or the last reset: every frame written to
    // Comm1 is a request; the acquisition units count the replies, time-outs and resends.
    serial::LinkStatistics Statistics;
    // The link statistics window (the Measure page's button), shown without being modal.
    serial::LinkStatisticsForm StatisticsForm;

    // Opens Comm1 on its configured port and rate, raises DTR and RTS, enables the
    // measuring and recording buttons and asks the instrument for its settings.
    // Raises serial::ECommError when the port cannot be opened.
    void OpenInstrumentPort();

    // Ribbon and its buttons, sSpeedButton1 ... sSpeedButton25.
    toolkit::PageControl sPageControl2{"sPageControl2"};
    toolkit::Button& SpeedButton(int number);
    // Record page lists: sampling rate, record length, voltage range, current range.
    toolkit::ComboBox sComboBox1{"sComboBox1"}, sComboBox2{"sComboBox2"}, sComboBox3{"sComboBox3"},
        sComboBox4{"sComboBox4"};
    // Their labels: points per cycle, record length, voltage range, current range.
    toolkit::Label sLabel1{"sLabel1"}, sLabel3{"sLabel3"}, sLabel4{"sLabel4"}, sLabel5{"sLabel5"};
    // The compact display switch.
    toolkit::CheckBox sCheckBox1{"sCheckBox1"};
    toolkit::StatusBar sStatusBar1;
    toolkit::ProgressBar sProgressBar1{"sProgressBar1"};

    // Frames of the client area.
    toolkit::Control Frame_Test1{"Frame_Test1"}, Frame_About1{"Frame_About1"},
        Frame_Options{"Frame_Options"}, Frame_Instrument_Options{"Frame_Instrument_Options"},
        Frame_Record1{"Frame_Record1"}, Frame_Trend1{"Frame_Trend1"};
    // The software settings frame's skin list.
    toolkit::ComboBox Frame_Options_sComboBox2{"Frame_Options.sComboBox2"};
    // The calibration window: shown without being modal, created hidden.
    toolkit::Window Form2{"Form2"};

    // Window caption and client size; the window follows SetClientSize.
    std::string Caption = "Lumetra For TQX4870 PLUS V1.0";
    static constexpr const char* kApplicationTitle = "TQX4870 PLUS";
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);
    std::function<void(int width, int height)> OnClientSizeRequest;

    // The one-shot redraw timers of the live view and of the record view.
    toolkit::Timer Timer_UpdataDisplay;
    toolkit::Timer Timer_Updata_Record_Display;

    // Request scheduling: the 200 ms scheduler tick (one run per arming), the 2 s
    // watchdog of the measurement read and the 5 s keep-alive request.
    toolkit::Timer Continuous_Read_Timer;
    toolkit::Timer ReReadTimer;
    toolkit::Timer Vexlo_Connection_Timer1;

    // The acquisition of Comm1 (analyzer/acquisition): reply dispatch, request scheduling
    // and USB link supervision, each given the link and the controls it drives. The USB
    // supervisor's tick is the software settings frame's Timer1.
    ReplyDispatcher Dispatcher;
    RequestScheduler Scheduler;
    UsbSupervisor Supervisor;

    // The live view frame (panes, surfaces, clicks) and the measurement file commands
    // of the Measure page; both request their redraw through Timer_UpdataDisplay.
    display::TFrame_Test Frame_Test;
    files::TMeasurementFile MeasurementFile;
    // Comm1's receive event.
    void Comm1ReceiveData(serial::TComm& Sender) { Dispatcher.Comm1ReceiveData(Sender); }

    // Start-up steps filled by the subsystems that own them. An empty step does nothing.
    std::function<void()> LoadLanguage;
    std::function<void()> CreateSurfaces;
    std::function<void()> Search_Communication_Port;
    std::function<void()> Updata_Options;
    std::function<void()> OpenCommandLineFile;
    // Lays out the live view's panes (on start-up, resize and compact switch).
    std::function<void()> Initialize_Test_Form;
    // Redraws of the live view and of the record view.
    std::function<void()> RefreshLiveView;
    std::function<void()> RefreshRecordView;
    // Sends the link-release read (register 30000, 1 register) on the port in use.
    std::function<void()> SendLinkRelease;

    // The Record page: the record view (redrawn through Timer_Updata_Record_Display), the
    // record file commands and the recording transfer.
    display::TFrame_Record Frame_Record;
    files::TRecordFile RecordFile;
    RecordingTransfer Recording;
    // The CSV exports of the Measure and Record pages.
    files::TCsvExport CsvExport;
    // The print buttons of the Measure and Record pages; the program gives them the
    // printer's job and the settings frame's footer texts.
    files::TReports Reports;
    // The Trend page: logs every accepted measurement and shows trend logs.
    TrendPage Trend;
    // The zoom button of the Record page: steps the record view's samples per window.
    void sSpeedButton25Click();
    // Start-up: opens the file named by the first argument: a record file (.kqr3) into
    // the record view, a measurement file (.kqm3) into the live view; a file of another
    // kind is named in a message and not opened.
    void OpenCommandLineFiles(const std::vector<std::string>& arguments);

private:
    void wireRibbon();

    // Frames go out through Comm1's block write; each one written counts as a request
    // (the counting only looks on, the bytes go out as built).
    struct CommOutput : protocol::FrameOutput {
        CommOutput(serial::TComm& comm, serial::LinkStatistics& statistics, toolkit::EventLoop& loop)
            : comm(comm), statistics(statistics), loop(loop)
        {
        }
        bool PortOpen() const override { return comm.PortOpen(); }
        bool OutputBlockByte(const std::uint8_t* bytes, std::size_t length) override
        {
            const bool written = comm.OutputBlockByte(std::span<const std::uint8_t>(bytes, length), length);
            if (written)
                statistics.RequestSent(loop.monotonicMs());
            return written;
        }
        serial::TComm& comm;
        serial::LinkStatistics& statistics;
        toolkit::EventLoop& loop;
    };

    AnalyzerState& state_;
    CommOutput commOutput_;
    toolkit::EventLoop& loop_;
    toolkit::Dialogs& dialogs_;
    toolkit::SkinManager* skins_;
    int clientWidth_ = kClientWidth;
    int clientHeight_ = kClientHeight;
};

} // namespace analyzer
