// The Qt settings frame on the headless frame: typed keys go through the address
// filter, the port list and the texts follow the controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "analyzer/qt/OptionsFrame.h"
#include "tests/analyzer/options/OptionsFixture.h"

using namespace options_test;

namespace {

// One application for the length of a test.
struct App {
    // QApplication keeps references to argc and argv. They are declared before `app` so they are
    // built first and outlive it.
    int argc = 1;
    // 22 bytes hold the 21-character name plus its terminating null.
    char name[22] = "options_frame_qt_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// Delivers only a KeyPress, synchronously through sendEvent, with no matching release.
void Type(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
}

} // namespace

TEST(OptionsFrameQt, TypedKeysPassTheAddressFilter)
{
    App app;
    OptionsFixture f;
    f.make();
    QWidget frame;
    analyzer::qt::BuildOptionsFrame(&frame, f.frame());
    auto* address = frame.findChild<QLineEdit*>("TFrame_Options.sEdit1");
    ASSERT_NE(address, nullptr);
    auto& edit = f.frame().sEdit1;

    struct Case {
        const char* before;
        int key;
        const char* text;
        const char* after;
        bool red;
    } cases[] = {
        {"25", Qt::Key_5, "5", "255", false},
        {"25", Qt::Key_6, "6", "25", true},
        {"12", Qt::Key_A, "a", "12", false},
        {"300", Qt::Key_Backspace, "\b", "30", false}, // shortened, then checked again
        {"7", Qt::Key_Left, "", "7", false},           // keys without a character pass
    };
    for (const Case& c : cases) {
        edit.setText(c.before);
        edit.setFontColor(toolkit::kWindowTextColor);
        // Puts the cursor at the end so a typed character appends; for example, "25" plus "5"
        // gives "255".
        address->setCursorPosition(address->text().size());
        Type(address, c.key, QString::fromUtf8(c.text));
        EXPECT_EQ(address->text().toStdString(), c.after) << c.before << " + " << c.text;
        EXPECT_EQ(edit.text(), c.after) << c.before << " + " << c.text;
        // The font colour is not checked for Backspace.
        if (c.key != Qt::Key_Backspace) {
            EXPECT_EQ(edit.fontColor() == toolkit::kRejectedTextColor, c.red) << c.before << " + " << c.text;
        }
    }
}

TEST(OptionsFrameQt, ThePortListAndTheTextsFollowTheFrame)
{
    App app;
    OptionsFixture f;
    f.copyLanguageFiles();
    f.make();
    QWidget frame;
    analyzer::qt::BuildOptionsFrame(&frame, f.frame());
    // The items are set on the frame's model, and the Qt group box must follow with one radio
    // button per item.
    f.frame().sRadioGroup1.setItems({"COM1    ", "COM7         USB instrument  "});
    f.frame().sRadioGroup1.setItemIndex(1);
    const auto radios = frame.findChild<QGroupBox*>("TFrame_Options.sRadioGroup1")->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_TRUE(radios[1]->isChecked());
    EXPECT_EQ(radios[1]->text().toStdString(), "COM7         USB instrument  ");

    // Recaptions from the copied language files. With no language set, the English file gives the
    // button its text, trailing spaces included.
    f.form.LoadLanguage();
    EXPECT_EQ(frame.findChild<QToolButton*>("TFrame_Options.sColorSelect3")->text().toStdString(), "U1 waveform  ");
}
