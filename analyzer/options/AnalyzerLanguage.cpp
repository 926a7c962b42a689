/*
 * Puts the texts of the chosen language file onto the form's captions, hints and dialog strings.
 * Each CaptionEntry names an ini section and key, a suffix to append, and a target name. Attach
 * registers one or more caption setters per target name. LoadLanguage reads every entry, caches
 * the text under its target and calls each setter registered for that target. Because of the
 * cache, a setter attached after a load gets its text at once. A setter attached before a load
 * gets it when LoadLanguage runs.
 */
#include "analyzer/options/AnalyzerLanguage.h"

#include <filesystem>

#include "analyzer/MainForm.h"
#include "settings/IniFile.h"
#include "settings/LanguageChoice.h"

namespace analyzer {

namespace {
// Suffixes appended to the text read from the language file; each entry picks none, one or two
// spaces.
constexpr char kNone[] = "";
constexpr char kOne[] = " ";
constexpr char kTwo[] = "  ";
} // namespace

// These prefixes build the same strings as the INS macro that names the instrument frame's
// controls. For example, INS("sLabel2") gives "TFrame_Instrument_Options.sLabel2", so a table
// target and a control name can be matched as plain strings.
#define OPT(x) "TFrame_Options." x
#define INS(x) "TFrame_Instrument_Options." x
#define CAL(x) "Form2." x

// Keys are passed to ReadString exactly as written, trailing spaces included. One key may feed
// several targets, as "Calibrate" does. Targets starting with "sSpeedButton" are bound by the
// constructor. The other targets get text only once something attaches a setter under that name.
const CaptionEntry kCaptionTable[98] = {
    {"Menu", "HELP", kNone, "sTabSheet6"},
    {"Menu", "Options", kNone, "sTabSheet1"},
    {"Menu", "Measure", kNone, "sTabSheet2"},
    {"Menu", "Record", kNone, "sTabSheet3"},
    {"HELP", "About", kNone, "sSpeedButton15"},
    {"Options", "Instrument", kNone, "sSpeedButton1"},
    {"Options", "Applications", kNone, "sSpeedButton2"},
    {"Measure", "Clear_Integral", kNone, "sSpeedButton7"},
    {"Measure", "Run_Integral", kNone, "sSpeedButton9"},
    {"Measure", "Stop_Integral", kNone, "sSpeedButton23"},
    {"Measure", "Single_Test", kNone, "sSpeedButton6"},
    {"Measure", "Continuous_Test", kNone, "sSpeedButton4"},
    {"Measure", "Stop_Test", kNone, "sSpeedButton8"},
    {"Measure", "Link_Statistics", kNone, "sSpeedButton26"},
    {"Measure", "Start_Recording ", kNone, "sSpeedButton10"},
    {"Measure", "Stop_Recording ", kNone, "sSpeedButton24"},
    {"Measure", "U_Range ", kNone, "sLabel4"},
    {"Measure", "I_Range ", kNone, "sLabel5"},
    {"Measure", "Sampling_Rate ", kNone, "sLabel1"},
    {"Measure", "Record_Length ", kNone, "sLabel3"},
    {"Options", "Communication_Settings", kTwo, OPT("sLabel2")},
    {"Options", "Baudrate", kOne, OPT("sLabel3")},
    {"Options", "Port", kNone, OPT("sLabel8")},
    {"Options", "Slave_Address", kNone, OPT("sLabel1")},
    {"Options", "Rescan_Communication_Port", kNone, OPT("sButton1")},
    {"Options", "Display_Settings", kTwo, OPT("sLabel5")},
    {"Options", "Drawing_Color", kTwo, OPT("sLabel6")},
    {"Options", "CH1_Voltage_Waveform ", kTwo, OPT("sColorSelect3")},
    {"Options", "CH2_Voltage_Waveform", kTwo, OPT("sColorSelect4")},
    {"Options", "CH3_Voltage_Waveform", kTwo, OPT("sColorSelect5")},
    {"Options", "CH1_Current_Waveform ", kTwo, OPT("sColorSelect6")},
    {"Options", "CH2_Current_Waveform", kTwo, OPT("sColorSelect7")},
    {"Options", "CH3_Current_Waveform", kTwo, OPT("sColorSelect8")},
    {"Options", "Zonghecanshu_Color", kTwo, OPT("sColorSelect9")},
    {"Options", "Background_Color", kTwo, OPT("sColorSelect1")},
    {"Options", "Scale_Color", kTwo, OPT("sColorSelect2")},
    {"Options", "Waveform_Nib_Widths", kTwo, OPT("sLabel10")},
    {"Options", "Skin_Theme ", kTwo, OPT("sLabel7")},
    {"Options", "Power_waveform_display ", kTwo, OPT("sLabel9")},
    {"Options", "ON", kTwo, OPT("sCheckBox2")},
    {"Options", "Print_Settings", kTwo, OPT("sLabel11")},
    {"Options", "Project_Name", kTwo, OPT("sLabel12")},
    {"Options", "Measurement_Organization", kTwo, OPT("sLabel13")},
    {"Options", "Operator", kTwo, OPT("sLabel14")},
    {"Options", "Date", kTwo, OPT("sLabel15")},
    {"Options", "Default", kNone, OPT("sButton3")},
    {"Options", "Save_and_update", kNone, OPT("sButton2")},
    {"Options", "External_transformer_settings", kTwo, INS("sLabel2")},
    {"Options", "CT_phase_shift ", kTwo, INS("sLabel25")},
    {"Options", "Reference_frequency", kTwo, INS("sLabel8")},
    {"Options", "CT_Ratio", kTwo, INS("sLabel26")},
    {"Options", "PT_Ratio", kTwo, INS("sLabel30")},
    {"Options", "Sampling_Settings", kTwo, INS("sLabel6")},
    {"Options", "Trigger", kTwo, INS("sLabel22")},
    {"Options", "Crossover_filter_time", kTwo, INS("sLabel5")},
    {"Options", "Wiring", kTwo, INS("sLabel19")},
    {"Options", "Range_mode", kTwo, INS("sLabel20")},
    {"Options", "Voltage_range", kTwo, INS("sLabel21")},
    {"Options", "Current_range", kTwo, INS("sLabel23")},
    {"Options", "CT_Phase_Compensation", kTwo, INS("sLabel24")},
    {"Options", "Calculation_settings", kTwo, INS("sLabel10")},
    {"Options", "THD_Calculation", kTwo, INS("sLabel7")},
    {"Options", "Shift_filter", kTwo, INS("sLabel9")},
    {"Options", "Integral_stop_time", kTwo, INS("sLabel4")},
    {"Options", "Zero_Continuous_integration", kTwo, INS("sLabel16")},
    {"Options", "Instrument_communication_settings", kTwo, INS("sLabel11")},
    {"Options", "Baudrate", kTwo, INS("sLabel14")},
    {"Options", "Slave_Address", kTwo, INS("sLabel12")},
    {"Options", "This_setting_can_only_mount_a_single_instrument_on_BUS", kTwo, INS("sLabel13")},
    {"Options", "Write", kTwo, INS("sButton9")},
    {"Options", "Scan_Slave_Settings", kTwo, INS("sButton10")},
    {"Options", "Current_Slave_BaudRate", kTwo, INS("sLabel1")},
    {"Options", "Current_slave_address", kTwo, INS("sLabel3")},
    {"Options", "Status_Not_synchronized_with_the_instrument", kTwo, INS("sLabel42")},
    {"Options", "Default", kTwo, INS("sButton3")},
    {"Options", "Read_from_instrument", kTwo, INS("sButton1")},
    {"Options", "Saved_to_instrument  ", kTwo, INS("sButton2")},
    {"Options", "Automatic_send_time", kTwo, INS("sLabel17")},
    {"Calibration", "Voltage_calibration", kNone, CAL("GroupBox1")},
    {"Calibration", "Calibrate", kNone, CAL("Button1")},
    {"Calibration", "Clear_range_delay", kNone, CAL("Button31")},
    {"Calibration", "Calibrate_range_delay", kNone, CAL("Button32")},
    {"Calibration", "Current_calibration", kNone, CAL("GroupBox2")},
    {"Calibration", "Calibrate", kNone, CAL("Button2")},
    {"Calibration", "Angle_calibration", kNone, CAL("GroupBox3")},
    {"Calibration", "Calibrate", kNone, CAL("Button3")},
    {"Calibration", "Read_settings", kNone, CAL("Button9")},
    {"Calibration", "Return_to_zero", kNone, CAL("Button10")},
    {"Calibration", "Calculate", kNone, CAL("Button11")},
    {"Calibration", "Unlock", kNone, CAL("Button4")},
    {"Calibration", "Lock", kNone, CAL("Button27")},
    {"Calibration", "Restore_defaults", kNone, CAL("Button5")},
    {"Calibration", "Single_test", kNone, CAL("Button6")},
    {"Calibration", "Continuous_test", kNone, CAL("Button7")},
    {"Calibration", "Stop", kNone, CAL("Button8")},
    {"Calibration", "Calibrate_low_frequency", kNone, CAL("Button33")},
    {"Calibration", "Clear_compensation", kNone, CAL("Button34")},
    {"Calibration", "Clear_calibration", kNone, CAL("Button35")},
};

#undef OPT
#undef INS
#undef CAL

// Trend captions are kept in their own table; LoadLanguage reads them after kCaptionTable.
const CaptionEntry kTrendCaptionTable[5] = {
    {"Menu", "Trend", kNone, "sTabSheet7"},       {"Trend", "Log_File", kNone, "TrendFile"},
    {"Trend", "Start", kNone, "TrendStart"},       {"Trend", "Stop", kNone, "TrendStop"},
    {"Trend", "Open", kNone, "TrendOpen"},
};

// Attaching here before any load only registers setters; the texts arrive with the first
// LoadLanguage.
LanguageLoader::LanguageLoader(TForm1& form, settings::Locations files, std::function<int()> systemLanguage)
    : form_(form), files_(std::move(files)), systemLanguage_(std::move(systemLanguage))
{
    // An empty function falls back to settings::SystemLanguageId, so systemLanguage_ is always
    // callable in LoadLanguage.
    if (!systemLanguage_)
        systemLanguage_ = settings::SystemLanguageId;
    // The ribbon pages, in tab order.
    const char* sheets[] = {"sTabSheet6", "sTabSheet1", "sTabSheet2", "sTabSheet3", "sTabSheet7"};
    // The position in sheets is the tab index: the text for "sTabSheet6" goes to tab 0, and the
    // text for "sTabSheet7" goes to tab 4.
    for (int tab = 0; tab < 5; ++tab)
        Attach(sheets[tab], [this, tab](const std::string& text) { form_.sPageControl2.setTabCaption(tab, text); });
    for (const CaptionEntry& e : kCaptionTable) {
        const std::string target = e.target;
        // rfind with position 0 is a prefix test. The button number is the text after the
        // 12-character prefix: "sSpeedButton15" gives 15.
        if (target.rfind("sSpeedButton", 0) == 0)
            Attach(target, form_.SpeedButton(std::stoi(target.substr(12))));
    }
    // The Measure page's four range and rate labels use bare target names, matching the table
    // entries without a prefix.
    Attach("sLabel1", form_.sLabel1);
    Attach("sLabel3", form_.sLabel3);
    Attach("sLabel4", form_.sLabel4);
    Attach("sLabel5", form_.sLabel5);
    auto& trend = form_.Trend;
    Attach("TrendFile", trend.FileButton);
    Attach("TrendStart", trend.StartButton);
    Attach("TrendStop", trend.StopButton);
    Attach("TrendOpen", trend.OpenButton);
}

void LanguageLoader::Attach(const std::string& target, toolkit::Control& control)
{
    // The lambda holds a reference to the control, so the control must outlive this loader.
    Attach(target, [&control](const std::string& text) { control.setCaption(text); });
}

void LanguageLoader::Attach(const std::string& target, std::function<void(const std::string&)> setCaption)
{
    // The cached caption is applied first, and the setter is then kept so later loads update it.
    // Attaching twice under one target gives two setters, and both run.
    if (const auto it = captions_.find(target); it != captions_.end())
        setCaption(it->second);
    targets_.emplace(target, std::move(setCaption));
}

// Returns an empty string for a target no load has filled yet.
std::string LanguageLoader::Caption(const std::string& target) const
{
    const auto it = captions_.find(target);
    return it == captions_.end() ? std::string() : it->second;
}

void LanguageLoader::LoadLanguage()
{
    const settings::IniFile settings(files_.settingsFile, files_.settingsDefaults);
    // The stored language choice defaults to 2 when missing; LanguageFileIndex turns it and the
    // system language id into the file index.
    const int setting = settings.ReadInteger("Language", "Language", 2);
    const int index = settings::LanguageFileIndex(setting, systemLanguage_());
    languageFile_ = (std::filesystem::path(files_.languageDir) / settings::LanguageFileName(index)).string();
    const settings::IniFile texts(languageFile_);

    auto& s = form_.state();
    // D0 to D32 inclusive fill 33 dialog strings. A missing key reads as "2", and every string
    // ends in two spaces.
    for (int i = 0; i <= 32; ++i)
        s.dString[i] = texts.ReadString("Dialog", "D" + std::to_string(i), "2") + "  ";
    // Hint0 to Hint9 fill ten hints, which are handed to the speed buttons further down in the
    // same order.
    for (int i = 0; i <= 9; ++i)
        s.hString[i] = texts.ReadString("Hint", "Hint" + std::to_string(i), "2") + "  ";

    // One list lets a single loop handle both tables. Trend entries come last, so if a target
    // appeared in both, the trend text would be the one cached.
    std::vector<const CaptionEntry*> entries;
    for (const CaptionEntry& e : kCaptionTable)
        entries.push_back(&e);
    for (const CaptionEntry& e : kTrendCaptionTable)
        entries.push_back(&e);
    for (const CaptionEntry* entry : entries) {
        const CaptionEntry& e = *entry;
        // A missing key yields "2" followed by the entry's suffix; it is still cached and applied.
        const std::string caption = texts.ReadString(e.section, e.key, "2") + e.suffix;
        // Caching here is what lets Attach, called after this load, apply the text at once.
        captions_[e.target] = caption;
        const auto range = targets_.equal_range(e.target);
        for (auto it = range.first; it != range.second; ++it)
            it->second(caption);
    }
    // Hint i goes to the button numbered kHintButtons[i]; this relies on hString having been
    // refilled just above.
    for (int i = 0; i < 10; ++i)
        form_.SpeedButton(kHintButtons[i]).setHint(s.hString[i]);
    // The statistics texts are looked up in the same language file, with each caller's English
    // text as the default when a key is missing.
    form_.StatisticsForm.SetTexts(serial::ReadLinkStatisticsTexts(
        [&texts](const char* section, const char* key, const std::string& english) {
            return texts.ReadString(section, key, english);
        }));
}

} // namespace analyzer
