/*
 * Installs the port rule as the administrator and makes udev apply it. InstallPortRule copies the
 * rule to a hidden part file, sets its mode and renames it over the target. It then runs two
 * udevadm steps through the given runner. RunAndWait is the real runner: it spawns without a shell
 * and waits for the exit status.
 */
#include "setup/RuleInstall.h"

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace setup {

namespace fs = std::filesystem;

int InstallPortRule(const std::string& rule, const std::string& target, const ProgramRunner& run, std::ostream& err)
{
    std::error_code ec;
    if (!fs::is_regular_file(rule, ec)) {
        err << "setup: no rule file " << rule << "\n";
        return 1;
    }
    const fs::path to(target);
    fs::create_directories(to.parent_path(), ec);
    // Copied beside the target and renamed over it, so udev never reads half a rule.
    const fs::path part = to.parent_path() / ("." + to.filename().string() + ".part");
    fs::copy_file(rule, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read, ec);
    if (!ec)
        fs::rename(part, to, ec);
    if (ec) {
        err << "setup: cannot install " << rule << " as " << target << ": " << ec.message() << "\n";
        // The removal reuses ec, so a failed removal is not reported; the message above already
        // used the first error.
        fs::remove(part, ec);
        return 1;
    }
    const std::vector<std::vector<std::string>> steps = {
        {"udevadm", "control", "--reload-rules"},
        {"udevadm", "trigger", "--subsystem-match=tty", "--action=change"}};
    for (const auto& step : steps) {
        // The steps stop at the first failure, but the rule already stays installed, which is why
        // the message says it takes effect at the next start.
        if (const int status = run(step); status != 0) {
            err << "setup: " << target << " is in place, but \"" << step[0] << " " << step[1] << "\" failed ("
                << (status < 0 ? std::string("could not be started") : "exit status " + std::to_string(status))
                << "); the rule takes effect at the next start\n";
            return 1;
        }
    }
    return 0;
}

int RunAndWait(const std::vector<std::string>& program)
{
    std::vector<char*> argv;
    for (const std::string& a : program)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A child killed by a signal counts as -1, the same as one that could not be started.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace setup
