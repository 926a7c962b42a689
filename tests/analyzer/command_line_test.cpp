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
