// instrument-sim over Modbus TCP: its typed registers, its MBAP frames, and mbpoll
// (libmodbus) reading its TCP server and its serial bus.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <bit>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "Frames.h"
#include "sim/BusModel.h"
#include "tests/SimTcp.h"

using modbus::DataType;
using modbus::WordOrder;
using test_support::TcpSimulator;
using namespace simtest;

namespace {

// The registers of a value packed here, as the orders name them: the big-endian bytes
// A B C D (E F G H) rearranged.
std::vector<std::uint16_t> Registers(std::uint64_t bigEndian, int bytes, WordOrder order)
{
    // Splits the value into `bytes` big-endian bytes, pairs them into words high byte first, then
    // rearranges. For 0x11223344 in 4 bytes the words are 0x1122 0x3344: CDAB gives 0x3344 0x1122,
    // BADC gives 0x2211 0x4433, DCBA gives 0x4433 0x2211, and ABCD leaves them as they are.
    std::vector<std::uint8_t> b(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bigEndian >> (8 * (bytes - 1 - i)));
    std::vector<std::uint16_t> words;
    for (int w = 0; w < bytes / 2; ++w)
        words.push_back(static_cast<std::uint16_t>(b[2 * w] << 8 | b[2 * w + 1]));
    // Reversing the whole list also covers 8-byte values, whose four words come out last to first.
    if (order == WordOrder::CDAB || order == WordOrder::DCBA)
        std::reverse(words.begin(), words.end());
    // DCBA takes both steps, the word reversal above and this byte swap inside each word.
    if (order == WordOrder::BADC || order == WordOrder::DCBA)
        for (auto& w : words)
            w = static_cast<std::uint16_t>(w << 8 | w >> 8);
    return words;
}

// The big-endian bits of a type's value.
std::uint64_t Bits(double v, DataType t)
{
    // Signed types go through the signed type of the same width and then the unsigned one, which
    // keeps the two's-complement bits. Int16 -77 becomes 0xFFB3, for example. Floats keep their
    // IEEE bits through bit_cast. A type outside these cases falls through to 0.
    switch (t) {
    case DataType::Int16:
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    case DataType::UInt16:
        return static_cast<std::uint16_t>(v);
    case DataType::Int32:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    case DataType::UInt32:
        return static_cast<std::uint32_t>(v);
    case DataType::Float32:
        return std::bit_cast<std::uint32_t>(static_cast<float>(v));
    case DataType::Float64:
        return std::bit_cast<std::uint64_t>(v);
    }
    return 0;
}

int ByteCount(DataType t)
{
    // Gives 2 bytes for Int16 and UInt16, 8 for Float64, and 4 for Int32, UInt32 and Float32.
    // Registers turns these into 1, 2 or 4 words.
    return t == DataType::Int16 || t == DataType::UInt16 ? 2 : t == DataType::Float64 ? 8 : 4;
}

// "[1000]: \t65519 (-17)" lines of mbpoll: register -> the text after the tab.
std::map<int, std::string> MbpollValues(const std::string& out)
{
    // Skips lines that do not start with '[' or that lack "]:" or a tab. The key is the number
    // stoi reads after '[', which stops at ']'. When a register appears twice, the later line
    // wins.
    std::map<int, std::string> values;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 4 || line[0] != '[')
            continue;
        const auto close = line.find("]:");
        const auto tab = line.find('\t');
        if (close == std::string::npos || tab == std::string::npos)
            continue;
        values[std::stoi(line.substr(1))] = line.substr(tab + 1);
    }
    return values;
}

bool HaveMbpoll()
{
    // std::system runs the check in a shell, and `command -v` exits 0 only when mbpoll is on the
    // PATH.
    return std::system("command -v mbpoll >/dev/null 2>&1") == 0;
}

} // namespace

