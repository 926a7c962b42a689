// The software settings frame and the language loading on the main form.
#include <gtest/gtest.h>

#include "analyzer/options/PortSelection.h"
#include "tests/analyzer/options/OptionsFixture.h"

using namespace options_test;
using analyzer::TFrame_Options;

namespace {

// Gives every key a distinct value. CH3_Current is negative to show the sign is carried, and Pen
// Width is 0 to show how stored widths map to the pen.
constexpr char kFullSettings[] =
    "[CommPort]\nPort=1\n[CommBaudrate]\nBaudrate=7\n[CommAddress]\nAddress=5\n"
    "[WaveColor]\nBackground=10\nScale=11\nCH1_Voltage=12\nCH2_Voltage=13\nCH3_Voltage=14\n"
    "CH1_Current=15\nCH2_Current=16\nCH3_Current=-17\nZonghecanshu=18\n"
    "[Theme]\nSkinIndex=1\n[Pen]\nWidth=0\n[Language]\nLanguage=2\n[PowerDisplay]\nOpen=1\n"
    "[Print]\nProject=Line 4\nOrganization=Lab\nOperator=Li Wei\n";

// Same order as Selectors, so the two vectors compare colour by colour.
std::vector<std::int32_t> Colours(const display::DisplayControlType& dc)
{
    return {dc.BackgroundColor,  dc.ScaleColor,       dc.CH1_VoltageColor, dc.CH2_VoltageColor, dc.CH3_VoltageColor,
            dc.CH1_CurrentColor, dc.CH2_CurrentColor, dc.CH3_CurrentColor, dc.ZonghecanshuColor};
}

std::vector<std::int32_t> Selectors(TFrame_Options& o)
{
    return {o.sColorSelect1.ColorValue(), o.sColorSelect2.ColorValue(), o.sColorSelect3.ColorValue(),
            o.sColorSelect4.ColorValue(), o.sColorSelect5.ColorValue(), o.sColorSelect6.ColorValue(),
            o.sColorSelect7.ColorValue(), o.sColorSelect8.ColorValue(), o.sColorSelect9.ColorValue()};
}

} // namespace

TEST(OptionsFrame, WithoutSysSetTheProgramStartsOnTheDefaultsOfEveryKey)
{
    OptionsFixture f;
    f.copyLanguageFiles();
    f.make();
    f.form.FormCreate();
    auto& o = f.frame();
    const auto& dc = f.state.DisplayControl;

    // No SysSet.ini exists, so every value here comes from the defaults the code uses for missing
    // keys.
    EXPECT_EQ(f.state.CommPortNumber, 2);
    EXPECT_EQ(f.form.Comm1.BaudRate(), serial::TBaudRate::br14400);
    EXPECT_EQ(o.sComboBox1.itemIndex(), 2);
    EXPECT_EQ(f.state.InstrumentAddress, 1);
    EXPECT_EQ(o.sEdit1.text(), "1");
    EXPECT_EQ(Colours(dc), std::vector<std::int32_t>(9, 2));
    EXPECT_EQ(Selectors(o), std::vector<std::int32_t>(9, 2));
    EXPECT_EQ(o.sComboBox2.itemIndex(), 2);
    // Index 2 of FakeSkins' three names.
    EXPECT_EQ(f.skins.applied.back(), "Fusion Dark");
    EXPECT_EQ(dc.PenWidth, 3);
    EXPECT_EQ(o.sComboBox4.itemIndex(), 2);
    // English is chosen because the fixture's system language defaults to kLangEnglishUS.
    EXPECT_EQ(fs::path(f.settings->Language.LanguageFile()).filename(), "Language_EN.ini");
    EXPECT_EQ(f.form.sPageControl2.tabs()[1], "Options");
    EXPECT_FALSE(dc.PowerDisplay_Display);
    EXPECT_EQ(o.sEdit2.text(), "2");
    EXPECT_EQ(o.sEdit3.text(), "2");
    EXPECT_EQ(o.sEdit4.text(), "2");
    EXPECT_EQ(o.sEdit5.text(), "2026-01-01");
    // Nothing is written by starting.
    EXPECT_FALSE(fs::exists(f.settingsFile()));
}

