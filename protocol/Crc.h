#pragma once
#include <cstddef>
#include <cstdint>

namespace protocol {

// CRC-16/MODBUS: initial value 0xFFFF, reflected polynomial 0xA001, no final XOR.
// On the wire it goes low byte first.
std::uint16_t GetCRC(const std::uint8_t* Data, std::size_t Length);

// True when the last two bytes of frame[0..length) are the CRC of the bytes before them.
bool FrameCrcMatches(const std::uint8_t* frame, std::size_t length);

// Writes the CRC of frame[0..length) into frame[length], frame[length + 1] (low byte first).
void AppendCrc(std::uint8_t* frame, std::size_t length);

} // namespace protocol
