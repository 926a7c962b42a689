// The record command of the real program over pseudo-terminals: against instrument-sim's
// bus in both modes with corrupted replies, stopped by SIGTERM, and against a Modbus
// slave served by pymodbus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "RecorderFixture.h"
#include "recorder/RecordFile.h"
#include "tests/ProgramDir.h"
#include "tests/TestPaths.h"

extern char** environ;

using namespace recorder_test;
using test_support::BinDir;

namespace {

// A program run in the background, its standard error in a file.
class Process {
public:
    Process(std::vector<std::string> args, const std::string& errFile)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Process()
    {
        if (started && !done) {
            kill(pid, SIGTERM);
            wait();
        }
    }
    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started = false;
    bool done = false;
    pid_t pid = 0;
};

bool WaitFor(const std::function<bool()>& ok, int ms = 5000)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (ok())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ok();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole number that follows `before` and is followed by `after` in `text`.
std::optional<int> NumberAfter(const std::string& text, const std::string& before, const std::string& after)
{
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        const std::size_t digits = at + before.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > digits && text.compare(end, after.size(), after) == 0)
            return std::stoi(text.substr(digits, end - digits));
    }
    return std::nullopt;
}

// The replies the simulator's log says it sent unharmed: per reply, register -> value.
struct SentReply {
    int slave;
    std::map<int, float> values;
};
std::vector<SentReply> SentUnharmed(const std::string& log)
{
    std::vector<SentReply> sent;
    std::istringstream in(log);
    std::string line;
    std::optional<SentReply> pending;
    while (std::getline(in, line)) {
        if (const auto slave = NumberAfter(line, ": slave ", " registers ")) {
            SentReply r{*slave, {}};
            // Each value stands as "[register]=value".
            for (std::size_t at = line.find('['); at != std::string::npos; at = line.find('[', at + 1)) {
                const std::size_t close = line.find("]=", at);
                if (close == std::string::npos)
                    break;
                const std::string reg = line.substr(at + 1, close - at - 1);
                if (reg.empty() || reg.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const std::size_t end = line.find_first_of(" \t", close + 2);
                r.values[std::stoi(reg)] = std::stof(line.substr(close + 2, end - (close + 2)));
            }
            pending = r;
        } else if (line.find(" tx ") != std::string::npos && pending) {
            if (line.find("fault injection") == std::string::npos)
                sent.push_back(*pending);
            pending.reset();
        }
    }
    return sent;
}

struct Channel {
    int slave, parameter;
};

// Settings with the given channels on (ChA, ChB, ...), 0.25 s samples.
std::string ChannelSettings(const std::vector<Channel>& channels, int mode)
{
    std::string s = "[Switch]\n";
    for (std::size_t k = 0; k < channels.size(); ++k)
        s += "Ch" + std::string(1, static_cast<char>('A' + k)) + "=1\n";
    s += "[SlaveAddress]\n";
    for (std::size_t k = 0; k < channels.size(); ++k)
        s += "Ch" + std::string(1, static_cast<char>('A' + k)) + "=" + std::to_string(channels[k].slave) + "\n";
    s += "[RegisterAddress]\n";
    for (std::size_t k = 0; k < channels.size(); ++k)
        s += "Ch" + std::string(1, static_cast<char>('A' + k)) + "=" + std::to_string(channels[k].parameter) + "\n";
    return s + "[SampleStep]\nTime=0\n[SaveStep]\nTime=0\n[Mode]\nMode=" + std::to_string(mode) + "\n";
}

std::vector<std::string> RecordArgs(const TempDir& dir, const std::string& port, std::vector<std::string> more)
{
    std::vector<std::string> args = {(BinDir() / "modbus-recorder").string(), "record", "--port", port,
                                     "--baud", "115200", "--settings", dir / "set.ini", "--out", dir / "out.kqb"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace

TEST(RecordOverPty, EverySampleHoldsAValueTheSimulatorSentUnharmedInBothModes)
{
    const std::vector<Channel> channels = {{1, 0}, {3, 7}, {11, 3}};
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "Bus Mode" : "Single Slave Mode");
        TempDir dir;
        WriteText(dir / "set.ini", ChannelSettings(channels, mode));
        Process sim({(BinDir() / "instrument-sim").string(), "--bus", "--link", dir / "tty", "--log", dir / "sim.log",
                     "--corrupt-every", "3"},
                    dir / "sim.err");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "tty"); }));
        Process rec(RecordArgs(dir, dir / "tty", {"--samples", "20"}), dir / "rec.err");
        ASSERT_EQ(rec.wait(), 0) << ReadAll(dir / "rec.err");
        const std::vector<SentReply> sent = SentUnharmed(ReadAll(dir / "sim.log"));
        const std::string log = ReadAll(dir / "sim.log");
        ASSERT_NE(log.find("one bit flipped"), std::string::npos);

        Opened file(dir / "out.kqb");
        ASSERT_EQ(file.r().LastIndex, 19);
        for (int s = 0; s < 20; ++s) {
            // Bus Mode: each channel's value was sent by its slave. Single Slave Mode:
            // all three come from one block of ChA's slave.
            auto matches = [&](const SentReply& r, std::size_t k) {
                const int slave = mode == 1 ? channels[k].slave : channels[0].slave;
                const auto v = r.values.find(100 + 2 * channels[k].parameter);
                return r.slave == slave && v != r.values.end() && v->second == file.r().Values[k][s];
            };
            if (mode == 1) {
                for (std::size_t k = 0; k < channels.size(); ++k)
                    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const SentReply& r) { return matches(r, k); }))
                        << "sample " << s << " channel " << k << " value " << file.r().Values[k][s];
            } else {
                EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const SentReply& r) {
                    return matches(r, 0) && matches(r, 1) && matches(r, 2);
                })) << "sample " << s;
            }
        }
    }
}

