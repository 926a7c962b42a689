/*
 * Checks a buffer whose takeSpare exchanges the contents of the live and spare blocks while live()
 * keeps returning the same address, so pointers into the live block stay usable. For each size the
 * blocks start zeroed, are filled with distinct patterns, and are swapped twice to show that the
 * contents trade back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolkit/SwappableBuffer.h"

namespace {

void Fill(void* p, std::size_t size, unsigned seed)
{
    auto* b = static_cast<unsigned char*>(p);
    // Byte i gets i*13+seed modulo 256, so two different seeds give different bytes at every
    // position and memcmp tells the blocks apart.
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(i * 13 + seed);
}

bool Holds(const void* p, std::size_t size, unsigned seed)
{
    std::vector<unsigned char> expected(size);
    Fill(expected.data(), size, seed);
    return std::memcmp(p, expected.data(), size) == 0;
}

} // namespace

TEST(SwappableBuffer, TakingTheSpareTradesContentsAndKeepsTheLiveAddress)
{
    // A recording's size (not whole pages), one page, and a few bytes.
    for (const std::size_t size : {std::size_t{6912064}, std::size_t{4096}, std::size_t{10}}) {
        toolkit::SwappableBuffer buffer(size);
        void* const live = buffer.live();
        EXPECT_TRUE(std::vector<unsigned char>(size) ==
                    std::vector<unsigned char>(static_cast<unsigned char*>(live),
                                               static_cast<unsigned char*>(live) + size))
            << size << ": starts zeroed";
        Fill(live, size, 1);
        Fill(buffer.spare(), size, 2);
        buffer.takeSpare();
        EXPECT_EQ(buffer.live(), live) << size;
        EXPECT_TRUE(Holds(live, size, 2)) << size;
        EXPECT_TRUE(Holds(buffer.spare(), size, 1)) << size;

        // Both stay writable, and trade back.
        Fill(live, size, 3);
        buffer.takeSpare();
        EXPECT_EQ(buffer.live(), live) << size;
        EXPECT_TRUE(Holds(live, size, 1)) << size;
        EXPECT_TRUE(Holds(buffer.spare(), size, 3)) << size;
    }
}
