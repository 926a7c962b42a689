// The Qt windows over the headless recorder: the Panel page layout and texts, menu items
// that click only enabled buttons, the secondary windows, and closing while recording.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QImageReader>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include "RecorderFixture.h"
#include "tests/ProgramDir.h"
#include "recorder/qt/MainWindow.h"
#include "recorder/qt/Windows.h"

using namespace recorder_test;

namespace {

// QApplication keeps a reference to argc and the argv pointers, so they are members built before
// app and outliving it; the 21-char array holds the 20-letter name and its terminator.
struct App {
    int argc = 1;
    char name[21] = "recorder_window_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// Returns the first action under the menu bar whose text matches exactly, or nullptr.
QAction* MenuItem(QMainWindow& window, const QString& text)
{
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Returns the first label under root with exactly this text, or nullptr.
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
    // The run goes on until the recorder falls back to kStopped, so the Panel labels show a
    // finished reading.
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
    // Only the switched-on channels' labels count here; every other label on the page is hidden.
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
    // EXIT hides the Qt window and also clears the settings form's own visible flag.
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
        // 2.6 s of the fixture's loop yields ten samples with these settings.
        f.loop.advance(2600);
        ASSERT_EQ(f.state().RecordControl.Count, 10);
        // Closing while recording must write the file first, so a fresh state reading it back
        // finds index 9, ten samples, and the record timer off.
        window.close();
    }
    recorder::RecorderState opened;
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "closing.kqb", opened.OpenControl);
    EXPECT_EQ(opened.OpenControl.LastIndex, 9);
    EXPECT_FALSE(f.form().RecordTimer.enabled());
}

TEST(RecorderWindow, ChartPagesCopyTheChartAndShowThePenImages)
{
    App app;
    RecorderFixture f(Settings("AB"));
    // The pen images the build drew beside the programs, decoded by Qt's reader.
    const fs::path built = test_support::BinDir() / "PenData";
    fs::create_directories(f.dir.path / "PenData");
    // Every pen image the build produced must decode as a 25 × 14 PNG and is copied beside the
    // fixture's settings, where the chart looks for it.
    for (const char* name : recorder::kPenImageNames) {
        QImageReader reader(QString::fromStdString((built / name).string()));
        EXPECT_EQ(reader.format(), "png") << name;
        EXPECT_EQ(reader.size(), QSize(25, 14)) << name;
        fs::copy_file(built / name, f.dir.path / "PenData" / name);
    }
    auto& o = f.state().OpenControl;
    for (int s = 0; s < 50; ++s)
        o.Values[1][s] = 100; // ChB at 40 % of the positive range
    o.Active = -1;
    o.LastIndex = 49;
    recorder::qt::MainWindow window(f.form(), f.recSet(), f.app->commForm);
    f.form().PageControl1.userSelect(recorder::TForm1::kOpenPage);
    window.resize(1100, 750);
    window.show();
    QApplication::processEvents();
    f.form().OpenChart.Draw();
    QApplication::processEvents();

    // A missing pen image would have raised a message, so an empty list means all were found.
    EXPECT_TRUE(f.dialogs.messages.empty()) << "every pen image found";
    auto* box = window.findChild<QWidget*>("OpenPaintBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), f.form().OpenChart.ChartBox.width());
    EXPECT_EQ(box->height(), f.form().OpenChart.ChartBox.height());
    const QImage shot = box->grab().toImage();
    // Seven rows below PenTop[1], half the 14-pixel pen height, the copied surface must show ChB's
    // red trace.
    const int y = f.form().OpenChart.PenTop[1] + 7;
    EXPECT_EQ(shot.pixelColor(5, y), QColor(255, 0, 0)) << "ChB's trace, copied from the surface";
    auto* pen = window.findChild<QLabel*>("Image14");
    ASSERT_NE(pen, nullptr);
    EXPECT_TRUE(f.form().OpenChart.Pens[1].loaded());
    EXPECT_EQ(pen->pixmap().size(), QSize(25, 14));
    EXPECT_EQ(pen->y(), f.form().OpenChart.PenTop[1]);
}
