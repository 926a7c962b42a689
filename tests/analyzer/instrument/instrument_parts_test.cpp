// The instrument's side joined to the software settings and the language file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analyzer/InstrumentParts.h"
#include "analyzer/MainForm.h"
#include "analyzer/options/AnalyzerSettings.h"
#include "analyzer/options/InstrumentOptionsLink.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"
#include "tests/TestPaths.h"

namespace fs = std::filesystem;

namespace {

struct Parts {
    fs::path dir;
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form{state, loop, dialogs};
    std::unique_ptr<analyzer::AnalyzerSettings> options;
    std::unique_ptr<analyzer::InstrumentParts> parts;

    explicit Parts(const std::string &settings) {
        std::string templ = (fs::temp_directory_path() / "pa-parts-XXXXXX").string();
        dir = mkdtemp(templ.data());
        std::ofstream(dir / "SysSet.ini") << settings;
        const settings::Locations files{
            (dir / "SysSet.ini").string(), {}, (fs::path(testpaths::SourceDir()) / "Language").string()};
        options =
            std::make_unique<analyzer::AnalyzerSettings>(form, files, nullptr, [] { return 1033; });
        parts = std::make_unique<analyzer::InstrumentParts>(form, files);
        analyzer::ConnectInstrumentParts(*options, *parts);
    }
    ~Parts() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string settingsText() const {
        std::stringstream s;
        s << std::ifstream(dir / "SysSet.ini").rdbuf();
        return s.str();
    }
};

} // namespace

TEST(InstrumentParts, CaptionsComeFromTheLanguageFile) {
    Parts p("[Language]\nLanguage=2\n");
    p.options->Language.LoadLanguage();
    auto &frame = p.parts->Frame_Instrument_Options;
    EXPECT_EQ(frame.sLabel26.caption(), "CT ratio  ");
    EXPECT_EQ(frame.sButton2.caption(), "Save to instrument  ");
    EXPECT_EQ(frame.sLabel42.caption(), "Status: not synchronized with the instrument  ");
    for (toolkit::Control *c : frame.CaptionedControls())
        EXPECT_NE(c->caption().rfind("2  ", 0), 0u)
            << c->name() << " has no text in the language file";
}

// The automatic send label, the calibration window and the link statistics window take
// their texts from the language chosen, and follow when it changes.
TEST(InstrumentParts, AutomaticSendCalibrationAndStatisticsFollowTheLanguage) {
    Parts p("[Language]\nLanguage=2\n");
    auto &frame = p.parts->Frame_Instrument_Options;
    auto &calibration = p.parts->Calibration;
    auto &statistics = p.form.StatisticsForm;
    const struct {
        int setting;
        const char *autoSend, *unlock, *voltage, *title, *firstLine, *reset;
    } cases[] = {
        {2, "Automatic send interval  ", "Unlock", "Voltage calibration", "Link Statistics",
         "Requests sent: 0", "Reset"},
        {0, "自动发送返回时间  ", "开锁", "电压校准", "链路统计", "已发送请求: 0", "清零"},
        {1, "自動傳送回應時間  ", "解鎖", "電壓校正", "鏈路統計", "已送出請求: 0", "歸零"},
        {2, "Automatic send interval  ", "Unlock", "Voltage calibration", "Link Statistics",
         "Requests sent: 0", "Reset"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        std::ofstream(p.dir / "SysSet.ini") << "[Language]\nLanguage=" << c.setting << "\n";
        p.options->Language.LoadLanguage();
        EXPECT_EQ(frame.sLabel17.caption(), c.autoSend);
        EXPECT_EQ(calibration.Button4.caption(), c.unlock);
        EXPECT_EQ(calibration.GroupBox1.caption(), c.voltage);
        for (toolkit::Control *control : calibration.CaptionedControls())
            EXPECT_NE(control->caption(), "2") << control->name() << " has no text in the language file";
        EXPECT_EQ(statistics.Window.caption(), c.title);
        EXPECT_EQ(statistics.Lines[0].caption(), c.firstLine);
        EXPECT_EQ(statistics.ResetButton.caption(), c.reset);
    }
    // The preset buttons keep their values, which they send.
    EXPECT_EQ(calibration.Button13.caption(), "220");
    EXPECT_EQ(calibration.Button19.caption(), "1.0003");
}

TEST(InstrumentParts, AnAcknowledgedAddressAndRateBecomeTheProgramsSettings) {
    Parts p("[CommBaudrate]\nBaudrate=7\n[CommAddress]\nAddress=1\n");
    p.parts->Frame_Instrument_Options.AdoptSlaveSettings(3, "7");
    const std::string text = p.settingsText();
    EXPECT_NE(text.find("Baudrate=3"), std::string::npos) << text;
    EXPECT_NE(text.find("Address=7"), std::string::npos) << text;
    EXPECT_EQ(p.state.InstrumentAddress, 7);
    EXPECT_EQ(p.form.Link.InstrumentAddress, 7);
}

TEST(InstrumentParts, UnlockReadsItsValueFromTheSettingsEachTime) {
    Parts p("[Calibration]\nUnlockValue=\n");
    p.parts->Calibration.Button4.click();
    ASSERT_EQ(p.dialogs.messages.size(), 1u);
    EXPECT_EQ(p.dialogs.messages[0].text, analyzer::instrument::TForm2::kNoUnlockValue);
    std::ofstream(p.dir / "SysSet.ini") << "[Calibration]\nUnlockValue=90\n";
    p.parts->Calibration.Button4.click();
    EXPECT_EQ(p.dialogs.messages.size(), 1u);
}
