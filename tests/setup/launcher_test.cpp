// The launcher's buttons: which file each hands to the desktop, what it says when a file
// is not there or nothing opens it, and how Install USB Driver installs the port rule.
#include <gtest/gtest.h>

#include <sstream>

#include "setup/CommandLine.h"
#include "setup/RuleInstall.h"
#include "tests/setup/LauncherFixture.h"

using namespace setup_test;
using setup::TForm1;

namespace {

// Pairs a pointer to one of TForm1's click handlers with the medium-relative path that handler is
// expected to use; it is called as (form.*click)().
struct ButtonCase {
    void (TForm1::*click)();
    const char* file;
};

// The buttons that hand a file of the medium to the desktop.
const ButtonCase kOpeningButtons[] = {
    {&TForm1::SeSkinButton1Click, "Applications/TQX4870_PLUS Power analyzer.deb"},
    {&TForm1::SeSkinButton5Click, "Manual.pdf"},
};

} // namespace

// Each button gets a fresh platform and form, so no recorded call carries over; because the
// fixture runs in the medium's root, the path handed to the desktop is the relative one, and no
// message, program run or close request follows.
TEST_F(MediumFixture, EachButtonHandsItsOneFileToTheDesktop)
{
    for (const ButtonCase& c : kOpeningButtons) {
        FakePlatform platform;
        TForm1 form(platform, platform, platform, kSelf);
        (form.*c.click)();
        EXPECT_EQ(platform.opened, std::vector<std::string>{c.file}) << c.file;
        EXPECT_TRUE(platform.messages.empty()) << c.file;
        EXPECT_TRUE(platform.ran.empty()) << c.file;
        EXPECT_FALSE(form.CloseRequested());
    }
}

TEST_F(MediumFixture, StartedFromAnotherFolderEachButtonNamesTheMissingFile)
{
    // Relative names now resolve against the empty folder, so every file counts as missing.
    fs::current_path(elsewhere_);
    // Install USB Driver is added here because it also checks its rule file before asking
    // anything.
    const ButtonCase buttons[] = {kOpeningButtons[0], kOpeningButtons[1],
                                  {&TForm1::SeSkinButton3Click, "Drivers/60-vexlo-tqx4870.rules"}};
    for (const ButtonCase& c : buttons) {
        FakePlatform platform;
        TForm1 form(platform, platform, platform, kSelf);
        (form.*c.click)();
        EXPECT_TRUE(platform.opened.empty()) << c.file;
        EXPECT_TRUE(platform.questions.empty()) << c.file;
        EXPECT_TRUE(platform.ran.empty()) << c.file;
        ASSERT_EQ(platform.messages.size(), 1u) << c.file;
        const std::string& text = platform.messages[0];
        EXPECT_NE(text.find("File not found"), std::string::npos) << text;
        // current_path() is now elsewhere_, so the message must name the full path there rather
        // than on the medium.
        EXPECT_NE(text.find((fs::current_path() / c.file).string()), std::string::npos) << text;
    }
}