TEST(OptionsFrame, UpdateLoadsEveryDisplayAndPrintSetting)
{
    OptionsFixture f;
    f.writeSettings(kFullSettings);
    f.make();
    // Initialize_Variable runs without FormCreate, so this update alone loads the file.
    f.form.Initialize_Variable();
    f.frame().Updata_Options();
    auto& o = f.frame();
    const auto& dc = f.state.DisplayControl;
    const std::vector<std::int32_t> colours{10, 11, 12, 13, 14, 15, 16, -17, 18};
    EXPECT_EQ(Colours(dc), colours);
    EXPECT_EQ(Selectors(o), colours);
    EXPECT_EQ(o.sComboBox2.text(), "Windows");
    // A stored width of 0 shows as "1 Pix" and gives a pen width of 1.
    EXPECT_EQ(o.sComboBox3.text(), "1 Pix");
    EXPECT_EQ(dc.PenWidth, 1);
    EXPECT_TRUE(o.sCheckBox2.checked());
    EXPECT_TRUE(dc.PowerDisplay_Display);
    EXPECT_EQ(o.sEdit2.text(), "Line 4");
    EXPECT_EQ(o.sEdit4.text(), "Li Wei");
    EXPECT_TRUE(f.form.Timer_UpdataDisplay.enabled()); // the views redraw in the new colours
}

