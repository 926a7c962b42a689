// The store-and-forward queue on disk: order, acknowledgement, restart, torn tails and
// the bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "publish/DiskQueue.h"
#include "tests/MqttBroker.h"

namespace fs = std::filesystem;
using publish::DiskQueue;

namespace {

struct TempDir {
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "pa-queue-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::string Json(int n)
{
    return "{\"n\":" + std::to_string(n) + "}";
}

std::vector<DiskQueue::Message> ReadAll(DiskQueue& q)
{
    std::vector<DiskQueue::Message> all;
    DiskQueue::Message m;
    while (q.Next(m))
        all.push_back(m);
    return all;
}

} // namespace

TEST(DiskQueue, MessagesComeBackInOrderWithTheirSequenceNumberInThePayload)
{
    TempDir dir;
    DiskQueue q;
    std::string error;
    ASSERT_TRUE(q.Open(dir.path / "q", 1 << 20, error)) << error;
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(q.Append("lab/b/t", Json(i)), static_cast<std::uint64_t>(i));
    ASSERT_TRUE(q.Flush(error)) << error;
    const auto all = ReadAll(q);
    ASSERT_EQ(all.size(), 100u);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(all[i - 1].seq, static_cast<std::uint64_t>(i));
        EXPECT_EQ(all[i - 1].topic, "lab/b/t");
        EXPECT_EQ(all[i - 1].payload, "{\"seq\":" + std::to_string(i) + ",\"n\":" + std::to_string(i) + "}");
    }
    EXPECT_EQ(q.pending(), 100u);
    q.Acknowledge(40);
    EXPECT_EQ(q.pending(), 60u);
    // An empty object gets the number alone.
    q.Append("t", "{}");
    DiskQueue::Message m;
    ASSERT_TRUE(q.Next(m));
    EXPECT_EQ(m.payload, "{\"seq\":101}");
}

TEST(DiskQueue, ARestartGoesOnAfterTheAcknowledgedNumber)
{
    TempDir dir;
    std::string error;
    {
        DiskQueue q;
        ASSERT_TRUE(q.Open(dir.path, 1 << 20, error)) << error;
        for (int i = 1; i <= 50; ++i)
            q.Append("t", Json(i));
        q.Flush(error);
        ReadAll(q);
        q.Acknowledge(20);
    }
    DiskQueue q;
    ASSERT_TRUE(q.Open(dir.path, 1 << 20, error)) << error;
    EXPECT_EQ(q.acknowledged(), 20u);
    EXPECT_EQ(q.pending(), 30u);
    const auto all = ReadAll(q);
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all.front().seq, 21u);
    EXPECT_EQ(all.back().seq, 50u);
    // Numbers go on from the last one kept.
    EXPECT_EQ(q.Append("t", Json(51)), 51u);
}

TEST(DiskQueue, NumbersGoOnAfterEverythingWasAcknowledgedAndDeleted)
{
    TempDir dir;
    std::string error;
    {
        DiskQueue q;
        ASSERT_TRUE(q.Open(dir.path, 1 << 20, error)) << error;
        for (int i = 1; i <= 10; ++i)
            q.Append("t", Json(i));
        q.Flush(error);
        ReadAll(q);
        q.Acknowledge(10);
    }
    DiskQueue q;
    ASSERT_TRUE(q.Open(dir.path, 1 << 20, error)) << error;
    EXPECT_EQ(q.pending(), 0u);
    EXPECT_EQ(q.segmentCount(), 0u);
    EXPECT_EQ(q.Append("t", Json(11)), 11u);
}

TEST(DiskQueue, ATornLastRecordIsCutAway)
{
    TempDir dir;
    std::string error;
    {
        DiskQueue q;
        ASSERT_TRUE(q.Open(dir.path, 1 << 20, error)) << error;
        for (int i = 1; i <= 5; ++i)
            q.Append("t", Json(i));
        q.Flush(error);
    }
    fs::path segment;
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().extension() == ".q")
            segment = e.path();
    ASSERT_FALSE(segment.empty());
    const auto size = fs::file_size(segment);
    fs::resize_file(segment, size - 3); // a crash in the middle of the fifth record
    DiskQueue q;
    ASSERT_TRUE(q.Open(dir.path, 1 << 20, error)) << error;
    EXPECT_GT(q.tornBytes(), 0u);
    EXPECT_EQ(q.pending(), 4u);
    EXPECT_EQ(ReadAll(q).size(), 4u);
    EXPECT_EQ(q.Append("t", Json(5)), 5u);
}

TEST(DiskQueue, PastTheBoundTheOldestAreDroppedAndCounted)
{
    TempDir dir;
    std::string error;
    DiskQueue q;
    const std::uint64_t bound = 64 * 1024;
    ASSERT_TRUE(q.Open(dir.path, bound, error)) << error;
    const std::string filler(200, 'x');
    for (int i = 1; i <= 1000; ++i) {
        q.Append("t", "{\"f\":\"" + filler + "\"}");
        ASSERT_TRUE(q.Flush(error)) << error;
        EXPECT_LE(q.bytes(), bound + 8192) << i;
    }
    EXPECT_GT(q.dropped(), 0u);
    EXPECT_EQ(q.pending() + q.dropped(), 1000u);
    const auto all = ReadAll(q);
    ASSERT_EQ(all.size(), q.pending());
    // The newest are kept, in order, without a hole.
    EXPECT_EQ(all.back().seq, 1000u);
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].seq, all[i - 1].seq + 1);
    // Nothing is dropped below the bound.
    DiskQueue small;
    TempDir other;
    ASSERT_TRUE(small.Open(other.path, bound, error));
    for (int i = 0; i < 100; ++i)
        small.Append("t", "{\"f\":\"" + filler + "\"}");
    small.Flush(error);
    EXPECT_EQ(small.dropped(), 0u);
}

TEST(DiskQueue, AFolderInUseIsRefused)
{
    TempDir dir;
    std::string error;
    DiskQueue a, b;
    ASSERT_TRUE(a.Open(dir.path, 1 << 20, error)) << error;
    EXPECT_FALSE(b.Open(dir.path, 1 << 20, error));
    EXPECT_NE(error.find("in use by another running program"), std::string::npos) << error;
}

TEST(DiskQueue, ReadingFollowsAcrossSegmentsAndDeletesAcknowledgedOnes)
{
    TempDir dir;
    std::string error;
    DiskQueue q;
    ASSERT_TRUE(q.Open(dir.path, 64 * 1024, error)) << error; // segments of 8 KiB
    const std::string filler(100, 'y');
    for (int i = 1; i <= 300; ++i) {
        q.Append("t", "{\"f\":\"" + filler + "\"}");
        q.Flush(error);
    }
    EXPECT_EQ(q.dropped(), 0u);
    EXPECT_GT(q.segmentCount(), 3u);
    std::uint64_t expect = 1;
    DiskQueue::Message m;
    while (q.Next(m)) {
        ASSERT_EQ(m.seq, expect++);
        q.Acknowledge(m.seq);
    }
    EXPECT_EQ(expect, 301u);
    EXPECT_EQ(q.segmentCount(), 1u);
    EXPECT_EQ(q.pending(), 0u);
}
