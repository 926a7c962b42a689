/*
 * Writes and reads 16- and 32-bit values most significant byte first at a raw byte pointer. The
 * static_assert lets the packed record structs be copied as raw bytes only on little-endian hosts.
 */
#pragma once
#include <bit>
#include <cstdint>

// Records move on the wire and in files as raw little-endian bytes.
static_assert(std::endian::native == std::endian::little, "the record formats need a little-endian host");

namespace protocol {

inline void PutBigEndian16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

inline void PutBigEndian32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint16_t GetBigEndian16(const std::uint8_t* p)
{
    // Each byte is promoted to int before the shift, so no bits are lost. For example, bytes 0x0C,
    // 0x1C give 0x0C1C.
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t GetBigEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

} // namespace protocol
