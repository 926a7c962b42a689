// Decoding every data type in every byte order, against bit patterns written out here
// (IEEE-754 patterns as the standard gives them: 1.0f is 0x3F800000) and laid on the
// wire by index tables of this test, not by the code under test.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "modbus/DataType.h"

using modbus::DataType;
using modbus::WordOrder;

namespace {

// Where each byte of the big-endian pattern (A = 0, the most significant) goes on the
// wire, for 2, 4 and 8 bytes, in the orders ABCD, CDAB, BADC, DCBA: wire[i] = pattern[map[i]].
const std::array<std::vector<int>, 4> kMap16 = {{{0, 1}, {0, 1}, {1, 0}, {1, 0}}};
// A single register has no words to swap, so kMap16 (just above) gives ABCD and CDAB the same
// layout, and BADC and DCBA swap its two bytes. For 4 bytes, CDAB takes pattern bytes 2, 3, 0, 1,
// so 0x3F800000 goes out as 00 00 3F 80.
const std::array<std::vector<int>, 4> kMap32 = {{{0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}, {3, 2, 1, 0}}};
// CDAB's 8-byte form reverses the four two-byte registers but keeps the bytes inside each one.
// BADC keeps the registers in place and swaps the bytes inside each one.
const std::array<std::vector<int>, 4> kMap64 = {{{0, 1, 2, 3, 4, 5, 6, 7},  // ABCDEFGH
                                                 {6, 7, 4, 5, 2, 3, 0, 1},  // GHEFCDAB
                                                 {1, 0, 3, 2, 5, 4, 7, 6},  // BADCFEHG
                                                 {7, 6, 5, 4, 3, 2, 1, 0}}}; // HGFEDCBA

// Splits the low `bytes` bytes of the pattern into big-endian order, then reorders them by the
// table row for `order`. For example, 0x3F800000 with 4 bytes and DCBA gives big = 3F 80 00 00 and
// wire = 00 00 80 3F.
std::vector<std::uint8_t> Wire(std::uint64_t pattern, int bytes, WordOrder order)
{
    std::vector<std::uint8_t> big(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        big[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pattern >> (8 * (bytes - 1 - i)));
    // The row is picked by the enum's integer value, so each table's rows must follow WordOrder's
    // order. Any width other than 2 or 4 uses the 8-byte table.
    const auto& map = (bytes == 2 ? kMap16 : bytes == 4 ? kMap32 : kMap64)[static_cast<int>(order)];
    std::vector<std::uint8_t> wire(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        wire[static_cast<std::size_t>(i)] = big[static_cast<std::size_t>(map[static_cast<std::size_t>(i)])];
    return wire;
}

// One row of the table: a type, the raw bits it arrives as, and the number those bits must decode
// to.
struct Case {
    const char* name;
    DataType type;
    std::uint64_t pattern; // big-endian bits
    // For NaN rows, the test only checks that the result is a NaN. A NaN never compares equal, and
    // the bits may differ.
    double value;          // what it means (NaN: any NaN)
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Integer patterns are written unsigned and their signed meaning is given in `value`. For example,
// 0xFFFF read as Int16 is -1 and read as UInt16 is 65535. Each pattern fits the width of its type.
const Case kCases[] = {
    {"int16 0", DataType::Int16, 0x0000, 0},
    {"int16 -1", DataType::Int16, 0xFFFF, -1},
    {"int16 largest", DataType::Int16, 0x7FFF, 32767},
    {"int16 smallest", DataType::Int16, 0x8000, -32768},
    {"int16 0x1234", DataType::Int16, 0x1234, 4660},
    {"uint16 0", DataType::UInt16, 0x0000, 0},
    {"uint16 largest (all ones)", DataType::UInt16, 0xFFFF, 65535},
    {"uint16 0x8000", DataType::UInt16, 0x8000, 32768},
    {"uint16 0x1234", DataType::UInt16, 0x1234, 4660},
    {"int32 0", DataType::Int32, 0x00000000, 0},
    {"int32 -1", DataType::Int32, 0xFFFFFFFF, -1},
    {"int32 largest", DataType::Int32, 0x7FFFFFFF, 2147483647},
    {"int32 smallest", DataType::Int32, 0x80000000, -2147483648.0},
    {"int32 0x12345678", DataType::Int32, 0x12345678, 305419896},
    {"uint32 0", DataType::UInt32, 0x00000000, 0},
    {"uint32 largest (all ones)", DataType::UInt32, 0xFFFFFFFF, 4294967295.0},
    {"uint32 0x12345678", DataType::UInt32, 0x12345678, 305419896},
    {"float32 0", DataType::Float32, 0x00000000, 0},
    {"float32 -0", DataType::Float32, 0x80000000, -0.0},
    {"float32 1.0", DataType::Float32, 0x3F800000, 1.0},
    {"float32 -1.0", DataType::Float32, 0xBF800000, -1.0},
    {"float32 1.5", DataType::Float32, 0x3FC00000, 1.5},
    {"float32 -2.0", DataType::Float32, 0xC0000000, -2.0},
    {"float32 230.5", DataType::Float32, 0x43668000, 230.5},
    {"float32 largest", DataType::Float32, 0x7F7FFFFF, 3.4028234663852886e38},
    {"float32 smallest (most negative)", DataType::Float32, 0xFF7FFFFF, -3.4028234663852886e38},
    {"float32 smallest normal", DataType::Float32, 0x00800000, 1.1754943508222875e-38},
    {"float32 denormal (least)", DataType::Float32, 0x00000001, 1.4012984643248171e-45},
    {"float32 denormal (largest)", DataType::Float32, 0x007FFFFF, 1.1754942106924411e-38},
    {"float32 +inf", DataType::Float32, 0x7F800000, kInf},
    {"float32 -inf", DataType::Float32, 0xFF800000, -kInf},
    {"float32 NaN", DataType::Float32, 0x7FC00000, kNaN},
    {"float32 NaN with payload", DataType::Float32, 0x7FC12345, kNaN},
    {"float64 0", DataType::Float64, 0x0000000000000000, 0},
    {"float64 -1.0", DataType::Float64, 0xBFF0000000000000, -1.0},
    {"float64 1.0", DataType::Float64, 0x3FF0000000000000, 1.0},
    {"float64 1.5", DataType::Float64, 0x3FF8000000000000, 1.5},
    {"float64 -2.0", DataType::Float64, 0xC000000000000000, -2.0},
    {"float64 0.1", DataType::Float64, 0x3FB999999999999A, 0.1},
    {"float64 largest", DataType::Float64, 0x7FEFFFFFFFFFFFFF, std::numeric_limits<double>::max()},
    {"float64 smallest (most negative)", DataType::Float64, 0xFFEFFFFFFFFFFFFF, -std::numeric_limits<double>::max()},
    {"float64 denormal (least)", DataType::Float64, 0x0000000000000001, std::numeric_limits<double>::denorm_min()},
    {"float64 +inf", DataType::Float64, 0x7FF0000000000000, kInf},
    {"float64 -inf", DataType::Float64, 0xFFF0000000000000, -kInf},
    {"float64 NaN", DataType::Float64, 0x7FF8000000000000, kNaN},
};

// Gives the width of the test's own wire layout. The default covers Int32, UInt32, Float32 and any
// other type. The test checks this width against the library's RegisterCount, so the two cannot
// silently disagree.
int WidthInBytes(DataType t)
{
    switch (t) {
    case DataType::Int16:
    case DataType::UInt16:
        return 2;
    case DataType::Float64:
        return 8;
    default:
        return 4;
    }
}

} // namespace

TEST(DecodeTable, EveryTypeInEveryOrder)
{
    int checked = 0;
    for (const Case& c : kCases) {
        // Every row is tried under every byte order. The count check at the end assumes there are
        // exactly four orders.
        for (int o = 0; o < modbus::kWordOrders; ++o) {
            const auto order = static_cast<WordOrder>(o);
            SCOPED_TRACE(std::string(c.name) + " " + modbus::WordOrderName(order));
            const auto wire = Wire(c.pattern, WidthInBytes(c.type), order);
            // Two bytes per register. If the local width and the library disagree, the case stops
            // here, before Decode reads past the buffer.
            ASSERT_EQ(static_cast<int>(wire.size()), 2 * modbus::RegisterCount(c.type));
            const double v = modbus::Decode(wire.data(), c.type, order);
            // EXPECT_EQ would fail on NaN even for a correct decode, because NaN is never equal to
            // itself.
            if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(v));
            } else {
                EXPECT_EQ(v, c.value);
                // EXPECT_EQ treats 0.0 and -0.0 as equal, so only the sign bit check tells the
                // "float32 -0" row from the "float32 0" row.
                EXPECT_EQ(std::signbit(v), std::signbit(c.value));
            }
            // The float32 a recording stores: a float32 keeps its bits, NaN payload too.
            const float f = modbus::DecodeFloat(wire.data(), c.type, order);
            // A Float32 must come back bit for bit, so the payload of 0x7FC12345 has to survive.
            // Every other type is compared as the float its decoded value rounds to; for example,
            // int32 largest becomes 2147483648.0f.
            if (c.type == DataType::Float32) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(f), static_cast<std::uint32_t>(c.pattern));
            } else if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(f));
            } else {
                EXPECT_EQ(f, static_cast<float>(c.value));
            }
            // And back: the same registers as the pattern laid out here.
            std::vector<std::uint8_t> again(wire.size());
            // Encoding straight from the raw bits must rebuild the very bytes that Wire laid out.
            // This includes the NaN patterns.
            modbus::EncodeBits(c.pattern, c.type, order, again.data());
            EXPECT_EQ(again, wire);
            // A NaN double does not say which payload bits to write, so encoding from the value is
            // checked only for non-NaN rows.
            if (!std::isnan(c.value)) {
                std::vector<std::uint8_t> encoded(wire.size());
                modbus::Encode(c.value, c.type, order, encoded.data());
                EXPECT_EQ(encoded, wire);
            }
            ++checked;
        }
    }
    // Fails if any case was skipped, or if kWordOrders is not 4.
    EXPECT_EQ(checked, static_cast<int>(std::size(kCases)) * 4);
}

