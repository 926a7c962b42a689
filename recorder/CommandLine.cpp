/*
 * Maps the program's arguments to a CommandLine. A subcommand is recognised only as the first
 * argument. Otherwise the arguments are scanned left to right: --help or --version ends the scan
 * at once, and --settings takes the argument after it. Everything else goes to
 * toolkit::TakeWindowArgument, and a problem it reports ends the scan as an Error.
 */
#include "recorder/CommandLine.h"

#include <utility>

#include "toolkit/CommandArguments.h"

namespace recorder {

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    // A subcommand takes every argument after its name.
    static constexpr std::pair<const char*, CommandLine::Action> kCommands[] = {
        {"record", CommandLine::Action::Record},
        {"export", CommandLine::Action::Export},
        {"render", CommandLine::Action::Render}};
    // For example, {"export", "a.kqb", "--out", "a.csv"} gives Export with arguments {"a.kqb",
    // "--out", "a.csv"}. "export" in any later place is not a subcommand.
    for (const auto& [name, action] : kCommands) {
        if (!args.empty() && args[0] == name) {
            cl.action = action;
            cl.arguments.assign(args.begin() + 1, args.end());
            return cl;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The first --help or --version wins and returns at once, so the arguments after it are
        // never checked.
        if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        if (a == "--settings") {
            if (i + 1 >= args.size()) {
                cl.action = CommandLine::Action::Error;
                cl.error = "--settings needs a file";
                return cl;
            }
            // ++i consumes the file name, so it is not read again as a window argument. A later
            // --settings replaces an earlier one.
            cl.settingsFile = args[++i];
        } else {
            std::string problem;
            if (!toolkit::TakeWindowArgument(args, i, cl.file, problem)) {
                cl.action = CommandLine::Action::Error;
                cl.error = problem;
                return cl;
            }
        }
    }
    // An empty argument list gives RunWindow with every field left empty.
    return cl;
}

std::string UsageText()
{
    return "Usage: modbus-recorder [--settings FILE] [FILE.kqb]\n"
           "       modbus-recorder record --port PORT [--baud RATE] [--settings FILE] --out FILE.kqb\n"
           "                              [--samples N | --seconds S] [--stats]\n"
           "       modbus-recorder export FILE.kqb --out FILE.csv\n"
           "       modbus-recorder render FILE.kqb --out FILE.png [--size WxH] [--step N] [--offset N]\n"
           "                              [--range 0|1|2] [--stats]\n"
           "       modbus-recorder --help | --version\n"
           "\n"
           "Polls up to twelve Modbus channels (slave address and register) over one serial\n"
           "line, shows their values, and records them into record files (.kqb).\n"
           "\n"
           "Without a command it opens the window; a record file given is opened on the\n"
           "Open Record page (a file of another kind is named in a message and not opened).\n"
           "--settings uses FILE instead of SysSet.ini.\n"
           "\n"
           "Commands:\n"
           "  record   poll and record without a window (modbus-recorder record --help)\n"
           "  export   write the CSV export of a record file (modbus-recorder export --help)\n"
           "  render   draw the Open Record chart of a file into a PNG (modbus-recorder render --help)\n";
}

} // namespace recorder
