#include <gtest/gtest.h>

#include "analyzer/CommandLine.h"

using analyzer::CommandLine;
using analyzer::ParseCommandLine;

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

    const auto cl = ParseCommandLine({"--port", "/tmp/sim", "--baud", "115200", "m.kqm3"});
    EXPECT_EQ(cl.port, "/tmp/sim");
    EXPECT_EQ(cl.baud, 115200);
    EXPECT_EQ(cl.arguments, std::vector<std::string>{"m.kqm3"});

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
    serial::TBaudRate rate{};
    std::string error;
    EXPECT_TRUE(analyzer::ParseBaudArgument(115200, rate, error));
    EXPECT_EQ(rate, serial::TBaudRate::br115200);
    EXPECT_FALSE(analyzer::ParseBaudArgument(12345, rate, error));
    EXPECT_EQ(error.rfind("--baud: 12345 is not one of 110,", 0), 0u) << error;
}
