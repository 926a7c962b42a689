/*
 * Checks the multi-slave bus model. With fixed values it serves each slave's floats as Modbus read
 * replies. With live values each slave looks like its own changing meter. Requests it cannot serve
 * get an exception reply or no reply at all. Requests come from the Frames.h builders, and replies
 * are checked for length, CRC and content.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Frames.h"
#include "sim/BusModel.h"

using namespace simtest;

namespace {

// Four slaves, 1, 2, 3 and 12. The flag chooses the deterministic values that FixedBusValue also
// gives, or live ones.
sim::BusConfig Bus(bool fixed)
{
    sim::BusConfig c;
    c.addresses = {1, 2, 3, 12};
    c.fixed = fixed;
    return c;
}

// Reads float number value of a read reply. The 3 header bytes (address, function, byte count)
// come first and each float takes two registers, so value 7 starts at byte 3 + 28.
float FloatAt(const Bytes& reply, std::size_t value)
{
    float f = 0;
    std::memcpy(&f, reply.data() + 3 + 4 * value, 4); // little-endian bytes in register order
    return f;
}

} // namespace

TEST(BusModel, ServesFloatsInTheRecordersByteOrder)
{
    sim::BusModel bus(Bus(true));
    // Register 100 + 2 * 7 is value 7 of slave 3. Two registers make a 9-byte reply: 3 header
    // bytes, 4 data bytes and 2 CRC bytes.
    const auto single = bus.HandleFrame(ReadFrame(3, 100 + 2 * 7, 2), 0, 0);
    ASSERT_EQ(single.size(), 1u);
    ASSERT_EQ(single[0].bytes.size(), 9u);
    EXPECT_TRUE(CrcOk(single[0].bytes));
    EXPECT_EQ(FloatAt(single[0].bytes, 0), 3007.5f);

    // 128 registers from 100 are 64 floats, 3 + 256 + 2 = 261 bytes. So registers 100 to 227 are
    // served, and a read of 4 from 226 runs past them.
    const auto block = bus.HandleFrame(ReadFrame(12, 100, 128), 0, 0);
    ASSERT_EQ(block.size(), 1u);
    ASSERT_EQ(block[0].bytes.size(), 261u);
    for (int p = 0; p < 64; ++p)
        EXPECT_EQ(FloatAt(block[0].bytes, p), sim::FixedBusValue(12, p));
}

TEST(BusModel, LiveValuesDescribeAMeterAndChange)
{
    sim::BusModel bus(Bus(false));
    const auto a = bus.Values(2, 1.0), b = bus.Values(2, 5.0);
    EXPECT_NEAR(a[sim::RmsVoltage], 230, 5);
    EXPECT_NEAR(a[sim::Frequency], 50, 0.1);
    EXPECT_GT(a[sim::RmsCurrent], 0);
    EXPECT_NEAR(a[sim::ActivePower], a[sim::ApparentPower] * a[sim::PowerFactor], a[sim::ActivePower] * 0.01);
    EXPECT_NE(a[sim::RmsCurrent], b[sim::RmsCurrent]);
    EXPECT_NE(bus.Values(1, 1.0)[sim::RmsCurrent], a[sim::RmsCurrent]) << "each slave its own load";
}

TEST(BusModel, AnswersOtherRequestsWithExceptionsOrNothing)
{
    struct Case {
        const char* what;
        Bytes request;
        int exception; // -1: no answer
    };
    Bytes badCrc = ReadFrame(1, 100, 2);
    badCrc[6] ^= 1;
    const Case cases[] = {
        {"register outside the table", ReadFrame(1, 300, 2), 2},
        {"read running past the table", ReadFrame(1, 226, 4), 2},
        {"no registers", ReadFrame(1, 100, 0), 3},
        {"too many registers", ReadFrame(1, 100, 129), 3},
        {"write", WriteFrame(1, 100, {0, 0, 0, 0}), 1},
        {"absent slave", ReadFrame(4, 100, 2), -1},
        {"broadcast", ReadFrame(0, 100, 2), -1},
        {"bad CRC", badCrc, -1},
    };
    sim::BusModel bus(Bus(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto replies = bus.HandleFrame(c.request, 0, 0);
        if (c.exception < 0) {
            EXPECT_TRUE(replies.empty());
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        const Bytes& r = replies[0].bytes;
        // An exception reply is address, function with its top bit set, code and two CRC bytes.
        ASSERT_EQ(r.size(), 5u);
        EXPECT_EQ(r[1], c.request[1] | 0x80);
        EXPECT_EQ(r[2], c.exception);
        EXPECT_TRUE(CrcOk(r));
    }
}
