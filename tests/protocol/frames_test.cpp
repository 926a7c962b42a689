#include <gtest/gtest.h>

#include <vector>

#include "protocol/Crc.h"
#include "protocol/CommunicationData.h"
#include "protocol/Frames.h"

namespace {

struct FakePort : protocol::FrameOutput {
    bool open = true;
    std::vector<std::vector<std::uint8_t>> sent;
    bool PortOpen() const override { return open; }
    bool OutputBlockByte(const std::uint8_t* bytes, std::size_t length) override
    {
        sent.emplace_back(bytes, bytes + length);
        return true;
    }
};

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> body)
{
    const std::uint16_t crc = protocol::GetCRC(body.data(), body.size());
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    return body;
}

struct Link {
    // The record is packed: read its fields by value, never through a reference.
    std::int32_t MaxRx() const { return data.MaxRxByte; }

    Link() { data.MaxRxByte = -1; }  // a value no request leaves behind

    FakePort port;
    protocol::CommunicationType data{};
    protocol::Communication comm{port, [this](std::int32_t length) { data.MaxRxByte = length; }};
};

} // namespace

TEST(Frames, MeasurementRead)
{
    Link l;
    ASSERT_TRUE(l.comm.ReadInstrumentCommand(1, 100, 3236));
    ASSERT_EQ(l.port.sent.size(), 1u);
    EXPECT_EQ(l.port.sent[0], WithCrc({0x01, 0x03, 0x00, 0x64, 0x0C, 0xA4}));
    EXPECT_EQ(l.MaxRx(), 6477);
    EXPECT_EQ(l.comm.LastRequestRegister(), 100);
}

TEST(Frames, EnergyIntegralWrite)
{
    Link l;
    l.data.MaxRxByte = 37;
    const std::uint8_t start[] = {1, 0};
    ASSERT_TRUE(l.comm.WriteInstrumentBlockByte(1, 218, start, 2));
    EXPECT_EQ(l.port.sent.at(0),
              WithCrc({0x01, 0x10, 0x00, 0xDA, 0x00, 0x01, 0x02, 0x01, 0x00}));
    EXPECT_EQ(l.port.sent[0].size(), 11u);
    EXPECT_EQ(l.MaxRx(), 37);  // writes leave the expected reply length alone
}

TEST(Frames, RecordingCommand)
{
    Link l;
    ASSERT_TRUE(l.comm.ReadInstrumentRecdorCommand(1, 5000, 16, 8000, 3, 7));
    const auto& f = l.port.sent.at(0);
    ASSERT_EQ(f.size(), 14u);
    EXPECT_EQ(f, WithCrc({0x01, 0x03, 0x13, 0x88, 0x00, 0x10, 0x00, 0x00, 0x1F, 0x40, 3, 7}));
    EXPECT_EQ(l.MaxRx(), 8000 * 12 + 8);
}

TEST(Frames, WriteLongerThanOneRequestIsCut)
{
    Link l;
    std::uint8_t data[200] = {};
    ASSERT_TRUE(l.comm.WriteInstrumentBlockByte(1, 7000, data, 200));
    EXPECT_EQ(l.port.sent.at(0).size(), 118u + 9u);
    EXPECT_EQ(l.port.sent[0][6], 118);
}

TEST(Frames, NothingIsSentWithThePortClosed)
{
    Link l;
    l.port.open = false;
    const std::uint8_t two[] = {1, 0};
    EXPECT_FALSE(l.comm.ReadInstrumentCommand(1, 100, 3236));
    EXPECT_FALSE(l.comm.ReadInstrumentRecdorCommand(1, 5000, 8, 2000, 0, 0));
    EXPECT_FALSE(l.comm.WriteInstrumentBlockByte(1, 218, two, 2));
    EXPECT_TRUE(l.port.sent.empty());
    EXPECT_EQ(l.MaxRx(), -1);
}
