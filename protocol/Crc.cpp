/*
 * Computes the Modbus CRC-16 bit by bit, checks it against a frame's last two bytes and appends it
 * to a frame being built.
 */
#include "protocol/Crc.h"

namespace protocol {

std::uint16_t GetCRC(const std::uint8_t* Data, std::size_t Length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < Length; ++i) {
        crc ^= Data[i];
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 1)
                crc = static_cast<std::uint16_t>((crc >> 1) ^ 0xA001);
            else
                crc = static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

bool FrameCrcMatches(const std::uint8_t* frame, std::size_t length)
{
    // A frame needs at least one byte besides its two CRC bytes.
    if (length < 3)
        return false;
    // The CRC is stored low byte first, so the last byte is the high half.
    const std::uint16_t received =
        static_cast<std::uint16_t>(frame[length - 1] << 8 | frame[length - 2]);
    return received == GetCRC(frame, length - 2);
}

void AppendCrc(std::uint8_t* frame, std::size_t length)
{
    const std::uint16_t crc = GetCRC(frame, length);
    frame[length] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[length + 1] = static_cast<std::uint8_t>(crc >> 8);
}

} // namespace protocol
