// The settings window: defaults, row auto-fill, modes, OK and EXIT.
#include <gtest/gtest.h>

#include "RecorderFixture.h"
#include "recorder/Steps.h"
#include "settings/IniFile.h"

using namespace recorder_test;

// With no settings file the settings window starts in bus mode with every channel off; channel F's
// slave and offset defaults, 2000 ms timers and a 60 s save step apply, and no message is raised.
TEST(RecSet, FreshInstallStartsInBusModeAllOffTwoAndSixtySeconds)
{
    RecorderFixture f;
    EXPECT_EQ(f.recSet().Mode(), recorder::kBusMode);
    EXPECT_EQ(f.state().comData.ChannelCount, 0);
    EXPECT_EQ(f.state().comData.LastChannel, 0);
    EXPECT_EQ(f.state().comData.SlaveAddress[5], 2);
    EXPECT_EQ(f.state().comData.RegisterOffset[5], 4);
    EXPECT_EQ(f.form().RecordTimer.interval(), 2000);
    EXPECT_EQ(f.form().GridTimer.interval(), 2000);
    EXPECT_EQ(f.form().TimerSave.interval(), 60000);
    EXPECT_FALSE(f.form().PanelValues[0].visible());
    EXPECT_EQ(f.form().PanelNames[0].caption(), "2");
    EXPECT_TRUE(f.dialogs.messages.empty());
}

TEST(RecSet, StepsAndTheEmptySampleItem)
{
    RecorderFixture f(Settings("B", 1, 0, 3));
    // " 120 S" saves every 12 s.
    EXPECT_EQ(f.form().TimerSave.interval(), 12000);
    // The sample step gives 250 ms; choosing item 15 and pressing OK leaves that interval as it
    // was.
    EXPECT_EQ(f.form().RecordTimer.interval(), 250);
    EXPECT_EQ(f.state().comData.LastChannel, 1);
    EXPECT_EQ(f.state().comData.ChannelCount, 1);
    EXPECT_EQ(f.form().ProgressBar1.max(), 0);
    f.recSet().ComboBox13.setItemIndex(15);
    f.recSet().Button1.click();
    EXPECT_EQ(f.form().RecordTimer.interval(), 250);
}

TEST(RecSet, SingleSlaveModeCopiesChannelASlaveAndRenamesRows)
{
    RecorderFixture f(Settings("A", recorder::kBusMode));
    auto& w = f.recSet();
    EXPECT_TRUE(w.SlaveEdit[3].enabled());
    EXPECT_EQ(w.PlaceEdit[7].text(), "2"); // stored names stay at load
    // Single-slave mode disables every slave edit but ChA's and copies ChA's address into all
    // twelve rows, renaming each row "#slave parameter" with its unit; the recorder state keeps
    // slave 8 until OK.
    w.RadioGroup1.userSelect(recorder::kSingleSlaveMode);
    EXPECT_FALSE(w.SlaveEdit[3].enabled());
    w.SlaveEdit[0].userSetText("7");
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(w.SlaveEdit[k].text(), "7") << k;
    EXPECT_EQ(w.PlaceEdit[7].text(), "#7 Power");
    EXPECT_EQ(w.UnitEdit[7].text(), "W");
    EXPECT_EQ(w.PlaceEdit[0].text(), "#7 True RMS Voltage");
    // Nothing is applied before OK.
    EXPECT_EQ(f.state().comData.SlaveAddress[7], 8);
    w.RadioGroup1.userSelect(recorder::kBusMode);
    EXPECT_TRUE(w.SlaveEdit[3].enabled());
    // Back in bus mode, choosing parameter 2 for a row renames it and sets its unit from the
    // catalogue.
    w.ParamBox[2].userSelect(2);
    EXPECT_EQ(w.PlaceEdit[2].text(), "#7 Frequency");
    EXPECT_EQ(w.UnitEdit[2].text(), "Hz");
}