// The vendor's meters send a float32 least significant byte first: DCBA.
TEST(DecodeTable, TheMetersFloatIsDcba)
{
    // 1234.25 is exact in a float, so equality after decoding holds without any tolerance.
    const float value = 1234.25f;
    std::uint8_t raw[4];
    // Copying the float's memory gives the bytes in host order. On a little-endian host that is
    // least significant byte first, which is DCBA.
    std::memcpy(raw, &value, 4); // the host is little-endian, as the meters' bytes
    EXPECT_EQ(modbus::DecodeFloat(raw, DataType::Float32, WordOrder::DCBA), value);
    // 1.0 = 0x3F800000 big-endian reads 00 00 80 3F in that order.
    const std::uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(modbus::Decode(one, DataType::Float32, WordOrder::DCBA), 1.0);
    const std::uint8_t oneCdab[4] = {0x00, 0x00, 0x3F, 0x80};
    // CDAB swaps the two registers but keeps each register big-endian, so 3F 80 00 00 goes out as
    // 00 00 3F 80.
    EXPECT_EQ(modbus::Decode(oneCdab, DataType::Float32, WordOrder::CDAB), 1.0);
}

TEST(DecodeTable, NamesAndRegisterCounts)
{
    for (int t = 0; t < modbus::kDataTypes; ++t) {
        const auto type = static_cast<DataType>(t);
        // Every name the library gives must parse back to the same value, for every type and every
        // order.
        EXPECT_EQ(modbus::ParseDataType(modbus::DataTypeName(type)), type);
    }
    for (int o = 0; o < modbus::kWordOrders; ++o) {
        const auto order = static_cast<WordOrder>(o);
        EXPECT_EQ(modbus::ParseWordOrder(modbus::WordOrderName(order)), order);
    }
    // The upper-case type name and the lower-case order name both parse, so parsing ignores letter
    // case.
    EXPECT_EQ(modbus::ParseDataType("FLOAT32"), DataType::Float32);
    EXPECT_EQ(modbus::ParseWordOrder("cdab"), WordOrder::CDAB);
    EXPECT_FALSE(modbus::ParseDataType("float16").has_value());
    // ABDC is not one of the four orders, so parsing fails rather than picking the nearest order.
    EXPECT_FALSE(modbus::ParseWordOrder("ABDC").has_value());
    EXPECT_EQ(modbus::RegisterCount(DataType::Int16), 1);
    EXPECT_EQ(modbus::RegisterCount(DataType::UInt32), 2);
    EXPECT_EQ(modbus::RegisterCount(DataType::Float64), 4);
}

// Integers out of a type's range saturate when encoded; fractions round to nearest.
TEST(DecodeTable, EncodingSaturatesAndRounds)
{
    std::uint8_t w[2];
    // 40000 is above Int16's 32767, so it is clamped to 32767 rather than wrapped around.
    modbus::Encode(40000, DataType::Int16, WordOrder::ABCD, w);
    EXPECT_EQ(modbus::Decode(w, DataType::Int16, WordOrder::ABCD), 32767);
    // A negative value sent as UInt16 is clamped to 0.
    modbus::Encode(-5, DataType::UInt16, WordOrder::ABCD, w);
    EXPECT_EQ(modbus::Decode(w, DataType::UInt16, WordOrder::ABCD), 0);
    // 2.6 rounds to 3, where truncation would give 2. BADC is used so the round trip is checked
    // through a byte swap.
    modbus::Encode(2.6, DataType::UInt16, WordOrder::BADC, w);
    EXPECT_EQ(modbus::Decode(w, DataType::UInt16, WordOrder::BADC), 3);
}
