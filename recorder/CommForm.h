#pragma once
#include <string>

#include "toolkit/Controls.h"

namespace serial {
class TComm;
class PortMap;
} // namespace serial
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

    toolkit::Window Window{"CommForm"};
    toolkit::ComboBox ComboBox1{"ComboBox1"};       // baud rate
    toolkit::Control BaudGroup{"GroupBox1"};        // the baud rate's group
    toolkit::RadioGroup RadioGroup1{"RadioGroup1"}; // ports
    toolkit::Button Button1{"Button1"};             // Search again
    toolkit::Button Button2{"Button2"};             // OK

    // Status text shown when a search starts (empty until the language texts load).
    std::string SearchingText;
    // True once a search has run to its end: only then do port clicks count.
    bool Ready = false;

    // Reads the rate and port from SysSet.ini, lists the ports that open and opens the
    // configured one. Raises serial::ECommError when it cannot be opened.
    void Search();
    void ComboBox1Change();
    void RadioGroup1Click();

private:
    serial::TComm& comm_;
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
