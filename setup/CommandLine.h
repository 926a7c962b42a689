#pragma once
#include <string>
#include <vector>

namespace setup {

// The launcher's command line: no arguments opens the window; --install-rule RULE is
// what Install USB Driver runs as the administrator.
struct CommandLine {
    enum class Action { Window, Help, Version, InstallRule, Error } action = Action::Window;
    std::string rule;  // for InstallRule
    std::string error; // for Error
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();

} // namespace setup
