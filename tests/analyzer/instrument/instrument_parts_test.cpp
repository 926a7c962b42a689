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
            (dir / "SysSet.ini").string(), {}, (fs::path(PA_SOURCE_DIR) / "Language").string()};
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
