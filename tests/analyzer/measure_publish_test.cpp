// power-analyzer measure --publish against instrument-sim over a pseudo-terminal and a
// real Mosquitto broker: every measurement arrives in order with the values of its
// file, also through a broker outage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "analyzer/trend/TrendParameters.h"
#include "protocol/SamplingData.h"
#include "tests/BackgroundProcess.h"
#include "tests/MqttBroker.h"
#include "tests/ProgramDir.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

// A fresh folder from mkdtemp that is removed with all its contents on destruction; removal errors
// are ignored.
struct TempDir {
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "pa-measure-publish-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Returns a string path so it can go straight into argument lists.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

// dir is declared first so broker and sim, which put files in it, are built after it and destroyed
// before it is removed.
struct Bench {
    TempDir dir;
    // The broker keeps its files under dir/broker and listens on a free loopback port.
    MqttBroker broker{dir.path / "broker", FreeLoopbackPort()};
    BackgroundProcess sim;
    Bench() : sim({(BinDir() / "instrument-sim").string(), "--link", dir / "tty"}, dir / "sim.err")
    {
        // client_id, topic_prefix and bench give the client name and the lab/bench-2/analyzer/...
        // topics the tests check; queue_dir is where unsent messages are kept.
        std::ofstream(dir / "publish.conf") << "client_id = analyzer-test\ntopic_prefix = lab\nbench = bench-2\n"
                                            << "queue_dir = " << dir / "queue" << "\n";
    }
    std::vector<std::string> Measure(std::vector<std::string> more) const
    {
        // The measure command line every test shares; callers append --count or --seconds.
        std::vector<std::string> args = {(BinDir() / "power-analyzer").string(), "measure", "--port", dir / "tty",
                                         "--out", dir / "m-{n}.kqm3", "--publish", broker.url(),
                                         "--publish-config", dir / "publish.conf"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    protocol::SamplingDataType File(int n) const
    {
        // Zero-initialized, so a missing or short file leaves zeros rather than garbage.
        protocol::SamplingDataType d{};
        std::ifstream(dir / ("m-" + std::to_string(n) + ".kqm3"), std::ios::binary)
            .read(reinterpret_cast<char*>(&d), sizeof d);
        return d;
    }
    int Files() const
    {
        int n = 0;
        // Counts files from m-1 upward and stops at the first gap.
        while (fs::exists(dir / ("m-" + std::to_string(n + 1) + ".kqm3")))
            ++n;
        return n;
    }
};

// Message i holds measurement i + 1, with the Parameter view's values of its file.
void ExpectFileValues(const Bench& b, const std::vector<MqttSubscriber::Message>& messages)
{
    const analyzer::trend::MainParameters set;
    std::vector<float> values(set.parameters().size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string& p = messages[i].payload;
        // Message i must carry measurement number i + 1, which proves order and that none is
        // missing.
        ASSERT_EQ(JsonInteger(p, "measurement"), static_cast<long long>(i + 1)) << p;
        set.extract(b.File(static_cast<int>(i + 1)), values.data());
        for (std::size_t k = 0; k < values.size(); ++k) {
            const std::string& name = set.parameters()[k].name;
            const float got = JsonFloat(p, "\"values\"", name);
            // NaN never equals itself, so a NaN value is checked with isnan on both sides.
            if (std::isnan(values[k]))
                EXPECT_TRUE(std::isnan(got)) << name;
            else
                EXPECT_EQ(got, values[k]) << "measurement " << i + 1 << " " << name << ": " << p;
        }
        EXPECT_NE(p.find("\"units\":{\"U1\":\"V\",\"I1\":\"A\",\"P1\":\"W\""), std::string::npos) << p;
    }
}

} // namespace

TEST(MeasurePublish, EveryMeasurementArrivesInOrderWithTheValuesOfItsFile)
{
    Bench b;
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    MqttSubscriber sub(b.broker.port(), "lab/bench-2/analyzer/#");
    // Subscribing before the run starts means no early message is missed.
    ASSERT_TRUE(sub.WaitSubscribed());
    BackgroundProcess run(b.Measure({"--count", "10"}), b.dir / "err", b.dir / "out");
    ASSERT_EQ(run.wait(), 0) << ReadFile(b.dir / "err");
    EXPECT_NE(ReadFile(b.dir / "err").find("publishing: 10 message(s) acknowledged"), std::string::npos)
        << ReadFile(b.dir / "err");
    // The wildcard subscription also receives messages other than measurements; twelve in all must
    // arrive before counting.
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return m.size() >= 12; })) << sub.All().size();
    const auto measurements = sub.Messages("/analyzer/measurement");
    ASSERT_EQ(measurements.size(), 10u);
    EXPECT_EQ(Sequence(measurements), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ExpectFileValues(b, measurements);
    // The broker saw exactly ten publishes from the client, so nothing was sent twice.
    EXPECT_EQ(b.broker.PublishesFrom("analyzer-test", "lab/bench-2/analyzer/measurement"), 10);
    const auto all = sub.All();
    EXPECT_NE(all.front().payload.find("\"command\":\"measure\""), std::string::npos) << all.front().payload;
}