// Install USB Driver asks, then runs setup --install-rule with the rule's full path
// through pkexec, each an argument of its own, and says how it went; without pkexec it
// runs nothing and shows the commands that install the rule by hand.
TEST_F(MediumFixture, InstallUsbDriverInstallsTheRuleThroughPkexec)
{
    // The rule's absolute path contains the blank in "the medium"; it goes to Run as a single
    // element, while byHand wraps it in single quotes for a shell.
    const std::string rule = (medium_ / setup::kDriver).string();
    const std::string byHand = "sudo install -m 644 '" + rule +
                               "' /etc/udev/rules.d/60-vexlo-tqx4870.rules\n"
                               "sudo udevadm control --reload-rules\n"
                               "sudo udevadm trigger --subsystem-match=tty --action=change";
    // Each row sets whether pkexec is present, the answer to the question and the run's outcome,
    // then states whether a question and a run are expected and which pieces the single message
    // must contain; an empty said means no message at all, as after answering No.
    const struct {
        const char* what;
        bool pkexec, answer;
        setup::AdminRunner::Outcome outcome;
        bool asked, ran;
        std::vector<std::string> said; // in the one message shown; none when empty
    } cases[] = {
        {"no pkexec", false, true, {}, false, false, {"pkexec (polkit) is not installed", byHand}},
        {"answered No", true, false, {}, true, false, {}},
        {"installed", true, true, {0, ""}, true, true,
         {"The USB driver is installed: /etc/udev/rules.d/60-vexlo-tqx4870.rules", "usermod -aG dialout"}},
        {"password refused", true, true, {126, "Error executing command as another user: Not authorized"}, true, true,
         {"Not installed: the administrator's authorization was refused or cancelled"}},
        {"install failed", true, true, {1, "setup: cannot install x: Read-only file system\n"}, true, true,
         {"The installation failed (exit status 1):\nsetup: cannot install x: Read-only file system\n", byHand}},
    };
    for (const auto& c : cases) {
        FakePlatform platform;
        platform.pkexec = c.pkexec;
        platform.answer = c.answer;
        platform.outcome = c.outcome;
        TForm1 form(platform, platform, platform, kSelf);
        form.SeSkinButton3Click();
        EXPECT_TRUE(platform.opened.empty()) << c.what;
        ASSERT_EQ(platform.questions.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_NE(platform.questions[0].find("/etc/udev/rules.d/60-vexlo-tqx4870.rules"), std::string::npos);
        }
        using Runs = std::vector<std::vector<std::string>>;
        // The vector handed to the AdminRunner starts with the launcher's own path, not pkexec; in
        // the Qt test these same three arrive as pkexec's arguments.
        const Runs expected = c.ran ? Runs{{kSelf, "--install-rule", rule}} : Runs{};
        EXPECT_EQ(platform.ran, expected) << c.what;
        // The size is asserted first so that messages[0] is only read when a message exists.
        ASSERT_EQ(platform.messages.size(), c.said.empty() ? 0u : 1u) << c.what;
        for (const std::string& text : c.said)
            EXPECT_NE(platform.messages[0].find(text), std::string::npos) << c.what << "\n" << platform.messages[0];
    }
}

