// modbus-recorder record over Modbus TCP: against instrument-sim's TCP server spoiling
// replies and closing the connection once, and against pymodbus' server over TCP and
// over RTU, with registers of every type and order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "RecorderFixture.h"
#include "recorder/RecordFile.h"
#include "tests/ProgramRun.h"
#include "tests/SimTcp.h"
#include "tests/TestPaths.h"

using namespace recorder_test;
using modbus::DataType;
using modbus::WordOrder;
using test_support::ReadText;

namespace {

// One recorded channel as SettingsOf writes it: a null kind makes it a catalogue channel, whose
// reg is the parameter index written as RegisterAddress, while a kind makes it a typed register
// with its own address, data type, word order, scale and offset.
struct TcpChannel {
    int slave;
    const char* kind; // nullptr: the catalogue's parameter
    int reg;          // register, or the parameter p
    DataType type = DataType::Float32;
    WordOrder order = WordOrder::DCBA;
    double scale = 1, offset = 0;
};

// Builds the settings text with every channel switched on, keyed ChA, ChB and so on by position;
// sections gather in a std::map, so they come out in alphabetical order of section name, each
// listing its channels in vector order, followed by fixed zero steps and Mode=1.
std::string SettingsOf(const std::vector<TcpChannel>& channels)
{
    std::map<std::string, std::string> sections;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const std::string key = "Ch" + std::string(1, static_cast<char>('A' + k)) + "=";
        const TcpChannel& c = channels[k];
        sections["Switch"] += key + "1\n";
        sections["SlaveAddress"] += key + std::to_string(c.slave) + "\n";
        // %.17g prints a double with enough digits to read back the same value, so scale 1e-9 or
        // offset -4e9 reach the recorder unchanged; the longest such text fits in 32 chars.
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", c.scale);
        sections["Scale"] += key + number + "\n";
        std::snprintf(number, sizeof number, "%.17g", c.offset);
        sections["Offset"] += key + number + "\n";
        // Catalogue channels stop at RegisterAddress; only typed channels get RegisterKind,
        // Register, DataType and ByteOrder keys.
        if (!c.kind) {
            sections["RegisterAddress"] += key + std::to_string(c.reg) + "\n";
            continue;
        }
        sections["RegisterKind"] += key + c.kind + "\n";
        sections["Register"] += key + std::to_string(c.reg) + "\n";
        sections["DataType"] += key + modbus::DataTypeName(c.type) + "\n";
        sections["ByteOrder"] += key + modbus::WordOrderName(c.order) + "\n";
    }
    std::string s;
    for (const auto& [name, body] : sections)
        s += "[" + name + "]\n" + body;
    return s + "[SampleStep]\nTime=0\n[SaveStep]\nTime=0\n[Mode]\nMode=1\n";
}

// What the simulator's log says it served whole: per slave, function and register
// (as the log names it: "100" or "1064 float32 ABCD"), the values.
using Served = std::map<std::string, std::vector<double>>;
// Pairs each "] rx " request line with the next "] tx " reply line; when the reply was sent whole,
// or only padded, each "[name]=value" on the request line is added under "slave/function/name". A
// tx line with no rx before it is ignored.
Served ServedUnharmed(const std::string& log)
{
    Served served;
    std::istringstream in(log);
    std::string line, pending;
    while (std::getline(in, line)) {
        if (line.find("] rx ") != std::string::npos) {
            pending = line;
        } else if (line.find("] tx ") != std::string::npos && !pending.empty()) {
            // Over TCP two stray bytes after a whole frame leave the frame whole: the
            // next request drops them.
            const bool whole = line.find("fault injection") == std::string::npos ||
                               line.find(": two bytes added (fault injection)") != std::string::npos;
            if (whole) {
                // Eight characters skip ": slave " so atoi reads the slave number that follows.
                const auto at = pending.find(": slave ");
                if (at != std::string::npos) {
                    const int slave = std::atoi(pending.c_str() + at + 8);
                    // Function 4 only when the request line mentions input registers; every other
                    // read counts as function 3.
                    const std::string fn = pending.find(" input registers ") != std::string::npos ? "4" : "3";
                    // Each "[" starts a name that runs up to the following "]=", and the value is
                    // parsed right after it; "[100]=230.5" from slave 1 by function 3 adds 230.5
                    // under "1/3/100". A "[" with no "]=" after it ends the scan.
                    for (auto open = pending.find('['); open != std::string::npos; open = pending.find('[', open + 1)) {
                        const auto eq = pending.find("]=", open);
                        if (eq == std::string::npos)
                            break;
                        const std::string name = pending.substr(open + 1, eq - open - 1);
                        served[std::to_string(slave) + "/" + fn + "/" + name].push_back(std::atof(pending.c_str() + eq + 2));
                    }
                }
            }
            // Cleared after every reply, so a second tx line cannot be credited to the same
            // request.
            pending.clear();
        }
    }
    return served;
}

