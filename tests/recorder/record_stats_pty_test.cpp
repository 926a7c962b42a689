// modbus-recorder record --stats against instrument-sim's bus spoiling replies: the link
// statistics say what the simulator's log says it did, and the requests on the wire are
// the plain channel reads.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/ProgramRun.h"

using test_support::CountSimLog;
using test_support::StatisticOf;

TEST(RecordStatistics, CountsEqualWhatTheSimulatorDidToItsReplies) {
    test_support::SimulatorProcess sim({"--bus-fixed", "--slaves", "1-2", "--drop-every", "6",
                                        "--corrupt-every", "4", "--truncate-every", "9",
                                        "--pad-every", "11"});
    ASSERT_TRUE(sim.started);
    std::ofstream(sim.dir / "set.ini") << "[Switch]\nChA=1\nChB=1\n[SlaveAddress]\nChA=1\nChB=2\n"
                                          "[RegisterAddress]\nChA=0\nChB=7\n[SampleStep]\nTime=0\n"
                                          "[SaveStep]\nTime=0\n[Mode]\nMode=1\n";
    const auto run = test_support::RunProgram(
        "modbus-recorder", {"record", "--port", sim.link.string(), "--baud", "115200", "--settings",
                            (sim.dir / "set.ini").string(), "--out", (sim.dir / "r.kqb").string(),
                            "--samples", "12", "--stats"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = "\n" + run.out;
    const std::string log = sim.Log();
    auto counts = CountSimLog(log);
    ASSERT_GT(counts.dropped + counts.corrupted + counts.truncated + counts.padded, 4u) << log;

    // The recording stops with its last request on the line: that one's reply (the log's
    // last) may not have been read.
    const auto lastTx = log.rfind("] tx ");
    ASSERT_NE(lastTx, std::string::npos);
    const std::string last = log.substr(lastTx, log.find('\n', lastTx) - lastTx);
    const long long accepted = StatisticOf(out, "Replies accepted");
    const long long timeouts = StatisticOf(out, "Time-outs");
    const bool lastRead = accepted + StatisticOf(out, "CRC failures") +
                              StatisticOf(out, "Replies too short") +
                              StatisticOf(out, "Replies too long") + timeouts ==
                          static_cast<long long>(counts.requests);
    if (!lastRead) {
        if (last.find("dropped (fault") != std::string::npos)
            --counts.dropped;
        else if (last.find("bit flipped") != std::string::npos)
            --counts.corrupted;
        else if (last.find("cut to half") != std::string::npos)
            --counts.truncated;
        else if (last.find("two bytes added") != std::string::npos)
            --counts.padded;
        else
            --counts.unharmed;
    }
    EXPECT_EQ(StatisticOf(out, "Requests sent"), static_cast<long long>(counts.requests));
    EXPECT_EQ(accepted, static_cast<long long>(counts.unharmed));
    EXPECT_EQ(timeouts, static_cast<long long>(counts.dropped));
    EXPECT_EQ(StatisticOf(out, "CRC failures"), static_cast<long long>(counts.corrupted));
    EXPECT_EQ(StatisticOf(out, "Replies too short"), static_cast<long long>(counts.truncated));
    EXPECT_EQ(StatisticOf(out, "Replies too long"), static_cast<long long>(counts.padded));
    EXPECT_EQ(StatisticOf(out, "Resends"),
              static_cast<long long>(counts.dropped + counts.corrupted + counts.truncated +
                                     counts.padded));
    EXPECT_EQ(StatisticOf(out, "Malformed replies"), 0);
    EXPECT_EQ(StatisticOf(out, "Modbus exceptions"), 0);

    // Counting leaves the wire alone: every request is a two-register read of a
    // channel's register, ChA's (slave 1, register 100) or ChB's (slave 2, register 114).
    for (const std::string &frame : counts.requestFrames)
        EXPECT_TRUE(frame == "01 03 00 64 00 02 85 D4" || frame == "02 03 00 72 00 02 64 23")
            << frame;
}
