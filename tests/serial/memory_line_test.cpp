#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "serial/MemoryDevice.h"

using namespace serial;

TEST(MemoryLine, PacesArrivalsAtTheConfiguredRate)
{
    std::int64_t now = 0;
    auto line = std::make_shared<MemoryLine>();
    line->setClock([&now] { return now; });
    MemoryDevice device(line);
    ASSERT_TRUE(device.open("/dev/x").ok());
    LineSettings s;
    s.baudRate = 9600; // 960 characters a second
    ASSERT_TRUE(device.configure(s));

    line->arrive(std::vector<std::uint8_t>(100, 1));
    struct Point {
        std::int64_t ms;
        std::size_t waiting;
    };
    // 1.0417 ms a character: 48 after 51 ms, all 100 after 104.2 ms.
    for (const Point p : {Point{0, 0}, Point{1, 0}, Point{2, 1}, Point{51, 48}, Point{104, 99}, Point{105, 100}}) {
        now = p.ms;
        EXPECT_EQ(device.queueCount(), p.waiting) << "at " << p.ms << " ms";
    }

    // A second block queues behind the first: sent at 10 ms it still starts after
    // 104.2 ms.
    now = 10;
    line->arrive(std::vector<std::uint8_t>(100, 2));
    now = 105;
    EXPECT_EQ(device.queueCount(), 100u);
    EXPECT_EQ(line->inFlight(), 100u);

    // Purging drops what has arrived; what is still on the wire keeps coming.
    device.purgeRx();
    EXPECT_EQ(device.queueCount(), 0u);
    now = 210;
    EXPECT_EQ(device.queueCount(), 100u);
    std::uint8_t buf[200];
    EXPECT_EQ(device.read(buf, sizeof buf), 100);
    EXPECT_EQ(buf[0], 2);
}

TEST(MemoryLine, IsExclusiveAndLosesBytesSentWhileClosed)
{
    auto line = std::make_shared<MemoryLine>();
    MemoryDevice first(line), second(line);
    line->arrive("lost");
    ASSERT_TRUE(first.open("/dev/x").ok());
    EXPECT_EQ(first.queueCount(), 0u);
    EXPECT_EQ(second.open("/dev/x").error, OpenError::Busy);
    first.close();
    EXPECT_TRUE(second.open("/dev/x").ok());

    line->devicePath = "/dev/ttyUSB0";
    second.close();
    EXPECT_EQ(second.open("/dev/ttyUSB1").error, OpenError::NotFound);
}
