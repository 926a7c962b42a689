// Runs the real instrument-sim and talks to it over its pseudo-terminal.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ProgramDir.h"

#include "Frames.h"
#include "sim/BusModel.h"

using namespace simtest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using test_support::BinDir;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A temporary folder for one test.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "simtest-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// instrument-sim running for the length of a test.
class SimProcess {
public:
    SimProcess(const std::vector<std::string>& args, const fs::path& out)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<std::string> all{(BinDir() / "instrument-sim").string()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
            _exit(127);
        }
    }
    ~SimProcess() { Stop(); }

    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int Stop()
    {
        if (pid_ <= 0)
            return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    // Waits for the program to end by itself.
    int Wait(double seconds)
    {
        const auto start = Clock::now();
        while (pid_ > 0 && Since(start) < seconds) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -2;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

bool WaitFor(const std::function<bool()>& condition, double seconds)
{
    const auto start = Clock::now();
    while (Since(start) < seconds) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

bool IsLink(const fs::path& p)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

// The analyzer's end of the line.
class Client {
public:
    Client(const fs::path& port, speed_t speed)
    {
        fd_ = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0)
            SetSpeed(speed);
    }
    ~Client()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    void SetSpeed(speed_t speed)
    {
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, speed);
        tcsetattr(fd_, TCSANOW, &t);
        tcflush(fd_, TCIOFLUSH);
    }
    void Send(const Bytes& frame) { ASSERT_EQ(write(fd_, frame.data(), frame.size()), ssize_t(frame.size())); }
    bool TrySend(const Bytes& frame) { return write(fd_, frame.data(), frame.size()) == ssize_t(frame.size()); }

    // Reads until `expected` bytes came or `seconds` passed; each read is stamped.
    struct Chunk {
        double at;
        std::size_t size;
    };
    Bytes Receive(std::size_t expected, double seconds, std::vector<Chunk>* chunks = nullptr)
    {
        Bytes data;
        const auto start = Clock::now();
        std::uint8_t buf[8192];
        while (data.size() < expected && Since(start) < seconds) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            if (p.revents & (POLLHUP | POLLERR)) {
                hungUp_ = true;
                break;
            }
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EIO) {
                hungUp_ = true;
                break;
            }
            if (n > 0) {
                data.insert(data.end(), buf, buf + n);
                if (chunks)
                    chunks->push_back({Since(start), static_cast<std::size_t>(n)});
            }
        }
        return data;
    }
    bool HungUp() const { return hungUp_; }

private:
    int fd_ = -1;
    bool hungUp_ = false;
};

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SimProcess, ServesTheAnalyzerOverItsLink)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument", log = dir.path / "log";
    SimProcess sim({"--link", link, "--baud", "921600", "--log", log}, dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5)) << ReadText(dir.path / "out");
    EXPECT_EQ(fs::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);

    Client client(link, B921600);
    ASSERT_TRUE(client.IsOpen());
    client.Send(ReadFrame(1, 100, 3236));
    const Bytes block = client.Receive(6477, 5);
    ASSERT_EQ(block.size(), 6477u);
    EXPECT_TRUE(CrcOk(block));
    client.Send(ReadFrame(1, 7000, 16));
    EXPECT_EQ(client.Receive(37, 2).size(), 37u);

    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(IsLink(link)) << "the link goes with the simulator";
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("measurement block"), std::string::npos) << text;
    EXPECT_NE(text.find("settings read"), std::string::npos) << text;
    EXPECT_NE(ReadText(dir.path / "out").find("power-analyzer measure --port " + link.string()), std::string::npos);
}

TEST(SimProcess, RefusesToReplaceAFileWithItsLink)
{
    TempDir dir;
    const fs::path link = dir.path / "precious";
    std::ofstream(link) << "keep me";
    SimProcess sim({"--link", link}, dir.path / "out");
    EXPECT_NE(sim.Wait(5), 0);
    EXPECT_EQ(ReadText(link), "keep me");
}

TEST(SimProcess, PacesRepliesAtTheLineRate)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument";
    SimProcess sim({"--link", link, "--baud", "115200"}, dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5));
    Client client(link, B115200);
    const auto start = Clock::now();
    client.Send(ReadFrame(1, 100, 3236));
    ASSERT_EQ(client.Receive(6477, 5).size(), 6477u);
    // 6477 bytes at 11520 bytes per second take 0.56 s.
    EXPECT_GT(Since(start), 0.5);
}