TEST(MeasurePublish, ABrokerOutageMidRunLosesNoMeasurementAndRepeatsNone)
{
    Bench b;
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    MqttSubscriber sub(b.broker.port(), "lab/bench-2/analyzer/measurement");
    ASSERT_TRUE(sub.WaitSubscribed());
    BackgroundProcess run(b.Measure({"--seconds", "8"}), b.dir / "err", b.dir / "out");
    // Once three measurements have arrived, the broker is stopped in the middle of the run.
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return m.size() >= 3; })) << ReadFile(b.dir / "err");
    b.broker.Stop();
    // The program must first report the broker's loss; the two-second gap then forces measurements
    // to be queued.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(b.dir / "err").find("publishing: broker") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    ASSERT_EQ(run.wait(), 0) << ReadFile(b.dir / "err");
    const int n = b.Files();
    // An eight-second run must still have produced at least eight files.
    ASSERT_GE(n, 8) << ReadFile(b.dir / "err");
    // Redeliveries can repeat messages, so this waits until the distinct sequence numbers reach
    // the file count.
    ASSERT_TRUE(sub.WaitFor([n](auto& m) { return WithoutRepeats(Sequence(m)).size() >= static_cast<std::size_t>(n); }))
        << sub.Messages().size() << " of " << n;
    // n publishes from the client, one per file, even though some were queued during the outage.
    EXPECT_EQ(b.broker.PublishesFrom("analyzer-test", "lab/bench-2/analyzer/measurement"), n);
    std::vector<MqttSubscriber::Message> firsts;
    std::set<long long> seen;
    // Keeps the first message of each sequence number, in arrival order.
    for (const auto& m : sub.Messages())
        if (seen.insert(JsonInteger(m.payload, "seq")).second)
            firsts.push_back(m);
    // Every extra copy the subscriber received must be a redelivery the broker counted to it, not
    // a repeat from the program.
    EXPECT_EQ(sub.Messages().size() - firsts.size(), static_cast<std::size_t>(b.broker.RedeliveriesTo("pa-test-subscriber")));
    ASSERT_EQ(firsts.size(), static_cast<std::size_t>(n));
    ExpectFileValues(b, firsts);
}

// power-analyzer log --publish: each measurement, and each interval the log closes with
// the count of its line in the log file.
TEST(MeasurePublish, TheLogPublishesEachIntervalItWrites)
{
    Bench b;
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    MqttSubscriber sub(b.broker.port(), "lab/bench-2/analyzer/#");
    ASSERT_TRUE(sub.WaitSubscribed());
    // One-second intervals for 0.0015 hours, i.e. 5.4 seconds.
    BackgroundProcess run({(BinDir() / "power-analyzer").string(), "log", "--port", b.dir / "tty", "--interval", "1",
                           "--hours", "0.0015", "--out", b.dir / "log.csv", "--publish", b.broker.url(),
                           "--publish-config", b.dir / "publish.conf"},
                          b.dir / "err", b.dir / "out");
    ASSERT_EQ(run.wait(), 0) << ReadFile(b.dir / "err");
    std::vector<std::string> lines;
    {
        std::ifstream in(b.dir / "log.csv");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    // A header line plus at least two interval lines.
    ASSERT_GE(lines.size(), 3u);
    // Every line after the header is one interval.
    const std::size_t intervals = lines.size() - 1;
    ASSERT_TRUE(sub.WaitFor([intervals](auto& m) {
        std::size_t n = 0;
        for (const auto& x : m)
            n += x.topic.find("/analyzer/trend") != std::string::npos;
        return n >= intervals;
    })) << ReadFile(b.dir / "err");
    const auto trend = sub.Messages("/analyzer/trend");
    ASSERT_EQ(trend.size(), intervals);
    for (std::size_t i = 0; i < intervals; ++i) {
        const std::string& line = lines[i + 1];
        // The count is the number just after the line's first comma.
        const long long count = std::atoll(line.c_str() + line.find(',') + 1);
        EXPECT_EQ(JsonInteger(trend[i].payload, "count"), count) << trend[i].payload << "\n" << line;
        EXPECT_EQ(JsonInteger(trend[i].payload, "interval_s"), 1);
        // The interval's start, as the log's line gives it.
        EXPECT_NE(trend[i].payload.find("\"time\":\"" + line.substr(0, 19) + ".000"), std::string::npos)
            << trend[i].payload << "\n" << line;
    }
    // The log also publishes the single measurements it takes.
    EXPECT_FALSE(sub.Messages("/analyzer/measurement").empty());
}
