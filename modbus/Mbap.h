#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace modbus {

// The MBAP header of Modbus TCP: transaction identifier, protocol identifier (0),
// length of what follows it (the unit identifier and the PDU), unit identifier.
inline constexpr std::size_t kMbapHeader = 7;
// A PDU holds at most 253 bytes, so the length field at most 254.
inline constexpr std::size_t kMaxMbapLength = 254;

struct MbapHeader {
    std::uint16_t transaction = 0;
    std::uint16_t protocol = 0;
    std::uint16_t length = 0; // unit identifier + PDU
    std::uint8_t unit = 0;
};

// A whole frame: header and PDU.
std::vector<std::uint8_t> MbapFrame(std::uint16_t transaction, std::uint8_t unit, std::span<const std::uint8_t> pdu);

// The header at the start of `bytes`; nothing while fewer than 7 bytes are there.
std::optional<MbapHeader> ReadMbapHeader(std::span<const std::uint8_t> bytes);

// The length of the whole frame the header announces (6 + length field).
inline std::size_t MbapFrameLength(const MbapHeader& h)
{
    return 6 + static_cast<std::size_t>(h.length);
}

} // namespace modbus