TEST(BusModelTyped, ServesEveryTypeInEveryOrderAsHoldingAndInputRegisters)
{
    sim::BusConfig config;
    config.addresses = {1, 7};
    sim::BusModel bus(config);
    for (std::uint8_t fn : {3, 4}) {
        // Reads the whole typed block from slave 7, first as holding registers (function 3) and
        // then as input registers (function 4).
        const auto replies = bus.HandleFrame(ReadFrame(7, sim::kTypedFirstRegister, sim::kTypedRegisters, fn), 0, 0);
        ASSERT_EQ(replies.size(), 1u);
        const simtest::Bytes& r = replies[0].bytes;
        // The reply is address, function and byte count, then two bytes per register, then the two
        // CRC bytes.
        ASSERT_EQ(r.size(), 5u + 2 * sim::kTypedRegisters);
        EXPECT_EQ(r[1], fn);
        for (int t = 0; t < modbus::kDataTypes; ++t)
            for (int o = 0; o < modbus::kWordOrders; ++o) {
                const auto type = static_cast<DataType>(t);
                const auto order = static_cast<WordOrder>(o);
                SCOPED_TRACE(std::string(modbus::DataTypeName(type)) + " " + modbus::WordOrderName(order));
                const double value = sim::TypedBusValue(7, fn, type);
                const auto words = Registers(Bits(value, type), ByteCount(type), order);
                // Byte 3 is the first data byte, and each register past 1000 adds two. Register
                // 1004, for example, starts at byte 11.
                const std::size_t at = 3 + 2 * static_cast<std::size_t>(sim::TypedRegister(type, order) - 1000);
                for (std::size_t w = 0; w < words.size(); ++w)
                    EXPECT_EQ(r[at + 2 * w] << 8 | r[at + 2 * w + 1], words[w]) << "register " << w;
            }
        EXPECT_NE(bus.LastNote().find(fn == 4 ? "slave 7 input registers 1000..1095:" : "slave 7 holding registers"),
                  std::string::npos);
    }
    EXPECT_EQ(sim::TypedBusValue(7, 3, DataType::Int16), -77);
    EXPECT_EQ(sim::TypedBusValue(7, 4, DataType::Int16), -1077);
    // Input registers hold nothing at 100..227; other functions stay refused.
    const auto refused = bus.HandleFrame(ReadFrame(1, 100, 2, 4), 0, 0);
    ASSERT_EQ(refused.size(), 1u);
    // Byte 2 of an exception reply holds the exception code, and Modbus code 2 means illegal data
    // address.
    EXPECT_EQ(refused[0].bytes[2], 2);
    const auto past = bus.HandleFrame(ReadFrame(1, 1090, 8, 3), 0, 0);
    ASSERT_EQ(past.size(), 1u);
    // 0x83 is function 3 with the exception bit set. Eight registers from 1090 reach 1097, past
    // the 1095 end of the typed block.
    EXPECT_EQ(past[0].bytes[1], 0x83);
}

TEST(SimTcp, AnswersMbapFramesUnderTheRequestsTransaction)
{
    TcpSimulator sim({"--bus-fixed", "--slaves", "1-3"});
    ASSERT_GT(sim.port, 0) << test_support::ReadText(sim.dir / "sim.out");
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(sim.port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Transaction 0x1234, unit 2, read holding registers 114, 2.
    const std::uint8_t request[] = {0x12, 0x34, 0, 0, 0, 6, 2, 3, 0, 114, 0, 2};
    ASSERT_EQ(::send(fd, request, sizeof request, 0), static_cast<ssize_t>(sizeof request));
    std::uint8_t reply[64];
    std::size_t got = 0;
    // 13 bytes make a full reply: the 7-byte MBAP header, then function, byte count and 4 data
    // bytes. The loop keeps reading because TCP may deliver them in pieces.
    while (got < 13) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0);
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(got, 13u);
    // The transaction id comes back unchanged and the protocol id stays 0. The length field of 7
    // counts the unit, function and byte count plus 4 data bytes.
    const std::uint8_t head[] = {0x12, 0x34, 0, 0, 0, 7, 2, 3, 4};
    EXPECT_EQ(std::memcmp(reply, head, sizeof head), 0);
    float value;
    std::memcpy(&value, reply + 9, 4); // the meters' float: DCBA
    // Register 114 is 100 + 2 × 7, so the reply carries slave 2's parameter 7.
    EXPECT_EQ(value, sim::FixedBusValue(2, 7));
    // A unit not on the bus gets no answer.
    const std::uint8_t absent[] = {0, 9, 0, 0, 0, 6, 9, 3, 0, 100, 0, 2};
    ::send(fd, absent, sizeof absent, 0);
    pollfd p{fd, POLLIN, 0};
    // poll returns 0 only when 300 ms pass with nothing to read.
    EXPECT_EQ(::poll(&p, 1, 300), 0);
    ::close(fd);
}

