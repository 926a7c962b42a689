#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace modbus {

// One reply as the transport took it off the link.
struct ReplyFrame {
    enum class Status {
        Whole,   // the frame passed the transport's own checks: unit and PDU below
        Damaged, // the frame failed them (RTU: too short or a wrong CRC; TCP: a bad MBAP header)
        None,    // nothing for the request in flight (TCP: a late reply to an earlier one)
    };
    Status status = Status::None;
    std::size_t length = 0; // bytes of the whole frame as received
    std::uint8_t unit = 0;  // slave address (RTU) or unit identifier (TCP)
    std::vector<std::uint8_t> pdu; // function code and data
};

// The seam between the acquisition and the link: it sends a request PDU to a unit and
// hands back the reply's PDU, and never says whether it speaks RTU frames with their
// CRC on a serial line or MBAP frames on a socket. Nothing here blocks.
class Transport {
public:
    virtual ~Transport() = default;

    // True while a request can go out.
    virtual bool IsOpen() const = 0;
    // Sends one request. False when nothing went out.
    virtual bool Send(std::uint8_t unit, std::span<const std::uint8_t> pdu) = 0;
    // Takes the reply waiting (after the transport told of one).
    virtual ReplyFrame TakeReply() = 0;
    // Throws away what is waiting (a reply nobody asks for any more).
    virtual void Discard() = 0;
    // The length of a whole frame that carries a PDU of `pduBytes` (to tell a reply too
    // short from one too long).
    virtual std::size_t FrameLength(std::size_t pduBytes) const = 0;
    // Milliseconds a request of `requestPdu` bytes and its reply of `replyPdu` bytes
    // take on the link at most when all is well, the reply's notice included.
    virtual double ExchangeMs(std::size_t requestPdu, std::size_t replyPdu) const = 0;
    // A short name of the link for messages ("COM7", "tcp://10.0.0.5:502").
    virtual std::string Name() const = 0;
};

// Reads of holding (function 3) and input registers (function 4).
inline constexpr std::uint8_t kReadHoldingRegisters = 3;
inline constexpr std::uint8_t kReadInputRegisters = 4;
// Registers one read may ask for: a reply's byte count must hold twice the number.
inline constexpr int kMaxReadRegisters = 125;

// The PDU of a read: function, first register, count (both big-endian).
std::vector<std::uint8_t> ReadRequest(std::uint8_t function, std::uint16_t first, std::uint16_t count);

} // namespace modbus
