#pragma once
#include <string>
#include <vector>

namespace recorder {

// What the command line asks of the program.
struct CommandLine {
    enum class Action { RunWindow, Help, Version, Record, Export, Render, Error } action = Action::RunWindow;
    std::vector<std::string> arguments; // record, export, render: their own arguments
    std::string file;                   // the window: the file to open (it must exist)
    std::string settingsFile;           // the window: --settings FILE
    std::string error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

} // namespace recorder
