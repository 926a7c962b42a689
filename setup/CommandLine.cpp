#include "setup/CommandLine.h"

#include "setup/Launcher.h"

namespace setup {

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
    }
    if (!args.empty()) {
        cl.action = CommandLine::Action::Error;
        cl.error = (args[0].size() > 1 && args[0][0] == '-' ? "unknown option " : "unexpected argument ") +
                   args[0];
    }
    return cl;
}

std::string HelpText()
{
    return std::string("usage: setup [--help | --version]\n"
                       "The launcher of the TQX4870 PLUS installation medium. Start it from the\n"
                       "medium's root folder; each button opens one file of the medium with the\n"
                       "desktop's program for it:\n"
                       "  Install Applications  ") +
           kApplicationsPackage +
           "\n"
           "  Install USB Driver    " +
           kDriver64 + " on a 64-bit machine, " + kDriver32 +
           " otherwise\n"
           "  User Manual           " +
           kManual +
           "\n"
           "A file that is not there, or that no program opens, is reported in a message.\n";
}

} // namespace setup
