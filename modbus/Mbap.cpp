/*
 * Builds and reads the 7-byte MBAP header of Modbus TCP, with its multi-byte fields big-endian.
 */
#include "modbus/Mbap.h"

#include <algorithm>

namespace modbus {

std::vector<std::uint8_t> MbapFrame(std::uint16_t transaction, std::uint8_t unit, std::span<const std::uint8_t> pdu)
{
    // The length counts the unit identifier too: a 5-byte PDU gives a length of 6 and a 12-byte
    // frame.
    const auto length = static_cast<std::uint16_t>(pdu.size() + 1);
    // The frame is zero-filled, so the protocol identifier in bytes 2 and 3 stays 0.
    std::vector<std::uint8_t> frame(kMbapHeader + pdu.size());
    frame[0] = static_cast<std::uint8_t>(transaction >> 8);
    frame[1] = static_cast<std::uint8_t>(transaction);
    frame[4] = static_cast<std::uint8_t>(length >> 8);
    frame[5] = static_cast<std::uint8_t>(length);
    frame[6] = unit;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + kMbapHeader);
    return frame;
}

std::optional<MbapHeader> ReadMbapHeader(std::span<const std::uint8_t> b)
{
    if (b.size() < kMbapHeader)
        return std::nullopt;
    // Protocol and length are returned as read; judging them is left to the caller.
    MbapHeader h;
    h.transaction = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    h.protocol = static_cast<std::uint16_t>(b[2] << 8 | b[3]);
    h.length = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
    h.unit = b[6];
    return h;
}

} // namespace modbus
