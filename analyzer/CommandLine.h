#pragma once
#include <optional>
#include <string>
#include <vector>

namespace analyzer {

// What the command line asks of the program.
struct CommandLine {
    enum class Action { RunWindow, Help, Version, Command, Error } action = Action::RunWindow;
    std::string command;                // a headless command's name, such as "harmonics"
    std::vector<std::string> arguments; // the command's own arguments, or the window's files
    std::optional<std::string> port;    // --port: a COM number or a device path
    std::optional<int> baud;            // --baud
    std::string error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

} // namespace analyzer
