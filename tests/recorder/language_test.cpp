// The recorder's texts from the language files: the choice of the file, the texts
// applied, the Language menu, and missing files and keys. (That the shipped files hold
// every key is checked with the analyzer's keys in the shipped-files test.)
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolButton>

#include "RecorderFixture.h"
#include "recorder/Language.h"
#include "recorder/qt/MainWindow.h"
#include "settings/IniFile.h"

using namespace recorder_test;

namespace {

// A loader over the fixture's windows with its own language folder and system language.
recorder::TLanguage Loader(RecorderFixture &f, const std::string &dir, int systemLanguage) {
    return recorder::TLanguage(f.state(), f.form(), f.recSet(), f.app->commForm, f.app->ini, dir,
                               [systemLanguage] { return systemLanguage; });
}

} // namespace

// Settings 0 to 2 name the file; 3 follows the system's language.
TEST(RecorderLanguage, FileChosenBySettingAndSystemLanguage) {
    const struct {
        int setting;
        int system;
        const char *file;
        const char *fileMenu;
    } cases[] = {
        {0, 1033, "Language_CN.ini", "文件"}, {1, 2052, "Language_TW.ini", "檔案"},
        {2, 2052, "Language_EN.ini", "File"}, {3, 3076, "Language_TW.ini", "檔案"},
        {3, 1028, "Language_TW.ini", "檔案"}, {3, 2052, "Language_CN.ini", "文件"},
        {3, 1033, "Language_EN.ini", "File"}, {3, 4100, "Language_EN.ini", "File"},
    };
    for (const auto &c : cases) {
        RecorderFixture f(Settings("A") + "[Language]\nLanguage=" + std::to_string(c.setting) +
                          "\n[title]\ntitle=My recorder\n");
        auto loader = Loader(f, ShippedLanguageDir(), c.system);
        loader.LoadLanguage();
        EXPECT_EQ(fs::path(loader.LanguageFile()).filename(), c.file)
            << c.setting << " " << c.system;
        EXPECT_EQ(f.form().MainMenu1.File.caption(), c.fileMenu);
        EXPECT_EQ(f.form().Window.caption(), "My recorder");
    }
}

// What the English file puts where, with the padding and blanks the program adds.
TEST(RecorderLanguage, TextsAppliedToTheWindows) {
    RecorderFixture f(Settings("A") + "[Language]\nLanguage=2\n");
    Loader(f, ShippedLanguageDir(), 1033).LoadLanguage();
    auto &m = f.form().MainMenu1;
    EXPECT_EQ(m.New.caption(), "New");
    EXPECT_EQ(m.ExportExcel.caption(), "Export Excel");
    EXPECT_EQ(m.ComPort.caption(), "Com Port");
    EXPECT_EQ(m.RunItems[3].caption(), "Start recording");
    EXPECT_EQ(f.form().PageControl1.tabs()[2], "   Open Record   ");
    EXPECT_EQ(f.form().OpenChart.WaveGroup.caption(), "   Record wave   ");
    EXPECT_EQ(f.form().RecordChart.ParameterGroup.caption(), "   Parameters   ");
    EXPECT_EQ(f.form().RecordChart.DateLabel.caption(), "Date");
    EXPECT_EQ(f.recSet().Window.caption(), "Record settings");
    EXPECT_EQ(f.recSet().Headers[2].caption(), "Place name");
    EXPECT_EQ(f.recSet().RadioGroup1.items()[1], "Bus");
    EXPECT_EQ(f.app->commForm.BaudGroup.caption(), "Baud rate");
    EXPECT_EQ(f.app->commForm.Button1.caption(), "Search again");
    EXPECT_EQ(f.state().dString[21], "Searching...  ");
    EXPECT_EQ(f.app->commForm.SearchingText, "Searching...  ");
    EXPECT_EQ(f.state().hString[9], "Stop measuring  ");
    EXPECT_EQ(f.state().dString[32], ""); // only 0 .. 31 are read
}

