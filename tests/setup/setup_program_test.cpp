// The setup program's command line and exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "tests/ProgramDir.h"

namespace {

// status stays -1 when popen fails or the program did not exit normally.
struct Result {
    int status = -1;
    std::string out;
};

// Runs setup with `env` before it and the arguments; standard error joins standard output.
Result RunSetup(const std::string& env, const std::string& args)
{
    // The program path is single-quoted so a blank in it stays one word; args are inserted
    // unquoted, so the shell splits them.
    const std::string command =
        env + " '" + (test_support::BinDir() / "setup").string() + "' " + args + " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(SetupProgram, AnswersAndExitStatus)
{
    // With the display variables removed, a run without arguments must fail with "no display
    // found" and status 1; usage errors give 2.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    const struct {
        std::string args;
        int status;
        std::string expected;
    } cases[] = {
        {"--help", 0, "Drivers/60-vexlo-tqx4870.rules"},
        {"--version", 0, "setup " PA_VERSION},
        {"--bogus", 2, "unknown option --bogus"},
        {"Manual.pdf", 2, "unexpected argument Manual.pdf"},
        {"--install-rule", 2, "--install-rule takes one rule file"},
        {"--install-rule /nonexistent/60-vexlo-tqx4870.rules", 1, "no rule file /nonexistent/60-vexlo-tqx4870.rules"},
        {"", 1, "no display found"},
    };
    for (const auto& c : cases) {
        const Result r = RunSetup(noDisplay, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    }
}
