#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ProgramDir.h"

extern char **environ;

namespace test_support {

struct ProgramResult {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// Runs a program built beside the tests with the arguments (each passed as given).
inline ProgramResult RunProgram(const std::string &program, const std::vector<std::string> &args) {
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "pa-run-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    const fs::path out = dir / "out", err = dir / "err";
    std::vector<std::string> all = {(BinDir() / program).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&files);
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.out = o.str();
    r.err = e.str();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r;
}

// instrument-sim on a link in a folder of its own, logging every request, for the
// length of a test.
class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> options) {
        namespace fs = std::filesystem;
        std::string templ = (fs::temp_directory_path() / "pa-sim-XXXXXX").string();
        dir = mkdtemp(templ.data());
        link = dir / "instrument";
        log = dir / "requests.log";
        std::vector<std::string> args = {(BinDir() / "instrument-sim").string(), "--link",
                                         link.string(), "--log", log.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        started = posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        for (int i = 0; started && i < 200 && !fs::exists(link); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        started = started && fs::exists(link);
    }
    ~SimulatorProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // The request log so far.
    std::string Log() const {
        std::stringstream s;
        s << std::ifstream(log).rdbuf();
        return s.str();
    }

    bool started = false;
    std::filesystem::path dir, link, log;

private:
    pid_t pid_ = 0;
};

// What instrument-sim's log says it did with the replies it sent, by the fault each
// got, and the requests it heard. `fromLine`: only log lines from this index on
// (0-based) are counted.
struct SimLogCounts {
    std::uint64_t requests = 0, unharmed = 0, dropped = 0, corrupted = 0, truncated = 0, padded = 0;
    std::vector<std::string> requestFrames; // the hex dump of each request heard
};

inline SimLogCounts CountSimLog(const std::string &log) {
    SimLogCounts c;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto has = [&line](const char *text) { return line.find(text) != std::string::npos; };
        if (const auto rx = line.find("] rx "); rx != std::string::npos) {
            ++c.requests;
            c.requestFrames.push_back(line.substr(rx + 5, line.find(" :", rx) - (rx + 5)));
        } else if (has("] tx ") && has(" bytes")) {
            if (has("dropped (fault"))
                ++c.dropped;
            else if (has("bit flipped"))
                ++c.corrupted;
            else if (has("cut to half"))
                ++c.truncated;
            else if (has("two bytes added"))
                ++c.padded;
            else
                ++c.unharmed;
        }
    }
    return c;
}

// The figure of a "Caption: value" line of the link statistics in a program's output;
// -1 when the line is missing.
inline long long StatisticOf(const std::string &out, const std::string &caption) {
    const auto at = out.find("\n" + caption + ": ");
    if (at == std::string::npos)
        return -1;
    return std::atoll(out.c_str() + at + caption.size() + 3);
}

} // namespace test_support
