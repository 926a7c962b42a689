// modbus-recorder record --publish against instrument-sim's bus over a pseudo-terminal
// and a real Mosquitto broker: every sample arrives in order with the file's values,
// through a broker outage and a crash of the program with samples queued.
#include <gtest/gtest.h>

#include <cmath>

#include "RecorderFixture.h"
#include "recorder/RecordFile.h"
#include "tests/BackgroundProcess.h"
#include "tests/MqttBroker.h"
#include "tests/ProgramDir.h"

using namespace recorder_test;
using namespace test_support;

namespace {

// ChA (slave 1, parameter 0), ChB (slave 3, parameter 7), ChC (slave 11, parameter 3),
// Bus Mode, a sample every 0.25 s, named places.
std::string Settings()
{
    // The quotes in ChB's place name are what the first test's check of an escaped "place" field
    // in the JSON payload relies on.
    return "[Switch]\nChA=1\nChB=1\nChC=1\n[SlaveAddress]\nChA=1\nChB=3\nChC=11\n"
           "[RegisterAddress]\nChA=0\nChB=7\nChC=3\n[SampleStep]\nTime=0\n[SaveStep]\nTime=0\n[Mode]\nMode=1\n"
           "[PlaceName]\nChA=Boiler\nChB=Pump \"2\"\nChC=Line\n";
}

// One test's setup: a temporary directory, a broker object that is only started when a test calls
// Start, and the simulator running on construction. Members are built in declaration order, so dir
// exists before broker and sim use its path, and is destroyed after them.
struct Bench {
    TempDir dir;
    // The broker gets a free loopback port here but is not started, which lets a test run the
    // recorder with no broker at all.
    MqttBroker broker{dir.path / "broker", FreeLoopbackPort()};
    BackgroundProcess sim;
    Bench()
        : sim({(BinDir() / "instrument-sim").string(), "--bus", "--link", dir / "tty"}, dir / "sim.err")
    {
        // Both files are written after the simulator starts; only the recorder reads them, and it
        // is started later.
        WriteText(dir / "set.ini", Settings());
        // client_id rec-test is the client whose publishes the tests count at the broker, and
        // topic_prefix lab with bench bench-1 give the topics lab/bench-1/recorder/...; queue_dir
        // lies in the bench's directory, so two runs on one Bench share the same disk queue.
        WriteText(dir / "publish.conf", "# the test's broker\nclient_id = rec-test\ntopic_prefix = lab\n"
                                        "bench = bench-1\nqueue_dir = " + dir / "queue" + "\n");
    }
    // Builds the recorder's command line for this bench's tty, broker and publish config; `out` is
    // a file name inside the temporary directory, and `more` is appended last, e.g. {"--samples",
    // "20"}.
    std::vector<std::string> Record(const std::string& out, std::vector<std::string> more) const
    {
        std::vector<std::string> args = {(BinDir() / "modbus-recorder").string(), "record", "--port", dir / "tty",
                                         "--baud", "115200", "--settings", dir / "set.ini", "--out", dir / out,
                                         "--publish", broker.url(), "--publish-config", dir / "publish.conf"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// Each sample message holds the file's values of its sample, bit for bit.
void ExpectFileValues(const std::vector<MqttSubscriber::Message>& samples, const std::string& file)
{
    // Matches by position: message s must carry sample number s+1 and row s of the file, and the
    // message count must equal LastIndex + 1.
    Opened f(file);
    ASSERT_EQ(static_cast<std::size_t>(f.r().LastIndex + 1), samples.size());
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const std::string& p = samples[s].payload;
        ASSERT_EQ(JsonInteger(p, "sample"), static_cast<long long>(s + 1)) << p;
        for (int k = 0; k < 3; ++k) {
            // The key that picks a channel's entry in the payload, e.g. "channel":"ChB" for k = 1.
            const std::string channel = std::string("\"channel\":\"Ch") + static_cast<char>('A' + k) + "\"";
            const float value = JsonFloat(p, channel, "value");
            const float inFile = f.r().Values[k][s];
            // NaN never compares equal, so a NaN in the file is checked as a NaN in the message
            // instead.
            if (std::isnan(inFile))
                EXPECT_TRUE(std::isnan(value)) << p;
            else
                EXPECT_EQ(value, inFile) << "sample " << s + 1 << " channel " << k << ": " << p;
        }
    }
}

} // namespace

TEST(RecordPublish, EverySampleArrivesInOrderWithTheValuesOfTheFile)
{
    Bench b;
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    MqttSubscriber sub(b.broker.port(), "lab/bench-1/recorder/#");
    ASSERT_TRUE(sub.WaitSubscribed());
    BackgroundProcess rec(b.Record("out.kqb", {"--samples", "20"}), b.dir / "rec.err");
    ASSERT_EQ(rec.wait(), 0) << ReadFile(b.dir / "rec.err");
    const std::string err = ReadFile(b.dir / "rec.err");
    EXPECT_NE(err.find("publishing: connected to 127.0.0.1:"), std::string::npos) << err;
    // 21 acknowledged messages are the 20 samples plus the one link message checked below.
    EXPECT_NE(err.find("publishing: 21 message(s) acknowledged by the broker"), std::string::npos) << err;

    // The wildcard subscription also gets status messages, so 23 covers the 20 samples, the link
    // message and at least the first and last status messages read at the end.
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return m.size() >= 23; })) << sub.All().size();
    const auto samples = sub.Messages("/recorder/sample");
    ASSERT_EQ(samples.size(), 20u);
    ExpectFileValues(samples, b.dir / "out.kqb");
    const std::string& first = samples.front().payload;
    EXPECT_NE(first.find("\"file\":\"out.kqb\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"place\":\"Pump \\\"2\\\"\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"time\":\"20"), std::string::npos) << first;
    // The link came up before the first sample; the numbers run on without a gap.
    const auto link = sub.Messages("/recorder/link");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_NE(link[0].payload.find("\"state\":\"up\""), std::string::npos);
    // Every acknowledged message carries a seq number, and the 21 run from 1 with the link message
    // among them.
    EXPECT_EQ(Sequence(sub.Messages()), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                                 15, 16, 17, 18, 19, 20, 21}));
    // Counted at the broker, so the recorder sent each sample exactly once.
    EXPECT_EQ(b.broker.PublishesFrom("rec-test", "lab/bench-1/recorder/sample"), 20);
    // Online with the settings while recording, offline after.
    const auto status = sub.All();
    EXPECT_NE(status.front().payload.find("\"state\":\"online\""), std::string::npos) << status.front().payload;
    EXPECT_NE(status.front().payload.find("\"mode\":\"Bus Mode\""), std::string::npos);
    EXPECT_NE(status.back().payload.find("\"state\":\"offline\""), std::string::npos) << status.back().payload;
}

