/*
 * Carries Modbus PDUs over the serial component: Send wraps one with the slave address and CRC,
 * TakeReply checks and unwraps the block the component reports, and ExchangeMs estimates a round
 * trip.
 */
#include "modbus/RtuTransport.h"

#include "protocol/Crc.h"
#include "serial/TComm.h"

namespace modbus {

// Function, start and count go big-endian: 3, 0x0010, 2 gives 03 00 10 00 02.
std::vector<std::uint8_t> ReadRequest(std::uint8_t function, std::uint16_t first, std::uint16_t count)
{
    return {function, static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
}

bool RtuTransport::IsOpen() const
{
    return comm_.PortOpen();
}

bool RtuTransport::Send(std::uint8_t unit, std::span<const std::uint8_t> pdu)
{
    frame_.assign(1, unit);
    frame_.insert(frame_.end(), pdu.begin(), pdu.end());
    // This makes room for the two CRC bytes, which AppendCrc computes over everything before them.
    frame_.resize(frame_.size() + 2);
    protocol::AppendCrc(frame_.data(), frame_.size() - 2);
    return comm_.OutputBlockByte(frame_, frame_.size());
}

ReplyFrame RtuTransport::TakeReply()
{
    ReplyFrame r;
    // After-trigger reports a block only once it has stopped growing: fewer than three
    // bytes are all there is of the reply.
    const bool tooFew = comm_.DataCount2() < 3;
    r.length = static_cast<std::size_t>(comm_.ReadInputByte(bytes_) + 1);
    // Five bytes is the shortest frame: address, function, one byte and two CRC bytes.
    if (tooFew || r.length < 5 || !protocol::FrameCrcMatches(bytes_.data(), r.length)) {
        r.status = ReplyFrame::Status::Damaged;
        return r;
    }
    r.status = ReplyFrame::Status::Whole;
    r.unit = bytes_[0];
    // The PDU leaves out the leading address and the trailing two CRC bytes.
    r.pdu.assign(bytes_.begin() + 1, bytes_.begin() + static_cast<std::ptrdiff_t>(r.length - 2));
    return r;
}

void RtuTransport::Discard()
{
    comm_.ReadInputByte(bytes_);
}

double RtuTransport::ExchangeMs(std::size_t requestPdu, std::size_t replyPdu) const
{
    // A byte takes ten bits on the line: an 8-byte request and a 9-byte reply at 115200 baud take
    // about 1.5 ms, then three ticks are added for the after-trigger.
    const double wireMs = static_cast<double>(FrameLength(requestPdu) + FrameLength(replyPdu)) * 10.0 * 1000.0 /
                          serial::BaudRateValue(comm_.BaudRate());
    return wireMs + 3 * kTickMs;
}

std::string RtuTransport::Name() const
{
    return comm_.DevicePath();
}

} // namespace modbus
