// The Qt windows over the headless recorder: the Panel page layout and texts, menu items
// that click only enabled buttons, the secondary windows, and closing while recording.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include "RecorderFixture.h"
#include "recorder/qt/MainWindow.h"
#include "recorder/qt/Windows.h"

using namespace recorder_test;

namespace {

struct App {
    int argc = 1;
    char name[21] = "recorder_window_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

QAction* MenuItem(QMainWindow& window, const QString& text)
{
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

QLabel* LabelWithText(QWidget& root, const QString& text)
{
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    return nullptr;
}

} // namespace

TEST(RecorderWindow, PanelPageShowsSwitchedOnChannelsInThreeColumns)
{
    App app;
    RecorderFixture f(Settings("AEH"));
    recorder::qt::MainWindow window(f.form(), f.recSet(), f.app->commForm);
    f.form().PageControl1.userSelect(recorder::TForm1::kPanelPage);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    f.form().SeSkinSpeedButton5.click();
    ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == recorder::kStopped; }));
    QApplication::processEvents();

    // ChH: slave 8, parameter 7 (Power) in W.
    QLabel* value = LabelWithText(window, "8.008 KW");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->size(), QSize(175, 33));
    EXPECT_TRUE(value->isVisible());
    QWidget* page = value->parentWidget();
    const int w = page->width(), h = page->height();
    // Channel 7: column 1, row 2.
    EXPECT_EQ(value->x(), static_cast<int>(std::lround((w / 3) * 0.1)) + w / 3);
    EXPECT_EQ(value->y(), static_cast<int>(std::lround((h / 4) * 0.4)) + 2 * (h / 4));
    // Switched-off channels are hidden.
    int shown = 0;
    for (QLabel* l : page->findChildren<QLabel*>())
        shown += l->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 6);
    EXPECT_NE(LabelWithText(window, "Requesting: Slave 8"), nullptr);
}

TEST(RecorderWindow, MenuItemsClickOnlyEnabledButtonsAndOpenTheSecondaryWindows)
{
    App app;
    RecorderFixture f(Settings("A"));
    recorder::qt::MainWindow window(f.form(), f.recSet(), f.app->commForm);
    QWidget* settingsWindow = recorder::qt::BuildRecSetWindow(f.recSet(), &window);
    window.show();

    // Start recording is disabled until a file is made: its menu item does nothing.
    MenuItem(window, "Start recording")->trigger();
    EXPECT_TRUE(f.dialogs.messages.empty());
    EXPECT_EQ(f.state().SampleMode, recorder::kStopped);
    // The Run menu's texts come from the English language file (Measure/Continuous_Test).
    MenuItem(window, "Continuous")->trigger();
    EXPECT_EQ(f.state().SampleMode, recorder::kContinuous);

    MenuItem(window, "Record Set")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(settingsWindow->isVisible());
    for (QPushButton* b : settingsWindow->findChildren<QPushButton*>())
        if (b->text() == "EXIT")
            b->click();
    EXPECT_FALSE(settingsWindow->isVisible());
    EXPECT_FALSE(f.recSet().Window.visible());
}

TEST(RecorderWindow, ClosingWhileRecordingSavesEverySample)
{
    App app;
    RecorderFixture f(Settings("A", 1, 0, 4));
    f.dialogs.saveNames.push_back(f.dir / "closing.kqb");
    {
        recorder::qt::MainWindow window(f.form(), f.recSet(), f.app->commForm);
        window.show();
        MenuItem(window, "New")->trigger();
        MenuItem(window, "Start recording")->trigger();
        f.loop.advance(2600);
        ASSERT_EQ(f.state().RecordControl.Count, 10);
        window.close();
    }
    recorder::RecorderState opened;
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "closing.kqb", opened.OpenControl);
    EXPECT_EQ(opened.OpenControl.LastIndex, 9);
    EXPECT_FALSE(f.form().RecordTimer.enabled());
}