// Gives the key ServedUnharmed files a channel under: a catalogue parameter p is read by function
// 3 at register 100 + 2p, so p = 7 on slave 2 is "2/3/114"; a typed channel adds its type and
// order names, with function 4 only for kind "input".
std::string LogName(const TcpChannel& c)
{
    const std::string fn = c.kind && std::string(c.kind) == "input" ? "4" : "3";
    if (!c.kind)
        return std::to_string(c.slave) + "/3/" + std::to_string(100 + 2 * c.reg);
    return std::to_string(c.slave) + "/" + fn + "/" + std::to_string(c.reg) + " " + modbus::DataTypeName(c.type) +
           " " + modbus::WordOrderName(c.order);
}

std::vector<std::string> TcpRecordArgs(const TempDir& dir, const std::string& port, std::vector<std::string> more)
{
    std::vector<std::string> args = {"record", "--port", port, "--settings", dir / "set.ini", "--out", dir / "out.kqb"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Exit status 0 from the system python3 importing pymodbus means the server script can run; its
// error output is discarded.
bool HavePymodbus()
{
    return std::system("/usr/bin/python3 -c 'import pymodbus' 2>/dev/null") == 0;
}

} // namespace

// Live meter values and typed registers of three slaves over TCP, the replies spoiled in
// every way the simulator has and the connection closed once by the server: every
// value recorded is one the simulator served unharmed, the reconnect is counted, and
// the poll never stalls longer than a time-out.
TEST(RecordOverTcp, FaultsAndAClosedConnectionLeaveEveryValueTrueAndThePollGoing)
{
    // Two catalogue channels (parameters 0 and 7) and four typed registers across slaves 1 to 3;
    // each typed address comes from sim::TypedRegister for its type and order, so it names a
    // register the simulator serves in that format.
    const std::vector<TcpChannel> channels = {
        {1, nullptr, 0},
        {1, "holding", sim::TypedRegister(DataType::Int16, WordOrder::BADC), DataType::Int16, WordOrder::BADC},
        {2, nullptr, 7},
        {2, "input", sim::TypedRegister(DataType::Float32, WordOrder::CDAB), DataType::Float32, WordOrder::CDAB},
        {3, "holding", sim::TypedRegister(DataType::Float64, WordOrder::DCBA), DataType::Float64, WordOrder::DCBA},
        {3, "holding", sim::TypedRegister(DataType::Int32, WordOrder::ABCD), DataType::Int32, WordOrder::ABCD},
    };
    // Each fault repeats at its own period, and the server closes the connection once, so a
    // ten-second run meets every kind of spoiled reply.
    test_support::TcpSimulator sim({"--bus", "--slaves", "1-3", "--drop-every", "29", "--corrupt-every", "7",
                                    "--wrong-slave-every", "11", "--pad-every", "13", "--fragment-every", "17",
                                    "--tcp-close-after", "40"});
    ASSERT_GT(sim.port, 0);
    TempDir dir;
    WriteText(dir / "set.ini", SettingsOf(channels));
    const auto run = test_support::RunProgram(
        "modbus-recorder", TcpRecordArgs(dir, "tcp://" + sim.Address(), {"--seconds", "10", "--stats"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string log = sim.Log();
    // Without the close in the log, the single reconnect checked below would prove nothing.
    ASSERT_NE(log.find("closed by the server instead of an answer"), std::string::npos) << log;
    for (const char* fault : {"one bit flipped", "sent as unit", "two bytes added", "cut to its first", "dropped"})
        EXPECT_NE(log.find(fault), std::string::npos) << fault;
    const std::string out = "\n" + run.out;
    // Exactly one reconnect, for the one close the server made.
    EXPECT_EQ(test_support::StatisticOf(out, "Reconnects"), 1) << run.out;
    EXPECT_GE(test_support::StatisticOf(out, "CRC failures"), 1) << run.out;
    EXPECT_GE(test_support::StatisticOf(out, "Malformed replies"), 1) << run.out;
    EXPECT_GE(test_support::StatisticOf(out, "Time-outs"), 1) << run.out;

    // The poll goes on: no gap between requests beyond the one-second time-out.
    const std::vector<double> rx = RequestTimes(log);
    // More than 40 requests, so the gap check below covers a run that kept going.
    ASSERT_GT(rx.size(), 40u);
    double longestGap = 0;
    for (std::size_t i = 1; i < rx.size(); ++i)
        longestGap = std::max(longestGap, rx[i] - rx[i - 1]);
    // The one-second time-out plus 0.15 s of slack: a gap beyond it means the poll stalled after a
    // fault or the close.
    EXPECT_LE(longestGap, 1.15);

    const Served served = ServedUnharmed(log);
    Opened file(dir / "out.kqb");
    // LastIndex is the last sample's index, so the count is one more; at least 36 samples in ten
    // seconds.
    const int count = file.r().LastIndex + 1;
    ASSERT_GE(count, 36);
    // Each channel must have been served whole at least once, and every sample must match one of
    // those served values; a NaN is counted apart and none may appear.
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const auto it = served.find(LogName(channels[k]));
        ASSERT_NE(it, served.end()) << LogName(channels[k]);
        int nans = 0;
        for (int s = 0; s < count; ++s) {
            const float v = file.r().Values[k][s];
            if (std::isnan(v)) {
                ++nans;
                continue;
            }
            // The served value is rounded to float before comparing, because the recorded samples
            // are float.
            EXPECT_TRUE(std::any_of(it->second.begin(), it->second.end(),
                                    [v](double x) { return static_cast<float>(x) == v; }))
                << "sample " << s << " channel " << k << " value " << v;
        }
        EXPECT_EQ(nans, 0) << "channel " << k;
    }
}

// pymodbus serves registers of every type in every order, packed by its own payload
// builder, over TCP and over RTU; the recorder reads them all, scaled.
TEST(RecordOverTcp, ReadsEveryTypeAndOrderFromPymodbusOverTcpAndRtu)
{
    if (!HavePymodbus())
        GTEST_SKIP() << "python3-pymodbus is not installed (scripts/install-deps.sh installs it)";
    struct Value {
        TcpChannel channel;
        const char* text; // the value as pymodbus packs it
        double expected;  // what the recorder stores (before float32 rounding)
    };
    // Each expected value is the packed text times scale plus offset: 65535 × 0.5 = 32767.5,
    // 4000000123 − 4e9 = 123, 230.5 × 10 + 1 = 2306, 1000000000.125 × 1e-9 = 1.000000000125; the
    // rest are range limits such as int16 and int32 minimums and the largest float32.
    const std::vector<Value> values = {
        {{1, "holding", 10, DataType::Int16, WordOrder::ABCD}, "-32768", -32768},
        {{1, "holding", 11, DataType::UInt16, WordOrder::BADC, 0.5}, "65535", 32767.5},
        {{1, "input", 20, DataType::Int32, WordOrder::CDAB}, "-2147483648", -2147483648.0},
        {{1, "input", 30, DataType::UInt32, WordOrder::DCBA, 1, -4e9}, "4000000123", 123},
        {{1, "holding", 40, DataType::Float32, WordOrder::ABCD}, "1.5", 1.5},
        {{1, "holding", 42, DataType::Float32, WordOrder::CDAB}, "-2.0", -2.0},
        {{1, "holding", 44, DataType::Float32, WordOrder::BADC}, "3.4028234663852886e38", 3.4028234663852886e38},
        {{1, "holding", 46, DataType::Float32, WordOrder::DCBA, 10, 1}, "230.5", 2306},
        {{2, "input", 100, DataType::Float64, WordOrder::ABCD}, "0.1", 0.1},
        {{2, "input", 104, DataType::Float64, WordOrder::CDAB, 1e-9}, "1000000000.125", 1.000000000125},
        {{2, "holding", 500, DataType::Float64, WordOrder::BADC}, "-1e300", -1e300},
        {{2, "holding", 510, DataType::Int16, WordOrder::DCBA}, "-1", -1},
    };
    std::vector<TcpChannel> channels;
    std::vector<std::string> specs;
    for (const Value& v : values) {
        channels.push_back(v.channel);
        // Each register goes to the server script as slave=kind:register:type:order:text, with the
        // type and order names spelled as modbus::DataTypeName and WordOrderName give them.
        specs.push_back(std::to_string(v.channel.slave) + "=" + v.channel.kind + ":" + std::to_string(v.channel.reg) +
                        ":" + modbus::DataTypeName(v.channel.type) + ":" + modbus::WordOrderName(v.channel.order) +
                        ":" + v.text);
    }
    const std::string peer = (fs::path(testpaths::SourceDir()) / "tests" / "recorder" / "modbus_peer.py").string();
    // The same registers and settings are read once over TCP and once over RTU; SCOPED_TRACE
    // labels every failure with the transport.
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "TCP" : "RTU");
        TempDir dir;
        WriteText(dir / "set.ini", SettingsOf(channels));
        std::vector<std::string> args = {peer};
        if (tcp)
            args.push_back("--tcp");
        // The script signals it is ready by creating this path: for TCP the file holds the port
        // number, for RTU the path itself is the serial port passed to the recorder.
        args.push_back(dir / (tcp ? "port" : "tty"));
        args.insert(args.end(), specs.begin(), specs.end());
        pid_t pid = 0;
        {
            std::vector<std::string> all = {"/usr/bin/python3"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            const std::string err = dir / "peer.err";
            // The script's error output goes to peer.err, which the failed assertions below print.
            posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&files);
        }
        const std::string ready = dir / (tcp ? "port" : "tty");
        // Waits up to 500 × 20 ms = 10 s for the ready path to appear.
        for (int i = 0; i < 500 && !fs::exists(ready); ++i)
            usleep(20000);
        ASSERT_TRUE(fs::exists(ready)) << ReadText(dir / "peer.err");
        const std::string port = tcp ? "tcp://127.0.0.1:" + ReadText(ready) : ready;
        std::vector<std::string> more = {"--samples", "4"};
        if (!tcp) {
            more.push_back("--baud");
            more.push_back("115200");
        }
        const auto run = test_support::RunProgram("modbus-recorder", TcpRecordArgs(dir, port, more));
        // The server is stopped and reaped before the run's status is asserted, so a failing run
        // does not leave it running.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        ASSERT_EQ(run.status, 0) << run.err << ReadText(dir / "peer.err");
        Opened file(dir / "out.kqb");
        // Four samples were asked for, so the last index is 3, and every sample of every channel
        // must equal its expected value as float.
        ASSERT_EQ(file.r().LastIndex, 3);
        for (std::size_t k = 0; k < values.size(); ++k)
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(file.r().Values[k][s], static_cast<float>(values[k].expected))
                    << "channel " << k << " (" << values[k].text << " " << modbus::DataTypeName(values[k].channel.type)
                    << " " << modbus::WordOrderName(values[k].channel.order) << ") sample " << s;
    }
}

TEST(RecordOverTcp, ADeviceThatRefusesTheConnectionIsNamed)
{
    TempDir dir;
    WriteText(dir / "set.ini", SettingsOf({{1, nullptr, 0}}));
    // A port of this machine that nobody listens on.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    const int port = ntohs(a.sin_port);
    ::close(fd);
    const auto run = test_support::RunProgram(
        "modbus-recorder", TcpRecordArgs(dir, "tcp://127.0.0.1:" + std::to_string(port), {"--samples", "2"}));
    // A refused connection ends the run with status 1 and an error naming the address.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot connect to tcp://127.0.0.1:" + std::to_string(port) + ": Connection refused"),
              std::string::npos)
        << run.err;
    // Port 99999 is outside 0 to 65535; this address gives status 2 instead of the refusal's 1.
    const auto bad = test_support::RunProgram("modbus-recorder", TcpRecordArgs(dir, "tcp://host:99999", {}));
    EXPECT_EQ(bad.status, 2);
}
