// The port search on the main form: settings keys, the port map, the list, opening.
#include <gtest/gtest.h>

#include "analyzer/options/PortSelection.h"
#include "tests/settings/OptionsFixture.h"

using namespace options_test;

namespace {

// COM1 an ordinary port, COM7 the instrument's USB serial device.
struct TwoPorts : OptionsFixture {
    // The lines are shared with the fixture's port table, so a test can inspect isOpen, dtr, rts
    // and the recorded writes after the form acts.
    std::shared_ptr<serial::MemoryLine> com1, com7;
    // The language files and settings text are put in place and make() runs before the two ports
    // are added.
    explicit TwoPorts(const std::string& ini)
    {
        copyLanguageFiles();
        writeSettings(ini);
        make();
        com1 = addPort(1, "ACPI\\PNP0501");
        // kInstrumentId is the hardware id that gets COM7 listed with the instrument label.
        com7 = addPort(7, kInstrumentId);
    }
    // Maps each recorded write on a line to its register number, in send order, so a test can
    // compare the traffic as a sequence such as {30001, 7000}.
    std::vector<std::uint16_t> registers(const serial::MemoryLine& line) const
    {
        std::vector<std::uint16_t> out;
        for (const auto& w : line.writes)
            out.push_back(RegisterOf(w));
        return out;
    }
};

// kPort7 names COM7 with baud index 7 and address 3. kPort3 names a port that is not attached.
// kPort1 names COM1 with baud index 9, for which BaudRateOfIndex gives no rate.
constexpr char kPort7[] = "[CommPort]\nPort=7\n[CommBaudrate]\nBaudrate=7\n[CommAddress]\nAddress=3\n";
constexpr char kPort3[] = "[CommPort]\nPort=3\n";
constexpr char kPort1[] = "[CommPort]\nPort=1\n[CommBaudrate]\nBaudrate=9\n";

} // namespace

TEST(SearchPort, FindsSelectsAndOpensTheInstrumentsUsbPort)
{
    TwoPorts f(kPort7);
    f.form.FormCreate();
    auto& o = f.frame();
    EXPECT_EQ(o.sRadioGroup1.items(),
              (std::vector<std::string>{"COM1    ", "COM7         USB instrument  "}));
    // Item 1 is the COM7 entry, and CommPortType 1 marks the USB port, while the ordinary COM1
    // gets 2 later.
    EXPECT_EQ(o.sRadioGroup1.itemIndex(), 1);
    EXPECT_EQ(f.state.CommPortType, 1);
    EXPECT_EQ(f.state.CommOpenEN, 1);
    EXPECT_EQ(f.state.InstrumentAddress, 3);
    EXPECT_EQ(o.sEdit1.text(), "3");
    // Stored baud index 7 selects combo item 7 and br115200, matching entry 7 of the rate table.
    EXPECT_EQ(o.sComboBox1.itemIndex(), 7);
    EXPECT_EQ(f.form.Comm1.BaudRate(), serial::TBaudRate::br115200);

    EXPECT_TRUE(f.form.Comm1.PortOpen());
    EXPECT_TRUE(f.com7->isOpen);
    EXPECT_FALSE(f.com1->isOpen);
    EXPECT_TRUE(f.com7->dtr);
    EXPECT_TRUE(f.com7->rts);
    // Keep-alive, 50 ms, then the settings read, all to address 3.
    EXPECT_EQ(f.registers(*f.com7), (std::vector<std::uint16_t>{30001, 7000}));
    // The first byte of the second write, the settings read, carries the configured address 3.
    EXPECT_EQ(f.com7->writes[1].at(0), 3);
    EXPECT_EQ(f.loop.pausedMs(), 50);
    EXPECT_EQ(f.form.sComboBox1.items(), (std::vector<std::string>{"400bps", "800bps", "1600bps"}));
    EXPECT_EQ(f.form.sComboBox1.text(), "1600bps");
    for (int n : {6, 4, 10, 24})
        EXPECT_TRUE(f.form.SpeedButton(n).enabled()) << n;
    EXPECT_EQ(f.form.sStatusBar1.panelText(0), f.state.dString[1]);
    EXPECT_TRUE(f.dialogs.messages.empty());

    // The frame's timer carries the USB supervision: a keep-alive after 0.6 s of silence.
    f.com7->writes.clear();
    // Advancing 650 ms passes the 0.6 s silence limit once, so exactly one keep-alive (30001) goes
    // out.
    f.loop.advance(650);
    EXPECT_EQ(f.registers(*f.com7), (std::vector<std::uint16_t>{30001}));
}

