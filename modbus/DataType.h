#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace modbus {

// How a value lies in one or more 16-bit registers.
enum class DataType : std::uint8_t { Int16, UInt16, Int32, UInt32, Float32, Float64 };
inline constexpr int kDataTypes = 6;

// The order of a value's bytes on the wire, named after the 32-bit value ABCD (A the
// most significant byte) as it arrives, register by register, each register high byte
// first:
//   ABCD  big-endian                      (64-bit: ABCDEFGH)
//   CDAB  registers swapped (low word first)       (GHEFCDAB)
//   BADC  bytes swapped in each register           (BADCFEHG)
//   DCBA  little-endian                            (HGFEDCBA)
// A 16-bit value has one register: ABCD and CDAB read AB, BADC and DCBA read BA.
enum class WordOrder : std::uint8_t { ABCD, CDAB, BADC, DCBA };
inline constexpr int kWordOrders = 4;

// The registers a value of the type takes: 1, 1, 2, 2, 2, 4.
int RegisterCount(DataType type);

// "int16", "uint16", "int32", "uint32", "float32", "float64"; "ABCD" ... "DCBA".
const char* DataTypeName(DataType type);
const char* WordOrderName(WordOrder order);
// The names above, in any case; nothing for another text.
std::optional<DataType> ParseDataType(std::string_view text);
std::optional<WordOrder> ParseWordOrder(std::string_view text);

// The value of RegisterCount(type) registers as they came on the wire (2 bytes each).
double Decode(const std::uint8_t* wire, DataType type, WordOrder order);

// The same as a float32: a float32 keeps its exact bits (a NaN its payload); the other
// types are rounded to the nearest float32.
float DecodeFloat(const std::uint8_t* wire, DataType type, WordOrder order);

// The registers of a value as a device sends them (the value converted to the type,
// integers rounded to the nearest and saturated at the type's limits).
void Encode(double value, DataType type, WordOrder order, std::uint8_t* wire);

// Bit-exact versions for the integer and float types.
void EncodeBits(std::uint64_t bits, DataType type, WordOrder order, std::uint8_t* wire);
std::uint64_t DecodeBits(const std::uint8_t* wire, DataType type, WordOrder order);

} // namespace modbus