TEST(RecSet, OkWritesEverythingAndExitKeepsTheTyping)
{
    RecorderFixture f(Settings("A"));
    auto& w = f.recSet();
    // 300 does not fit a slave byte; its low eight bits, 300 − 256 = 44, are what OK applies,
    // while the INI file keeps the typed text.
    w.SlaveEdit[4].userSetText("300"); // low 8 bits: 44
    w.SwitchBox[4].toggle();
    // EXIT applies nothing, so channel E stays off, but the typed 300 stays in the edit for the
    // next OK.
    w.Button2.click();
    EXPECT_FALSE(f.state().comData.Switch[4]);
    EXPECT_EQ(w.SlaveEdit[4].text(), "300");
    w.Button1.click();
    EXPECT_TRUE(f.state().comData.Switch[4]);
    EXPECT_EQ(f.state().comData.SlaveAddress[4], 44);
    EXPECT_EQ(f.state().comData.LastChannel, 4);
    EXPECT_EQ(f.state().comData.UnitName[4], w.UnitEdit[4].text());
    settings::IniFile ini(f.dir / "SysSet.ini");
    EXPECT_EQ(ini.ReadString("SlaveAddress", "ChE", ""), "300");
    EXPECT_EQ(ini.ReadString("Switch", "ChE", ""), "1");
    EXPECT_EQ(ini.ReadString("PlaceName", "ChE", ""), w.PlaceEdit[4].text());
    EXPECT_EQ(ini.ReadString("Mode", "Mode", ""), "1");
    EXPECT_EQ(ini.ReadString("SaveStep", "Time", ""), "0");

    // A slave address that is no number raises the conversion error on OK, once the
    // other rows are applied; that channel keeps its address.
    w.SlaveEdit[1].userSetText("x");
    w.SlaveEdit[2].userSetText("9");
    // The error comes after every other row is applied: channel B keeps its old slave 2 while
    // channel C takes 9.
    EXPECT_THROW(w.Button1.click(), settings::EConvertError);
    EXPECT_EQ(f.state().comData.SlaveAddress[1], 2);
    EXPECT_EQ(f.state().comData.SlaveAddress[2], 9);
}

TEST(RecSet, MissingCataloguesAreReportedAndTheSettingsStillLoad)
{
    // Without the catalogue files two messages appear, the first naming Parameter.txt, yet both
    // channels load and the parameter list still has 14 entries.
    RecorderFixture f(Settings("AC"), 5000, /*catalogues*/ false);
    ASSERT_EQ(f.dialogs.messages.size(), 2u);
    EXPECT_NE(f.dialogs.messages[0].text.find("Parameter.txt"), std::string::npos);
    EXPECT_EQ(f.state().comData.ChannelCount, 2);
    EXPECT_EQ(f.recSet().ParamBox[0].items().size(), 14u);
}

TEST(RecSet, ParameterPastTheBlockReadsNothingOutsideIt)
{
    // A catalogue of 70 parameters; ChA picks the 70th, outside the 64-value block.
    RecorderFixture f("[Switch]\nChA=1\n[RegisterAddress]\nChA=69\n[Mode]\nMode=0\n[SlaveAddress]\nChA=1\n", 5000,
                      false);
    std::string lines;
    for (int p = 0; p < 70; ++p)
        lines += "P" + std::to_string(p) + "\n";
    WriteText(f.dir / "Parameter.txt", lines);
    WriteText(f.dir / "Unit.txt", "V\n");
    // Rerunning FormCreate loads the 70-line catalogue just written; parameter 69 gives offset 2 ×
    // 69 = 138, beyond the 64-value block, so ChannelValue returns 0 although every data value is
    // 1.
    f.recSet().FormCreate();
    EXPECT_EQ(f.state().comData.RegisterOffset[0], 138);
    f.state().comData.Data.fill(1.0f);
    EXPECT_EQ(f.form().ChannelValue(0), 0.0f);
}
