/*
 * Runs the recorder's port window over a serial port and, optionally, one Modbus TCP device.
 * Search reads the rate and port from the settings and closes the port. It then lists what
 * SearchPorts finds and either hands the link to the TCP device or opens the configured serial
 * port. The combo and list handlers later rewrite the CommBaudrate, CommPort and CommTcp (Device,
 * Active) settings and reopen the link. Without the TCP constructor, tcp_ stays null and every TCP
 * path returns at once.
 */
#include "recorder/CommForm.h"

#include "modbus/TcpClient.h"
#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"
#include "serial/TComm.h"
#include "settings/IniFile.h"
#include "toolkit/Dialogs.h"

namespace recorder {

namespace {

// StrToInt throws EConvertError on text that is not a number, and here that yields the fallback,
// so an empty or damaged setting reads as 2.
int IntOr(const std::string& text, int fallback)
{
    try {
        return settings::StrToInt(text);
    } catch (const settings::EConvertError&) {
        return fallback;
    }
}

} // namespace

TCommForm::TCommForm(serial::TComm& comm, modbus::TcpClient& tcp, std::function<void(bool)> useTcp,
                     toolkit::StatusBar& status, settings::IniFile& ini, toolkit::Dialogs& dialogs,
                     serial::PortMap& ports)
    : TCommForm(comm, status, ini, dialogs, ports)
{
    tcp_ = &tcp;
    useTcp_ = std::move(useTcp);
}

TCommForm::TCommForm(serial::TComm& comm, toolkit::StatusBar& status, settings::IniFile& ini,
                     toolkit::Dialogs& dialogs, serial::PortMap& ports)
    : comm_(comm), status_(status), ini_(ini), dialogs_(dialogs), ports_(ports)
{
    Window.setCaption("Communication Port");
    ComboBox1.setItems({"4.8Kbps", "9.6Kbps", "14.4Kbps", "19.2Kbps", "38.4Kbps", "57,6Kbps",
                        "76.8Kbps", "115.2Kbps"});
    BaudGroup.setCaption(" Baud Rate ");
    RadioGroup1.setCaption(" Port ");
    Button1.setCaption("Search again");
    Button2.setCaption("OK");
    ComboBox1.OnChange = [this] { ComboBox1Change(); };
    RadioGroup1.OnChange = [this] { RadioGroup1Click(); };
    Button1.OnClick = [this] { Search(); };
    Button2.OnClick = [this] { Window.Close(); };
    TcpGroup.setCaption(" TCP device ");
    TcpButton.setCaption("Connect");
    TcpButton.OnClick = [this] { TcpButtonClick(); };
}

void TCommForm::Search()
{
    // Cleared first, so RadioGroup1Click ignores any change to the port list until the search has
    // run to its end.
    Ready = false;
    status_.setPanelText(0, SearchingText);
    // Index 2, the "14.4Kbps" item, is the default. An index for which BaudRateOfIndex gives
    // nothing leaves the port's rate as it was.
    const int baud = IntOr(ini_.ReadString("CommBaudrate", "Baudrate", "2"), 2);
    ComboBox1.setItemIndex(baud);
    if (const auto rate = serial::BaudRateOfIndex(baud))
        comm_.SetBaudRate(*rate);
    const int wanted = IntOr(ini_.ReadString("CommPort", "Port", "2"), 2) & 0xFF;
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);

    const serial::PortSearchResult found = serial::SearchPorts(comm_, ports_, kRecorderPID, wanted, "USB Port !");
    RadioGroup1.setItems(found.items);
    RadioGroup1.setItemIndex(found.selected);
    if (ListTcpDevice()) {
        // The TCP device is the link: the serial port stays closed.
        Ready = true;
        return;
    }
    if (found.selected < 0) {
        dialogs_.information(kPortNotFound);
        status_.setPanelText(0, "Connection Failed");
    } else {
        // The port opened is the configured number, not the list's selection; SearchPorts only
        // decides whether a port was found at all.
        serial::SetCommPort(comm_, wanted);
        if (!comm_.PortOpen())
            comm_.SetPortOpen(true);
        status_.setPanelText(0, "Port has been opened");
    }
    Ready = true;
}

