// The real main window's size at start-up and through the compact switch; the status
// bar's date-times in the user's form, and every status text fitting its panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSize>
#include <QStatusBar>
#include <string>
#include <vector>

#include "analyzer/MainForm.h"
#include "analyzer/Texts.h"
#include "canvas/PrintText.h"
#include "display/RecordView.h"
#include "settings/IniFile.h"
#include "analyzer/qt/MainWindow.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"
#include "toolkit/qt/QtDateFormats.h"
#include "tests/TestPaths.h"

TEST(MainWindowQt, StartUpAndTheCompactSwitchSetTheSameKindOfSize) {
    int argc = 1;
    char name[] = "main_window_qt_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);
    analyzer::qt::MainWindow window(form);
    window.show();
    QApplication::processEvents();
    // The whole form, status bar included.
    EXPECT_EQ(window.size(), QSize(1017, 729));

    form.sCheckBox1.toggle();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(500, 350));
    form.sCheckBox1.toggle();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1024, 768));
}

// A virtual clock whose date-time forms are a German user's (dd.MM.yy).
struct GermanLoop : toolkit::VirtualEventLoop {
    toolkit::qt::QtDateFormats german{QLocale(QLocale::German, QLocale::Germany)};
    const toolkit::DateFormats &dateFormats() const override { return german; }
};

TEST(MainWindowQt, TestTimeAndRecordTimeBothFollowTheUsersDateForm) {
    int argc = 1;
    char name[] = "main_window_qt_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    GermanLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);
    const double when = toolkit::EncodeDateTime(2026, 3, 4, 5, 6, 7);

    state.Sampling_Data.TestTime = when;
    form.Frame_Test.Refresh();
    EXPECT_EQ(form.sStatusBar1.panelText(2), "Test Time: 04.03.26 05:06:07");

    state.RecordDataTemp.data = when;
    form.Frame_Record.Redraw();
    EXPECT_EQ(form.sStatusBar1.panelText(2), "Record Time: 04.03.26 05:06:07");
}

// Every text the program writes into a status panel, in each language, at the widest it
// can be, fits the panel's label at the window's default font: nothing is cut off.
TEST(MainWindowQt, EveryStatusTextFitsItsPanel) {
    int argc = 1;
    char name[] = "main_window_qt_test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);
    analyzer::qt::MainWindow window(form);
    window.show();
    QApplication::processEvents();
    const auto labels = window.statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 5);

    // Texts of the language files, as the program appends its two blanks to them.
    namespace t = analyzer::text;
    const std::size_t panel0[] = {t::ReadingSetup, t::SetupWritten, t::SetupRead, t::Searching,
                                  t::PortNotFoundStatus, t::PortOpened, t::UsbLost, t::UsbReconnected};
    const std::size_t panel3[] = {t::MeasurementReceived, t::SettingsSaved, t::CommunicationChanged,
                                  t::Measuring};
    std::vector<std::vector<std::string>> texts(5);
    for (const char *file : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"}) {
        const settings::IniFile language(std::string(testpaths::SourceDir()) + "/Language/" + file);
        const auto d = [&](std::size_t i) {
            return language.ReadString("Dialog", "D" + std::to_string(i), "") + "  ";
        };
        for (std::size_t i : panel0)
            texts[0].push_back(d(i));
        for (std::size_t i : panel3)
            texts[3].push_back(d(i));
    }
    // Built texts at their longest: the most samples and packets a recording holds, a
    // time stamp of nine digits with sign and exponent, and late date-times in the forms
    // of the three languages' users and ISO.
    texts[3].push_back("Total Sampling Points: " + std::to_string(protocol::kRecordSamples));
    texts[4].push_back("Total Sample Packet: " +
                       std::to_string(protocol::kRecordSamples / protocol::kPacketSamples + 1));
    texts[4].push_back(canvas::TimestampStatusText(-8.88888888e-38f));
    texts[4].push_back(canvas::TimestampStatusText(88888.888f));
    const double late = toolkit::EncodeDateTime(2028, 12, 28, 23, 58, 58);
    std::vector<std::unique_ptr<toolkit::DateFormats>> forms;
    forms.push_back(std::make_unique<toolkit::DateFormats>());
    for (QLocale locale : {QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::Chinese, QLocale::Taiwan),
                           QLocale(QLocale::English, QLocale::UnitedStates)})
        forms.push_back(std::make_unique<toolkit::qt::QtDateFormats>(locale));
    for (const auto &dates : forms) {
        texts[2].push_back(canvas::TestTimeStatusText(late, *dates));
        texts[2].push_back(display::RecordTimeStatusText(late, *dates));
    }

    for (int panel = 0; panel < 5; ++panel) {
        const QLabel *label = labels[panel];
        const QFontMetrics metrics(label->font());
        for (const std::string &text : texts[panel])
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(text)), label->contentsRect().width())
                << "panel " << panel << ": \"" << text << "\"";
    }
}