TEST(RecordPublish, ABrokerOutageMidRunLosesNoSampleAndRepeatsNone)
{
    Bench b;
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    MqttSubscriber sub(b.broker.port(), "lab/bench-1/recorder/sample");
    ASSERT_TRUE(sub.WaitSubscribed());
    BackgroundProcess rec(b.Record("out.kqb", {"--seconds", "7"}), b.dir / "rec.err");
    // Four samples must have arrived before the broker stops, so the outage falls in the middle of
    // the seven-second run.
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return m.size() >= 4; })) << ReadFile(b.dir / "rec.err");
    b.broker.Stop();
    // Away for two seconds: eight samples or so wait on disk.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(b.dir / "rec.err").find("publishing: broker") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    // The broker is back before the seven seconds end, so the queue can drain before the recorder
    // exits.
    ASSERT_EQ(rec.wait(), 0) << ReadFile(b.dir / "rec.err");
    const std::string err = ReadFile(b.dir / "rec.err");
    EXPECT_NE(err.find("messages are kept on disk"), std::string::npos) << err;
    EXPECT_NE(err.find("queued message(s)"), std::string::npos) << err;

    Opened f(b.dir / "out.kqb");
    const auto count = static_cast<std::size_t>(f.r().LastIndex + 1);
    // Seven seconds at 0.25 s per sample gives about 28; 20 leaves slack for startup.
    ASSERT_GE(count, 20u);
    // The broker may redeliver what it had in flight to the subscriber, so completeness is judged
    // on seq numbers with repeats removed.
    ASSERT_TRUE(sub.WaitFor([count](auto& m) { return WithoutRepeats(Sequence(m)).size() >= count; }))
        << sub.Messages().size() << " of " << count;
    // Sent once each; the subscriber's only repeats are the broker's redeliveries of
    // what it had in flight to the subscriber when it stopped.
    EXPECT_EQ(b.broker.PublishesFrom("rec-test", "lab/bench-1/recorder/sample"), static_cast<int>(count));
    // Keeps the first message for each seq; every later copy must be one of the broker's
    // redeliveries, which the next line counts.
    std::vector<MqttSubscriber::Message> firsts;
    std::set<long long> seen;
    for (const auto& m : sub.Messages())
        if (seen.insert(JsonInteger(m.payload, "seq")).second)
            firsts.push_back(m);
    EXPECT_EQ(sub.Messages().size() - firsts.size(), static_cast<std::size_t>(b.broker.RedeliveriesTo("pa-test-subscriber")));
    ExpectFileValues(firsts, b.dir / "out.kqb");
}

