// Framing of the request stream, fault injection and its options.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Frames.h"
#include "sim/BusModel.h"
#include "sim/FaultInjector.h"
#include "sim/FrameAssembler.h"
#include "sim/Options.h"

using namespace simtest;

namespace {

// Pushes each chunk at its time and drains every frame ready then. A final drain at the end time
// flushes the frames that only silence completes.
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
    // An unfinished write is discarded whole, all 10 bytes, when silence comes before its end. A
    // frame of an unknown function is kept as it stands once silence ends it.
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
        // The second argument is the silence that ends a frame: the case with a 0.005 s gap joins
        // the pieces, while the 0.5 s gaps close or discard what came before.
        sim::FrameAssembler a(c.recordingFrames, 0.03);
        EXPECT_EQ(Feed(a, c.chunks, 10.0), c.expected);
        EXPECT_EQ(a.DiscardedBytes(), c.discarded);
    }
}

TEST(FaultInjector, SpoilsTheChosenFramesOneFaultEach)
{
    struct Case {
        unsigned drop, corrupt, truncate, pad, fragment, wrongSlave;
        // per frame: s sent, d dropped, c corrupted, t truncated, p padded, f fragmented, w wrong slave
        const char* outcomes;
    };
    // Each number N spoils every Nth frame and every counter counts all frames. Where two pick the
    // same frame the cases fix the winner: drop beats corrupt, truncate, pad and fragment;
    // fragment beats corrupt; corrupt and truncate beat a wrong slave; a wrong slave beats pad.
    const Case cases[] = {{0, 0, 0, 0, 0, 0, "ssssss"}, {2, 0, 0, 0, 0, 0, "sdsdsd"}, {0, 3, 0, 0, 0, 0, "sscssc"},
                          {2, 3, 0, 0, 0, 0, "sdcdsd"}, {0, 0, 2, 0, 0, 0, "stststs"}, {0, 0, 0, 3, 0, 0, "ssps"},
                          {2, 3, 5, 7, 0, 0, "sdcdtdpd"},
                          // Fragments take one byte, then two, by turns of the fragments sent.
                          {0, 0, 0, 0, 1, 0, "fffff"}, {0, 0, 0, 0, 3, 0, "ssfssfssf"}, {0, 0, 0, 0, 0, 2, "swswsw"},
                          // Which fault a frame two of them pick gets: the sixth frame here.
                          {2, 0, 0, 0, 3, 0, "sdfdsdsdf"}, {0, 2, 0, 0, 3, 0, "scfcsf"}, {0, 0, 2, 0, 0, 3, "stwtst"},
                          {0, 0, 0, 2, 0, 3, "spwpsw"}, {0, 3, 0, 0, 0, 2, "swcwscsw"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcomes);
        // The two empty members are the exception slaves and mute windows, unused here.
        sim::FaultInjector faults({c.drop, c.corrupt, c.truncate, c.pad, c.fragment, c.wrongSlave, {}, {}});
        std::size_t fragments = 0;
        for (const char* o = c.outcomes; *o; ++o) {
            // Each frame is a fresh 8-byte read from slave 1, so the expected bytes can be
            // computed from the original.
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
                // Truncation keeps the first half, 4 of 8 bytes.
                EXPECT_EQ(frame, Bytes(original.begin(), original.begin() + original.size() / 2));
                break;
            case 'p':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Padded);
                ASSERT_EQ(frame.size(), original.size() + 2);
                EXPECT_EQ(Bytes(frame.begin(), frame.begin() + original.size()), original);
                break;
            case 'f':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Fragmented);
                // Only fragmented frames advance this counter, so the first keeps 1 byte, the next
                // 2, then 1 again.
                EXPECT_EQ(frame, Bytes(original.begin(), original.begin() + (fragments++ % 2 == 0 ? 1 : 2)));
                break;
            case 'w':
                EXPECT_EQ(outcome, sim::FaultInjector::Outcome::Readdressed);
                // Re-addressed to the next slave, with a CRC recomputed to match.
                EXPECT_EQ(frame, ReadFrame(2, 100, 2));
                break;
            }
        }
    }
}

TEST(FaultInjector, WrongSlaveRepliesCarryTheNextAddressAndAGoodCrc)
{
    struct Case {
        std::uint8_t from, to;
    };
    // Addresses wrap after 247 back to 1.
    const Case cases[] = {{1, 2}, {12, 13}, {246, 247}, {247, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.from));
        EXPECT_EQ(sim::NextSlaveAddress(c.from), c.to);
        // An exception reply is re-addressed like any other frame.
        sim::FaultInjector faults({0, 0, 0, 0, 0, 1, {}, {}});
        Bytes frame = sim::ExceptionReply(c.from, 3, 2);
        EXPECT_EQ(faults.Apply(frame), sim::FaultInjector::Outcome::Readdressed);
        EXPECT_EQ(frame, sim::ExceptionReply(c.to, 3, 2));
    }
}

