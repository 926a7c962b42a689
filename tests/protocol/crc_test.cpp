#include <gtest/gtest.h>

#include <cstring>

#include "protocol/Crc.h"

using protocol::GetCRC;

TEST(Crc, CheckValueAndKnownFrames)
{
    const char* digits = "123456789";
    EXPECT_EQ(GetCRC(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x4B37);

    // A classic Modbus request: read 1 register at 0 from slave 1 -> CRC bytes 84 0A.
    const std::uint8_t read[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(GetCRC(read, sizeof read), 0x0A84);
    EXPECT_EQ(GetCRC(read, 0), 0xFFFF);
}

TEST(Crc, FrameCheckRejectsAnySingleBitFlip)
{
    std::uint8_t frame[10] = {0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44};
    protocol::AppendCrc(frame, 7);
    ASSERT_TRUE(protocol::FrameCrcMatches(frame, 9));
    for (int byte = 0; byte < 9; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            frame[byte] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_FALSE(protocol::FrameCrcMatches(frame, 9)) << byte << ":" << bit;
            frame[byte] ^= static_cast<std::uint8_t>(1 << bit);
        }
    }
    EXPECT_FALSE(protocol::FrameCrcMatches(frame, 2));  // too short to hold a CRC
}