TEST(SimProcess, DropsAndDelaysReplies)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument";
    SimProcess sim({"--link", link, "--baud", "921600", "--drop-every", "2", "--delay", "300"}, dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5));
    Client client(link, B921600);
    const bool expectReply[] = {true, false, true};
    for (bool expected : expectReply) {
        const auto start = Clock::now();
        client.Send(ReadFrame(1, 30001, 2));
        const Bytes reply = client.Receive(9, 1.0);
        EXPECT_EQ(reply.size(), expected ? 9u : 0u);
        if (expected) {
            EXPECT_GE(Since(start), 0.29);
        }
    }
}

TEST(SimProcess, CorruptsReplies)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument";
    SimProcess sim({"--link", link, "--baud", "921600", "--corrupt-every", "2"}, dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5));
    Client client(link, B921600);
    for (bool good : {true, false, true}) {
        client.Send(ReadFrame(1, 7000, 16));
        const Bytes reply = client.Receive(37, 2);
        ASSERT_EQ(reply.size(), 37u);
        EXPECT_EQ(CrcOk(reply), good);
    }
}

// Opens the line the link names and asks it a register read, until a line other than
// `notThis` answers: the device goes away every second and may be away, or go away
// mid-question, whenever the test looks. Empty when none answered within the limit.
std::unique_ptr<Client> AnsweringLine(const fs::path& link, const fs::path& notThis, fs::path& name)
{
    const auto start = Clock::now();
    while (Since(start) < 30) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(link, ec);
        if (!ec && target != notThis) {
            auto client = std::make_unique<Client>(link, B921600);
            if (client->IsOpen() && client->TrySend(ReadFrame(1, 30001, 2)) && client->Receive(9, 1).size() == 9u) {
                name = target;
                return client;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

TEST(SimProcess, UnplugsAndComesBackUnderANewName)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument";
    SimProcess sim({"--link", link, "--baud", "921600", "--unplug-after", "1", "--unplug-for", "0.5"},
                   dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5));
    fs::path first, second;
    const auto client = AnsweringLine(link, {}, first);
    ASSERT_TRUE(client) << "no line answered";

    // The open line hangs up, as a USB adapter's does, and the link goes away.
    client->Receive(1, 30);
    EXPECT_TRUE(client->HungUp());
    const auto again = AnsweringLine(link, first, second);
    ASSERT_TRUE(again) << "no line answered after " << first;
    EXPECT_NE(second, first);
}

TEST(SimProcess, SlaveScanFollowsTheRateSetOnTheLine)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument";
    SimProcess sim({"--link", link, "--baud", "115200", "--address", "7"}, dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5));
    Client client(link, B19200);
    client.Send(ReadFrame(0, 8000, 1));
    EXPECT_TRUE(client.Receive(7, 0.4).empty()) << "the instrument does not hear 19200 baud";
    client.SetSpeed(B115200);
    client.Send(ReadFrame(0, 8000, 1));
    const Bytes reply = client.Receive(7, 1);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[3], 7);
    EXPECT_EQ(reply[4], 1);
}

TEST(SimProcess, StreamsARecordingPacketByPacket)
{
    TempDir dir;
    const fs::path link = dir.path / "instrument", log = dir.path / "log";
    SimProcess sim({"--link", link, "--baud", "921600", "--fast-recording", "--packet-gap", "250", "--log", log},
                   dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5));
    Client client(link, B921600);
    client.Send(RecordFrame(1, 8, 2000, 3, 7));
    const Bytes all = client.Receive(41 + 4 * 6157, 30);
    ASSERT_EQ(all.size(), 41u + 4 * 6157u);
    // The simulator's log stamps each frame when its first byte goes out: the header, then
    // the four packets, each no sooner than the one before took on the line (10 bits a
    // byte at 921600 baud) plus the 250 ms of silence. (The reader's own clock would say
    // nothing sure: a late read shortens the silence it sees.)
    std::vector<std::pair<double, std::size_t>> frames; // (start, bytes)
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        double at = 0;
        std::size_t bytes = 0;
        if (std::sscanf(line.c_str(), "[%lf] tx %zu bytes", &at, &bytes) == 2)
            frames.emplace_back(at, bytes);
    }
    ASSERT_EQ(frames.size(), 5u) << ReadText(log);
    const std::size_t sizes[] = {41, 6157, 6157, 6157, 6157};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(frames[k].second, sizes[k]) << k;
        if (k > 0) {
            EXPECT_GE(frames[k].first - frames[k - 1].first, (frames[k - 1].second - 1) * 10 / 921600.0 + 0.25 - 0.002)
                << "frame " << k;
        }
    }
}

