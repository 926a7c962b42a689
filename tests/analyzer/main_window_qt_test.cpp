// The real main window's size at start-up and through the compact switch; the status
// bar's date-times in the user's form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>

#include "analyzer/MainForm.h"
#include "analyzer/qt/MainWindow.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"
#include "toolkit/qt/QtDateFormats.h"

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
