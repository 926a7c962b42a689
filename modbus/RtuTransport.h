#pragma once
#include "modbus/Transport.h"

namespace serial {
class TComm;
}

namespace modbus {

// Modbus RTU over the serial component: the slave address, the PDU and the CRC-16 in
// one block; a reply is the block the component's after-trigger reports once it has
// stopped growing. The component's receive notification stays with its owner, who
// then takes the reply from here.
class RtuTransport : public Transport {
public:
    explicit RtuTransport(serial::TComm& comm) : comm_(comm) {}

    bool IsOpen() const override;
    bool Send(std::uint8_t unit, std::span<const std::uint8_t> pdu) override;
    ReplyFrame TakeReply() override;
    void Discard() override;
    std::size_t FrameLength(std::size_t pduBytes) const override { return pduBytes + 3; }
    double ExchangeMs(std::size_t requestPdu, std::size_t replyPdu) const override;
    std::string Name() const override;

    // The serial component's tick: after-trigger tells of a reply two or three ticks
    // after its first byte.
    static constexpr int kTickMs = 100;

private:
    serial::TComm& comm_;
    std::vector<std::uint8_t> frame_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace modbus