// A third-party Modbus master reads the bus slaves.
TEST(SimProcess, MbpollReadsTheBusSlaves)
{
    if (std::system("command -v mbpoll >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mbpoll is not installed";
    TempDir dir;
    const fs::path link = dir.path / "bus";
    SimProcess sim({"--bus-fixed", "--slaves", "1-3", "--baud", "19200", "--link", link}, dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5)) << ReadText(dir.path / "out");

    const auto run = [&](const std::string& args) {
        const fs::path out = dir.path / "mbpoll.out";
        const std::string command = "mbpoll -m rtu -b 19200 -P none -1 -o 2 -0 " + args + " " + link.string() + " >" +
                                    out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        return std::make_pair(status, ReadText(out));
    };

    // Slave 2, parameters 0..2: registers 100..105.
    const auto [status, text] = run("-a 2 -r 100 -c 6 -t 4");
    ASSERT_EQ(status, 0) << text;
    std::uint16_t regs[6] = {};
    for (int k = 0; k < 6; ++k) {
        const std::string key = "[" + std::to_string(100 + k) + "]:";
        const auto at = text.find(key);
        ASSERT_NE(at, std::string::npos) << text;
        regs[k] = static_cast<std::uint16_t>(std::stoul(text.substr(at + key.size())));
    }
    for (int p = 0; p < 3; ++p) {
        // Each register travels high byte first; the four bytes are the float, little-endian.
        const std::uint8_t bytes[4] = {std::uint8_t(regs[2 * p] >> 8), std::uint8_t(regs[2 * p]),
                                       std::uint8_t(regs[2 * p + 1] >> 8), std::uint8_t(regs[2 * p + 1])};
        float value = 0;
        std::memcpy(&value, bytes, 4);
        EXPECT_EQ(value, 2000.0f + p + 0.5f) << "parameter " << p;
    }

    const auto [badStatus, badText] = run("-a 2 -r 300 -c 2 -t 4");
    EXPECT_NE(badStatus, 0);
    EXPECT_NE(badText.find("Illegal data address"), std::string::npos) << badText;
}

namespace {

// A log line with its time stamp ("[%9.3f] ") and its data CRC made "[T] " and "####",
// so lines compare whole; a line whose time stamp is not in that form keeps it.
std::string Shape(std::string line)
{
    const auto digitOrSpace = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == ' '; };
    if (line.size() > 11 && line[0] == '[' && line[6] == '.' && line[10] == ']' && line[11] == ' ' &&
        digitOrSpace(1) && digitOrSpace(2) && digitOrSpace(3) && digitOrSpace(4) && std::isdigit(line[5]) &&
        std::isdigit(line[7]) && std::isdigit(line[8]) && std::isdigit(line[9]))
        line = "[T]" + line.substr(11);
    if (const auto k = line.find("data crc "); k != std::string::npos && k + 13 <= line.size() &&
                                                std::all_of(line.begin() + k + 9, line.begin() + k + 13, [](char c) {
                                                    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
                                                }))
        line.replace(k + 9, 4, "####");
    return line;
}

// How many lines of `text` have the shape `shape`.
int CountLines(const std::string& text, const std::string& shape)
{
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += Shape(line) == shape ? 1 : 0;
    return n;
}

} // namespace