// A missing file reads as an empty one: every text "2" (the menu titles "File"), and
// section names match without regard to case.
TEST(RecorderLanguage, MissingFileAndKeysAndSectionCase) {
    RecorderFixture f(Settings("A") + "[Language]\nLanguage=2\n");
    Loader(f, f.dir / "none", 1033).LoadLanguage();
    EXPECT_EQ(f.form().MainMenu1.File.caption(), "File");
    EXPECT_EQ(f.form().MainMenu1.About.caption(), "File");
    EXPECT_EQ(f.form().MainMenu1.New.caption(), "2");
    EXPECT_EQ(f.form().PageControl1.tabs()[0], "   2   ");
    EXPECT_EQ(f.state().dString[0], "2  ");
    EXPECT_EQ(f.state().hString[9], "2  ");
    // No [title] in SysSet.ini: the product's caption, not the "2" of a missing text.
    EXPECT_EQ(f.form().Window.caption(), recorder::kProductCaption);

    fs::create_directories(f.dir / "lang");
    WriteText(f.dir / "lang/Language_EN.ini",
              "[FILE]\nNEW=Neu\n[menu]\nfile=Datei\n[Dialog]\nD3=drei\n");
    Loader(f, f.dir / "lang", 1033).LoadLanguage();
    EXPECT_EQ(f.form().MainMenu1.New.caption(), "Neu");
    EXPECT_EQ(f.form().MainMenu1.Open.caption(), "2");
    EXPECT_EQ(f.form().MainMenu1.File.caption(), "Datei");
    EXPECT_EQ(f.form().MainMenu1.Run.caption(), "File");
    EXPECT_EQ(f.state().dString[3], "drei  ");
}

namespace {
// The settings with ChC's slave address (3 in Settings()) replaced.
std::string WithSlaveC(std::string settings, const std::string &address) {
    const std::size_t at = settings.find("[SlaveAddress]");
    const std::size_t key = settings.find("ChC=3\n", at);
    return settings.replace(key, 5, "ChC=" + address);
}
} // namespace

// A setting that is no number is reported at start-up and the start goes on: the
// language chosen, its texts and the caption all load, and the settings window applies
// every other channel row.
TEST(RecorderLanguage, StartLoadsTheTextsDespiteABadSetting) {
    const struct {
        const char *name;
        std::string settings;
        const char *reported;
        const char *fileMenu;
        bool applied; // what Start answers
    } cases[] = {
        {"slave address", WithSlaveC(Settings("ACD"), "x7") + "[Language]\nLanguage=0\n",
         "'x7' is not a valid integer value", "文件", false},
        {"language", Settings("ACD") + "[Language]\nLanguage=zh\n", "'zh' is not a valid integer value",
         "File", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f(c.settings + "[title]\ntitle=My recorder\n");
        ASSERT_EQ(f.dialogs.messages.size(), 1u);
        EXPECT_EQ(f.dialogs.messages[0].kind, toolkit::ScriptedDialogs::Message::Error);
        EXPECT_EQ(f.dialogs.messages[0].text, c.reported);
        EXPECT_EQ(f.form().MainMenu1.File.caption(), c.fileMenu);
        EXPECT_NE(f.form().MainMenu1.New.caption(), "2");
        EXPECT_NE(f.state().dString[21], "2  ");
        EXPECT_EQ(f.form().Window.caption(), "My recorder");
        // The rows after the bad one are applied too.
        EXPECT_EQ(f.state().comData.ChannelCount, 3);
        EXPECT_EQ(f.state().comData.LastChannel, 3);
        EXPECT_EQ(f.state().comData.SlaveAddress[3], 4);
        EXPECT_TRUE(f.form().PanelValues[3].visible());
        EXPECT_EQ(f.app->Start(false), c.applied);
    }
}

// Options > Language writes the choice to SysSet.ini and loads at once.
TEST(RecorderLanguage, LanguageMenuWritesTheSettingAndLoads) {
    RecorderFixture f(Settings("A") + "[Language]\nLanguage=0\n");
    auto &m = f.form().MainMenu1;
    ASSERT_EQ(m.Languages[3].caption(), "Auto");
    EXPECT_EQ(m.Languages[1].caption(), "Chinese (Traditional )");
    m.Languages[1].click();
    EXPECT_EQ(settings::IniFile(f.dir / "SysSet.ini").ReadString("Language", "Language", ""), "1");
    EXPECT_EQ(m.File.caption(), "檔案");
    m.Languages[3].click(); // the fixture's system is English
    EXPECT_EQ(settings::IniFile(f.dir / "SysSet.ini").ReadString("Language", "Language", ""), "3");
    EXPECT_EQ(m.File.caption(), "File");
}

// In the window: choosing a language from the menu re-captions the menu bar, its items
// and the page tabs at once.
TEST(RecorderLanguage, WindowFollowsTheLanguageMenu) {
    int argc = 1;
    char name[] = "language_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RecorderFixture f(Settings("A") + "[Language]\nLanguage=2\n");
    recorder::qt::MainWindow window(f.form(), f.recSet(), f.app->commForm);
    QMenuBar *bar = window.menuBar();
    ASSERT_EQ(bar->actions().size(), 4);
    EXPECT_EQ(bar->actions()[0]->text(), "File");
    QMenu *file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions()[2]->text(), "Export Excel");

    QAction *simplified = nullptr;
    for (QAction *a : bar->findChildren<QAction *>())
        if (a->text() == "Chinese (Simplified)")
            simplified = a;
    ASSERT_NE(simplified, nullptr);
    simplified->trigger();
    EXPECT_EQ(bar->actions()[0]->text().toStdString(), "文件");
    EXPECT_EQ(file->actions()[2]->text().toStdString(), "导出 Excel");
    EXPECT_EQ(bar->actions()[3]->text().toStdString(), "关于");
    QTabBar *tabs = window.findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "   面板   ");
}

