/*
 * Builds and wires the analyzer's main window logic. The constructor makes the ribbon buttons
 * first, then the serial port, the link, the acquisition units, the frames and the file commands,
 * each handed references to the shared AnalyzerState and to the controls it drives. The
 * constructor body then fills the lists, hides every frame, and routes timer ticks and button
 * clicks to the scheduler, recording, file and report units. Feed keeps at most one client-area
 * frame visible according to DisplayControl's menu levels, which page changes and ribbon clicks
 * update. FormCreate runs start-up in a fixed order, and optional hooks go through Run, so an
 * unassigned step is skipped.
 */
#include "analyzer/MainForm.h"

#include <stdexcept>

namespace analyzer {

namespace {

// Calling an empty std::function directly throws std::bad_function_call, so every optional hook of
// the form is called through here and does nothing when unset.
void Run(const std::function<void()>& step)
{
    if (step)
        step();
}

// One button per kRibbonButtons entry, named "sSpeedButton" plus its number and keyed by that
// number; a repeated number replaces the earlier button. Caption, visibility and enabled state
// come from the spec.
std::map<int, std::unique_ptr<toolkit::Button>> MakeRibbonButtons()
{
    std::map<int, std::unique_ptr<toolkit::Button>> buttons;
    for (const auto& spec : kRibbonButtons) {
        auto button = std::make_unique<toolkit::Button>("sSpeedButton" + std::to_string(spec.number));
        button->setCaption(spec.caption);
        button->setVisible(spec.visible);
        button->setEnabled(spec.enabled);
        buttons[spec.number] = std::move(button);
    }
    return buttons;
}

} // namespace

// Each acquisition unit gets its own InstrumentLink built from the same state, port, link, loop,
// dialogs and statistics, so they all share one connection. Link's callback stores every length it
// reports into Communication_data.MaxRxByte. The frames' and file commands' redraw callbacks only
// arm a one-shot timer, so the drawing happens later on the event loop. Reports' keep-alive
// callback reads one KeepAlive register at Link.InstrumentAddress.
TForm1::TForm1(AnalyzerState& state, toolkit::EventLoop& loop, toolkit::Dialogs& dialogs,
               toolkit::SkinManager* skins, serial::TComm::DeviceFactory devices)
    : buttons_(MakeRibbonButtons()), Comm1(loop, dialogs, std::move(devices)), Link(commOutput_, [&state](std::int32_t length) { state.Communication_data.MaxRxByte = length; }),
      StatisticsForm(Statistics, loop),
      sStatusBar1("sStatusBar1", std::vector<int>(std::begin(kStatusPanelWidths),
                                                   std::end(kStatusPanelWidths))),
      Timer_UpdataDisplay(loop, 150, false), Timer_Updata_Record_Display(loop, 10, false),
      Continuous_Read_Timer(loop, 200, false), ReReadTimer(loop, 2000, false),
      Vexlo_Connection_Timer1(loop, 5000, true),
      Dispatcher(InstrumentLink{state, Comm1, Link, loop, dialogs, Statistics},
                 {sStatusBar1, sProgressBar1, SpeedButton(button::StartRecording), Continuous_Read_Timer,
                  ReReadTimer, Timer_UpdataDisplay}),
      Scheduler(InstrumentLink{state, Comm1, Link, loop, dialogs, Statistics},
                {SpeedButton(button::SingleMeasure), SpeedButton(button::ContinuousMeasure),
                 SpeedButton(button::StopMeasure), sStatusBar1, sProgressBar1, Continuous_Read_Timer,
                 ReReadTimer}),
      Supervisor(InstrumentLink{state, Comm1, Link, loop, dialogs, Statistics}, {sStatusBar1}),
      Frame_Test(state.DisplayControl, state.Sampling_Data, state.DisplayMode, sStatusBar1,
                 [this] { Timer_UpdataDisplay.setEnabled(true); }),
      MeasurementFile(state.Sampling_Data, dialogs, state.dString,
                      [this] { Timer_UpdataDisplay.setEnabled(true); }),
      Frame_Record(state.DisplayControl, state.RecordData, state.RecordDataTemp.data, sStatusBar1, loop,
                   [this] { Timer_Updata_Record_Display.setEnabled(true); }),
      RecordFile(state.RecordDataStorage, state.RecordDataTemp, Frame_Record.sScrollBar1, dialogs, state.dString,
                 [this] { Timer_Updata_Record_Display.setEnabled(true); }),
      Recording(InstrumentLink{state, Comm1, Link, loop, dialogs, Statistics},
                {sComboBox1, sComboBox2, sComboBox3, sComboBox4, SpeedButton(button::SingleMeasure),
                 SpeedButton(button::ContinuousMeasure), SpeedButton(button::StopMeasure),
                 SpeedButton(button::StartRecording), sProgressBar1, sStatusBar1, Frame_Record.sScrollBar1,
                 Vexlo_Connection_Timer1, Timer_Updata_Record_Display}),
      CsvExport(state.Sampling_Data, state.RecordData, dialogs, state.dString),
      Reports(state.Sampling_Data, state.RecordData, state.DisplayControl, state.Instrument_SetData,
              Frame_Record.Switches, dialogs,
              {Vexlo_Connection_Timer1, nullptr, state.CommPortType, [this] { Run(SendLinkRelease); },
               [this] { Link.ReadInstrumentCommand(Link.InstrumentAddress, protocol::reg::KeepAlive, 1); }}),
      Trend(loop, dialogs, SpeedButton(button::ContinuousMeasure), SpeedButton(button::StopMeasure)),
      state_(state), commOutput_(Comm1, Statistics, loop), loop_(loop), dialogs_(dialogs), skins_(skins)
{
    // Comm1 as the form stores it: a receive event for every waiting byte, both modem
    // lines low until a port is opened for the instrument.
    Comm1.SetRThreshold(1);
    Comm1.SetAfterTrigger(false);
    // Every receive event goes through Comm1ReceiveData to the Dispatcher, which owns reply
    // parsing.
    Comm1.OnReceiveData = [this](serial::TComm& sender) { Comm1ReceiveData(sender); };
    // The address is copied again in OpenInstrumentPort, so a changed state address takes effect
    // at the next open.
    Link.InstrumentAddress = state.InstrumentAddress;
    // Used when the window closes on the USB port and by the Reports unit's callback.
    SendLinkRelease = [this] {
        Link.ReadInstrumentCommand(Link.InstrumentAddress, protocol::reg::LinkRelease, 1);
    };

    // activePage's index is stored as First_level_menu and compared with PageHelp through
    // PageTrend in Feed, so this tab order has to match those constants.
    sPageControl2.setTabs({"Help", "Options", "Measure", "Record", "Trend"});
    // Every accepted measurement goes to the trend log while the Trend page logs (the
    // headless commands put their own hook here).
    Dispatcher.MeasurementAccepted = [this] { Trend.MeasurementAccepted(state_.Sampling_Data); };
    // Recording replies are parsed by the Dispatcher but handled by the RecordingTransfer unit.
    Dispatcher.RecordingHeaderReceived = [this](std::span<const std::uint8_t> reply) {
        Recording.RecordingHeaderReceived(reply);
    };
    Dispatcher.RecordingPacketReceived = [this](std::span<const std::uint8_t> reply) {
        Recording.RecordingPacketReceived(reply);
    };
    // Called in the body, after every member it binds has been constructed.
    wireRibbon();

    sComboBox1.setItems({"8   Point", "16 Point", "32 Point"});
    sComboBox1.setItemIndex(0);
    sComboBox2.setItems({"5 S", "10 S", "30 S", "60 S", "120 S"});
    sComboBox2.setItemIndex(0);
    sComboBox3.setItems({"10V", "20V", "50V", "100V", "200V ", "500V", "1000V"});
    sComboBox3.setItemIndex(0);
    sComboBox4.setItems({"0     (Min)", "1", "2", "3", "4", "5", "6    ", "7    (Max)"});
    // The current range list starts at its last item, "(Max)"; the other lists start at their
    // first item.
    sComboBox4.setItemIndex(7);

    // The compact display switch is hidden, but its click handler still changes the layout if it
    // is clicked.
    sCheckBox1.setCaption("简洁显示");
    sCheckBox1.setVisible(false);
    sCheckBox1.OnClick = [this] { sCheckBox1Click(); };
    sProgressBar1.setMax(5);

    // All frames start hidden; Feed picks the visible one once the menu levels are set.
    for (toolkit::Control* frame :
         {&Frame_Test1, &Frame_About1, &Frame_Options, &Frame_Instrument_Options, &Frame_Record1,
          &Frame_Trend1})
        frame->setVisible(false);

    sPageControl2.OnChanging = [this] { sPageControl2PageChanging(); };
    sPageControl2.OnChange = [this] { sPageControl2Change(); };

    // Both redraw timers are one-shot: each run disables its timer first, so requests
    // that arrive before it fires merge into one redraw.
    Timer_UpdataDisplay.OnTimer = [this] {
        Timer_UpdataDisplay.setEnabled(false);
        Run(RefreshLiveView);
    };
    Timer_Updata_Record_Display.OnTimer = [this] {
        Timer_Updata_Record_Display.setEnabled(false);
        Run(RefreshRecordView);
    };

    // The scheduling timers only forward their ticks; RequestScheduler decides what each tick
    // sends.
    Continuous_Read_Timer.OnTimer = [this] { Scheduler.Continuous_Read_TimerTimer(); };
    ReReadTimer.OnTimer = [this] { Scheduler.ReReadTimerTimer(); };
    Vexlo_Connection_Timer1.OnTimer = [this] { Scheduler.Vexlo_Connection_Timer1Timer(); };

    // Frame_Test keeps pointers to the ribbon, the instrument settings and the loop's date
    // formats, all of which live as long as the form.
    Frame_Test.Ribbon = &sPageControl2;
    Frame_Test.Instrument_SetData = &state.Instrument_SetData;
    Frame_Test.Dates = &loop.dateFormats();
    // Default hooks; the program can reassign them after construction.
    Initialize_Test_Form = [this] { Frame_Test.Initialize_Test_Form(); };
    RefreshLiveView = [this] { Frame_Test.Refresh(); };
    RefreshRecordView = [this] { Frame_Record.Redraw(); };
}

TForm1::~TForm1() = default;

toolkit::Button& TForm1::SpeedButton(int number)
{
    // A number absent from kRibbonButtons throws std::out_of_range, so a wrong button constant
    // fails at construction instead of wiring nothing.
    auto it = buttons_.find(number);
    if (it == buttons_.end())
        throw std::out_of_range("no ribbon button sSpeedButton" + std::to_string(number));
    return *it->second;
}

void TForm1::wireRibbon()
{
    auto& dc = state_.DisplayControl;
    // Help sub-pages: button 15 sets level 1, which Feed shows as Frame_About1; button 14 sets
    // level 2, which Feed maps to no frame, leaving the Help area empty.
    SpeedButton(15).OnClick = [this, &dc] {
        dc.Page_0_Second_level = 1;
        Feed();
    };
    SpeedButton(14).OnClick = [this, &dc] {
        dc.Page_0_Second_level = 2;
        Feed();
    };
    // Options sub-pages: level 0 shows the instrument options, level 1 the software options. Feed
    // only shows them while the Options page is active; otherwise the level is kept for later.
    SpeedButton(1).OnClick = [this, &dc] {
        dc.Page_1_Second_level = 0;
        Feed();
    };
    // Button 12 reuses button 1's handler through a simulated click.
    SpeedButton(12).OnClick = [this] { SpeedButton(1).click(); };
    SpeedButton(2).OnClick = [this, &dc] {
        dc.Page_1_Second_level = 1;
        Feed();
    };
    // Measuring and the energy integral.
    SpeedButton(button::SingleMeasure).OnClick = [this] { Scheduler.sSpeedButton6Click(); };
    SpeedButton(button::ContinuousMeasure).OnClick = [this] { Scheduler.sSpeedButton4Click(); };
    SpeedButton(button::StopMeasure).OnClick = [this] { Scheduler.sSpeedButton8Click(); };
    SpeedButton(button::StartIntegral).OnClick = [this] { Scheduler.sSpeedButton9Click(); };
    SpeedButton(button::StopIntegral).OnClick = [this] { Scheduler.sSpeedButton23Click(); };
    SpeedButton(button::ClearIntegral).OnClick = [this] { Scheduler.sSpeedButton7Click(); };
    // The measurement file: open and save.
    SpeedButton(button::OpenMeasurement).OnClick = [this] { MeasurementFile.sSpeedButton22Click(); };
    SpeedButton(button::SaveMeasurement).OnClick = [this] { MeasurementFile.sSpeedButton21Click(); };
    SpeedButton(button::ExportMeasurement).OnClick = [this] { CsvExport.sSpeedButton19Click(); };
    SpeedButton(button::ExportRecord).OnClick = [this] { CsvExport.sSpeedButton18Click(); };
    SpeedButton(button::PrintMeasurement).OnClick = [this] { Reports.sSpeedButton20Click(); };
    SpeedButton(button::PrintRecord).OnClick = [this] { Reports.sSpeedButton17Click(); };
    // The Record page: start and stop recording, open and save a record file, zoom.
    SpeedButton(button::StartRecording).OnClick = [this] { Recording.sSpeedButton10Click(); };
    SpeedButton(button::StopRecording).OnClick = [this] { Recording.sSpeedButton24Click(); };
    SpeedButton(button::OpenRecord).OnClick = [this] { RecordFile.sSpeedButton11Click(); };
    SpeedButton(button::SaveRecord).OnClick = [this] { RecordFile.sSpeedButton16Click(); };
    SpeedButton(button::Zoom).OnClick = [this] { sSpeedButton25Click(); };
    // The calibration window and the link statistics are shown without being modal.
    SpeedButton(button::Calibration).OnClick = [this] { Form2.Show(); };
    SpeedButton(button::LinkStatistics).OnClick = [this] { StatisticsForm.Window.Show(); };
}

void TForm1::OpenInstrumentPort()
{
    // Closing first makes the reopen pick up the current port settings. If opening throws
    // serial::ECommError, the buttons and the settings request below are skipped.
    if (Comm1.PortOpen())
        Comm1.SetPortOpen(false);
    Comm1.SetPortOpen(true);
    Comm1.SetDTRStatus(true);
    Comm1.SetRTSStatus(true);
    for (int n : kMeasureButtons)
        SpeedButton(n).setEnabled(true);
    for (int n : kRecordButtons)
        SpeedButton(n).setEnabled(true);
    Link.InstrumentAddress = state_.InstrumentAddress;
    // The settings reply is handled by the Dispatcher; this only sends the request.
    Link.ReadInstrumentCommand(Link.InstrumentAddress, protocol::reg::Settings,
                               protocol::reg::SettingsCount);
}

void TForm1::sSpeedButton25Click()
{
    auto& r = state_.RecordData;
    // NextRecordZoom picks the next samples-per-window step; the redraw waits for the one-shot
    // record timer.
    r.Display_Number = display::NextRecordZoom(r.Display_Number);
    Timer_Updata_Record_Display.setEnabled(true);
}

void TForm1::OpenCommandLineFiles(const std::vector<std::string>& arguments)
{
    // The record file reader is tried first and the measurement reader only when it declines; an
    // empty argument list does nothing.
    if (arguments.empty() || RecordFile.OpenCommandLineFile(arguments) ||
        MeasurementFile.OpenCommandLineFile(arguments))
        return;
    // Only the first argument is named in the error.
    dialogs_.error("\"" + arguments.front() +
                   "\" was not opened: power-analyzer opens measurement files (.kqm3) and record files (.kqr3).");
}

void TForm1::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    // Without a size handler only the stored size changes and the window keeps its size.
    if (OnClientSizeRequest)
        OnClientSizeRequest(width, height);
}

