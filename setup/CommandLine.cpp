/*
 * Turns the launcher's arguments into one action and builds its usage text. ParseCommandLine first
 * scans every argument for help or version, so those win wherever they appear. Otherwise only the
 * install-rule option followed by exactly one rule file is accepted. Any other argument is an
 * error, and no arguments leave the default Window action.
 */
#include "setup/CommandLine.h"

#include "setup/Launcher.h"

namespace setup {

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    // E.g. {"--install-rule", "--help"} gives Help, not InstallRule, because this scan runs before
    // the option check.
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
    if (!args.empty() && args[0] == kInstallRuleOption) {
        // The option alone, or with two files, gives Error; the rule path is not checked here.
        if (args.size() == 2) {
            cl.action = CommandLine::Action::InstallRule;
            cl.rule = args[1];
        } else {
            cl.action = CommandLine::Action::Error;
            cl.error = std::string(kInstallRuleOption) + " takes one rule file";
        }
        return cl;
    }
    if (!args.empty()) {
        cl.action = CommandLine::Action::Error;
        // Only the first argument is reported. A lone "-" counts as an unexpected argument, not as
        // an option, because it needs more than one character to be an option.
        cl.error = (args[0].size() > 1 && args[0][0] == '-' ? "unknown option " : "unexpected argument ") +
                   args[0];
    }
    return cl;
}

std::string HelpText()
{
    // The path constants are spliced in, so the help names the same files and target the launcher
    // itself uses.
    return std::string("usage: setup [--help | --version]\n"
                       "       setup --install-rule RULE\n"
                       "The launcher of the TQX4870 PLUS installation medium. Start it from the\n"
                       "medium's root folder:\n"
                       "  Install Applications  opens ") +
           kApplicationsPackage +
           " with the desktop's\n"
           "                        software installer\n"
           "  Install USB Driver    installs the instrument's port rule " +
           kDriver +
           "\n"
           "                        as " +
           kInstalledRule +
           " (it asks first, then runs\n"
           "                        setup --install-rule through pkexec, which asks for the\n"
           "                        administrator's password; without pkexec it shows the\n"
           "                        commands to run)\n"
           "  User Manual           opens " +
           kManual +
           "\n"
           "A file that is not there, or that no program opens, is reported in a message.\n"
           "\n"
           "--install-rule RULE (as the administrator): copies RULE to " +
           kInstalledRule +
           "\n"
           "and runs udevadm control --reload-rules and udevadm trigger for the serial ports.\n"
           "Exit status: 0 done, 1 failed (the reason on stderr), 2 wrong arguments.\n";
}

} // namespace setup
