#pragma once

namespace analyzer {

// The ribbon pages, in tab order (the tab index is DisplayControl.First_level_menu).
enum RibbonPage { PageHelp = 0, PageOptions = 1, PageMeasure = 2, PageRecord = 3, PageTrend = 4 };

// Which picture a ribbon button shows.
enum class RibbonIcon {
    None, About, Manual, Home, InstrumentSettings, SoftwareSettings, RecordSettings, PrintSettings,
    Open, Save, Print, Export, IntegralClear, IntegralStart, IntegralStop, Single, Continuous, Stop,
    Calibrate, Zoom, RecordStart, RecordStop, Statistics
};

// One button of the ribbon as the form lays it out: number n of sSpeedButton<n>, its page,
// its default caption (replaced by the language file), and its state at start.
struct RibbonButtonSpec {
    int number;
    RibbonPage page;
    const char* caption;
    RibbonIcon icon;
    bool visible;
    bool enabled;
};

// In the order the buttons stand on their pages.
inline constexpr RibbonButtonSpec kRibbonButtons[] = {
    {15, PageHelp, "关于", RibbonIcon::About, true, true},
    {14, PageHelp, "用户手册", RibbonIcon::Manual, false, true},
    {12, PageHelp, "Vexlo 主页", RibbonIcon::Home, false, true},
    {1, PageOptions, "仪器设置", RibbonIcon::InstrumentSettings, true, true},
    {2, PageOptions, "软件设置", RibbonIcon::SoftwareSettings, true, true},
    {3, PageOptions, "记录设置", RibbonIcon::RecordSettings, false, true},
    {13, PageOptions, "打印设置", RibbonIcon::PrintSettings, false, true},
    {22, PageMeasure, "", RibbonIcon::Open, true, true},
    {21, PageMeasure, "", RibbonIcon::Save, true, true},
    {20, PageMeasure, "", RibbonIcon::Print, true, true},
    {19, PageMeasure, "", RibbonIcon::Export, true, true},
    {7, PageMeasure, "积分清零", RibbonIcon::IntegralClear, true, true},
    {9, PageMeasure, "启动积分", RibbonIcon::IntegralStart, true, true},
    {23, PageMeasure, "停止积分", RibbonIcon::IntegralStop, true, true},
    {6, PageMeasure, "单次测量", RibbonIcon::Single, true, false},
    {4, PageMeasure, "连续测量", RibbonIcon::Continuous, true, false},
    {8, PageMeasure, "停止测量", RibbonIcon::Stop, true, false},
    {26, PageMeasure, "链路统计", RibbonIcon::Statistics, true, true},
    {5, PageMeasure, "校准", RibbonIcon::Calibrate, false, true},
    {11, PageRecord, "", RibbonIcon::Open, true, true},
    {16, PageRecord, "", RibbonIcon::Save, true, true},
    {17, PageRecord, "", RibbonIcon::Print, true, true},
    {18, PageRecord, "", RibbonIcon::Export, true, true},
    {25, PageRecord, "", RibbonIcon::Zoom, true, true},
    {10, PageRecord, "启动录制", RibbonIcon::RecordStart, true, false},
    {24, PageRecord, "停止录制", RibbonIcon::RecordStop, true, false},
};

constexpr int kHighestSpeedButton = 26;

// The numbers of the ribbon buttons the logic names (sSpeedButton<n>).
namespace button {
constexpr int SingleMeasure = 6;
constexpr int ContinuousMeasure = 4;
constexpr int StopMeasure = 8;
constexpr int ClearIntegral = 7;
constexpr int StartIntegral = 9;
constexpr int StopIntegral = 23;
constexpr int OpenMeasurement = 22;
constexpr int SaveMeasurement = 21;
constexpr int Calibration = 5;
constexpr int StartRecording = 10;
constexpr int StopRecording = 24;
constexpr int OpenRecord = 11;
constexpr int SaveRecord = 16;
constexpr int Zoom = 25;
constexpr int ExportMeasurement = 19;
constexpr int ExportRecord = 18;
constexpr int PrintMeasurement = 20;
constexpr int PrintRecord = 17;
constexpr int LinkStatistics = 26;
} // namespace button

// Single and continuous measurement; start and stop recording.
inline constexpr int kMeasureButtons[] = {button::SingleMeasure, button::ContinuousMeasure};
inline constexpr int kRecordButtons[] = {button::StartRecording, button::StopRecording};

// Status bar panel widths in pixels: each holds the longest text the program writes
// into it in every language at the default font (port and link state; the progress
// bar; the measurement's or recording's date-time in the user's form; the measurement
// and recording state; the packet count or the instrument's time stamp), with room to
// spare for a wider face.
inline constexpr int kStatusPanelWidths[] = {130, 120, 240, 250, 180};

} // namespace analyzer
