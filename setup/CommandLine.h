#pragma once
#include <string>
#include <vector>

namespace setup {

// The launcher's command line: no arguments opens the window.
struct CommandLine {
    enum class Action { Window, Help, Version, Error } action = Action::Window;
    std::string error; // for Error
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();

} // namespace setup
