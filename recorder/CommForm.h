#pragma once
#include <functional>
#include <string>

#include "toolkit/Controls.h"

namespace serial {
class TComm;
class PortMap;
} // namespace serial
namespace modbus {
class TcpClient;
}
namespace settings {
class IniFile;
}
namespace toolkit {
class Dialogs;
}

namespace recorder {

// The product code that marks the recorder's USB serial device.
inline constexpr char kRecorderPID[] = "5737";

// The port window: finds the serial ports, marks the recorder's USB device, opens the
// configured port, and reopens it when the user picks another port or rate.
class TCommForm {
public:
    TCommForm(serial::TComm& comm, toolkit::StatusBar& status, settings::IniFile& ini,
              toolkit::Dialogs& dialogs, serial::PortMap& ports);
    // With a TCP device besides the serial ports: `useTcp` switches the poll's link.
    TCommForm(serial::TComm& comm, modbus::TcpClient& tcp, std::function<void(bool)> useTcp,
              toolkit::StatusBar& status, settings::IniFile& ini, toolkit::Dialogs& dialogs, serial::PortMap& ports);

    toolkit::Window Window{"CommForm"};
    toolkit::ComboBox ComboBox1{"ComboBox1"};       // baud rate
    toolkit::Control BaudGroup{"GroupBox1"};        // the baud rate's group
    toolkit::RadioGroup RadioGroup1{"RadioGroup1"}; // ports
    toolkit::Button Button1{"Button1"};             // Search again
    toolkit::Button Button2{"Button2"};             // OK
    // A Modbus TCP device: its address (HOST:PORT, port 502 when left out) and the
    // button that connects to it. Once given, it is listed as the ports' last item,
    // "TCP HOST:PORT".
    toolkit::Control TcpGroup{"GroupBox2"};
    toolkit::Edit TcpEdit{"Edit1"};
    toolkit::Button TcpButton{"Button3"};

    // Status text shown when a search starts (empty until the language texts load).
    std::string SearchingText;
    // True once a search has run to its end: only then do port clicks count.
    bool Ready = false;

    // Reads the rate and port from SysSet.ini, lists the ports that open and opens the
    // configured one. Raises serial::ECommError when it cannot be opened.
    void Search();
    void ComboBox1Change();
    void RadioGroup1Click();
    // Connects to the device in TcpEdit and lists it; a text that is no address is
    // named in a message.
    void TcpButtonClick();
    // The list item of the TCP device ("TCP 10.0.0.5:502"); empty when none is set.
    std::string TcpItem() const;

private:
    // Lists the TCP device of the settings after the serial ports; true when it is the
    // link chosen (then connected to).
    bool ListTcpDevice();
    void ChooseTcp(bool tcp);

    serial::TComm& comm_;
    modbus::TcpClient* tcp_ = nullptr;
    std::function<void(bool)> useTcp_;
    toolkit::StatusBar& status_;
    settings::IniFile& ini_;
    toolkit::Dialogs& dialogs_;
    serial::PortMap& ports_;
};

inline constexpr char kPortNotFound[] =
    "       The default communication port not found! Please check: \r\r"
    "               Instrument power is turned on. \r"
    "               Lines of communication connecting apparatus. \r"
    "               Replace the USB port, reset the communication settings!       ";

} // namespace recorder
