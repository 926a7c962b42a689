/*
 * Builds request frames for the simulator tests: each builder lays out its header bytes, writing
 * 16- and 32-bit fields through the protocol's big-endian helpers, and then passes the bytes to
 * WithCrc. CrcOk checks a frame's trailing checksum, and BytesOf copies a value's raw bytes.
 */
#pragma once
// Request frames as the analyzer and the recorder build them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/ByteOrder.h"
#include "protocol/Crc.h"

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes WithCrc(Bytes f)
{
    const std::size_t n = f.size();
    // Two bytes are added so protocol::AppendCrc, given the first n bytes, has room after them.
    f.resize(n + 2);
    protocol::AppendCrc(f.data(), n);
    return f;
}

// Six header bytes plus the checksum make an eight-byte frame.
inline Bytes ReadFrame(std::uint8_t address, std::uint16_t reg, std::uint16_t count, std::uint8_t function = 3)
{
    Bytes f(6);
    f[0] = address;
    f[1] = function;
    protocol::PutBigEndian16(&f[2], reg);
    protocol::PutBigEndian16(&f[4], count);
    return WithCrc(f);
}

inline Bytes WriteFrame(std::uint8_t address, std::uint16_t reg, const Bytes& data)
{
    // Bytes 4–5 carry data.size() / 2 with a zero high byte and byte 6 the byte count; for
    // example, 4 data bytes give 0, 2, 4 and a 13-byte frame.
    Bytes f{address, 16, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), 0,
            static_cast<std::uint8_t>(data.size() / 2), static_cast<std::uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    return WithCrc(f);
}

inline Bytes RecordFrame(std::uint8_t address, std::uint16_t points, std::uint32_t length, std::uint8_t vRange,
                         std::uint8_t iRange)
{
    // Twelve bytes, with the fixed 5000 in bytes 2–3, become fourteen once the checksum is added.
    Bytes f(12);
    f[0] = address;
    f[1] = 3;
    protocol::PutBigEndian16(&f[2], 5000);
    protocol::PutBigEndian16(&f[4], points);
    protocol::PutBigEndian32(&f[6], length);
    f[10] = vRange;
    f[11] = iRange;
    return WithCrc(f);
}

inline bool CrcOk(const Bytes& f) { return protocol::FrameCrcMatches(f.data(), f.size()); }

template <typename T>
Bytes BytesOf(const T& value, std::size_t n = sizeof(T))
{
    Bytes b(n);
    // Copies the first n bytes of the value in host byte order, without conversion.
    std::memcpy(b.data(), &value, n);
    return b;
}

} // namespace simtest