// InstallPortRule copies the rule to the target, runs the udev commands through the given
// callback, writes problems to the given stream and returns 0 on success or 1 on failure, as the
// rows below expect.
TEST(InstallRule, PutsTheRuleInPlaceThenReloadsUdev)
{
    const fs::path dir = fs::temp_directory_path() / ("install-rule-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path rule = dir / "medium rule.rules";
    std::ofstream(rule) << "SUBSYSTEM==\"tty\", GROUP=\"dialout\"\n";
    // etc/udev/rules.d does not exist before the first row, which still expects status 0, so the
    // folders must be created by InstallPortRule.
    const fs::path target = dir / "etc/udev/rules.d/60-vexlo-tqx4870.rules";
    const auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // c.runs takes a prefix of this order: 2 when both commands succeed, 1 when control fails and
    // trigger is skipped, and 0 when the rule file is missing.
    const std::vector<std::vector<std::string>> udev = {
        {"udevadm", "control", "--reload-rules"}, {"udevadm", "trigger", "--subsystem-match=tty", "--action=change"}};

    const struct {
        const char* what;
        fs::path rule;
        // The row with -1 expects the message "could not be started" instead of an exit status.
        int udevStatus;  // of each udevadm run
        int status;
        std::size_t runs;
        const char* said; // on the error stream; empty: nothing
    } cases[] = {
        {"installed", rule, 0, 0, 2, ""},
        {"installed over an older rule", rule, 0, 0, 2, ""},
        {"udev does not reload", rule, 1, 1, 1, "is in place, but \"udevadm control\" failed (exit status 1)"},
        {"no udevadm", rule, -1, 1, 1, "\"udevadm control\" failed (could not be started)"},
        {"no rule file", dir / "missing.rules", 0, 1, 0, "no rule file"},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> ran;
        std::ostringstream err;
        const int status = setup::InstallPortRule(
            c.rule.string(), target.string(),
            [&](const std::vector<std::string>& program) {
                ran.push_back(program);
                return c.udevStatus;
            },
            err);
        EXPECT_EQ(status, c.status) << c.what << ": " << err.str();
        EXPECT_EQ(ran, std::vector<std::vector<std::string>>(udev.begin(), udev.begin() + c.runs)) << c.what;
        // For success rows said is empty and find("") returns 0, so this check passes and the
        // check under it demands an empty stream.
        EXPECT_NE(err.str().find(c.said), std::string::npos) << c.what << ": " << err.str();
        if (c.status == 0) {
            EXPECT_TRUE(err.str().empty()) << c.what;
            EXPECT_EQ(read(target), read(rule)) << c.what;
            // Only the permission bits are compared; owner rw, group r and others r is 0644.
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
            // Leaves a stale target for the next row to overwrite.
            std::ofstream(target) << "an older rule\n";
        }
    }

    // Where the rule cannot go, nothing is run and nothing half written stays behind.
    fs::remove_all(dir / "etc");
    // A plain file named etc blocks the folder path, so the install must fail with status 1 before
    // any udevadm run.
    std::ofstream(dir / "etc") << "a file where the folder should be\n";
    std::vector<std::vector<std::string>> ran;
    std::ostringstream err;
    EXPECT_EQ(setup::InstallPortRule(rule.string(), target.string(),
                                     [&](const std::vector<std::string>& p) {
                                         ran.push_back(p);
                                         return 0;
                                     },
                                     err),
              1);
    EXPECT_NE(err.str().find("cannot install"), std::string::npos) << err.str();
    EXPECT_TRUE(ran.empty());
    fs::remove_all(dir);
}

TEST_F(MediumFixture, AFileNoProgramOpensIsReported)
{
    FakePlatform platform;
    // OpenFile now returns false: the desktop got the relative name, but the message names the
    // full path on the medium.
    platform.desktopTakesFiles = false;
    TForm1 form(platform, platform, platform, kSelf);
    form.SeSkinButton5Click();
    EXPECT_EQ(platform.opened, std::vector<std::string>{"Manual.pdf"});
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0].find("No program could open this file"), std::string::npos);
    EXPECT_NE(platform.messages[0].find((medium_ / "Manual.pdf").string()), std::string::npos);
}

TEST_F(MediumFixture, AFolderWhereAFileShouldBeCountsAsMissing)
{
    fs::remove(medium_ / "Manual.pdf");
    // A directory under the file's name must be treated like a missing file: nothing opened, one
    // message.
    fs::create_directory(medium_ / "Manual.pdf");
    FakePlatform platform;
    TForm1 form(platform, platform, platform, kSelf);
    form.SeSkinButton5Click();
    EXPECT_TRUE(platform.opened.empty());
    EXPECT_EQ(platform.messages.size(), 1u);
}

// No fixture is needed, since closing touches no file of the medium.
TEST(SetupLauncher, CloseAsksTheWindowToClose)
{
    FakePlatform platform;
    TForm1 form(platform, platform, platform, kSelf);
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
        {{"--install-rule", "x.rules"}, A::InstallRule},     {{"--install-rule"}, A::Error},
        {{"--install-rule", "a.rules", "b.rules"}, A::Error},
    };
    // A bare name counts as an error, and --install-rule needs exactly one rule file, neither none
    // nor two.
    for (const auto& c : cases)
        EXPECT_EQ(setup::ParseCommandLine(c.args).action, c.action) << (c.args.empty() ? "" : c.args[0]);
}
