// The Qt instrument settings frame on the headless frame: the key filter of its edits
// lets the keyboard move the focus on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "analyzer/qt/InstrumentFrame.h"
#include "tests/analyzer/instrument/InstrumentFixture.h"

namespace {

// One application for the length of a test.
struct App {
    int argc = 1;
    char name[26] = "instrument_frame_qt_test";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

} // namespace

TEST(InstrumentFrameQt, TabAndBacktabLeaveEveryFilteredEditWhileDigitsStillGoIn) {
    App app;
    instrument_test::InstrumentFixture f(instrument_test::QuietInstrument(), /*open=*/false);
    QWidget window;
    analyzer::qt::BuildInstrumentFrame(&window, f.frame);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The eight edits whose typed keys go through the frame's key filter.
    auto &o = f.frame;
    for (toolkit::Edit *control : {&o.sEdit8, &o.sEdit5, &o.sEdit9, &o.sEdit11, &o.sEdit2, &o.sEdit3,
                                   &o.sEdit1, &o.sEdit10}) {
        SCOPED_TRACE(control->name());
        auto *edit = window.findChild<QLineEdit *>(QString::fromStdString(control->name()));
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), edit);

        // A digit is still a typed character for the filter.
        control->setText("");
        QTest::keyClick(edit, Qt::Key_1);
        EXPECT_EQ(edit->text(), "1");

        QTest::keyClick(edit, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        EXPECT_NE(next, edit) << "Tab stayed in the edit";
        EXPECT_EQ(edit->text(), "1") << "Tab was typed into the edit";
        ASSERT_NE(next, nullptr);
        QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), edit) << "Backtab did not come back";

        QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), edit) << "Backtab stayed in the edit";
    }
}
