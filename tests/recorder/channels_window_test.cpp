// The settings window with the register columns, rows of mixed types, and the port
// window with a TCP device. With PA_SCREENSHOT_DIR set, both are saved there as PNGs
// (scripts/screenshots.sh runs this under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdlib>

#include "RecorderFixture.h"
#include "recorder/qt/Windows.h"
#include "settings/IniFile.h"

using namespace recorder_test;

namespace {

struct ChannelsApp {
    int argc = 1;
    char name[24] = "channels_window_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

void Save(QWidget* window, const char* name)
{
    const char* dir = std::getenv("PA_SCREENSHOT_DIR");
    if (!dir)
        return;
    window->adjustSize();
    QApplication::processEvents();
    window->grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

// Eight channels on two PLCs and a meter: every type, both kinds, scaling.
const char kMixed[] = R"([Switch]
ChA=1
ChB=1
ChC=1
ChD=1
ChE=1
ChF=1
ChG=1
ChH=1
[SlaveAddress]
ChA=1
ChB=1
ChC=1
ChD=1
ChE=2
ChF=2
ChG=2
ChH=3
[RegisterAddress]
ChH=7
[RegisterKind]
ChA=holding
ChB=holding
ChC=input
ChD=input
ChE=holding
ChF=holding
ChG=input
[Register]
ChA=1000
ChB=1018
ChC=1032
ChD=1052
ChE=1064
ChF=1082
ChG=4
[DataType]
ChA=int16
ChB=uint16
ChC=int32
ChD=uint32
ChE=float32
ChF=float64
ChG=float32
[ByteOrder]
ChA=ABCD
ChB=BADC
ChC=CDAB
ChD=DCBA
ChE=ABCD
ChF=CDAB
ChG=CDAB
[Scale]
ChB=0.1
ChD=0.001
ChH=2.5
[Offset]
ChA=-40
[PlaceName]
ChA=Oil temperature
ChB=Pump speed
ChC=Energy
ChD=Run hours
ChE=Flow
ChF=Totaliser
ChG=Pressure
ChH=#3 Power
[Unit]
ChA=C
ChB=rpm
ChC=kWh
ChD=h
ChE=m3/h
ChF=m3
ChG=bar
ChH=W
[Mode]
Mode=1
)";

} // namespace

TEST(ChannelsWindow, RegisterColumnsShowMixedTypesAndOwnRegisters)
{
    ChannelsApp app;
    RecorderFixture f(kMixed);
    QWidget* window = recorder::qt::BuildRecSetWindow(f.recSet(), nullptr);
    f.recSet().Window.Show();
    QApplication::processEvents();
    // The parameter list of a register of its own reads what the logic says of it.
    int placeholders = 0, types = 0;
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->placeholderText() == "Not in the catalogue" && box->currentIndex() < 0)
            ++placeholders;
        if (box->currentText() == "float64")
            ++types;
    }
    EXPECT_EQ(placeholders, 7);
    EXPECT_EQ(types, 1);
    EXPECT_EQ(f.recSet().ParamBox[7].text(), "Power");
    Save(window, "channel-settings.png");
    delete window;
}

TEST(ChannelsWindow, PortWindowOffersATcpDeviceBesideTheSerialPorts)
{
    ChannelsApp app;
    RecorderFixture f("[CommPort]\nPort=3\n[CommTcp]\nDevice=127.0.0.1:5020\nActive=1\n");
    WriteText(f.dir / "tty3", "");
    f.app->ports.AddOverride(3, f.dir / "tty3", "USB\\VID_0483&PID_5737\\1");
    f.form().Comm1.SetPortOpen(false);
    // Nobody listens there: the connect is refused and tried again meanwhile.
    auto& w = f.app->commForm;
    w.Search();
    EXPECT_TRUE(f.form().UsingTcp());
    EXPECT_FALSE(f.form().Comm1.PortOpen());
    EXPECT_EQ(w.RadioGroup1.text(), "TCP 127.0.0.1:5020");
    EXPECT_EQ(w.TcpEdit.text(), "127.0.0.1:5020");
    f.form().Tcp.Close();
    QWidget* window = recorder::qt::BuildCommWindow(w, nullptr);
    w.Window.Show();
    QApplication::processEvents();
    bool listed = false;
    for (QRadioButton* b : window->findChildren<QRadioButton*>())
        listed = listed || (b->text() == "TCP 127.0.0.1:5020" && b->isChecked());
    EXPECT_TRUE(listed);
    Save(window, "port-window-tcp.png");

    // Back to the serial port: the TCP device stays listed, the port opens.
    w.RadioGroup1.userSelect(0);
    EXPECT_FALSE(f.form().UsingTcp());
    EXPECT_TRUE(f.form().Comm1.PortOpen());
    EXPECT_EQ(w.RadioGroup1.items().back(), "TCP 127.0.0.1:5020");
    EXPECT_EQ(settings::IniFile(f.dir / "SysSet.ini").ReadString("CommTcp", "Active", ""), "0");
    // A new device typed in is connected to and listed in the old one's place.
    w.TcpEdit.userSetText("tcp://localhost:5021");
    w.TcpButton.click();
    EXPECT_TRUE(f.form().UsingTcp());
    EXPECT_EQ(w.RadioGroup1.items().back(), "TCP localhost:5021");
    EXPECT_EQ(settings::IniFile(f.dir / "SysSet.ini").ReadString("CommTcp", "Device", ""), "localhost:5021");
    f.form().Tcp.Close();
    w.TcpEdit.userSetText("plc:port");
    w.TcpButton.click();
    ASSERT_FALSE(f.dialogs.messages.empty());
    EXPECT_NE(f.dialogs.messages.back().text.find("HOST:PORT"), std::string::npos);
    delete window;
}
