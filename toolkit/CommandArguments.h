#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// The pieces the file commands of both programs (render, export, report) share when they
// read their arguments: an option followed by its value, and the one input file.

// Whether the option at args[i] has a value after it; false with the reason in `problem`.
inline bool HasOptionValue(const std::vector<std::string>& args, std::size_t i, std::string& problem)
{
    if (i + 1 < args.size())
        return true;
    problem = args[i] + " needs a value";
    return false;
}

// An argument no option took: the command's input file (`kind` names it in the message).
// One that looks like an option is unknown, and a second file is refused; false with the
// reason in `problem`.
inline bool TakeInputFile(const std::string& argument, std::string& file, std::string_view kind,
                          std::string& problem)
{
    if (argument.size() > 1 && argument[0] == '-') {
        problem = "unknown option " + argument;
        return false;
    }
    if (!file.empty()) {
        problem = "expected one " + std::string(kind) + ", got \"" + file + "\" and \"" + argument + "\"";
        return false;
    }
    file = argument;
    return true;
}

} // namespace toolkit
