// Framing of the request stream and fault injection.
#include <gtest/gtest.h>

#include "Frames.h"
#include "sim/FaultInjector.h"
#include "sim/FrameAssembler.h"

using namespace simtest;

namespace {

std::vector<Bytes> Feed(sim::FrameAssembler& a, const std::vector<std::pair<double, Bytes>>& chunks, double end)
{
    std::vector<Bytes> frames;
    for (const auto& [t, bytes] : chunks) {
        a.Push(bytes.data(), bytes.size(), t);
        while (auto f = a.Next(t))
            frames.push_back(*f);
    }
    while (auto f = a.Next(end))
        frames.push_back(*f);
    return frames;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(FrameAssembler, CutsRequestsByTheirShape)
{
    const Bytes read = ReadFrame(1, 100, 3236);
    const Bytes record = RecordFrame(1, 16, 8000, 3, 7);
    const Bytes write = WriteFrame(1, 7000, Bytes(28, 7));
    const Bytes tail(read.begin() + 3, read.end());
    struct Case {
        const char* what;
        bool recordingFrames;
        std::vector<std::pair<double, Bytes>> chunks;
        std::vector<Bytes> expected;
        std::size_t discarded;
    };
    const Case cases[] = {
        {"three requests in one chunk", true, {{0.0, Cat(Cat(read, record), write)}}, {read, record, write}, 0},
        {"a request in pieces", true, {{0.0, Bytes(read.begin(), read.begin() + 3)}, {0.005, tail}}, {read}, 0},
        {"an unfinished request then silence", true, {{0.0, Bytes(write.begin(), write.begin() + 10)}, {0.5, read}},
         {read}, 10},
        // On a plain Modbus line register 5000 is an ordinary 8-byte read.
        {"no recording frames on a bus", false, {{0.0, ReadFrame(1, 5000, 2)}}, {ReadFrame(1, 5000, 2)}, 0},
        {"an unknown function ends at silence", true, {{0.0, WithCrc({1, 0x2B, 0x0E, 1, 0})}, {0.5, read}},
         {WithCrc({1, 0x2B, 0x0E, 1, 0}), read}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::FrameAssembler a(c.recordingFrames, 0.03);
        EXPECT_EQ(Feed(a, c.chunks, 10.0), c.expected);
        EXPECT_EQ(a.DiscardedBytes(), c.discarded);
    }
}

TEST(FaultInjector, DropsCorruptsTruncatesAndPadsTheChosenFrames)
{
    struct Case {
        unsigned drop, corrupt, truncate, pad;
        const char* outcomes; // per frame: s sent, d dropped, c corrupted, t truncated, p padded
    };
    const Case cases[] = {{0, 0, 0, 0, "ssssss"}, {2, 0, 0, 0, "sdsdsd"}, {0, 3, 0, 0, "sscssc"},
                          {2, 3, 0, 0, "sdcdsd"}, {0, 0, 2, 0, "stststs"}, {0, 0, 0, 3, "ssps"},
                          {2, 3, 5, 7, "sdcdtdpd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcomes);
        sim::FaultInjector faults({c.drop, c.corrupt, c.truncate, c.pad});
        for (const char* o = c.outcomes; *o; ++o) {
            Bytes frame = ReadFrame(1, 100, 2);
            const Bytes original = frame;
            const auto outcome = faults.Apply(frame);
            switch (*o) {
            case 's':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Sent);
                EXPECT_EQ(frame, original);
                break;
            case 'd':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Dropped);
                break;
            case 'c':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Corrupted);
                EXPECT_EQ(frame.size(), original.size());
                EXPECT_FALSE(CrcOk(frame));
                break;
            case 't':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Truncated);
                EXPECT_EQ(frame, Bytes(original.begin(), original.begin() + original.size() / 2));
                break;
            case 'p':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Padded);
                ASSERT_EQ(frame.size(), original.size() + 2);
                EXPECT_EQ(Bytes(frame.begin(), frame.begin() + original.size()), original);
                break;
            }
        }
    }
}