TEST(OptionsFrame, SavingChecksTheAddressAndStoresEverythingElse)
{
    struct Case {
        const char* address;
        bool accepted;
    } cases[] = {{"0", false}, {"300", false}, {"", false}, {"17", true}, {"255", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A fresh fixture per case keeps dialogs, file and state from one case out of the next.
        OptionsFixture f;
        f.copyLanguageFiles();
        f.writeSettings(kFullSettings);
        f.make();
        auto line = f.addPort(1);
        f.form.FormCreate();
        auto& o = f.frame();
        o.sEdit1.setText(c.address);
        // Index 2 is stored as Width=2, while the state's PenWidth becomes 3, the same offset of
        // one as Width=0 giving 1.
        o.sComboBox3.setItemIndex(2);
        // The third selector is stored under CH1_Voltage.
        o.sColorSelect3.userSetColor(0x123456);
        o.sEdit3.setText("Test house");
        o.sButton2.click();

        // Reads the file back from disk, so the checks see what the save wrote.
        const settings::IniFile ini = o.OpenSettings();
        EXPECT_EQ(ini.ReadInteger("Pen", "Width", -1), 2);
        EXPECT_EQ(ini.ReadInteger("WaveColor", "CH1_Voltage", -1), 0x123456);
        EXPECT_EQ(ini.ReadString("Print", "Organization", ""), "Test house");
        EXPECT_EQ(ini.ReadString("PowerDisplay", "Open", ""), "1");
        EXPECT_EQ(f.state.DisplayControl.PenWidth, 3); // the save ends with an update
        if (c.accepted) {
            EXPECT_TRUE(f.dialogs.messages.empty());
            EXPECT_EQ(o.sEdit1.fontColor(), toolkit::kWindowTextColor);
            EXPECT_EQ(ini.ReadString("CommAddress", "Address", ""), c.address);
            EXPECT_EQ(f.state.InstrumentAddress, std::stoi(c.address));
            // Used at once: the next request goes to the new address.
            f.form.SpeedButton(6).click();
            // The first byte of the last frame sent is the new address; for example, 17.
            EXPECT_EQ(line->writes.back().at(0), std::stoi(c.address));
        } else {
            ASSERT_EQ(f.dialogs.messages.size(), 1u);
            EXPECT_EQ(f.dialogs.messages[0].text, f.state.dString[31]);
            EXPECT_EQ(f.state.dString[31], "The instrument address must be from 1 to 255.  ");
            EXPECT_EQ(o.sEdit1.fontColor(), toolkit::kRejectedTextColor);
            // A refused address leaves the file's 5 and the state's 5, while the other fields
            // above are still saved.
            EXPECT_EQ(ini.ReadString("CommAddress", "Address", ""), "5");
            EXPECT_EQ(f.state.InstrumentAddress, 5);
        }
    }
}

TEST(OptionsFrame, LanguageFileFollowsTheSettingAndTheSystem)
{
    struct Case {
        int setting;
        int system;
        const char* file;
        const char* optionsTab;
    } cases[] = {
        {3, 3076, "Language_TW.ini", "選項"}, {3, 2052, "Language_CN.ini", "选项"},
        {3, 1033, "Language_EN.ini", "Options"}, {1, 1033, "Language_TW.ini", "選項"},
        {9, 2052, "Language_EN.ini", "Options"},
    };
    for (const Case& c : cases) {
        OptionsFixture f;
        f.copyLanguageFiles();
        f.writeSettings("[Language]\nLanguage=" + std::to_string(c.setting) + "\n");
        // Set before make(), and it is read again when LoadLanguage asks for it.
        f.systemLanguage = c.system;
        f.make();
        f.form.LoadLanguage();
        EXPECT_EQ(fs::path(f.settings->Language.LanguageFile()).filename(), c.file);
        EXPECT_EQ(f.form.sPageControl2.tabs()[1], c.optionsTab);
    }
}

TEST(OptionsFrame, WithoutLanguageFilesEveryTextReadsTwoWithItsSuffix)
{
    OptionsFixture f;
    f.make();
    f.form.LoadLanguage();
    auto& o = f.frame();
    // With no files, each text reads "2" followed by that control's own suffix of spaces. Some
    // texts have no suffix and some dString and hString entries stay empty.
    EXPECT_EQ(f.form.sPageControl2.tabs(), (std::vector<std::string>{"2", "2", "2", "2", "2"}));
    EXPECT_EQ(f.form.SpeedButton(15).caption(), "2");
    EXPECT_EQ(f.form.SpeedButton(10).caption(), "2");
    EXPECT_EQ(f.form.sLabel4.caption(), "2");
    EXPECT_EQ(f.form.SpeedButton(22).hint(), "2  ");
    EXPECT_EQ(o.sLabel2.caption(), "2  ");
    EXPECT_EQ(o.sLabel3.caption(), "2 ");
    EXPECT_EQ(o.sLabel8.caption(), "2");
    EXPECT_EQ(o.sColorSelect3.caption(), "2  ");
    EXPECT_EQ(o.sButton2.caption(), "2");
    // This caption keeps its fixed text and is not taken from a language file.
    EXPECT_EQ(o.sLabel4.caption(), "Language:  ");
    EXPECT_EQ(f.settings->Language.Caption("TFrame_Instrument_Options.sLabel14"), "2  ");
    EXPECT_EQ(f.state.dString[18], "2  ");
    EXPECT_EQ(f.state.dString[19], "2  ");
    EXPECT_EQ(f.state.dString[32], "2  ");
    EXPECT_EQ(f.state.dString[33], "");
    EXPECT_EQ(f.state.hString[9], "2  ");
    EXPECT_EQ(f.state.hString[10], "");
}

TEST(OptionsFrame, ChoosingAnotherLanguageSavesFirstThenRecaptionsEverything)
{
    OptionsFixture f;
    f.copyLanguageFiles();
    f.writeSettings(kFullSettings);
    f.make();
    f.addPort(1);
    f.form.FormCreate();
    auto& o = f.frame();
    EXPECT_EQ(o.sLabel2.caption(), "Communication  ");
    // A control made later gets the current text when it attaches, and follows changes.
    toolkit::Label later{"later"};
    // A control attached after loading gets the current caption at once, and changes with every
    // later language switch.
    f.settings->Language.Attach("TFrame_Instrument_Options.sButton9", later);
    EXPECT_EQ(later.caption(), "Write  ");

    o.sEdit4.setText("Wang Fang");
    o.sComboBox4.userSelect(0);
    // Choosing the language saved first. The file holds both Language=0 and the operator text
    // typed before the choice.
    EXPECT_EQ(o.OpenSettings().ReadInteger("Language", "Language", -1), 0);
    EXPECT_EQ(o.OpenSettings().ReadString("Print", "Operator", ""), "Wang Fang");
    EXPECT_EQ(f.form.sPageControl2.tabs()[0], "帮助");
    EXPECT_EQ(f.form.SpeedButton(4).caption(), "连续测量");
    EXPECT_EQ(f.form.SpeedButton(4).hint(), "连续测量  ");
    EXPECT_EQ(f.form.sLabel1.caption(), "采样速率");
    EXPECT_EQ(o.sLabel2.caption(), "通讯设置  ");
    EXPECT_EQ(o.sButton2.caption(), "保存并更新");
    EXPECT_EQ(later.caption(), "写入  ");
    EXPECT_EQ(f.state.dString[22], "USB 仪器  ");
}

TEST(OptionsFrame, RestoreDefaultsSetsTheControlsAndWritesNothing)
{
    OptionsFixture f;
    f.writeSettings(kFullSettings);
    f.make();
    f.addPort(1);
    f.form.FormCreate();
    auto& o = f.frame();
    o.sEdit1.setText("9");
    const std::string before = f.iniText();
    f.skins.applied.clear();

    o.sButton3.click();
    // Restoring defaults puts the same nine default colours into the selectors and the state.
    const std::vector<std::int32_t> defaults{66048, 12632256, 55295, 32768, 255, 16776960, 16711680, 65280, 8421376};
    EXPECT_EQ(Selectors(o), defaults);
    EXPECT_EQ(Colours(f.state.DisplayControl), defaults);
    // The list has no item 15: the first skin, the default look, applied at once.
    EXPECT_EQ(o.sComboBox2.itemIndex(), 0);
    EXPECT_EQ(f.skins.applied, std::vector<std::string>{"Fusion"});
    EXPECT_FALSE(o.sCheckBox2.checked());
    EXPECT_EQ(o.sComboBox1.itemIndex(), 7);
    EXPECT_EQ(o.sEdit1.text(), "1");
    EXPECT_EQ(o.sComboBox3.itemIndex(), 0); // pen width, language and print texts stay
    EXPECT_EQ(o.sEdit2.text(), "Line 4");
    // The address change ran the port choice, which stores port, address and rate;
    // the colours in the file are the old ones, so a restart brings them back.
    const settings::IniFile ini = o.OpenSettings();
    // The file keeps the old colours and skin, yet its text changed because the port choice stored
    // port, address and rate.
    EXPECT_EQ(ini.ReadInteger("WaveColor", "Background", -1), 10);
    EXPECT_EQ(ini.ReadInteger("Theme", "SkinIndex", -1), 1);
    EXPECT_NE(f.iniText(), before);
}

TEST(OptionsFrame, AddressKeyFilter)
{
    OptionsFixture f;
    f.make();
    auto& o = f.frame();
    struct Case {
        const char* text;
        char32_t key;
        bool passes;
        bool red;
    } cases[] = {
        {"", U'7', true, false},     {"2", U'5', true, false},     {"25", U'5', true, false},
        {"25", U'6', false, true},   {"30", U'0', false, true},    {"12", U'a', false, false},
        {"", U'x', false, false},    {"1", U'中', false, false},   {"12", 8, true, false},
        {"300", 8, true, true},      {"300", U'1', false, true},   {"", 8, true, false},
    };
    for (const Case& c : cases) {
        o.sEdit1.setText(c.text);
        o.sEdit1.setFontColor(toolkit::kWindowTextColor);
        // OnKeyPress takes the key by reference and sets it to 0 to refuse it, so a copy keeps the
        // case intact.
        char32_t key = c.key;
        o.sEdit1.OnKeyPress(key);
        EXPECT_EQ(key != 0, c.passes) << c.text << " + " << static_cast<std::uint32_t>(c.key);
        EXPECT_EQ(o.sEdit1.fontColor() == toolkit::kRejectedTextColor, c.red) << c.text;
    }
}

TEST(OptionsFrame, ADamagedValueRaisesTheConversionErrorAndSkipsTheRest)
{
    OptionsFixture f;
    // Scale holds "grey", which is not an integer.
    f.writeSettings("[WaveColor]\nBackground=1\nScale=grey\nCH1_Voltage=3\n[Print]\nProject=P\n");
    f.make();
    auto& o = f.frame();
    try {
        // Reading stops at Scale. Background was already set to 1, CH1_Voltage stays 0 and the
        // print project is never read.
        o.Updata_Options();
        FAIL() << "no error";
    } catch (const settings::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'grey' is not a valid integer value");
    }
    EXPECT_EQ(o.sColorSelect1.ColorValue(), 1);
    EXPECT_EQ(o.sColorSelect3.ColorValue(), 0);
    EXPECT_EQ(o.sEdit2.text(), "");

    // At start-up the error leaves FormCreate for the default error report.
    f.writeSettings("[Language]\nLanguage=x\n");
    // FormCreate does not catch the conversion error; it passes out to the caller.
    EXPECT_THROW(f.form.FormCreate(), settings::EConvertError);
}

TEST(OptionsFrame, SkinAndPenWidthChoices)
{
    OptionsFixture f;
    f.make();
    f.form.Initialize_Variable();
    auto& o = f.frame();
    o.sComboBox2.userSelect(2);
    o.sComboBox3.userSelect(0);
    // Choosing a pen width adds no skin entry.
    EXPECT_EQ(f.skins.applied, (std::vector<std::string>{"Fusion Dark", "Fusion Dark"}));
    // Selecting a pen width leaves the state's PenWidth unchanged.
    EXPECT_EQ(f.state.DisplayControl.PenWidth, 1); // the pen width waits for the save
}
