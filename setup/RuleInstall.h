#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace setup {

// Runs a program (found on PATH) with its arguments as given, no shell; its exit status,
// -1 when it could not be started or did not end normally.
using ProgramRunner = std::function<int(const std::vector<std::string>& program)>;

// What `setup --install-rule RULE` does as the administrator: puts the port rule at
// `target` (mode 644; a rule already there is replaced whole, never left half written),
// then has udev reload its rules and apply them to the serial ports present, so an
// instrument already plugged in gets the dialout group and its stable names. 0 when done;
// 1 with the reason on `err`.
int InstallPortRule(const std::string& rule, const std::string& target, const ProgramRunner& run, std::ostream& err);

// The real runner: posix_spawnp and wait.
int RunAndWait(const std::vector<std::string>& program);

} // namespace setup
