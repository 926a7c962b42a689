// The port window: the search, the recorder's USB marker, rate and port changes.
#include <gtest/gtest.h>

#include "RecorderFixture.h"
#include "settings/IniFile.h"

using namespace recorder_test;

namespace {

// Two ports at COM3 (the recorder's USB device) and COM5 (a plain one), both on the line.
void AddPorts(RecorderFixture& f)
{
    WriteText(f.dir / "tty3", "");
    WriteText(f.dir / "tty5", "");
    f.app->ports.AddOverride(3, f.dir / "tty3", "USB\\VID_0483&PID_5737\\1");
    f.app->ports.AddOverride(5, f.dir / "tty5", "USB\\VID_0483&PID_5753\\2");
}

} // namespace

TEST(CommForm, ListsPortsMarksTheRecordersDeviceAndOpensTheConfiguredOne)
{
    RecorderFixture f("[CommPort]\nPort=3\n[CommBaudrate]\nBaudrate=7\n");
    f.form().Comm1.SetPortOpen(false);
    AddPorts(f);
    auto& w = f.app->commForm;
    w.Search();
    EXPECT_TRUE(w.Ready);
    const auto& items = w.RadioGroup1.items();
    ASSERT_GE(items.size(), 2u);
    EXPECT_NE(std::find(items.begin(), items.end(), "COM3         USB Port !"), items.end());
    // The analyzer's product code is no recorder.
    EXPECT_NE(std::find(items.begin(), items.end(), "COM5    "), items.end());
    EXPECT_EQ(w.RadioGroup1.text(), "COM3         USB Port !");
    EXPECT_TRUE(f.form().Comm1.PortOpen());
    EXPECT_EQ(f.line->openedPath, f.dir / "tty3");
    EXPECT_EQ(f.line->settings.baudRate, 115200);
    EXPECT_EQ(f.form().StatusBar1.panelText(0), "Port has been opened");

    // Another port by click, another rate from the list: stored and reopened.
    const int opens = f.line->openCount;
    w.RadioGroup1.userSelect(static_cast<int>(
        std::find(items.begin(), items.end(), "COM5    ") - items.begin()));
    EXPECT_EQ(f.line->openedPath, f.dir / "tty5");
    w.ComboBox1.userSelect(0);
    EXPECT_EQ(f.line->settings.baudRate, 4800);
    EXPECT_EQ(f.line->openCount, opens + 2);
    settings::IniFile ini(f.dir / "SysSet.ini");
    EXPECT_EQ(ini.ReadString("CommPort", "Port", ""), "5");
    EXPECT_EQ(ini.ReadString("CommBaudrate", "Baudrate", ""), "0");
}

TEST(CommForm, AbsentPortIsReportedOnceAndTheListStays)
{
    RecorderFixture f("[CommPort]\nPort=9\n");
    f.form().Comm1.SetPortOpen(false);
    AddPorts(f);
    auto& w = f.app->commForm;
    w.Search();
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, recorder::kPortNotFound);
    EXPECT_EQ(f.form().StatusBar1.panelText(0), "Connection Failed");
    EXPECT_EQ(w.RadioGroup1.itemIndex(), -1);
    EXPECT_GE(w.RadioGroup1.items().size(), 2u);
    EXPECT_FALSE(f.form().Comm1.PortOpen());
    // Without a rate key the recorder uses 14400 baud.
    EXPECT_EQ(f.form().Comm1.BaudRate(), serial::TBaudRate::br14400);
}
