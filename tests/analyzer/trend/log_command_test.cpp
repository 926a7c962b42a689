// power-analyzer log: its arguments, and a run against the real instrument-sim over a
// pseudo-terminal with an unplug in the middle.
#include <gtest/gtest.h>

#include "tests/ProgramDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "analyzer/LogCommand.h"
#include "analyzer/trend/TrendFile.h"
#include "toolkit/RealTimeLoop.h"

// Tests the log subcommand: ParseLogOptions against a table of argument strings,
// HarmonicsLogName's naming, and a 13-second RunLog against instrument-sim with an unplug in the
// middle. UsbSimulator sets PA_PORT_MAP so that port 7 resolves to the simulator's link with a
// hardware identifier, and points XDG_RUNTIME_DIR at its own temp directory. It then starts
// instrument-sim --steady with stdout discarded and waits for the link. Its destructor restores
// both variables, stops the simulator and removes the directory. The run's CSV and its harmonics
// CSV are then parsed line by line.
extern char** environ;
namespace fs = std::filesystem;

TEST(LogCommand, ArgumentsThatDoNotMakeALogAreRefused)
{
    // Every case meant to parse builds on base, which holds the three required options.
    const std::string base = "--port 7 --interval 60 --out day.csv";
    const struct {
        std::string args;
        const char* problem; // "" when they parse
    } cases[] = {
        {base, ""},
        {base + " --hours 0.5 --harmonics --stats --baud 19200 --address 3", ""},
        {"--interval 60 --out day.csv", "--port is needed"},
        {"--port 7 --out day.csv", "--interval is needed"},
        {"--port 7 --interval 60", "--out is needed"},
        {"--port 7 --interval 0 --out day.csv", "--interval: 0"},
        {"--port 7 --interval 3601 --out day.csv", "--interval: 3601"},
        {base + " --hours -1", "--hours: -1"},
        {base + " --hours x", "--hours: x"},
        {base + " --baud 1234", "--baud"},
        {base + " --count 5", "unknown argument \"--count\""},
        {base + " --hours", "--hours needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        // Splits on whitespace, so no case can carry an argument that contains spaces.
        std::istringstream words(c.args);
        for (std::string w; words >> w;)
            args.push_back(w);
        analyzer::LogOptions o;
        std::string error;
        const bool parsed = analyzer::ParseLogOptions(args, o, error);
        // An empty problem means the arguments must parse. Otherwise parsing must fail, and the
        // problem text must appear inside the error.
        EXPECT_EQ(parsed, *c.problem == 0) << c.args << ": " << error;
        if (*c.problem) {
            EXPECT_NE(error.find(c.problem), std::string::npos) << c.args << ": " << error;
        }
    }
    // .harmonics goes before the .csv, or .harmonics.csv is appended when there is no extension.
    EXPECT_EQ(analyzer::HarmonicsLogName("/logs/day.csv"), "/logs/day.harmonics.csv");
    EXPECT_EQ(analyzer::HarmonicsLogName("day"), "day.harmonics.csv");
}

namespace {

// instrument-sim on a link the port map lists as the instrument's USB port COM7 (its
// hardware identifier), so the log's USB supervision opens it again after an unplug.
class UsbSimulator {
public:
    explicit UsbSimulator(std::vector<std::string> extra)
    {
        std::string templ = (fs::temp_directory_path() / "pa-trend-XXXXXX").string();
        dir = mkdtemp(templ.data());
        const fs::path link = dir / "instrument";
        // The entry is the port number, then the link path, then the hardware identifier after the
        // @.
        setenv("PA_PORT_MAP", ("7=" + link.string() + "@USB\\VID_0483&PID_5753\\TREND").c_str(), 1);
        // A port registry of its own: a simulator another program registered as COM7 (the
        // demonstration, another test run) would win over the map.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = runtime;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        std::vector<std::string> args{(test_support::BinDir() / "instrument-sim").string(), "--link",
                                      link.string(), "--steady"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Only stdout goes to /dev/null; the simulator's stderr stays the test's.
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        started = posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        // Waits up to 400 × 25 ms = 10 s for the link.
        for (int i = 0; started && i < 400 && !fs::exists(link); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~UsbSimulator()
    {
        unsetenv("PA_PORT_MAP");
        if (savedRuntime_)
            setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // Only a started simulator is signalled, and waitpid blocks until it has ended.
        if (started) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // ready also needs the link, since the start-up wait can run out first.
    bool ready() const { return started && fs::exists(dir / "instrument"); }
    bool started = false;
    fs::path dir;

private:
    pid_t pid_ = 0;
    std::optional<std::string> savedRuntime_;
};

} // namespace

TEST(LogCommand, AnUnplugInTheMiddleLeavesIntervalsWithoutMeasurementsAndLoggingGoesOn)
{
    UsbSimulator sim({"--unplug-after", "4", "--unplug-for", "4"});
    ASSERT_TRUE(sim.ready()) << "instrument-sim did not start";

    analyzer::LogOptions o;
    o.port = "7";
    o.interval = 1;
    o.out = (sim.dir / "trend.csv").string();
    // 13.0 / 3600 hours is 13 seconds, so at a 1 s interval the file holds about 13 lines.
    o.hours = 13.0 / 3600;
    o.harmonics = true;
    toolkit::RealTimeLoop loop;
    // stop is never set, so the run ends only at its hours limit.
    volatile std::sig_atomic_t stop = 0;
    analyzer::LogEnvironment env{{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}, &stop},
                                 [] {
                                     using namespace std::chrono;
                                     // The clock returns seconds since the epoch as a double.
                                     return duration<double>(system_clock::now().time_since_epoch()).count();
                                 },
                                 false};
    std::ostringstream out, err;
    ASSERT_EQ(analyzer::RunLog(o, env, out, err), 0) << err.str();

    std::ifstream in(o.out);
    std::string line;
    std::getline(in, line);
    // rfind at position 0 checks that the header starts with this prefix.
    EXPECT_EQ(line.rfind("start,count,U1 min [V],", 0), 0u) << line;
    std::vector<std::int64_t> starts;
    std::vector<int> counts;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        const auto start = analyzer::trend::ParseIsoTime(line.substr(0, comma));
        ASSERT_TRUE(start) << line;
        starts.push_back(*start);
        counts.push_back(std::stoi(line.substr(comma + 1)));
        if (counts.back() == 0) {
            // A line with count 0 must have only commas after the count field, meaning no values
            // at all.
            EXPECT_EQ(line.find_first_not_of(',', line.find(',', comma + 1)), std::string::npos) << line;
        } else {
            // A measured line must not have an empty field.
            EXPECT_EQ(line.find(",,"), std::string::npos) << line;
        }
    }
    ASSERT_GE(starts.size(), 10u) << err.str();
    // One line per second, none left out.
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], 1) << i;
    // Measured, then intervals without measurements while unplugged, then measured again.
    std::size_t k = 0;
    // Skips any leading unmeasured lines, then the first measured run, then the gap. k ends at the
    // first measurement after the gap.
    while (k < counts.size() && counts[k] == 0)
        ++k;
    const std::size_t firstMeasured = k;
    while (k < counts.size() && counts[k] > 0)
        ++k;
    const std::size_t gapStart = k;
    while (k < counts.size() && counts[k] == 0)
        ++k;
    EXPECT_LT(firstMeasured, gapStart);
    // At least two empty intervals must fall while the instrument is unplugged.
    EXPECT_GE(k - gapStart, 2u) << "the unplugged seconds";
    EXPECT_LT(k, counts.size()) << "no measurement after the instrument came back\n" << err.str();
    EXPECT_NE(out.str().find("trend.csv: "), std::string::npos) << out.str();

    // The harmonics file beside it: the same intervals, 300 harmonics of three values.
    std::ifstream harmonics(sim.dir / "trend.harmonics.csv");
    std::getline(harmonics, line);
    // After start there is one comma for count and 900 for 300 harmonics × min/avg/max, so 901
    // commas.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 1 + 900) << line.substr(0, 80);
    EXPECT_EQ(line.rfind("start,count,U1 H1 min [V],U1 H1 avg [V],U1 H1 max [V],U1 H2 min [V]", 0), 0u)
        << line.substr(0, 80);
    std::size_t n = 0;
    while (std::getline(harmonics, line)) {
        ASSERT_LT(n, starts.size());
        EXPECT_EQ(analyzer::trend::ParseIsoTime(line.substr(0, line.find(','))), starts[n]);
        // Each harmonics line must match the main file's start and count at the same index.
        EXPECT_EQ(std::stoi(line.substr(line.find(',') + 1)), counts[n]) << n;
        if (counts[n] > 0) {
            // The steady source's fundamental: 230 V on U1.
            const std::size_t minAt = line.find(',', line.find(',') + 1) + 1;
            EXPECT_NEAR(std::stod(line.substr(minAt)), 230.0, 3.0) << line.substr(0, 60);
        }
        ++n;
    }
    // Both files must hold the same number of intervals.
    EXPECT_EQ(n, starts.size());
}
