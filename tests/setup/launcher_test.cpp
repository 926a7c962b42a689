// The launcher's buttons: which file each hands to the desktop, the driver for the
// machine's width, and what it says when a file is not there or nothing opens it.
#include <gtest/gtest.h>

#include <cstdio>

#include "setup/CommandLine.h"
#include "setup/NativeMachine.h"
#include "tests/setup/LauncherFixture.h"

using namespace setup_test;
using setup::TForm1;

namespace {

struct ButtonCase {
    const char* machine;
    void (TForm1::*click)();
    const char* expected;
};

const ButtonCase kButtons[] = {
    {"x86_64", &TForm1::SeSkinButton1Click, "Applications/TQX4870_PLUS Power analyzer.deb"},
    {"x86_64", &TForm1::SeSkinButton3Click, "Drivers/Vexlo_amd64.rules"},
    {"i686", &TForm1::SeSkinButton3Click, "Drivers/Vexlo_x86.rules"},
    {"x86_64", &TForm1::SeSkinButton5Click, "Manual.pdf"},
};

} // namespace

TEST_F(MediumFixture, EachButtonHandsItsOneFileToTheDesktop)
{
    for (const ButtonCase& c : kButtons) {
        FakePlatform platform;
        platform.machine = c.machine;
        TForm1 form(platform, platform, platform);
        (form.*c.click)();
        EXPECT_EQ(platform.opened, std::vector<std::string>{c.expected}) << c.machine << " " << c.expected;
        EXPECT_TRUE(platform.messages.empty()) << c.expected;
        EXPECT_FALSE(form.CloseRequested());
    }
}

TEST(ProcessorWidth, KernelMachineChoosesTheDriver)
{
    const struct {
        const char* machine;
        const char* driver;
    } cases[] = {
        {"x86_64", "Drivers/Vexlo_amd64.rules"}, {"aarch64", "Drivers/Vexlo_amd64.rules"},
        {"ppc64le", "Drivers/Vexlo_amd64.rules"}, {"s390x", "Drivers/Vexlo_amd64.rules"},
        {"riscv64", "Drivers/Vexlo_amd64.rules"}, {"ia64", "Drivers/Vexlo_amd64.rules"},
        {"i686", "Drivers/Vexlo_x86.rules"},      {"i386", "Drivers/Vexlo_x86.rules"},
        {"armv7l", "Drivers/Vexlo_x86.rules"},     {"s390", "Drivers/Vexlo_x86.rules"},
        {"", "Drivers/Vexlo_x86.rules"},           {"x86_64 ", "Drivers/Vexlo_x86.rules"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(setup::DriverFileFor(setup::WidthOfMachine(c.machine)), c.driver) << "'" << c.machine << "'";
}

TEST_F(MediumFixture, StartedFromAnotherFolderEachButtonNamesTheMissingFile)
{
    fs::current_path(elsewhere_);
    for (const ButtonCase& c : kButtons) {
        FakePlatform platform;
        platform.machine = c.machine;
        TForm1 form(platform, platform, platform);
        (form.*c.click)();
        EXPECT_TRUE(platform.opened.empty()) << c.expected;
        ASSERT_EQ(platform.messages.size(), 1u) << c.expected;
        const std::string& text = platform.messages[0];
        EXPECT_NE(text.find("File not found"), std::string::npos) << text;
        EXPECT_NE(text.find((fs::current_path() / c.expected).string()), std::string::npos) << text;
    }
}

TEST_F(MediumFixture, AFileNoProgramOpensIsReported)
{
    FakePlatform platform;
    platform.desktopTakesFiles = false;
    TForm1 form(platform, platform, platform);
    form.SeSkinButton5Click();
    EXPECT_EQ(platform.opened, std::vector<std::string>{"Manual.pdf"});
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0].find("No program could open this file"), std::string::npos);
    EXPECT_NE(platform.messages[0].find((medium_ / "Manual.pdf").string()), std::string::npos);
}

TEST_F(MediumFixture, AFolderWhereAFileShouldBeCountsAsMissing)
{
    fs::remove(medium_ / "Manual.pdf");
    fs::create_directory(medium_ / "Manual.pdf");
    FakePlatform platform;
    TForm1 form(platform, platform, platform);
    form.SeSkinButton5Click();
    EXPECT_TRUE(platform.opened.empty());
    EXPECT_EQ(platform.messages.size(), 1u);
}

TEST(SetupLauncher, CloseAsksTheWindowToClose)
{
    FakePlatform platform;
    TForm1 form(platform, platform, platform);
    form.SeSkinButton4Click();
    EXPECT_TRUE(form.CloseRequested());
    EXPECT_TRUE(platform.opened.empty());
}

TEST(SetupCommandLine, Arguments)
{
    using A = setup::CommandLine::Action;
    const struct {
        std::vector<std::string> args;
        A action;
    } cases[] = {
        {{}, A::Window},           {{"--help"}, A::Help},    {{"-h"}, A::Help},
        {{"--version"}, A::Version}, {{"--bogus"}, A::Error}, {{"Manual.pdf"}, A::Error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setup::ParseCommandLine(c.args).action, c.action) << (c.args.empty() ? "" : c.args[0]);
}

TEST(NativeMachine, IsTheKernelsMachine)
{
    FILE* pipe = popen("uname -m", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    const bool read = fgets(buffer, sizeof buffer, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    std::string expected(buffer);
    expected.erase(expected.find_last_not_of("\n") + 1);
    EXPECT_EQ(setup::NativeMachine().KernelMachine(), expected);
}
