#pragma once
#include <optional>
#include <string>
#include <vector>

#include "serial/TComm.h"

namespace analyzer {

// A --port value, for the window and the measure command alike: a COM number ("7",
// "COM7"; `number`) or a device path (`path`, number 0).
struct PortArgument {
    int number = 0;
    std::string path;
};

// False with the reason in `error` for a COM number outside 1 to 255.
bool ParsePortArgument(const std::string& text, PortArgument& port, std::string& error);

// The component's rate for a --baud value; false with the reason in `error` when the
// component has no such rate.
bool ParseBaudArgument(int baud, serial::TBaudRate& rate, std::string& error);

// What the command line asks of the program.
struct CommandLine {
    enum class Action { RunWindow, Help, Version, Command, Error } action = Action::RunWindow;
    std::string command;                // a headless command's name, such as "harmonics"
    std::vector<std::string> arguments; // the command's own arguments, or the window's one file
    std::optional<std::string> port;    // --port: a COM number or a device path
    std::optional<int> baud;            // --baud
    std::string error;
};

// A first argument that is no command is the window's file; see toolkit::TakeWindowArgument
// for the rule both programs share.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

} // namespace analyzer
