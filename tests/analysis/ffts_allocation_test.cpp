/*
 * Replaces the global operator new for the whole test program to count allocations, then checks
 * that transforming lengths already seen allocates nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "analysis/FFTs.h"

namespace {
// Atomic because allocations may come from any thread.
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    ++allocations;
    // A zero-size request asks for one byte, so a null pointer from malloc means it failed.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both forms, so that every delete matches the malloc above (the sanitizers check that).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace analysis;

TEST(FFTsAllocation, ALengthTransformedBeforeAllocatesNothing)
{
    const std::vector<int> lengths = {128, 256, 512, 1000, 1021, 7 * 128, 1155, 17};
    std::vector<std::vector<TComplex>> data;
    for (int n : lengths)
        data.emplace_back(n, Complex(1.0f, -1.0f));
    for (std::size_t i = 0; i < lengths.size(); ++i)
        ForwardFFT(data[i].data(), data[i].data(), lengths[i]);

    // The first pass may allocate; counting starts only after it and after the data vectors exist.
    const long before = allocations.load();
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < lengths.size(); ++i)
            ForwardFFT(data[i].data(), data[i].data(), lengths[i]);
    EXPECT_EQ(allocations.load() - before, 0);
}
