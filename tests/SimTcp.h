/*
 * Starts instrument-sim with Modbus TCP on a port it chooses itself, learns that port from the
 * program's captured output, and at the end stops it with SIGTERM and removes its folder. RunToEnd
 * spawns any other program and waits for it. It returns the exit status together with standard
 * output and error, read from one file. Both read their files back through ReadText.
 */
#pragma once
// instrument-sim serving its bus over Modbus TCP (and its line), and other programs
// run to their end, for the tests that talk to it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ProgramDir.h"

extern char** environ;

namespace test_support {

// Empty when the file is missing or empty, so callers can poll a file that has not been written
// yet.
inline std::string ReadText(const std::filesystem::path& path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// Runs a program (found on PATH when the name has no slash) to its end.
struct Output {
    int status = -1;
    std::string out;
};
inline Output RunToEnd(std::vector<std::string> args, const std::filesystem::path& scratch)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path out = scratch / "run.out";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The open must come before the dup2, which copies the new standard output onto standard error
    // so both streams land in run.out in the order written.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // A program that reads its input sees end of file at once instead of waiting on the test's own
    // input.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    Output r;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Stays -1 when the spawn fails or a signal ended the child; the file is read only after
        // the wait, so it holds all the output.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&files);
    r.out = ReadText(out);
    return r;
}

// instrument-sim with --tcp 0 in a folder of its own: its line at `link`, its log at
// `log`, the port it chose in `port` (0 when it did not start).
class TcpSimulator {
public:
    explicit TcpSimulator(const std::vector<std::string>& options)
    {
        namespace fs = std::filesystem;
        std::string templ = (fs::temp_directory_path() / "pa-simtcp-XXXXXX").string();
        dir = mkdtemp(templ.data());
        link = dir / "tty";
        log = dir / "sim.log";
        std::vector<std::string> args = {(BinDir() / "instrument-sim").string(), "--tcp", "0", "--link",
                                         link.string(), "--log", log.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = dir / "sim.out";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const bool spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        const std::string marker = "Modbus TCP on 127.0.0.1:";
        for (int i = 0; spawned && i < 400 && port == 0; ++i) {
            const std::string text = ReadText(out);
            if (const auto at = text.find(marker); at != std::string::npos && fs::exists(link))
                port = std::atoi(text.c_str() + at + marker.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TcpSimulator()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TcpSimulator(const TcpSimulator&) = delete;
    TcpSimulator& operator=(const TcpSimulator&) = delete;

    std::string Log() const { return ReadText(log); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    int port = 0;
    std::filesystem::path dir, link, log;

private:
    pid_t pid_ = 0;
};

} // namespace test_support
