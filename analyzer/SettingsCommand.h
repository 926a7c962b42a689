#pragma once
#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/MeasureCommand.h"
#include "settings/Locations.h"

namespace analyzer {

// power-analyzer settings --port PORT [--baud RATE] [--address A] [--set Field=value ...]
struct SettingsOptions {
    std::string port;
    int baud = 115200;
    int address = 1;
    std::vector<std::pair<std::string, std::string>> sets; // in the order given
};

// False with a message when the arguments do not parse.
bool ParseSettingsOptions(const std::vector<std::string> &args, SettingsOptions &options,
                          std::string &error);

// Reads the instrument's settings and prints them one "Field=value" a line. With
// values to set: checks them as the settings frame does (2, nothing sent, when one is
// refused), writes them, waits up to 2 s for the instrument's acknowledgement, reads
// them back and prints what the instrument now holds. 1 when the port cannot be opened
// or the instrument does not answer within 2 s.
// dString: the dialog texts of the frame's messages.
int RunSettings(const SettingsOptions &options, const std::array<std::string, 51> &dString,
                MeasureEnvironment &environment, std::ostream &out, std::ostream &err);

// The command as main() runs it: parses, loads the texts of the configured language
// and runs on the real clock.
// files: where SysSet.ini and the language files are.
int RunSettingsCommand(const std::vector<std::string> &args, const settings::Locations &files,
                       std::ostream &out, std::ostream &err);

std::string SettingsUsage();

} // namespace analyzer