TEST(RecordOverPty, SigtermKeepsEverySampleTaken)
{
    TempDir dir;
    // Saves every 15 s: the samples taken are in memory only when the signal comes.
    WriteText(dir / "set.ini", ChannelSettings({{1, 0}, {2, 7}}, 1));
    Process sim({(BinDir() / "instrument-sim").string(), "--bus", "--link", dir / "tty"}, dir / "sim.err");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "tty"); }));
    Process rec(RecordArgs(dir, dir / "tty", {"--seconds", "600"}), dir / "rec.err");
    ASSERT_TRUE(WaitFor([&] { return ReadAll(dir / "rec.err").find("\n8 samples") != std::string::npos; }, 10000))
        << ReadAll(dir / "rec.err");
    kill(rec.pid, SIGTERM);
    ASSERT_EQ(rec.wait(), 0) << ReadAll(dir / "rec.err");
    const std::string err = ReadAll(dir / "rec.err");
    const auto interrupted = NumberAfter(err, "interrupted; ", " samples");
    ASSERT_TRUE(interrupted.has_value()) << err;
    const int taken = *interrupted;
    EXPECT_GE(taken, 8);
    Opened file(dir / "out.kqb");
    EXPECT_EQ(file.r().LastIndex, taken - 1);
    EXPECT_NE(file.r().Values[1][taken - 1], 0.0f);
    EXPECT_NE(file.r().Times[taken - 1], 0.0);
}

TEST(RecordOverPty, SecondsEndsTheRecordingOnTime)
{
    TempDir dir;
    WriteText(dir / "set.ini", ChannelSettings({{1, 0}, {2, 7}}, 1));
    Process sim({(BinDir() / "instrument-sim").string(), "--bus", "--link", dir / "tty"}, dir / "sim.err");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "tty"); }));
    const auto started = std::chrono::steady_clock::now();
    Process rec(RecordArgs(dir, dir / "tty", {"--seconds", "2"}), dir / "rec.err");
    // Without the limit it would record on to the 900000 samples' capacity.
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return rec.done = waitpid(rec.pid, &status, WNOHANG) == rec.pid; }, 120000))
        << ReadAll(dir / "rec.err");
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir / "rec.err");
    const std::string err = ReadAll(dir / "rec.err");
    EXPECT_EQ(err.find("interrupted"), std::string::npos) << err;
    // Not before the two seconds, and the samples taken span no more than them and the
    // quarter second of one sample step.
    EXPECT_GE(ran, 2.0);
    Opened file(dir / "out.kqb");
    ASSERT_GE(file.r().LastIndex, 0) << err;
    const double span = (file.r().Times[file.r().LastIndex] - file.r().Times[0]) * 86400.0;
    EXPECT_LE(span, 2.25) << file.r().LastIndex + 1 << " samples";
}