void TForm1::Feed()
{
    const auto& dc = state_.DisplayControl;
    // All six frames are hidden first, so at most one is visible after Feed.
    for (toolkit::Control* frame :
         {&Frame_Test1, &Frame_About1, &Frame_Options, &Frame_Instrument_Options, &Frame_Record1,
          &Frame_Trend1})
        frame->setVisible(false);
    toolkit::Control* shown = nullptr;
    // Example: First_level_menu PageOptions with Page_1_Second_level 1 shows Frame_Options, and
    // level 2 shows nothing; a menu value outside the five pages also shows nothing.
    switch (dc.First_level_menu) {
    case PageHelp:
        if (dc.Page_0_Second_level == 1)
            shown = &Frame_About1;
        break;
    case PageOptions:
        if (dc.Page_1_Second_level == 0)
            shown = &Frame_Instrument_Options;
        else if (dc.Page_1_Second_level == 1)
            shown = &Frame_Options;
        break;
    case PageMeasure:
        shown = &Frame_Test1;
        break;
    case PageRecord:
        shown = &Frame_Record1;
        break;
    case PageTrend:
        shown = &Frame_Trend1;
        break;
    default:
        break;
    }
    if (shown)
        shown->setVisible(true);
}

void TForm1::sPageControl2PageChanging()
{
    // Both page events store whatever page activePage reports at that moment and refresh, so the
    // frame follows the new page whichever event first sees it.
    state_.DisplayControl.First_level_menu = static_cast<std::uint16_t>(sPageControl2.activePage());
    Feed();
}

