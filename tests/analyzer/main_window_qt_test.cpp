// The real main window's size at start-up and through the compact switch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>

#include "analyzer/MainForm.h"
#include "analyzer/qt/MainWindow.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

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
