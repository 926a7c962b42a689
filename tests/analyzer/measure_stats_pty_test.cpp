// power-analyzer measure against instrument-sim: --stats with the simulator spoiling
// replies (the link statistics say what the simulator's log says it did, and the requests
// on the wire are the plain measurement reads), Ctrl-C, --seconds and a USB unplug.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "protocol/SamplingData.h"
#include "tests/ProgramRun.h"

using test_support::CountSimLog;
using test_support::StatisticOf;

TEST(MeasureStatistics, CountsEqualWhatTheSimulatorDidToItsReplies) {
    test_support::SimulatorProcess sim({"--baud", "230400", "--drop-every", "6", "--corrupt-every",
                                        "4", "--truncate-every", "9", "--pad-every", "11"});
    ASSERT_TRUE(sim.started);
    const auto run = test_support::RunProgram(
        "power-analyzer", {"measure", "--port", sim.link.string(), "--baud", "230400", "--count",
                           "12", "--out", (sim.dir / "m.kqm3").string(), "--stats"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto log = CountSimLog(sim.Log());
    ASSERT_GT(log.dropped + log.corrupted + log.truncated + log.padded, 4u) << sim.Log();

    const std::string out = "\n" + run.out;
    EXPECT_EQ(StatisticOf(out, "Requests sent"), static_cast<long long>(log.requests));
    EXPECT_EQ(StatisticOf(out, "Replies accepted"), static_cast<long long>(log.unharmed));
    EXPECT_EQ(StatisticOf(out, "Time-outs"), static_cast<long long>(log.dropped));
    EXPECT_EQ(StatisticOf(out, "CRC failures"), static_cast<long long>(log.corrupted));
    EXPECT_EQ(StatisticOf(out, "Replies too short"), static_cast<long long>(log.truncated));
    EXPECT_EQ(StatisticOf(out, "Replies too long"), static_cast<long long>(log.padded));
    // Every reply that did not come whole is asked for once more.
    EXPECT_EQ(StatisticOf(out, "Resends"),
              static_cast<long long>(log.dropped + log.corrupted + log.truncated + log.padded));
    EXPECT_EQ(StatisticOf(out, "Malformed replies"), 0);
    EXPECT_EQ(StatisticOf(out, "Reconnects"), 0);
    EXPECT_NE(out.find("\nLast round trip: "), std::string::npos);

    // Counting leaves the wire alone: the settings read at opening, then nothing but
    // the measurement read, byte for byte.
    ASSERT_FALSE(log.requestFrames.empty());
    EXPECT_EQ(log.requestFrames[0], "01 03 1B 58 00 10 C3 31");
    for (std::size_t i = 1; i < log.requestFrames.size(); ++i)
        EXPECT_EQ(log.requestFrames[i], "01 03 00 64 0C A4 00 AE") << i;
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// power-analyzer measure running on its own, its output in files, with `environment`
// added to the test's own (PA_PORT_MAP: a port map of the test's, not the user's).
class Measuring {
public:
    Measuring(const fs::path &dir, std::vector<std::string> args,
              const std::vector<std::string> &environment = {})
        : out(dir / "measure.out"), err(dir / "measure.err") {
        args.insert(args.begin(), {(test_support::BinDir() / "power-analyzer").string(), "measure"});
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env(environment);
        for (char **e = environ; *e; ++e)
            env.push_back(*e);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        started = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Measuring() {
        if (started && status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void interrupt() const { kill(pid_, SIGINT); }
    // The exit status once it ended by itself within `limit` seconds, or -1.
    int wait(double limit) {
        const auto until = Clock::now() + std::chrono::duration<double>(limit);
        while (status_ == kRunning && Clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_ == kRunning ? -1 : status_;
    }
    std::string Out() const { return Read(out); }
    std::string Err() const { return Read(err); }
    // The measurements printed so far: the lines "N  U1 ..." (not the statistics).
    long Printed() const {
        std::istringstream lines(Out());
        long count = 0;
        for (std::string line; std::getline(lines, line);)
            count += !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
                     line.find("  U1 ") != std::string::npos;
        return count;
    }
    bool started = false;

private:
    static constexpr int kRunning = -1000;
    static std::string Read(const fs::path &path) {
        std::stringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }
    fs::path out, err;
    pid_t pid_ = 0;
    int status_ = kRunning;
};

bool WaitFor(const std::function<bool()> &done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// The "(N taken)" figure of the "interrupted; N measurement(s) taken" line, or -1.
long Interrupted(const std::string &err) {
    const auto at = err.find("interrupted; ");
    return at == std::string::npos ? -1 : std::atol(err.c_str() + at + 13);
}

} // namespace

// Ctrl-C ends the run with what was taken: every measurement printed is in its file.
TEST(MeasureCommand, CtrlCKeepsTheMeasurementsTaken) {
    test_support::SimulatorProcess sim({"--steady", "--baud", "230400"});
    ASSERT_TRUE(sim.started);
    Measuring m(sim.dir, {"--port", sim.link.string(), "--baud", "230400", "--seconds", "3600",
                          "--out", (sim.dir / "m-{n}.kqm3").string()});
    ASSERT_TRUE(m.started);
    ASSERT_TRUE(WaitFor([&] { return m.Printed() >= 2; }, 60)) << m.Err();
    m.interrupt();
    ASSERT_EQ(m.wait(60), 0) << m.Err();
    const long taken = Interrupted(m.Err());
    ASSERT_GE(taken, 2) << m.Err();
    EXPECT_EQ(m.Printed(), taken) << m.Out();
    for (long n = 1; n <= taken; ++n)
        EXPECT_EQ(fs::file_size(sim.dir / ("m-" + std::to_string(n) + ".kqm3")),
                  sizeof(protocol::SamplingDataType))
            << n;
    EXPECT_FALSE(fs::exists(sim.dir / ("m-" + std::to_string(taken + 1) + ".kqm3")));
}

// --seconds alone measures on until the time is up, then ends by itself.
TEST(MeasureCommand, SecondsStopsOnTime) {
    test_support::SimulatorProcess sim({"--steady", "--baud", "230400"});
    ASSERT_TRUE(sim.started);
    const auto started = Clock::now();
    Measuring m(sim.dir, {"--port", sim.link.string(), "--baud", "230400", "--seconds", "2",
                          "--out", (sim.dir / "m-{n}.kqm3").string()});
    ASSERT_TRUE(m.started);
    ASSERT_EQ(m.wait(120), 0) << m.Err();
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 2.0);
    EXPECT_EQ(Interrupted(m.Err()), -1) << m.Err();
    EXPECT_GE(m.Printed(), 1) << m.Err();
    // The requests went out within the two seconds: from the first (the settings read at
    // opening) to the last, by the simulator's clock, with half a second for its reading
    // of a request the program sent just before the end.
    std::vector<double> heard;
    std::istringstream log(sim.Log());
    for (std::string line; std::getline(log, line);) {
        double at = 0;
        if (line.find("] rx ") != std::string::npos && std::sscanf(line.c_str(), "[%lf]", &at) == 1)
            heard.push_back(at);
    }
    ASSERT_GE(heard.size(), 2u);
    EXPECT_LE(heard.back() - heard.front(), 2.5) << sim.Log();
}

// On the instrument's USB port (a port map entry with the instrument's product code) the
// device that goes away and comes back is opened again, and measuring goes on.
TEST(MeasureCommand, ReopensTheInstrumentsUsbPortWhenTheDeviceComesBack) {
    // Away for a second after eight, and again eight seconds after each return: time
    // enough, even on a busy machine, to notice the return, open the port and measure.
    test_support::SimulatorProcess sim(
        {"--steady", "--baud", "230400", "--unplug-after", "8", "--unplug-for", "1"});
    ASSERT_TRUE(sim.started);
    Measuring m(sim.dir,
                {"--port", "7", "--baud", "230400", "--seconds", "3600", "--out",
                 (sim.dir / "m-{n}.kqm3").string(), "--stats"},
                {"PA_PORT_MAP=7=" + sim.link.string() + "@USB\\VID_0483&PID_5753",
                 // A port registry of its own: a simulator another program registered as
                 // COM7 (the demonstration, another test run) would win over the map.
                 "XDG_RUNTIME_DIR=" + sim.dir.string()});
    ASSERT_TRUE(m.started);
    ASSERT_TRUE(WaitFor([&] { return sim.Log().find("plugged in again") != std::string::npos; }, 60))
        << sim.Log() << m.Err();
    const long before = m.Printed();
    ASSERT_TRUE(WaitFor([&] { return m.Printed() > before; }, 60))
        << "no measurement after the device came back\n" << m.Err() << sim.Log();
    m.interrupt();
    ASSERT_EQ(m.wait(60), 0) << m.Err() << sim.Log();
    EXPECT_GE(StatisticOf("\n" + m.Out(), "Reconnects"), 1) << m.Out();
}
