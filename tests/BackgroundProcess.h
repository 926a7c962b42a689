/*
 * Starts a program with posix_spawn, its standard output and error sent to files it truncates, and
 * keeps its process id so a test can wait for it, kill it or let the destructor end it. The
 * destructor sends SIGTERM and reaps the child only when the spawn succeeded and no wait has run
 * yet. WaitUntil polls a condition, and ReadFile reads back what the program wrote.
 */
#pragma once
// A program run in the background for a test, its standard error (and output) in files.
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

class BackgroundProcess {
public:
    BackgroundProcess(std::vector<std::string> args, const std::string& errFile, const std::string& outFile = "/dev/null")
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn does not search PATH, so args[0] must be a path to the program; argv points
        // into args, which lives until the constructor returns.
        started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~BackgroundProcess()
    {
        if (started && !done) {
            kill(pid, SIGTERM);
            wait();
        }
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The exit status; -1 when a signal ended it.
    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends it at once, as a crash would.
    void killHard()
    {
        kill(pid, SIGKILL);
        wait();
    }
    bool started = false;
    bool done = false;
    pid_t pid = 0;
};

inline bool WaitUntil(const std::function<bool()>& ok, int ms = 5000)
{
    // Polls every 20 ms: the default of 5000 gives 250 tries, then one last check after the final
    // sleep.
    for (int i = 0; i < ms / 20; ++i) {
        if (ok())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ok();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace test_support