TEST(RecordOverPty, ReadsASlaveServedByPymodbus)
{
    // Skipped only without the package (scripts/install-deps.sh installs it); an installed
    // pymodbus whose API moved makes the peer end with its version, and the test fail.
    if (std::system("/usr/bin/python3 -c 'import pymodbus' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-pymodbus is not installed";
    TempDir dir;
    WriteText(dir / "set.ini", ChannelSettings({{1, 0}, {3, 7}}, 1));
    const std::string peer = (fs::path(testpaths::SourceDir()) / "tests" / "recorder" / "modbus_peer.py").string();
    Process slave({"/usr/bin/python3", peer, dir / "tty", "1=100:230.5", "3=114:1234.25"}, dir / "peer.err");
    const auto peerEnded = [&slave] {
        int status = 0;
        return slave.done = slave.done || waitpid(slave.pid, &status, WNOHANG) == slave.pid;
    };
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "tty") || peerEnded(); }, 10000));
    ASSERT_TRUE(fs::exists(dir / "tty")) << ReadAll(dir / "peer.err");
    Process rec(RecordArgs(dir, dir / "tty", {"--samples", "4"}), dir / "rec.err");
    ASSERT_EQ(rec.wait(), 0) << ReadAll(dir / "rec.err") << ReadAll(dir / "peer.err");
    Opened file(dir / "out.kqb");
    ASSERT_EQ(file.r().LastIndex, 3);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(file.r().Values[0][s], 230.5f);
        EXPECT_EQ(file.r().Values[1][s], 1234.25f);
    }
}

namespace {

// The time on the simulator's clock of the first log line holding `text`.
std::optional<double> TimeOf(const std::string& log, const std::string& text)
{
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 12 && line[0] == '[' && line.find(text) != std::string::npos)
            return std::stod(line.substr(1));
    return std::nullopt;
}

} // namespace