TEST(RecordPublish, SamplesQueuedByAKilledProgramAreSentByTheNextRun)
{
    Bench b;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    {
        // No broker: the samples wait on disk until the program is killed. The publisher's
        // thread writes a sample to disk moments after it is taken, so the kill comes a
        // second (four samples) after the eighth.
        BackgroundProcess rec(b.Record("first.kqb", {"--seconds", "600"}), b.dir / "first.err");
        // Twelve samples taken means the eighth was taken a second ago, time for the publisher's
        // thread to write it to the disk queue.
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(b.dir / "first.err").find("\n12 samples") != std::string::npos; },
                              20000))
            << ReadFile(b.dir / "first.err");
        // With no broker started, every sample of this run can only wait in the queue.
        EXPECT_NE(ReadFile(b.dir / "first.err").find("Connection refused"), std::string::npos);
        rec.killHard();
    }
    // The broker and subscriber come up only after the first run is gone, so everything from it
    // arrives through the second run's queue.
    ASSERT_TRUE(b.broker.Start()) << b.broker.Log();
    MqttSubscriber sub(b.broker.port(), "lab/bench-1/recorder/#");
    ASSERT_TRUE(sub.WaitSubscribed());
    BackgroundProcess rec(b.Record("second.kqb", {"--samples", "5"}), b.dir / "second.err");
    ASSERT_EQ(rec.wait(), 0) << ReadFile(b.dir / "second.err");
    const std::string err = ReadFile(b.dir / "second.err");
    EXPECT_NE(err.find("sending"), std::string::npos) << err;
    // Waiting for five second.kqb messages means the second run's samples, sent after the queue,
    // have all arrived.
    ASSERT_TRUE(sub.WaitFor([](auto& m) {
        int second = 0;
        for (const auto& x : m)
            second += x.payload.find("\"file\":\"second.kqb\"") != std::string::npos;
        return second >= 5;
    })) << sub.All().size();

    // The first run's samples come first, 1 to n without a gap, then the second run's
    // five; every message of both runs is numbered on without a gap or a repeat.
    const auto samples = sub.Messages("/recorder/sample");
    std::vector<long long> firstRun, secondRun;
    // Splits sample numbers by the output file named in the payload; each run numbers its samples
    // from 1.
    for (const auto& m : samples)
        (m.payload.find("first.kqb") != std::string::npos ? firstRun : secondRun)
            .push_back(JsonInteger(m.payload, "sample"));
    ASSERT_GE(firstRun.size(), 8u);
    for (std::size_t i = 0; i < firstRun.size(); ++i)
        EXPECT_EQ(firstRun[i], static_cast<long long>(i + 1));
    EXPECT_EQ(secondRun, (std::vector<long long>{1, 2, 3, 4, 5}));
    EXPECT_NE(samples.front().payload.find("first.kqb"), std::string::npos);
    // seq numbering goes on across both runs, so the second run continues after the messages the
    // first one queued.
    const auto seq = Sequence(sub.Messages());
    for (std::size_t i = 0; i < seq.size(); ++i)
        ASSERT_EQ(seq[i], static_cast<long long>(i + 1)) << "message " << i;
    // Each queued sample was published once, by the second run, plus its own five.
    EXPECT_EQ(b.broker.PublishesFrom("rec-test", "lab/bench-1/recorder/sample"),
              static_cast<int>(firstRun.size() + 5));
}

