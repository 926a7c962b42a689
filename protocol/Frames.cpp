/*
 * Builds Modbus-RTU requests in SentBuff. Each builder first checks that the port is open, then
 * writes the slave address, the function code and the big-endian start register. send then appends
 * the CRC after the body and writes body plus CRC in one block. The read builders report the
 * expected reply length after sending, whether or not the send succeeded.
 */
#include "protocol/Frames.h"

#include <algorithm>

#include "protocol/ByteOrder.h"
#include "protocol/Crc.h"

namespace protocol {

bool Communication::send(std::size_t length)
{
    // The CRC goes into the two bytes after the body, so length + 2 must fit the 128-byte buffer.
    AppendCrc(SentBuff.data(), length);
    return port_.OutputBlockByte(SentBuff.data(), length + 2);
}

bool Communication::ReadInstrumentCommand(std::uint8_t Address, std::uint16_t DataAddress,
                                          std::uint16_t Length)
{
    if (!port_.PortOpen())
        return false;
    SentBuff[0] = Address;
    SentBuff[1] = 3;
    PutBigEndian16(&SentBuff[2], DataAddress);
    PutBigEndian16(&SentBuff[4], Length);
    const bool sent = send(6);
    // Normal reply: address, function, byte count, two bytes per register, two CRC bytes. For
    // example, 16 registers give 37 bytes.
    expect(Length * 2 + 5);
    return sent;
}

bool Communication::ReadInstrumentRecdorCommand(std::uint8_t Address, std::uint16_t DataAddress,
                                                std::uint16_t Sampling_Points_Per_Cycle,
                                                std::uint32_t Length, std::uint8_t V_RANGE,
                                                std::uint8_t I_RANGE)
{
    if (!port_.PortOpen())
        return false;
    SentBuff[0] = Address;
    SentBuff[1] = 3;
    PutBigEndian16(&SentBuff[2], DataAddress);
    PutBigEndian16(&SentBuff[4], Sampling_Points_Per_Cycle);
    PutBigEndian32(&SentBuff[6], Length);
    SentBuff[10] = V_RANGE;
    SentBuff[11] = I_RANGE;
    const bool sent = send(12);
    // Twelve bytes per point plus 8. For example, 512 points give 6152, which is
    // sizeof(RecordInstrumentDataType).
    expect(static_cast<std::int32_t>(Length * 12 + 8));
    return sent;
}

bool Communication::WriteInstrumentBlockByte(std::uint8_t Address, std::uint16_t DataAddress,
                                             const std::uint8_t* Data, std::uint16_t length)
{
    if (!port_.PortOpen())
        return false;
    // A block longer than the send buffer can frame would run past its end.
    length = std::min(length, kMaxWriteBytes);
    SentBuff[0] = Address;
    SentBuff[1] = 16;
    PutBigEndian16(&SentBuff[2], DataAddress);
    SentBuff[4] = 0;
    // The register count is bytes 4-5 and the byte count is byte 6. Both fit one byte because
    // length is at most 118.
    SentBuff[5] = static_cast<std::uint8_t>(length / 2);
    SentBuff[6] = static_cast<std::uint8_t>(length);
    std::copy(Data, Data + length, SentBuff.begin() + 7);
    // At most 7 + 118 = 125 bytes, plus 2 CRC bytes, gives 127 of the 128-byte buffer.
    return send(7 + static_cast<std::size_t>(length));
}

std::uint16_t Communication::LastRequestRegister() const
{
    return GetBigEndian16(&SentBuff[2]);
}

} // namespace protocol
