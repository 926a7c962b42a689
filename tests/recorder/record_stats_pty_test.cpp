// modbus-recorder record --stats against instrument-sim's bus spoiling replies: the link
// statistics say what the simulator's log says it did, and the requests on the wire are
// the plain channel reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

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
    const auto counts = CountSimLog(log);
    ASSERT_GT(counts.dropped + counts.corrupted + counts.truncated + counts.padded, 4u) << log;

    // What the statistics must say, from the simulator's log alone: the outcome of every
    // reply it sent. The recording stops with its last request on the line, so the reply
    // the log names last may not have been read: then the figures lack that one reply.
    struct Figures {
        long long accepted, timeouts, crc, tooShort, tooLong;
        bool operator==(const Figures &) const = default;
    };
    const Figures all{static_cast<long long>(counts.unharmed), static_cast<long long>(counts.dropped),
                      static_cast<long long>(counts.corrupted), static_cast<long long>(counts.truncated),
                      static_cast<long long>(counts.padded)};
    std::vector<Figures> expected{all};
    const auto lastTx = log.rfind("] tx ");
    ASSERT_NE(lastTx, std::string::npos);
    const std::string last = log.substr(lastTx, log.find('\n', lastTx) - lastTx);
    if (counts.unharmed + counts.dropped + counts.corrupted + counts.truncated + counts.padded ==
        counts.requests) {
        Figures unread = all;
        if (last.find("dropped (fault") != std::string::npos)
            --unread.timeouts;
        else if (last.find("bit flipped") != std::string::npos)
            --unread.crc;
        else if (last.find("cut to half") != std::string::npos)
            --unread.tooShort;
        else if (last.find("two bytes added") != std::string::npos)
            --unread.tooLong;
        else
            --unread.accepted;
        expected.push_back(unread);
    }
    const Figures shown{StatisticOf(out, "Replies accepted"), StatisticOf(out, "Time-outs"),
                        StatisticOf(out, "CRC failures"), StatisticOf(out, "Replies too short"),
                        StatisticOf(out, "Replies too long")};
    const auto match = std::find(expected.begin(), expected.end(), shown);
    EXPECT_TRUE(match != expected.end()) << "accepted " << shown.accepted << ", time-outs " << shown.timeouts << ", CRC "
                       << shown.crc << ", too short " << shown.tooShort << ", too long " << shown.tooLong
                       << "\n" << log;
    EXPECT_EQ(StatisticOf(out, "Requests sent"), static_cast<long long>(counts.requests));
    // Every failed reply that was read is asked for once more.
    const Figures &e = match != expected.end() ? *match : all;
    EXPECT_EQ(StatisticOf(out, "Resends"), e.timeouts + e.crc + e.tooShort + e.tooLong);
    EXPECT_EQ(StatisticOf(out, "Malformed replies"), 0);
    EXPECT_EQ(StatisticOf(out, "Modbus exceptions"), 0);

    // Counting leaves the wire alone: every request is a two-register read of a
    // channel's register, ChA's (slave 1, register 100) or ChB's (slave 2, register 114).
    for (const std::string &frame : counts.requestFrames)
        EXPECT_TRUE(frame == "01 03 00 64 00 02 85 D4" || frame == "02 03 00 72 00 02 64 23")
            << frame;
}
