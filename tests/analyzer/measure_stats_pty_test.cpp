// power-analyzer measure --stats against instrument-sim spoiling replies: the link
// statistics say what the simulator's log says it did, and the requests on the wire
// are the plain measurement reads.
#include <gtest/gtest.h>

#include "tests/ProgramRun.h"

using test_support::CountSimLog;
using test_support::StatisticOf;

TEST(MeasureStatistics, CountsEqualWhatTheSimulatorDidToItsReplies) {
    test_support::SimulatorProcess sim({"--baud", "230400", "--drop-every", "6", "--corrupt-every",
                                        "4", "--truncate-every", "9", "--pad-every", "11"});
    ASSERT_TRUE(sim.started);
    const auto run = test_support::RunProgram(
        "power-analyzer", {"measure", "--port", sim.link.string(), "--baud", "230400", "--count",
                           "12", "--out", (sim.dir / "m.kqm3").string(), "--stats"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto log = CountSimLog(sim.Log());
    ASSERT_GT(log.dropped + log.corrupted + log.truncated + log.padded, 4u) << sim.Log();

    const std::string out = "\n" + run.out;
    EXPECT_EQ(StatisticOf(out, "Requests sent"), static_cast<long long>(log.requests));
    EXPECT_EQ(StatisticOf(out, "Replies accepted"), static_cast<long long>(log.unharmed));
    EXPECT_EQ(StatisticOf(out, "Time-outs"), static_cast<long long>(log.dropped));
    EXPECT_EQ(StatisticOf(out, "CRC failures"), static_cast<long long>(log.corrupted));
    EXPECT_EQ(StatisticOf(out, "Replies too short"), static_cast<long long>(log.truncated));
    EXPECT_EQ(StatisticOf(out, "Replies too long"), static_cast<long long>(log.padded));
    // Every reply that did not come whole is asked for once more.
    EXPECT_EQ(StatisticOf(out, "Resends"),
              static_cast<long long>(log.dropped + log.corrupted + log.truncated + log.padded));
    EXPECT_EQ(StatisticOf(out, "Malformed replies"), 0);
    EXPECT_EQ(StatisticOf(out, "Reconnects"), 0);
    EXPECT_NE(out.find("\nLast round trip: "), std::string::npos);

    // Counting leaves the wire alone: the settings read at opening, then nothing but
    // the measurement read, byte for byte.
    ASSERT_FALSE(log.requestFrames.empty());
    EXPECT_EQ(log.requestFrames[0], "01 03 1B 58 00 10 C3 31");
    for (std::size_t i = 1; i < log.requestFrames.size(); ++i)
        EXPECT_EQ(log.requestFrames[i], "01 03 00 64 0C A4 00 AE") << i;
}