// A broker that cannot be reached, a refused login, a TLS error and a full queue: each
// is said on stderr with its reason, and the recording goes on unharmed.
TEST(RecordPublish, PublishingTroubleIsReportedAndRecordingGoesOn)
{
    Bench b;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b.dir / "tty"); }));
    // mosquitto_passwd fills the empty file with user bench and password right-one for the secured
    // broker.
    const fs::path passwords = b.dir.path / "passwd";
    std::ofstream(passwords) << "";
    ASSERT_EQ(std::system(("mosquitto_passwd -b " + passwords.string() + " bench right-one >/dev/null 2>&1").c_str()),
              0);
    MqttBroker secured(b.dir.path / "secured", FreeLoopbackPort(),
                       "allow_anonymous false\npassword_file " + passwords.string() + "\n");
    ASSERT_TRUE(secured.Start()) << secured.Log();
    WriteText(b.dir / "wrong-password", "wrong-one\n");
    // Owner-only permissions, so the recorder accepts the file and the login is refused by the
    // broker rather than before recording.
    fs::permissions(b.dir / "wrong-password", fs::perms::owner_read | fs::perms::owner_write);
    // A free port with nothing listening, so connecting is refused.
    const std::string closedPort = "mqtt://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    // mqtts to the secured broker's plain port, so the TLS handshake fails.
    const std::string tls = "mqtts://127.0.0.1:" + std::to_string(secured.port());

    struct Case {
        std::string name, url, config, expect;
    };
    const std::vector<Case> cases = {
        {"unreachable", closedPort, "", "Connection refused"},
        {"login", secured.url(), "user = bench\npassword_file = " + b.dir / "wrong-password" + "\n",
         "the broker refused the login"},
        {"tls", tls, "", "TLS error"},
        {"full", closedPort, "queue_kb = 1\n", "the queue is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own client id and queue directory, so no case sends or fills the queue
        // of another.
        WriteText(b.dir / (c.name + ".conf"), "client_id = rec-" + c.name + "\nbench = bench-1\nqueue_dir = " +
                                                  b.dir / ("queue-" + c.name) + "\n" + c.config);
        std::vector<std::string> args = {(BinDir() / "modbus-recorder").string(), "record", "--port", b.dir / "tty",
                                         "--baud", "115200", "--settings", b.dir / "set.ini", "--out",
                                         b.dir / (c.name + ".kqb"), "--samples", "8", "--publish", c.url,
                                         "--publish-config", b.dir / (c.name + ".conf")};
        BackgroundProcess rec(args, b.dir / (c.name + ".err"));
        ASSERT_EQ(rec.wait(), 0) << ReadFile(b.dir / (c.name + ".err"));
        const std::string err = ReadFile(b.dir / (c.name + ".err"));
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_NE(err.find("measuring goes on"), std::string::npos) << err;
        // The wrong password must never be echoed in an error message.
        EXPECT_EQ(err.find("wrong-one"), std::string::npos) << err;
        Opened f(b.dir / (c.name + ".kqb"));
        EXPECT_EQ(f.r().LastIndex, 7) << err;
        // A sample every quarter second, as without publishing.
        for (int s = 1; s < 8; ++s)
            EXPECT_NEAR((f.r().Times[s] - f.r().Times[s - 1]) * 86400.0, 0.25, 0.15) << s;
    }
}

TEST(RecordPublish, APasswordFileOthersMayReadIsRefusedBeforeRecording)
{
    Bench b;
    WriteText(b.dir / "open-password", "secret\n");
    // others_read makes the password file readable by others, which the recorder must refuse.
    fs::permissions(b.dir / "open-password", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    WriteText(b.dir / "p.conf", "user = bench\npassword_file = " + b.dir / "open-password" + "\nqueue_dir = " +
                                    b.dir / "queue" + "\n");
    std::vector<std::string> args = {(BinDir() / "modbus-recorder").string(), "record", "--port", b.dir / "tty",
                                     "--settings", b.dir / "set.ini", "--out", b.dir / "out.kqb", "--samples", "2",
                                     "--publish", "mqtt://127.0.0.1:1", "--publish-config", b.dir / "p.conf"};
    BackgroundProcess rec(args, b.dir / "err");
    // Status 2 and no output file: the refusal comes before any sample is taken, and the secret is
    // not printed.
    EXPECT_EQ(rec.wait(), 2);
    const std::string err = ReadFile(b.dir / "err");
    EXPECT_NE(err.find("may be read by others"), std::string::npos) << err;
    EXPECT_NE(err.find("chmod 600"), std::string::npos) << err;
    EXPECT_EQ(err.find("secret"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(b.dir / "out.kqb"));
}
