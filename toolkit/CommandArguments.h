#pragma once
#include <cstddef>
#include <filesystem>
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

// The arguments of a program that opens a window and has commands, read by one rule in
// both programs once the first argument is no command and the program's own options
// have taken theirs:
//  - Qt's own options (-platform NAME, -style NAME, -reverse, ...) are left to Qt;
//  - any other option is unknown;
//  - an argument that names something that exists is the file the window opens (the
//    window says so when it is not of a kind it opens); one file at a time;
//  - one that names nothing that exists is refused: first on the line it is a mistyped
//    command ("power-analyzer recrod"), later a missing file. It never opens the window.

// How many arguments Qt's own option at args[i] takes up with its value; 0 when args[i]
// is none of them. Qt accepts each with one dash or two.
inline std::size_t QtOptionLength(const std::vector<std::string>& args, std::size_t i)
{
    static constexpr std::string_view kWithValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet"};
    static constexpr std::string_view kAlone[] = {"reverse", "nograb", "dograb", "widgetcount"};
    std::string_view name = args[i];
    if (name.substr(0, 2) == "--")
        name.remove_prefix(2);
    else if (name.substr(0, 1) == "-")
        name.remove_prefix(1);
    else
        return 0;
    for (std::string_view option : kAlone)
        if (name == option)
            return 1;
    for (std::string_view option : kWithValue)
        if (name == option)
            return i + 1 < args.size() ? 2 : 0;
    return 0;
}

// Takes args[i], which no option of the program's own took, by the rule above: moves
// `i` to the last argument taken and sets `file`; false with the reason in `problem`.
inline bool TakeWindowArgument(const std::vector<std::string>& args, std::size_t& i, std::string& file,
                               std::string& problem)
{
    const std::string& argument = args[i];
    if (const std::size_t length = QtOptionLength(args, i)) {
        i += length - 1;
        return true;
    }
    if (argument.size() > 1 && argument[0] == '-') {
        problem = "unknown option \"" + argument + "\"";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(argument, ec)) {
        problem = i == 0 ? "unknown command \"" + argument + "\" (nor a file of that name)"
                         : "no file \"" + argument + "\"";
        return false;
    }
    if (!file.empty()) {
        problem = "one file at a time, not \"" + file + "\" and \"" + argument + "\"";
        return false;
    }
    file = argument;
    return true;
}

} // namespace toolkit