TEST(SearchPort, AMissingPortIsReportedAndMeasuringStaysOff)
{
    TwoPorts f(kPort3);
    f.form.FormCreate();
    auto& o = f.frame();
    EXPECT_EQ(o.sRadioGroup1.items().size(), 2u);
    // Index -1 means nothing is selected, because COM3 is not among the listed ports.
    EXPECT_EQ(o.sRadioGroup1.itemIndex(), -1);
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    const std::string i15(15, ' ');
    EXPECT_EQ(f.dialogs.messages[0].text,
              "       The configured port of the instrument was not found.  \r\r" + i15 +
                  "1. Check the USB cable and that the instrument is on.  \r" + i15 +
                  "2. Check that you may use serial ports (dialout group).  \r" + i15 +
                  "3. Choose the port under Options > Software and rescan.         ");
    EXPECT_FALSE(f.form.SpeedButton(6).enabled());
    EXPECT_FALSE(f.form.SpeedButton(4).enabled());
    EXPECT_EQ(f.form.sStatusBar1.panelText(0), f.state.dString[27]);
    EXPECT_FALSE(f.form.Comm1.PortOpen());
    // A missing port leaves CommOpenEN at 1, unlike a failed open, which clears it to 0.
    EXPECT_EQ(f.state.CommOpenEN, 1);

    // Choosing a port in the list applies it at once and keeps it for the next start.
    o.sRadioGroup1.userSelect(1);
    EXPECT_TRUE(f.com7->isOpen);
    EXPECT_EQ(f.state.CommPortType, 1);
    EXPECT_TRUE(f.form.SpeedButton(6).enabled());
    const settings::IniFile ini = o.OpenSettings();
    EXPECT_EQ(ini.ReadInteger("CommPort", "Port", -1), 7);
    EXPECT_EQ(ini.ReadInteger("CommAddress", "Address", -1), 1);
    EXPECT_EQ(ini.ReadInteger("CommBaudrate", "Baudrate", -1), 2);

    // And back to the ordinary port: the link-release read goes out on the old one first.
    o.sRadioGroup1.userSelect(0);
    // 30000 is the last thing sent on COM7 before it closes and COM1 opens.
    EXPECT_EQ(RegisterOf(f.com7->writes.back()), 30000);
    EXPECT_FALSE(f.com7->isOpen);
    EXPECT_TRUE(f.com1->isOpen);
    EXPECT_EQ(f.state.CommPortType, 0);
    EXPECT_EQ(o.OpenSettings().ReadInteger("CommPort", "Port", -1), 1);
}

TEST(SearchPort, AnOrdinaryPortOffersOneSamplingRateAndAnUnknownBaudIndexKeepsTheRate)
{
    TwoPorts f(kPort1);
    // The rate is set before FormCreate, so the unknown index 9 from kPort1 leaves br38400 in
    // place.
    f.form.Comm1.SetBaudRate(serial::TBaudRate::br38400);
    f.form.FormCreate();
    EXPECT_EQ(f.form.Comm1.BaudRate(), serial::TBaudRate::br38400);
    EXPECT_EQ(f.state.CommPortType, 2);
    EXPECT_TRUE(f.com1->isOpen);
    EXPECT_EQ(f.form.sComboBox1.items(), std::vector<std::string>{"400bps"});
    EXPECT_EQ(f.form.sComboBox1.itemIndex(), 0);
    // Only the settings read (7000) is sent, with no 30001 keep-alive before it.
    EXPECT_EQ(f.registers(*f.com1), std::vector<std::uint16_t>{7000});
    // No USB supervision on an ordinary port.
    f.com1->writes.clear();
    f.loop.advance(2000);
    EXPECT_TRUE(f.com1->writes.empty());
}

TEST(SearchPort, TheCommandLinePortAndRateWinForThisRun)
{
    TwoPorts f(kPort1);
    // The command-line port and rate apply to this run only, and the settings file still names
    // port 1 afterwards.
    f.frame().CommandLinePort = {7, serial::TBaudRate::br230400};
    f.form.FormCreate();
    EXPECT_TRUE(f.com7->isOpen);
    EXPECT_EQ(f.state.CommPortType, 1);
    EXPECT_EQ(f.form.Comm1.BaudRate(), serial::TBaudRate::br230400);
    EXPECT_EQ(f.frame().OpenSettings().ReadInteger("CommPort", "Port", -1), 1);
}

TEST(SearchPort, APortThatCannotBeOpenedStopsTheSearchWithTheError)
{
    TwoPorts f(kPort7);
    // With failQueueSizes set, opening COM7 fails with the buffer error and CommOpenEN drops to 0.
    f.com7->failQueueSizes = true; // listed, but the driver refuses its buffers
    f.form.FormCreate();
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].kind, toolkit::ScriptedDialogs::Message::Error);
    EXPECT_EQ(f.dialogs.messages[0].text, "Cannot setup comm buffer");
    EXPECT_EQ(f.state.CommOpenEN, 0);
    // Selections are not applied until a later search succeeds.
    f.frame().sRadioGroup1.userSelect(0);
    // While CommOpenEN is 0, choosing COM1 does not open it.
    EXPECT_FALSE(f.com1->isOpen);

    f.com7->failQueueSizes = false;
    // Clicking sButton1 runs the search again. With the failure cleared, the stored port 7 opens
    // and CommOpenEN returns to 1.
    f.frame().sButton1.click();
    EXPECT_EQ(f.state.CommOpenEN, 1);
    EXPECT_TRUE(f.com7->isOpen);
}