// Every reply a bus fault picks arrives with exactly the bytes the fault makes of it,
// every other one whole, and each fault has its line in the log.
TEST(SimProcess, BusFaultsSpoilExactlyTheRepliesTheyPick)
{
    TempDir dir;
    const fs::path link = dir.path / "bus", log = dir.path / "log";
    // Slave 1 is off for its first second, slave 3 for the whole test.
    SimProcess sim({"--bus-fixed", "--slaves", "1-3", "--baud", "921600", "--link", link, "--log", log,
                    "--fragment-every", "3", "--wrong-slave-every", "5", "--exception-slave", "2", "--mute-slave",
                    "1:0:1", "--mute-slave", "3:0:100000"},
                   dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return IsLink(link); }, 5)) << ReadText(dir.path / "out");
    ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("slave 1 answers again") != std::string::npos; }, 10))
        << ReadText(log);

    const auto answer = [](std::uint8_t address, std::uint8_t slave) {
        Bytes f{address, 3, 4};
        const Bytes value = BytesOf(sim::FixedBusValue(slave, 0));
        f.insert(f.end(), value.begin(), value.end());
        return WithCrc(f);
    };
    const Bytes exception = WithCrc({2, 0x83, 2});
    struct Step {
        std::uint8_t slave;
        Bytes reply; // empty: none
    };
    // The counted frames: the exception slave's replies count, the muted slave's silence does not.
    const Step steps[] = {
        {1, answer(1, 1)},                      // frame 1
        {2, exception},                         // frame 2
        {3, {}},                                // muted: no frame
        {1, {1}},                               // frame 3: the first fragment, one byte
        {2, exception},                         // frame 4
        {1, answer(2, 1)},                      // frame 5: slave 1's answer as slave 2's
        {1, {1, 3}},                            // frame 6: the second fragment, two bytes
        {2, exception},                         // frame 7
        {1, answer(1, 1)},                      // frame 8
        {1, {1}},                               // frame 9: one byte again
        {2, WithCrc({3, 0x83, 2})},             // frame 10: the exception as slave 3's
        {1, answer(1, 1)},                      // frame 11: nothing left over from before
    };
    Client client(link, B921600);
    ASSERT_TRUE(client.IsOpen());
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++step);
        client.Send(ReadFrame(s.slave, 100, 2));
        if (s.reply.empty()) {
            // Bytes it sent anyway would come before the next step's reply and spoil it.
            ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("muted: no answer") != std::string::npos; }, 5));
            continue;
        }
        EXPECT_EQ(client.Receive(s.reply.size(), 5), s.reply);
    }

    EXPECT_EQ(sim.Stop(), 0);
    const std::string text = ReadText(log);
    struct Line {
        const char* shape;
        int count;
    };
    const Line lines[] = {
        {"[T] slave 1 goes quiet (fault injection)", 1},
        {"[T] slave 1 answers again", 1},
        {"[T] slave 3 goes quiet (fault injection)", 1},
        {"[T] slave 3 answers again", 0},
        {"[T] slave 3 muted: no answer (fault injection)", 1},
        {"[T] tx 1 bytes, data crc ####: cut to its first byte (fault injection)", 2},
        {"[T] tx 2 bytes, data crc ####: cut to its first 2 bytes (fault injection)", 1},
        {"[T] tx 9 bytes, data crc ####: sent as slave 2 (fault injection)", 1},
        {"[T] tx 5 bytes, data crc ####: exception 2 in place of the answer (fault injection)", 3},
        {"[T] tx 5 bytes, data crc ####: exception 2 in place of the answer, sent as slave 3 (fault injection)", 1},
        {"[T] tx 9 bytes, data crc ####", 3}, // sent whole: frames 1, 8 and 11
    };
    for (const Line& l : lines)
        EXPECT_EQ(CountLines(text, l.shape), l.count) << l.shape << "\n" << text;
}

TEST(SimProcess, RefusesBadFaultValuesWithStatus2)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--fragment-every", "x"}, "invalid value for --fragment-every: x"},
        {{"--wrong-slave-every", "-1"}, "invalid value for --wrong-slave-every: -1"},
        {{"--exception-slave", "5"}, "--exception-slave needs --bus"},
        {{"--bus", "--mute-slave", "3:10"}, "invalid value for --mute-slave: 3:10"},
        {{"--bus", "--slaves", "1-4", "--mute-slave", "5:1:1"}, "--mute-slave: slave 5 is not on the bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        SimProcess sim(c.args, dir.path / "out");
        EXPECT_EQ(sim.Wait(10), 2);
        EXPECT_NE(ReadText(dir.path / "out").find(std::string("instrument-sim: ") + c.message), std::string::npos)
            << ReadText(dir.path / "out");
    }
}