void TForm1::sPageControl2Change()
{
    state_.DisplayControl.First_level_menu = static_cast<std::uint16_t>(sPageControl2.activePage());
    Feed();
}

void TForm1::sCheckBox1Click()
{
    // Compact mode asks for 500 by 350, normal mode for 1024 by 768; then the live view's panes
    // are laid out again for the new size.
    state_.DisplayMode = sCheckBox1.checked() ? 1 : 0;
    if (state_.DisplayMode == 1)
        SetClientSize(500, 350);
    else
        SetClientSize(1024, 768);
    Run(Initialize_Test_Form);
}

void TForm1::FormResize()
{
    // After the panes are laid out, both views are redrawn through their one-shot timers, so
    // several resizes before a tick give one redraw each.
    Run(Initialize_Test_Form);
    Timer_UpdataDisplay.setEnabled(true);
    Timer_Updata_Record_Display.setEnabled(true);
}

bool TForm1::FormCloseQuery()
{
    // The link-release read is only sent when the port type is the instrument's USB port; closing
    // is never refused.
    if (state_.CommPortType == kInstrumentUsbPort)
        Run(SendLinkRelease);
    return true;
}

void TForm1::Initialize_Variable()
{
    auto& s = state_;
    auto& dc = s.DisplayControl;
    s.Sampling_Data.TestTime = loop_.now();
    // Surfaces are created before Feed shows the Measure frame that draws on them.
    Run(CreateSurfaces);

    if (skins_) {
        Frame_Options_sComboBox2.setItems(skins_->skinNames());
        // Index -1 when there are no skins, so FormCreate skips applying one.
        Frame_Options_sComboBox2.setItemIndex(Frame_Options_sComboBox2.items().empty() ? -1 : 0);
    }

    dc.Font1 = 8;
    dc.Font2 = 10;
    dc.Font3 = 11;
    dc.Font4 = 12;
    dc.Font5 = 14;
    dc.Font6 = 16;

    Frame_Record.Switches = display::RecordWaveSwitches{};
    s.RecordData.Display_Number = 64;

    dc.Page_0_Second_level = 1;
    dc.Page_1_Second_level = 0;
    dc.First_level_menu = PageMeasure;
    dc.Display_THD_Index = 0;
    // Feed is also called directly, so the Measure frame shows whether or not setting the active
    // page raises a change event.
    sPageControl2.setActivePage(PageMeasure);
    Feed();

    s.RecordDataTemp.data = loop_.now();

    s.Communication_data.Error_Count = 0;
    s.DisplayMode = 0;
    s.Communication_data.Communication_Pointer = 0;
    for (int i = 0; i < 64; ++i)
        s.Communication_data.Task_flag[i] = false;

    dc.Display_WAVE_U1_Index = dc.Display_WAVE_U2_Index = dc.Display_WAVE_U3_Index = 1;
    dc.Display_WAVE_I1_Index = dc.Display_WAVE_I2_Index = dc.Display_WAVE_I3_Index = 1;
    dc.Display_WAVE_ALL_Index = 1;

    // Defaults before any measurement: 512 samples, N of 256 and a gain of 1.0 on all three
    // voltage and current channels.
    s.Sampling_Data.SamplingNumber = 512;
    s.Sampling_Data.N = 256;
    s.Sampling_Data.U1Gene = s.Sampling_Data.I1Gene = 1.0f;
    s.Sampling_Data.U2Gene = s.Sampling_Data.I2Gene = 1.0f;
    s.Sampling_Data.U3Gene = s.Sampling_Data.I3Gene = 1.0f;
}

void TForm1::FormCreate()
{
    Run(LoadLanguage);
    // Language is loaded before the defaults and the port search, so their texts and messages use
    // it.
    Initialize_Variable();
    // An error while opening the port is shown; start-up goes on without the port, so
    // the settings, the skin and a measurement file named on the command line still
    // take effect.
    try {
        Run(Search_Communication_Port);
    } catch (const std::exception& e) {
        dialogs_.error(e.what());
    }
    Run(Updata_Options);
    // The skin selected in the list is applied only when the list has a selection.
    if (skins_ && Frame_Options_sComboBox2.itemIndex() >= 0)
        skins_->applySkin(Frame_Options_sComboBox2.text());
    // The command-line file opens last, after the defaults, the options and the skin are in place,
    // so its contents are not overwritten.
    Run(OpenCommandLineFile);
}

} // namespace analyzer
