/*
 * Checks how ParseCommandLine sorts an argument list into one action (run the window, help,
 * version, a named command, or an error) and which fields it fills. It also checks how
 * ParsePortArgument and ParseBaudArgument turn the --port and --baud texts into a port number or
 * path and a baud rate. Each test is a table of cases run in a loop, and every failure prints its
 * arguments. The last test makes real files in its own temporary folder, so the rule that an
 * argument is a command or an existing file is checked against real paths; it removes the folder
 * at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "analyzer/CommandLine.h"

using analyzer::CommandLine;
using analyzer::ParseCommandLine;

// Only the action is checked for each case. A --port with no value, a baud that is not a number
// and a negative baud all give Error. --version still wins when it comes after a valid --port.
TEST(CommandLine, ActionsAndOptions)
{
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
    } cases[] = {
        {{}, CommandLine::Action::RunWindow},
        {{"--help"}, CommandLine::Action::Help},
        {{"--port", "7", "--version"}, CommandLine::Action::Version},
        {{"harmonics", "a.kqm3"}, CommandLine::Action::Command},
        {{"--port"}, CommandLine::Action::Error},
        {{"--baud", "fast"}, CommandLine::Action::Error},
        {{"--baud", "-5"}, CommandLine::Action::Error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandLine(c.args).action, c.action) << testing::PrintToString(c.args);

    // The window's file must exist: the temporary folder stands in for one.
    const std::string file = std::filesystem::temp_directory_path().string();
    // The options are used up into port and baud, so arguments holds only the file.
    const auto cl = ParseCommandLine({"--port", "/tmp/sim", "--baud", "115200", file});
    EXPECT_EQ(cl.port, "/tmp/sim");
    EXPECT_EQ(cl.baud, 115200);
    EXPECT_EQ(cl.arguments, std::vector<std::string>{file});

    // Once the first word names a command, the words after it are not parsed as options: --port
    // and x reach the command untouched.
    const auto cmd = ParseCommandLine({"harmonics", "--port", "x"});
    EXPECT_EQ(cmd.command, "harmonics");
    EXPECT_EQ(cmd.arguments, (std::vector<std::string>{"--port", "x"}));
}

TEST(CommandLine, PortAndBaudValuesAreReadOnceForTheWindowAndTheMeasureCommand)
{
    struct Case {
        const char* text;
        bool ok;
        int number;
        const char* path;
    } cases[] = {{"7", true, 7, ""},       {"COM255", true, 255, ""},       {"/dev/ttyUSB0", true, 0, "/dev/ttyUSB0"},
                 {"COM0", false, 0, ""},   {"256", false, 0, ""},           {"1234", false, 0, ""},
                 {"COMx", true, 0, "COMx"}};
    // A bare number or a COM name must lie from 1 to 255; it sets number and leaves path empty.
    // Text that does not read as a COM number, such as /dev/ttyUSB0 or COMx, is kept whole as path
    // with number 0. Numbers out of range, such as COM0, 256 and 1234, fail with the shared range
    // message.
    for (const Case& c : cases) {
        analyzer::PortArgument port;
        std::string error;
        EXPECT_EQ(analyzer::ParsePortArgument(c.text, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port.number, c.number) << c.text;
            EXPECT_EQ(port.path, c.path) << c.text;
        } else {
            EXPECT_NE(error.find("--port: COM numbers run from 1 to 255"), std::string::npos) << error;
        }
    }
    // Only rates in the TBaudRate list are accepted, so 115200 maps to br115200. 12345 fails, and
    // its error must start with the list of allowed values, because rfind at position 0 tests for
    // a prefix.
    serial::TBaudRate rate{};
    std::string error;
    EXPECT_TRUE(analyzer::ParseBaudArgument(115200, rate, error));
    EXPECT_EQ(rate, serial::TBaudRate::br115200);
    EXPECT_FALSE(analyzer::ParseBaudArgument(12345, rate, error));
    EXPECT_EQ(error.rfind("--baud: 12345 is not one of 110,", 0), 0u) << error;
}

// The first argument is a command, or else a file that exists: an existing file of any
// kind goes to the window (which says when it does not open it); anything else is refused
// and never opens the window, so a mistyped command cannot start it.
TEST(CommandLine, AnArgumentIsACommandOrAnExistingFile)
{
    namespace fs = std::filesystem;
    // mkdtemp fills in the XXXXXX of the template in place, so each run gets its own folder. Three
    // real files are made there, and one path that is never created.
    std::string templ = (fs::temp_directory_path() / "command-line-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    const std::string m = (dir / "m.kqm3").string(), r = (dir / "r.kqr3").string(),
                      notes = (dir / "notes.txt").string(), missing = (dir / "missing.kqm3").string();
    for (const std::string& file : {m, r, notes})
        std::ofstream(file) << "x";
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        std::string fileOrError; // the window's file, or words of the error
    } cases[] = {
        {{"lgo", "--port", "7"}, A::Error, "unknown command \"lgo\""},
        {{"recrod"}, A::Error, "unknown command \"recrod\""},
        {{missing}, A::Error, "unknown command \"" + missing + "\""},
        {{"measure", "--port", "7"}, A::Command, ""},
        {{m}, A::RunWindow, m},
        {{notes}, A::RunWindow, notes},
        {{dir.string()}, A::RunWindow, dir.string()},
        {{"--port", "7", r}, A::RunWindow, r},
        {{"-platform", "offscreen", "--reverse", r}, A::RunWindow, r},
        {{"--port", "7", "lgo"}, A::Error, "no file \"lgo\""},
        {{m, r}, A::Error, "one file at a time"},
        {{"--bogus", m}, A::Error, "unknown option \"--bogus\""},
        {{"-platform"}, A::Error, "unknown option \"-platform\""},
    };
    // For RunWindow, the one argument left must be the file. For Error, the message must contain
    // the expected words. These show that a missing file is reported as an unknown command, a word
    // that is not a file after options as no file, two files as one at a time, and -platform
    // without its value as an unknown option, while -platform with a value and --reverse are let
    // through.
    for (const Case& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action) << testing::PrintToString(c.args) << ": " << cl.error;
        if (c.action == A::RunWindow) {
            EXPECT_EQ(cl.arguments, std::vector<std::string>{c.fileOrError}) << testing::PrintToString(c.args);
        }
        if (c.action == A::Error) {
            EXPECT_NE(cl.error.find(c.fileOrError), std::string::npos) << testing::PrintToString(c.args) << ": " << cl.error;
        }
    }
    // The loop uses EXPECT rather than ASSERT, so a failing case does not skip this cleanup.
    fs::remove_all(dir);
}