// The simulator's bus spoils one slave's replies in one way while the command records
// ChA (slave 1), ChB (slave 3) and ChC (slave 11) every 0.25 s. The poll never stalls
// (no gap between requests beyond the one-second retry tick), a value that is no longer
// refreshed is recorded as NaN, and every other sample holds a value the simulator
// sent unharmed.
TEST(RecordOverPty, LinkFaultsNeitherStallThePollNorLeaveStaleValuesUnmarked)
{
    const std::vector<Channel> channels = {{1, 0}, {3, 7}, {11, 3}};
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        int seconds;
        int nanChannel; // -1: no sample is NaN
        bool nanThroughout; // every sample of nanChannel, or a run in the middle
    };
    const Case cases[] = {
        {"replies cut to 1 or 2 bytes", {"--fragment-every", "5"}, 10, -1, false},
        {"every other reply from the wrong slave", {"--wrong-slave-every", "2"}, 10, -1, false},
        {"slave 3 answers with exceptions", {"--exception-slave", "3"}, 10, 1, true},
        {"slave 11 switched off for a while", {"--mute-slave", "11:4:12"}, 24, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteText(dir / "set.ini", ChannelSettings(channels, 1));
        std::vector<std::string> simArgs = {(BinDir() / "instrument-sim").string(), "--bus", "--link", dir / "tty",
                                            "--log", dir / "sim.log"};
        simArgs.insert(simArgs.end(), c.faults.begin(), c.faults.end());
        Process sim(simArgs, dir / "sim.err");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "tty"); })) << ReadAll(dir / "sim.err");
        Process rec(RecordArgs(dir, dir / "tty", {"--seconds", std::to_string(c.seconds)}), dir / "rec.err");
        ASSERT_EQ(rec.wait(), 0) << ReadAll(dir / "rec.err");
        const std::string log = ReadAll(dir / "sim.log");
        ASSERT_NE(log.find("fault injection"), std::string::npos) << "the fault was injected";

        const std::vector<double> rx = RequestTimes(log);
        ASSERT_GT(rx.size(), 20u);
        double longestGap = 0;
        for (std::size_t i = 1; i < rx.size(); ++i)
            longestGap = std::max(longestGap, rx[i] - rx[i - 1]);
        EXPECT_LE(longestGap, 1.1);

        const std::vector<SentReply> sent = SentUnharmed(log);
        Opened file(dir / "out.kqb");
        const int count = file.r().LastIndex + 1;
        ASSERT_GE(count, 4 * c.seconds - 2);
        for (std::size_t k = 0; k < channels.size(); ++k) {
            std::vector<bool> nan;
            for (int s = 0; s < count; ++s) {
                const float v = file.r().Values[k][s];
                nan.push_back(std::isnan(v));
                if (std::isnan(v))
                    continue;
                EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const SentReply& r) {
                    const auto it = r.values.find(100 + 2 * channels[k].parameter);
                    return r.slave == channels[k].slave && it != r.values.end() && it->second == v;
                })) << "sample " << s << " channel " << k << " value " << v;
            }
            const auto nans = std::count(nan.begin(), nan.end(), true);
            if (static_cast<int>(k) != c.nanChannel) {
                EXPECT_EQ(nans, 0) << "channel " << k;
            } else if (c.nanThroughout) {
                EXPECT_EQ(nans, count) << "a channel never answered holds no value";
            } else {
                // One run of NaN, with values before it and after the meter is back.
                const auto first = std::find(nan.begin(), nan.end(), true);
                const auto after = std::find(first, nan.end(), false);
                EXPECT_GE(nans, 8);
                EXPECT_TRUE(first != nan.begin() && after != nan.end());
                EXPECT_EQ(std::find(after, nan.end(), true), nan.end());
            }
        }
    }
}

// Every slave falls silent in the middle of a recording: the command stops it with
// the failure message within 4 s for the first channel and 1 s for each other one,
// keeps every sample taken, and ends with status 1.
TEST(RecordOverPty, ALinkGoneSilentStopsTheRecordingWithTheFailureMessage)
{
    TempDir dir;
    WriteText(dir / "set.ini", ChannelSettings({{1, 0}, {3, 7}, {11, 3}}, 1));
    Process sim({(BinDir() / "instrument-sim").string(), "--bus", "--link", dir / "tty", "--log", dir / "sim.log",
                 "--mute-slave", "1:5:600", "--mute-slave", "3:5:600", "--mute-slave", "11:5:600"},
                dir / "sim.err");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "tty"); })) << ReadAll(dir / "sim.err");
    Process rec(RecordArgs(dir, dir / "tty", {"--seconds", "60"}), dir / "rec.err");
    EXPECT_EQ(rec.wait(), 1) << ReadAll(dir / "rec.err");
    const std::string err = ReadAll(dir / "rec.err");
    EXPECT_NE(err.find("Communication failure, recording stop!"), std::string::npos) << err;
    const std::string log = ReadAll(dir / "sim.log");
    const auto quiet = TimeOf(log, "goes quiet");
    ASSERT_TRUE(quiet.has_value()) << log;
    const std::vector<double> rx = RequestTimes(log);
    ASSERT_FALSE(rx.empty());
    // The last request went out before the failure time had passed.
    EXPECT_LE(rx.back() - *quiet, 4.0 + 2 * 1.0 + 0.5);
    Opened file(dir / "out.kqb");
    EXPECT_GT(file.r().LastIndex, 4);
}