// mbpoll reads every cell it has a data type for over TCP and the serial bus, and the
// raw registers of the rest, and gets what the simulator says it serves.
TEST(SimTcp, MbpollReadsTheTcpServerAndTheSerialBus)
{
    if (!HaveMbpoll())
        GTEST_SKIP() << "mbpoll is not installed (scripts/install-deps.sh installs it)";
    TcpSimulator sim({"--bus-fixed", "--slaves", "1-4"});
    ASSERT_GT(sim.port, 0) << test_support::ReadText(sim.dir / "sim.out");
    const std::string port = std::to_string(sim.port);
    struct Link {
        const char* name;
        std::vector<std::string> args;
    };
    const Link links[] = {
        {"tcp", {"-m", "tcp", "-p", port}},
        {"rtu", {"-m", "rtu", "-b", "115200", "-P", "none"}},
    };
    const auto poll = [&](const Link& l, int slave, int reg, int count, const std::string& type, bool big) {
        std::vector<std::string> args = {"mbpoll"};
        args.insert(args.end(), l.args.begin(), l.args.end());
        for (const std::string& a : {std::string("-a"), std::to_string(slave), std::string("-r"), std::to_string(reg),
                                     std::string("-0"), std::string("-c"), std::to_string(count), std::string("-t"),
                                     type, std::string("-1")})
            args.push_back(a);
        if (big)
            args.push_back("-B");
        args.push_back(std::string(l.name) == "tcp" ? "127.0.0.1" : sim.link.string());
        const auto r = test_support::RunToEnd(args, sim.dir);
        EXPECT_EQ(r.status, 0) << r.out;
        return MbpollValues(r.out);
    };
    for (const Link& l : links) {
        SCOPED_TRACE(l.name);
        for (int fn : {3, 4}) {
            // In mbpoll's table numbering, 4 is holding registers and 3 is input registers.
            // Holding registers are read from slave 2 and input registers from slave 3.
            const std::string table = fn == 3 ? "4" : "3";
            const int slave = fn == 3 ? 2 : 3;
            // 16-bit registers: mbpoll shows the unsigned value and the signed one.
            auto v = poll(l, slave, 1000, 1, table, false);
            const int i16 = static_cast<int>(sim::TypedBusValue(static_cast<std::uint8_t>(slave), fn, DataType::Int16));
            // Adding 65536 assumes the Int16 value is negative. -77 would show as "65459 (-77)".
            EXPECT_EQ(v[1000], std::to_string(i16 + 65536) + " (" + std::to_string(i16) + ")");
            v = poll(l, slave, 1016, 1, table, false);
            // Only the text before the first space is compared.
            EXPECT_EQ(v[1016].substr(0, v[1016].find(' ')), std::to_string(static_cast<int>(
                                   sim::TypedBusValue(static_cast<std::uint8_t>(slave), fn, DataType::UInt16))));
            // 32-bit integers and floats: ABCD with -B, CDAB without.
            for (const auto& [type, name] : {std::pair{DataType::Int32, std::string(":int")},
                                             std::pair{DataType::Float32, std::string(":float")}}) {
                const double value = sim::TypedBusValue(static_cast<std::uint8_t>(slave), fn, type);
                // The expected text comes from printf with %d for integers and %g for floats, so
                // it has to match mbpoll's own printing exactly.
                char text[64];
                if (type == DataType::Int32)
                    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
                else
                    std::snprintf(text, sizeof text, "%g", value);
                const int abcd = sim::TypedRegister(type, WordOrder::ABCD);
                const int cdab = sim::TypedRegister(type, WordOrder::CDAB);
                EXPECT_EQ(poll(l, slave, abcd, 1, table + name, true)[abcd], text) << modbus::DataTypeName(type);
                EXPECT_EQ(poll(l, slave, cdab, 1, table + name, false)[cdab], text) << modbus::DataTypeName(type);
            }
            // Every other cell as raw registers, against the value packed here.
            v = poll(l, slave, 1000, 96, table + ":hex", false);
            for (int t = 0; t < modbus::kDataTypes; ++t)
                for (int o = 0; o < modbus::kWordOrders; ++o) {
                    const auto type = static_cast<DataType>(t);
                    const auto order = static_cast<WordOrder>(o);
                    const auto words = Registers(
                        Bits(sim::TypedBusValue(static_cast<std::uint8_t>(slave), fn, type), type), ByteCount(type), order);
                    const int at = sim::TypedRegister(type, order);
                    for (std::size_t w = 0; w < words.size(); ++w) {
                        char hex[16];
                        std::snprintf(hex, sizeof hex, "0x%04X", words[w]);
                        // The expected text is formatted as "0x" plus four uppercase hex digits,
                        // 0x00FF for example, and is looked up per register of each cell.
                        EXPECT_EQ(v[at + static_cast<int>(w)], hex)
                            << modbus::DataTypeName(type) << " " << modbus::WordOrderName(order) << " register " << w;
                    }
                }
        }
        // The meters' float at 100 + 2p, least significant byte first.
        const auto v = poll(l, 4, 114, 2, "4:hex", false);
        const auto words = Registers(Bits(sim::FixedBusValue(4, 7), DataType::Float32), 4, WordOrder::DCBA);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", words[0]);
        // at() throws when mbpoll printed no line for 114, where operator[] would quietly compare
        // an empty string.
        EXPECT_EQ(v.at(114), hex);
    }
    // The log says what was served, in the same words over both links.
    const std::string log = sim.Log();
    // The log is read once after both links were polled, so each line only has to appear once,
    // from either link.
    EXPECT_NE(log.find("[1064 float32 ABCD]=20.25"), std::string::npos) << log;
    EXPECT_NE(log.find("slave 3 input registers 1000..1095:"), std::string::npos);
}
