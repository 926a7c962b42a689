// The data files that ship with the programs: every key the programs read is there.
#include <gtest/gtest.h>

#include "analyzer/options/AnalyzerLanguage.h"
#include "recorder/ToolbarTexts.h"
#include "serial/LinkStatisticsForm.h"
#include "settings/IniFile.h"
#include "tests/analyzer/options/OptionsFixture.h"

using namespace options_test;
using settings::IniFile;

namespace {

// Checks the shipped language files and SysSet.ini against the keys the programs read.
// LanguageKeys gathers section/key pairs from the analyzer caption tables, the numbered dialog and
// hint keys, a fixed recorder list, the recorder toolbar table and the serial statistics keys. The
// first test reads each of those keys from every language file. The second reads fixed integer
// values from SysSet.ini and checks that some other keys exist. Key is the plain section/key pair
// that both tests hand to IniFile.
struct Key {
    std::string section, key;
};

// Every text key of the analyzer and of the recorder.
std::vector<Key> LanguageKeys()
{
    std::vector<Key> keys;
    for (const auto& e : analyzer::kCaptionTable)
        keys.push_back({e.section, e.key});
    for (const auto& e : analyzer::kTrendCaptionTable)
        keys.push_back({e.section, e.key});
    // D0 through D32 inclusive, so 33 dialog keys.
    for (int i = 0; i <= 32; ++i)
        keys.push_back({"Dialog", "D" + std::to_string(i)});
    // Hint0 through Hint9, so ten keys.
    for (int i = 0; i <= 9; ++i)
        keys.push_back({"Hint", "Hint" + std::to_string(i)});
    // The recorder keys that no shown table holds, listed by section; "file" and "File" both
    // appear as section names.
    const std::vector<std::pair<const char*, std::vector<const char*>>> recorder = {
        {"Menu", {"File", "Options", "Run", "About"}},
        {"file", {"new"}},
        {"File", {"open", "Export", "Exit"}},
        {"Options", {"Com_Port", "record"}},
        {"Measure", {"Single_Test", "Continuous_Test", "Stop_Test", "Start_Recording", "Stop_Recording"}},
        {"Form", {"Panel", "Record", "Open_Record", "Record_Wave", "Parameters", "Data", "Time", "Record_Setting",
                  "Sampling_Settings", "Slave_address", "Register_address", "Place_name", "Unit", "Sample_step",
                  "Save_step", "Mode", "Single_Slave_Mode", "Bus_Mode", "BaudRate", "PortNumber", "Search_again"}},
    };
    for (const auto& [section, names] : recorder)
        for (const char* name : names)
            keys.push_back({section, name});
    for (const auto& t : recorder::kToolbarTexts)
        keys.push_back({recorder::kToolbarSection, t.key});
    for (const char* key : serial::kStatisticsKeys)
        keys.push_back({serial::kStatisticsSection, key});
    return keys;
}

} // namespace

TEST(ShippedFiles, EveryLanguageFileHoldsEveryKey)
{
    const auto keys = LanguageKeys();
    // English is read once, as the reference that the translated sections must differ from.
    const IniFile en((SourceDir() / "Language" / "Language_EN.ini").string());
    for (const char* name : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"}) {
        const IniFile ini((SourceDir() / "Language" / name).string());
        for (const Key& k : keys) {
            const std::string text = ini.ReadString(k.section, k.key, "");
            // A key fails when ReadString returns the "" default, meaning it is missing or empty,
            // or when its text is exactly "2".
            EXPECT_FALSE(text.empty() || text == "2") << name << ": " << k.section << "/" << k.key;
            // The Chinese files are translated, not copies of the English one.
            const bool translated = k.section == "Menu" || k.section == "Calibration" ||
                                    k.section == "Statistics" || k.section == "Toolbar" ||
                                    k.key == "Automatic_send_time";
            // English is skipped because it would be compared with itself. For CN and TW, each key
            // in the listed sections and Automatic_send_time must read differently from English.
            if (std::string(name) != "Language_EN.ini" && translated) {
                EXPECT_NE(text, en.ReadString(k.section, k.key, "")) << name << ": " << k.key;
            }
        }
        // D22 must contain "USB" in every language, English included.
        EXPECT_NE(ini.ReadString("Dialog", "D22", "").find("USB"), std::string::npos) << name;
    }
}

TEST(ShippedFiles, SysSetHoldsEveryKeyWithTheDefaultColours)
{
    const IniFile ini((SourceDir() / "SysSet.ini").string());
    // With ReadInteger's default of -1, a missing key fails, because no expected value is -1.
    const std::vector<std::pair<Key, int>> expected = {
        {{"WaveColor", "Background"}, 66048},      {{"WaveColor", "Scale"}, 12632256},
        {{"WaveColor", "CH1_Voltage"}, 55295},     {{"WaveColor", "CH2_Voltage"}, 32768},
        {{"WaveColor", "CH3_Voltage"}, 255},       {{"WaveColor", "CH1_Current"}, 16776960},
        {{"WaveColor", "CH2_Current"}, 16711680},  {{"WaveColor", "CH3_Current"}, 65280},
        {{"WaveColor", "Zonghecanshu"}, 8421376},  {{"Pen", "Width"}, 1},
        {{"Language", "Language"}, 3},             {{"PowerDisplay", "Open"}, 0},
        {{"CommAddress", "Address"}, 1},           {{"CommBaudrate", "Baudrate"}, 7},
        {{"Theme", "SkinIndex"}, 0},
    };
    for (const auto& [k, value] : expected)
        EXPECT_EQ(ini.ReadInteger(k.section, k.key, -1), value) << k.section << "/" << k.key;
    // The CommPort and Print keys are checked only for presence, not for value.
    EXPECT_TRUE(ini.ValueExists("CommPort", "Port"));
    for (const char* key : {"Project", "Organization", "Operator"})
        EXPECT_TRUE(ini.ValueExists("Print", key)) << key;
}