// The toolbars' buttons and hints and the link statistics window follow the language
// menu as well, each language with its own words.
TEST(RecorderLanguage, ToolbarsAndStatisticsFollowTheLanguageMenu) {
    int argc = 1;
    char name[] = "language_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RecorderFixture f(Settings("A") + "[Language]\nLanguage=2\n");
    recorder::qt::MainWindow window(f.form(), f.recSet(), f.app->commForm);
    const auto tool = [&window](const char *object) {
        auto *button = window.findChild<QToolButton *>(object);
        return button ? button : throw std::runtime_error(std::string("no ") + object);
    };
    // Channel B reads a register of its own: its parameter list shows no parameter.
    f.recSet().RegisterEdit[1].setText("1000");
    f.recSet().RegisterChanged(1);
    const struct {
        int menuItem;
        const char *continuous, *stopRecording, *newer, *newerHint, *statistics, *close;
        const char *kindHeader, *holding, *notInCatalogue, *connect;
    } cases[] = {
        {0, "连续采样", "停止记录", "较新", "显示较新的数据（向最新方向移动 300 个）", "链路统计", "关闭", "类型",
         "保持寄存器", "不在目录中", "连接"},
        {1, "連續取樣", "停止記錄", "較新", "顯示較新的資料（往最新方向移動 300 筆）", "鏈路統計", "關閉", "類型",
         "保持暫存器", "不在目錄中", "連線"},
        {2, "Continuous sampling", "Stop recording", "Newer",
         "Show newer samples (300 back towards the newest)", "Link Statistics", "Close", "Kind", "Holding",
         "Not in the catalogue", "Connect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menuItem);
        f.form().MainMenu1.Languages[c.menuItem].click();
        EXPECT_EQ(tool("SeSkinSpeedButton6")->text().toStdString(), c.continuous);
        EXPECT_EQ(tool("SeSkinSpeedButton9")->text().toStdString(), c.stopRecording);
        for (const char *newer : {"SeSkinSpeedButton10", "SeSkinSpeedButton13"}) { // both charts
            EXPECT_EQ(tool(newer)->text().toStdString(), c.newer);
            EXPECT_EQ(tool(newer)->toolTip().toStdString(), c.newerHint);
        }
        EXPECT_EQ(f.form().StatisticsForm.Window.caption(), c.statistics);
        EXPECT_EQ(f.form().StatisticsForm.CloseButton.caption(), c.close);
        EXPECT_EQ(f.recSet().RegisterHeaders[0].caption(), c.kindHeader);
        EXPECT_EQ(f.recSet().KindBox[0].text(), c.holding);
        EXPECT_EQ(f.recSet().ParamBox[1].text(), c.notInCatalogue);
        EXPECT_EQ(f.app->commForm.TcpButton.caption(), c.connect);
    }
}