void TCommForm::ComboBox1Change()
{
    const int index = ComboBox1.itemIndex();
    ini_.WriteInteger("CommBaudrate", "Baudrate", index);
    if (const auto rate = serial::BaudRateOfIndex(index))
        comm_.SetBaudRate(*rate);
    // A closed port just keeps the new rate for its next opening. An open one is closed and
    // reopened so that it runs at the new rate.
    if (comm_.PortOpen()) {
        comm_.SetPortOpen(false);
        comm_.SetPortOpen(true);
    }
}

std::string TCommForm::TcpItem() const
{
    const std::string device = ini_.ReadString("CommTcp", "Device", "");
    return device.empty() ? "" : "TCP " + device;
}

bool TCommForm::ListTcpDevice()
{
    if (!tcp_)
        return false;
    // An empty Device setting means there is no TCP device, and nothing is listed. With a device
    // set but Active other than "1", the item is listed yet not chosen, and Search opens the
    // serial port as usual.
    const std::string item = TcpItem();
    if (item.empty())
        return false;
    RadioGroup1.addItem(item);
    TcpEdit.setText(ini_.ReadString("CommTcp", "Device", ""));
    if (ini_.ReadString("CommTcp", "Active", "0") != "1")
        return false;
    RadioGroup1.setItemIndex(static_cast<int>(RadioGroup1.items().size()) - 1);
    ChooseTcp(true);
    return true;
}

void TCommForm::ChooseTcp(bool tcp)
{
    if (!tcp_)
        return;
    // Switching away only tells the owner; the caller reopens the serial port itself.
    if (!tcp) {
        if (useTcp_)
            useTcp_(false);
        return;
    }
    std::string host, error;
    int port = 0;
    const std::string device = ini_.ReadString("CommTcp", "Device", "");
    if (!modbus::ParseTcpAddress(device, host, port, error)) {
        dialogs_.information("  " + error + "  ");
        status_.setPanelText(0, "Connection Failed");
        return;
    }
    // Closed before the switch, so the serial line is not held open while the TCP device is the
    // link.
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);
    if (useTcp_)
        useTcp_(true);
    tcp_->SetAddress(host, port);
    tcp_->Open();
    status_.setPanelText(0, "Connecting to " + tcp_->Name());
}

void TCommForm::TcpButtonClick()
{
    if (!tcp_)
        return;
    std::string host, error;
    int port = 0;
    std::string text = TcpEdit.text();
    if (text.rfind("tcp://", 0) == 0)
        text = text.substr(6);
    if (!modbus::ParseTcpAddress(text, host, port, error)) {
        dialogs_.information("  " + error + ": give the device as HOST:PORT (port 502 when left out)  ");
        return;
    }
    // A host containing ':' is stored in brackets so that the port stays separable. For example,
    // host fe80::1 with port 502 becomes "[fe80::1]:502".
    const std::string device = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    ini_.WriteString("CommTcp", "Device", device);
    ini_.WriteString("CommTcp", "Active", "1");
    TcpEdit.setText(device);
    // The list's TCP item names the new device.
    std::vector<std::string> items = RadioGroup1.items();
    // Only a trailing TCP item is replaced, so the serial ports stay listed and the list never
    // holds two TCP items.
    if (!items.empty() && items.back().rfind("TCP ", 0) == 0)
        items.pop_back();
    items.push_back("TCP " + device);
    RadioGroup1.setItems(items);
    RadioGroup1.setItemIndex(static_cast<int>(items.size()) - 1);
    ChooseTcp(true);
}

void TCommForm::RadioGroup1Click()
{
    if (!Ready || RadioGroup1.itemIndex() < 0)
        return;
    const std::string item = RadioGroup1.text();
    if (tcp_ && item.rfind("TCP ", 0) == 0) {
        ini_.WriteString("CommTcp", "Active", "1");
        ChooseTcp(true);
        return;
    }
    // Active is cleared only where the key already exists, so a settings file that never had a TCP
    // device gains no key.
    if (tcp_ && ini_.ValueExists("CommTcp", "Active"))
        ini_.WriteString("CommTcp", "Active", "0");
    ChooseTcp(false);
    // An item such as "COM12" gives "12".
    const std::string digits = item.size() > 3 ? item.substr(3, 3) : std::string();
    // Characters 4 to 6 must hold the number; anything else is the conversion error.
    const int number = settings::StrToInt(digits);
    ini_.WriteInteger("CommPort", "Port", number);
    // Closed before the number changes, then opened again on the new port.
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);
    serial::SetCommPort(comm_, number);
    comm_.SetPortOpen(true);
}

} // namespace recorder
