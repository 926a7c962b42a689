/*
 * Runs the measure command on a virtual clock against an in-memory instrument model, so time-outs
 * cost no real time. MeasureBench joins a MemoryLine to the model: each request the command writes
 * is handed to HandleFrame, and every reply goes back onto the line. Before it goes back, a reply
 * may be spoiled by one flipped bit, or, if whole and 6477 bytes long, recorded as a sent block.
 * The tests then check the files and text the command produces, its exit code and messages on
 * failure, and how it parses its arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analyzer/MeasureCommand.h"
#include "tests/analyzer/acquisition/IntakeFixture.h"

namespace fs = std::filesystem;

namespace {

// The measure command on a virtual clock against the simulated instrument.
struct MeasureBench {
    toolkit::VirtualEventLoop loop;
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    // The config is built in a lambda so noise can be switched off in the member initializer,
    // keeping the replies repeatable.
    sim::InstrumentModel instrument{[] {
        sim::InstrumentConfig c;
        c.noise = false;
        return c;
    }()};
    // Sleeping advances the virtual loop instead of waiting, each opened device is a MemoryDevice
    // on the shared line, and any port number resolves to the one simulated path.
    analyzer::MeasureEnvironment env{loop, [this](int ms) { loop.advance(ms); },
                                     [l = line] { return std::make_unique<serial::MemoryDevice>(l); },
                                     [](int) { return std::string("/dev/sim0"); }};
    // When false, requests are swallowed and nothing ever arrives, so the command can only time
    // out.
    bool answering = true;
    // Counts every reply across the run, spoiled ones included, so the corruption period runs over
    // all of them.
    unsigned replies = 0;
    // Zero turns corruption off; n spoils the n-th, 2n-th and later replies.
    unsigned corruptEvery = 0;
    // The measurement data of every intact block the instrument sent.
    std::vector<std::vector<std::uint8_t>> sentBlocks;
    fs::path dir;
    std::ostringstream out, err;

    MeasureBench()
    {
        // Seed and test name keep the folders of different tests and seeds apart.
        dir = fs::temp_directory_path() /
              ("pa-measure-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left in the folder by an earlier run.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The line takes its time from the virtual loop, so its timing follows advance().
        line->setClock([this] { return loop.monotonicMs(); });
        line->OnWrite = [this](const std::vector<std::uint8_t>& block) {
            if (!answering)
                return;
            for (auto& r : instrument.HandleFrame(block, loop.monotonicMs() / 1000.0, 115200)) {
                ++replies;
                if (corruptEvery && replies % corruptEvery == 0) {
                    // Flips one bit of the middle byte, e.g. byte 3238 of a 6477-byte reply, so
                    // only the CRC check can reject it.
                    r.bytes[r.bytes.size() / 2] ^= 0x04;
                } else if (r.bytes.size() == 6477) {
                    // Keeps only the 6472 data bytes between the 3 leading and 2 trailing bytes;
                    // these are what a written file must begin with.
                    sentBlocks.emplace_back(r.bytes.begin() + 3, r.bytes.end() - 2);
                }
                // Spoiled replies are delivered too; rejecting them is the command's job.
                line->arrive(r.bytes);
            }
        };
    }
    ~MeasureBench() { fs::remove_all(dir); }

    int run(analyzer::MeasureOptions options)
    {
        return analyzer::RunMeasure(options, env, out, err);
    }
};

std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which then fails the size check.
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(MeasureCommand, TakesTheAskedBlocksIntactEvenWhenRepliesAreCorrupted)
{
    MeasureBench b;
    b.corruptEvery = 3;
    analyzer::MeasureOptions o;
    o.port = "COM7";
    o.count = 4;
    // {n} becomes the measurement number, giving m-1.kqm3 to m-4.kqm3.
    o.out = (b.dir / "m-{n}.kqm3").string();
    ASSERT_EQ(b.run(o), 0) << b.err.str();

    std::istringstream lines(b.out.str());
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        // rfind at position 0 is a starts-with test: line n must begin "n  U1 ".
        EXPECT_EQ(line.rfind(std::to_string(n) + "  U1 ", 0), 0u) << line;
        EXPECT_NE(line.find(" Hz"), std::string::npos) << line;
    }
    EXPECT_EQ(n, 4);
    std::vector<std::vector<std::uint8_t>> taken;
    for (int i = 1; i <= 4; ++i) {
        const auto bytes = ReadFile(b.dir / ("m-" + std::to_string(i) + ".kqm3"));
        ASSERT_EQ(bytes.size(), sizeof(protocol::SamplingDataType)) << i;
        const std::vector<std::uint8_t> block(bytes.begin(), bytes.begin() + 6472);
        // Each file holds a block the model sent whole, and no block is taken twice.
        EXPECT_NE(std::find(b.sentBlocks.begin(), b.sentBlocks.end(), block), b.sentBlocks.end()) << i;
        EXPECT_EQ(std::find(taken.begin(), taken.end(), block), taken.end()) << i;
        taken.push_back(block);
        double testTime;
        // memcpy reads the double safely at any alignment within the byte buffer.
        std::memcpy(&testTime, bytes.data() + offsetof(protocol::SamplingDataType, TestTime), sizeof testTime);
        // now() counts in days, so 10.0 / 86400 is ten seconds: the stamped time is at most ten
        // seconds before the run ended.
        EXPECT_GE(testTime, b.loop.now() - 10.0 / 86400) << i;
    }
    // The command closes the port on success.
    EXPECT_FALSE(b.line->isOpen);
}

TEST(MeasureCommand, FailuresExitNonZeroAndSayWhatFailed)
{
    {
        MeasureBench b;
        b.line->refuseOpen = serial::OpenError::NotFound;
        analyzer::MeasureOptions o;
        o.port = "/dev/ttyUSB9";
        EXPECT_EQ(b.run(o), 1);
        EXPECT_NE(b.err.str().find("cannot open /dev/ttyUSB9"), std::string::npos) << b.err.str();
    }
    {
        MeasureBench b;
        b.answering = false;
        analyzer::MeasureOptions o;
        o.port = "/dev/ttyUSB0";
        o.out = (b.dir / "m.kqm3").string();
        EXPECT_EQ(b.run(o), 1);
        EXPECT_NE(b.err.str().find("no measurement block accepted"), std::string::npos) << b.err.str();
        // A silent instrument is given up after ten seconds of virtual time, with under 100 ms to
        // spare.
        EXPECT_GE(b.loop.monotonicMs(), 10000);
        EXPECT_LT(b.loop.monotonicMs(), 10100);
        // No file is written when nothing was accepted.
        EXPECT_FALSE(fs::exists(b.dir / "m.kqm3"));
    }
    {
        MeasureBench b;
        analyzer::MeasureOptions o;
        o.port = "1";
        // Writing into a folder that does not exist must fail with its own message.
        o.out = (b.dir / "no-such-folder" / "m.kqm3").string();
        EXPECT_EQ(b.run(o), 1);
        EXPECT_NE(b.err.str().find("cannot write"), std::string::npos) << b.err.str();
    }
}

TEST(MeasureCommand, ArgumentsThatDoNotParseAreRefused)
{
    // Each case pairs the arguments with a fragment its error text must contain; every refusal
    // exits 2 and prints the usage line.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "--port is needed"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "COM3", "--baud", "12345"}, "--baud: 12345"},
        {{"--port", "COM3", "--count", "0"}, "--count: 0"},
        {{"--port", "COM3", "--address", "300"}, "--address: 300"},
        {{"--port", "COM3", "--verbose"}, "unknown argument \"--verbose\""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(analyzer::RunMeasureCommand(c.args, out, err), 2) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("usage: power-analyzer measure"), std::string::npos);
    }
    analyzer::MeasureOptions o;
    std::string error;
    ASSERT_TRUE(analyzer::ParseMeasureOptions(
        {"--port", "/tmp/sim", "--baud", "19200", "--address", "5", "--count", "3", "--out", "x{n}"}, o, error));
    EXPECT_EQ(o.port, "/tmp/sim");
    EXPECT_EQ(o.baud, 19200);
    EXPECT_EQ(o.address, 5);
    EXPECT_EQ(o.count, 3);
    // {n} is replaced by the number given, here 12.
    EXPECT_EQ(analyzer::MeasurementFileName(o.out, 12), "x12");
}
