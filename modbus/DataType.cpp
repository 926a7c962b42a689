/*
 * Converts between numbers and the bytes of Modbus registers. WirePosition maps each byte of a
 * value, counted from its most significant, to its place on the wire. DecodeBits and EncodeBits
 * walk that map to gather or scatter the raw bits, and Decode, DecodeFloat and Encode turn those
 * bits into or from the typed value. The name tables are indexed by enum value, so their order
 * must follow the enums.
 */
#include "modbus/DataType.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace modbus {

namespace {

constexpr const char* kTypeNames[kDataTypes] = {"int16", "uint16", "int32", "uint32", "float32", "float64"};
constexpr const char* kOrderNames[kWordOrders] = {"ABCD", "CDAB", "BADC", "DCBA"};

// Case-insensitive equality; each char passes through unsigned char so tolower never gets a
// negative value.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Where the value's byte v (0 the most significant) lies on the wire.
int WirePosition(int v, int bytes, WordOrder order)
{
    // For CDAB with four registers, byte v = 1 (B) is word 0, half 1 and lies at 2*(3-0)+1 = 7,
    // the last byte, as in GHEFCDAB.
    const int registers = bytes / 2;
    const int word = v / 2, half = v % 2;
    switch (order) {
    case WordOrder::ABCD:
        return v;
    case WordOrder::CDAB:
        return 2 * (registers - 1 - word) + half;
    case WordOrder::BADC:
        return 2 * word + (1 - half);
    case WordOrder::DCBA:
        return bytes - 1 - v;
    }
    return v;
}

} // namespace

int RegisterCount(DataType type)
{
    switch (type) {
    case DataType::Int16:
    case DataType::UInt16:
        return 1;
    case DataType::Int32:
    case DataType::UInt32:
    case DataType::Float32:
        return 2;
    case DataType::Float64:
        return 4;
    }
    return 1;
}

const char* DataTypeName(DataType type)
{
    // There is no range check, so type must be one of the six enumerators.
    return kTypeNames[static_cast<int>(type)];
}

const char* WordOrderName(WordOrder order)
{
    return kOrderNames[static_cast<int>(order)];
}

std::optional<DataType> ParseDataType(std::string_view text)
{
    for (int t = 0; t < kDataTypes; ++t)
        if (SameText(text, kTypeNames[t]))
            return static_cast<DataType>(t);
    return std::nullopt;
}

std::optional<WordOrder> ParseWordOrder(std::string_view text)
{
    for (int o = 0; o < kWordOrders; ++o)
        if (SameText(text, kOrderNames[o]))
            return static_cast<WordOrder>(o);
    return std::nullopt;
}

std::uint64_t DecodeBits(const std::uint8_t* wire, DataType type, WordOrder order)
{
    const int bytes = 2 * RegisterCount(type);
    std::uint64_t bits = 0;
    // The most significant byte comes first, each one shifting the earlier ones up; wire must hold
    // 2*RegisterCount(type) bytes.
    for (int v = 0; v < bytes; ++v)
        bits = bits << 8 | wire[WirePosition(v, bytes, order)];
    return bits;
}

void EncodeBits(std::uint64_t bits, DataType type, WordOrder order, std::uint8_t* wire)
{
    const int bytes = 2 * RegisterCount(type);
    // Goes from the least significant byte up, taking the low 8 bits each time; higher bits are
    // dropped, so 0x12345 as Int16 under ABCD writes 0x23 0x45.
    for (int v = bytes - 1; v >= 0; --v) {
        wire[WirePosition(v, bytes, order)] = static_cast<std::uint8_t>(bits);
        bits >>= 8;
    }
}

double Decode(const std::uint8_t* wire, DataType type, WordOrder order)
{
    const std::uint64_t bits = DecodeBits(wire, type, order);
    switch (type) {
    case DataType::Int16:
        // Narrowing reinterprets the low bits: 0xFFFE gives -2 here but 65534 as UInt16.
        return static_cast<std::int16_t>(bits);
    case DataType::UInt16:
        return static_cast<std::uint16_t>(bits);
    case DataType::Int32:
        return static_cast<std::int32_t>(bits);
    case DataType::UInt32:
        return static_cast<std::uint32_t>(bits);
    case DataType::Float32:
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    case DataType::Float64:
        return std::bit_cast<double>(bits);
    }
    return 0;
}

float DecodeFloat(const std::uint8_t* wire, DataType type, WordOrder order)
{
    if (type == DataType::Float32)
        return std::bit_cast<float>(static_cast<std::uint32_t>(DecodeBits(wire, type, order)));
    return static_cast<float>(Decode(wire, type, order));
}

void Encode(double value, DataType type, WordOrder order, std::uint8_t* wire)
{
    // Rounds to the nearest whole number (ties to even in the default rounding mode), maps NaN to
    // 0 and clamps before any cast, so no cast sees an out-of-range value: 40000.4 as Int16 gives
    // 32767, and -2.5 gives -2.
    auto whole = [value](double low, double high) {
        if (std::isnan(value))
            return 0.0;
        return std::fmin(std::fmax(std::nearbyint(value), low), high);
    };
    std::uint64_t bits = 0;
    switch (type) {
    case DataType::Int16:
        // Going through int16 first gives two's complement bits: -1 becomes 0xFFFF.
        bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(whole(-32768, 32767)));
        break;
    case DataType::UInt16:
        bits = static_cast<std::uint16_t>(whole(0, 65535));
        break;
    case DataType::Int32:
        bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole(-2147483648.0, 2147483647.0)));
        break;
    case DataType::UInt32:
        bits = static_cast<std::uint32_t>(whole(0, 4294967295.0));
        break;
    case DataType::Float32:
        bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
        break;
    case DataType::Float64:
        bits = std::bit_cast<std::uint64_t>(value);
        break;
    }
    EncodeBits(bits, type, order, wire);
}

} // namespace modbus