TEST(FaultInjector, MutedAndExceptionSlavesChangeOnlyTheirOwnReplies)
{
    sim::BusConfig bus;
    bus.addresses = {1, 2, 3, 5};
    bus.fixed = true;
    sim::BusModel model(bus);
    // Slave 3 is off from 10 s to 15 s; slave 5 refuses everything and is off from 20 s to 22 s.
    sim::FaultConfig config;
    config.exceptionSlaves = {5};
    // Each window is slave, start and length in seconds, and it is half-open: a slave is muted
    // from its start up to, but not at, start + length.
    config.mutes = {{3, 10, 5}, {5, 20, 2}};
    const sim::FaultInjector faults(config);

    Bytes badCrc = ReadFrame(3, 100, 2);
    badCrc[6] ^= 1;
    using Slave = sim::FaultInjector::SlaveOutcome;
    struct Case {
        const char* what;
        Bytes request;
        double at;
        Slave outcome;
        std::vector<Bytes> replies; // what is left to send; {model} for the model's own reply
    };
    // The model's own replies at time 0 are the expected bytes whenever a fault leaves a reply
    // unchanged.
    const Bytes model1 = model.HandleFrame(ReadFrame(1, 100, 2), 0, 0)[0].bytes;
    const Bytes model3 = model.HandleFrame(ReadFrame(3, 100, 2), 0, 0)[0].bytes;
    const Case cases[] = {
        {"another slave in a mute window", ReadFrame(1, 100, 2), 12, Slave::Answers, {model1}},
        {"just before the window", ReadFrame(3, 100, 2), 9.999, Slave::Answers, {model3}},
        {"the window's start", ReadFrame(3, 100, 2), 10, Slave::Muted, {}},
        {"inside the window", ReadFrame(3, 100, 2), 14.9, Slave::Muted, {}},
        {"the window's end: back", ReadFrame(3, 100, 2), 15, Slave::Answers, {model3}},
        {"a read of the exception slave", ReadFrame(5, 100, 2), 0, Slave::Refused, {{5, 0x83, 2, 0x81, 0x30}}},
        {"a write of the exception slave", WriteFrame(5, 100, {0, 0}), 0, Slave::Refused,
         {sim::ExceptionReply(5, 16, 2)}},
        {"the exception slave muted", ReadFrame(5, 100, 2), 21, Slave::Muted, {}},
        // Requests no slave answers are no fault of the slave's.
        {"bad CRC in a mute window", badCrc, 12, Slave::Answers, {}},
        {"absent slave", ReadFrame(4, 100, 2), 0, Slave::Answers, {}},
        {"broadcast", ReadFrame(0, 100, 2), 12, Slave::Answers, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto replies = model.HandleFrame(c.request, c.at, 0);
        // Changes the replies in place and reports what happened to the addressed slave. A muted
        // slave's replies are removed, and a refused request gets an exception reply instead. A
        // mute window beats the exception slave.
        EXPECT_EQ(faults.ApplyToReplies(c.request, replies, c.at), c.outcome);
        std::vector<Bytes> left;
        for (const auto& r : replies)
            left.push_back(r.bytes);
        EXPECT_EQ(left, c.replies);
        for (const auto& r : left)
            EXPECT_TRUE(CrcOk(r));
    }
}

TEST(FaultInjector, ReportsWhenASlaveGoesQuietAndWhenItAnswersAgain)
{
    sim::FaultConfig config;
    // Slave 3's two windows overlap into one quiet spell, 10 s to 18 s.
    config.mutes = {{3, 10, 5}, {7, 12, 1}, {3, 14, 4}};
    sim::FaultInjector faults(config);
    struct Step {
        double at;
        std::vector<std::pair<int, bool>> changes; // slave, muted
    };
    // MuteChanges reports only the changes since its previous call, so the order of the steps
    // matters. Going back to 0 while nothing is muted reports nothing, and a jump over whole
    // windows reports only their net change.
    const Step steps[] = {{0, {}},           {9.99, {}}, {10, {{3, true}}}, {12.5, {{7, true}}}, {13, {{7, false}}},
                          {15, {}},          {17.99, {}}, {18, {{3, false}}}, {30, {}},
                          // Both slaves change between two looks: slave 3 was not muted then.
                          {0, {}}, {12.2, {{3, true}, {7, true}}}, {20, {{3, false}, {7, false}}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        std::vector<std::pair<int, bool>> changes;
        // The model keeps state between calls, so the test queries it once per step.
        for (const auto& c : faults.MuteChanges(s.at))
            changes.push_back({c.slave, c.muted});
        EXPECT_EQ(changes, s.changes);
    }
}

TEST(SimOptions, FaultOptionsTakeWellFormedValuesOnly)
{
    using Args = std::vector<std::string>;
    struct Good {
        Args args;
        std::function<void(const sim::FaultConfig&)> check;
    };
    // Values may be inline after '=' or in the next argument. Exception slaves accept lists and
    // ranges, and duplicates are merged. Slave options need --bus, with the slave on the bus, the
    // default bus or --slaves.
    const Good good[] = {
        {{"--fragment-every", "4"}, [](const sim::FaultConfig& f) { EXPECT_EQ(f.fragmentEvery, 4u); }},
        {{"--wrong-slave-every=7"}, [](const sim::FaultConfig& f) { EXPECT_EQ(f.wrongSlaveEvery, 7u); }},
        {{"--fragment-every", "0"}, [](const sim::FaultConfig& f) { EXPECT_EQ(f.fragmentEvery, 0u); }},
        {{"--bus", "--exception-slave", "2,5", "--exception-slave", "7-8", "--exception-slave", "5"},
         [](const sim::FaultConfig& f) { EXPECT_EQ(f.exceptionSlaves, (std::vector<std::uint8_t>{2, 5, 7, 8})); }},
        {{"--bus", "--mute-slave", "3:10:5", "--mute-slave=12:0.5:2.25"},
         [](const sim::FaultConfig& f) {
             ASSERT_EQ(f.mutes.size(), 2u);
             EXPECT_EQ(f.mutes[0].slave, 3);
             EXPECT_EQ(f.mutes[0].from, 10);
             EXPECT_EQ(f.mutes[0].length, 5);
             EXPECT_EQ(f.mutes[1].slave, 12);
             EXPECT_EQ(f.mutes[1].from, 0.5);
             EXPECT_EQ(f.mutes[1].length, 2.25);
         }},
        {{"--slaves", "20-30", "--bus", "--mute-slave", "30:0:1", "--exception-slave", "20"},
         [](const sim::FaultConfig& f) {
             EXPECT_EQ(f.mutes.size(), 1u);
             EXPECT_EQ(f.exceptionSlaves, std::vector<std::uint8_t>{20});
         }},
    };
    const std::string help = sim::HelpText();
    for (const Good& g : good) {
        SCOPED_TRACE(g.args.front() + " " + g.args.back());
        sim::SimOptions o;
        std::string error;
        ASSERT_TRUE(sim::ParseOptions(g.args, o, error)) << error;
        g.check(o.faults);
        for (const auto& a : g.args) {
            if (a.rfind("--", 0) == 0) {
                // Every option used must appear in the help text, indented by two spaces and
                // without any "=value" part.
                EXPECT_NE(help.find("  " + a.substr(0, a.find('='))), std::string::npos) << a << " undocumented";
            }
        }
    }

    struct Bad {
        Args args;
        const char* error;
    };
    // Numbers are strict: no spaces, signs, fractions for counts, hex, exponents, inf or nan.
    // Slave addresses run from 1 to 247. A mute window needs exactly three fields, a start of 0 or
    // more and a length above 0.
    const Bad bad[] = {
        {{"--fragment-every", "-1"}, "invalid value for --fragment-every"},
        {{"--fragment-every", "x"}, "invalid value for --fragment-every"},
        {{"--fragment-every", "1000001"}, "invalid value for --fragment-every"},
        {{"--fragment-every"}, "--fragment-every needs a value"},
        {{"--fragment-every", " 5"}, "invalid value for --fragment-every"},
        {{"--fragment-every", "+5"}, "invalid value for --fragment-every"},
        {{"--wrong-slave-every", "2.5"}, "invalid value for --wrong-slave-every"},
        {{"--wrong-slave-every", ""}, "invalid value for --wrong-slave-every"},
        {{"--bus", "--exception-slave", "0"}, "invalid value for --exception-slave"},
        {{"--bus", "--exception-slave", "248"}, "invalid value for --exception-slave"},
        {{"--bus", "--exception-slave", "5-2"}, "invalid value for --exception-slave"},
        {{"--bus", "--exception-slave", "2,"}, "invalid value for --exception-slave"},
        {{"--bus", "--exception-slave", "13"}, "--exception-slave: slave 13 is not on the bus"},
        {{"--bus", "--slaves", "1-4", "--exception-slave", "2,5"}, "--exception-slave: slave 5 is not on the bus"},
        {{"--exception-slave", "5"}, "--exception-slave needs --bus"},
        {{"--bus", "--mute-slave", "3:10"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:10:5:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:-1:5"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:10:0"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:10:-2"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "0:1:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "248:1:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "a:1:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3::1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:x:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:inf:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3: 10:5"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", " 3:10:5"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:0x10:5"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:1e1:5"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:1..5:5"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "3:1:nan"}, "invalid value for --mute-slave"},
        {{"--bus", "--mute-slave", "2-3:1:1"}, "invalid value for --mute-slave"},
        {{"--bus", "--slaves", "1-2", "--mute-slave", "3:1:1"}, "--mute-slave: slave 3 is not on the bus"},
        {{"--mute-slave", "1:1:1"}, "--mute-slave needs --bus"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args.back());
        sim::SimOptions o;
        std::string error;
        EXPECT_FALSE(sim::ParseOptions(b.args, o, error));
        // Only a substring of the message is checked, so wording may be added around it.
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
}
