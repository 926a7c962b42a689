#include "analyzer/MainForm.h"

#include <stdexcept>

namespace analyzer {

namespace {
void Run(const std::function<void()>& step)
{
    if (step)
        step();
}
} // namespace

TForm1::TForm1(AnalyzerState& state, toolkit::EventLoop& loop, toolkit::Dialogs& dialogs,
               toolkit::SkinManager* skins)
    : sStatusBar1("sStatusBar1", std::vector<int>(std::begin(kStatusPanelWidths),
                                                   std::end(kStatusPanelWidths))),
      Timer_UpdataDisplay(loop, 150, false), Timer_Updata_Record_Display(loop, 150, false),
      state_(state), loop_(loop), dialogs_(dialogs), skins_(skins)
{
    sPageControl2.setTabs({"Help", "Options", "Measure", "Record"});
    for (const auto& spec : kRibbonButtons) {
        auto button = std::make_unique<toolkit::Button>("sSpeedButton" + std::to_string(spec.number));
        button->setCaption(spec.caption);
        button->setVisible(spec.visible);
        button->setEnabled(spec.enabled);
        buttons_[spec.number] = std::move(button);
    }
    wireRibbon();

    sComboBox1.setItems({"8   Point", "16 Point", "32 Point"});
    sComboBox1.setItemIndex(0);
    sComboBox2.setItems({"5 S", "10 S", "30 S", "60 S", "120 S"});
    sComboBox2.setItemIndex(0);
    sComboBox3.setItems({"10V", "20V", "50V", "100V", "200V ", "500V", "1000V"});
    sComboBox3.setItemIndex(0);
    sComboBox4.setItems({"0     (Min)", "1", "2", "3", "4", "5", "6    ", "7    (Max)"});
    sComboBox4.setItemIndex(7);

    sCheckBox1.setCaption("简洁显示");
    sCheckBox1.setVisible(false);
    sCheckBox1.OnClick = [this] { sCheckBox1Click(); };
    sProgressBar1.setMax(5);
    Form2.setVisible(false);

    for (toolkit::Control* frame :
         {&Frame_Test1, &Frame_About1, &Frame_Options, &Frame_Instrument_Options, &Frame_Record1})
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
}

TForm1::~TForm1() = default;

toolkit::Button& TForm1::SpeedButton(int number)
{
    auto it = buttons_.find(number);
    if (it == buttons_.end())
        throw std::out_of_range("no ribbon button sSpeedButton" + std::to_string(number));
    return *it->second;
}

void TForm1::wireRibbon()
{
    auto& dc = state_.DisplayControl;
    SpeedButton(15).OnClick = [this, &dc] {
        dc.Page_0_Second_level = 1;
        Feed();
    };
    SpeedButton(14).OnClick = [this, &dc] {
        dc.Page_0_Second_level = 2;
        Feed();
    };
    SpeedButton(1).OnClick = [this, &dc] {
        dc.Page_1_Second_level = 0;
        Feed();
    };
    SpeedButton(12).OnClick = [this] { SpeedButton(1).click(); };
    SpeedButton(2).OnClick = [this, &dc] {
        dc.Page_1_Second_level = 1;
        Feed();
    };
    // The calibration window is shown without being modal.
    SpeedButton(5).OnClick = [this] { Form2.setVisible(true); };
}

void TForm1::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    if (OnClientSizeRequest)
        OnClientSizeRequest(width, height);
}

void TForm1::Feed()
{
    const auto& dc = state_.DisplayControl;
    for (toolkit::Control* frame :
         {&Frame_Test1, &Frame_About1, &Frame_Options, &Frame_Instrument_Options, &Frame_Record1})
        frame->setVisible(false);
    toolkit::Control* shown = nullptr;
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
    default:
        break;
    }
    if (shown)
        shown->setVisible(true);
}

void TForm1::sPageControl2PageChanging()
{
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
    state_.DisplayMode = sCheckBox1.checked() ? 1 : 0;
    if (state_.DisplayMode == 1)
        SetClientSize(500, 350);
    else
        SetClientSize(1024, 768);
    Run(Initialize_Test_Form);
}

void TForm1::FormResize()
{
    Run(Initialize_Test_Form);
    Timer_UpdataDisplay.setEnabled(true);
    Timer_Updata_Record_Display.setEnabled(true);
}

bool TForm1::FormCloseQuery()
{
    if (state_.CommPortType == 1)
        Run(SendLinkRelease);
    return true;
}

void TForm1::Initialize_Variable()
{
    auto& s = state_;
    auto& dc = s.DisplayControl;
    s.Sampling_Data.TestTime = loop_.now();
    Run(CreateSurfaces);

    if (skins_) {
        Frame_Options_sComboBox2.setItems(skins_->skinNames());
        Frame_Options_sComboBox2.setItemIndex(Frame_Options_sComboBox2.items().empty() ? -1 : 0);
    }

    dc.Font1 = 8;
    dc.Font2 = 10;
    dc.Font3 = 11;
    dc.Font4 = 12;
    dc.Font5 = 14;
    dc.Font6 = 16;

    RecordView = RecordSwitches{};
    RecordView.Display_Number = 64;

    dc.Page_0_Second_level = 1;
    dc.Page_1_Second_level = 0;
    dc.First_level_menu = PageMeasure;
    dc.Display_THD_Index = 0;
    sPageControl2.setActivePage(PageMeasure);
    Feed();

    s.RecordFileTime = loop_.now();

    s.Communication_data.Error_Count = 0;
    s.DisplayMode = 0;
    s.Communication_data.Communication_Pointer = 0;
    for (int i = 0; i < 64; ++i)
        s.Communication_data.Task_flag[i] = false;

    dc.Display_WAVE_U1_Index = dc.Display_WAVE_U2_Index = dc.Display_WAVE_U3_Index = 1;
    dc.Display_WAVE_I1_Index = dc.Display_WAVE_I2_Index = dc.Display_WAVE_I3_Index = 1;
    dc.Display_WAVE_ALL_Index = 1;

    s.Sampling_Data.SamplingNumber = 512;
    s.Sampling_Data.N = 256;
    s.Sampling_Data.U1Gene = s.Sampling_Data.I1Gene = 1.0f;
    s.Sampling_Data.U2Gene = s.Sampling_Data.I2Gene = 1.0f;
    s.Sampling_Data.U3Gene = s.Sampling_Data.I3Gene = 1.0f;
}

void TForm1::FormCreate()
{
    Run(LoadLanguage);
    Initialize_Variable();
    // An error while opening the port is shown, and the rest of start-up is skipped;
    // the window still opens.
    try {
        Run(Search_Communication_Port);
    } catch (const std::exception& e) {
        dialogs_.error(e.what());
        return;
    }
    Run(Updata_Options);
    if (skins_ && Frame_Options_sComboBox2.itemIndex() >= 0)
        skins_->applySkin(Frame_Options_sComboBox2.text());
    Run(OpenCommandLineFile);
}

} // namespace analyzer
