// The publisher against a real Mosquitto broker: every message in order, through a
// broker outage and a restart of the publisher, none twice; the retained status and
// the last will; a refused login.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "publish/Publisher.h"
#include "tests/MqttBroker.h"

namespace fs = std::filesystem;
using namespace test_support;
using publish::Publisher;
using publish::PublisherStatus;

namespace {

struct BrokerTempDir {
    BrokerTempDir()
    {
        std::string t = (fs::temp_directory_path() / "pa-publisher-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~BrokerTempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

publish::PublishSettings Settings(const std::string& url, const fs::path& queue)
{
    publish::PublishSettings s;
    s.enabled = true;
    s.url = url;
    s.topicPrefix = "test";
    s.bench = "bench1";
    s.clientId = "pa-test-publisher";
    s.queueDir = queue.string();
    return s;
}

const Publisher::Identity kIdentity{"recorder", "modbus-recorder", "1.0.0", "{\"mode\":\"test\"}"};

bool WaitStatus(const Publisher& p, const std::function<bool(const PublisherStatus&)>& ok, int ms = 10000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (ok(p.Status()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ok(p.Status());
}

std::vector<long long> OneTo(long long n)
{
    std::vector<long long> v;
    for (long long i = 1; i <= n; ++i)
        v.push_back(i);
    return v;
}

void PublishNumbered(Publisher& p, int from, int to)
{
    for (int i = from; i <= to; ++i)
        p.Publish("sample", "{\"n\":" + std::to_string(i) + "}");
}

} // namespace

TEST(PublisherBroker, EveryMessageArrivesInOrderAndTheStatusIsRetained)
{
    BrokerTempDir dir;
    MqttBroker broker(dir.path / "broker", FreeLoopbackPort());
    ASSERT_TRUE(broker.Start()) << broker.Log();
    MqttSubscriber sub(broker.port(), "test/#");
    ASSERT_TRUE(sub.WaitSubscribed());

    Publisher p;
    std::string error;
    ASSERT_TRUE(p.Start(Settings(broker.url(), dir.path / "queue"), kIdentity, error)) << error;
    EXPECT_EQ(p.Topic("sample"), "test/bench1/recorder/sample");
    PublishNumbered(p, 1, 2000);
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return m.size() >= 2001; })) << sub.All().size();
    EXPECT_TRUE(WaitStatus(p, [](auto& s) { return s.queued == 0 && s.sent == 2000; }));
    EXPECT_EQ(publish::StatusText(p.Status()), "MQTT: connected");
    p.Stop(2000);

    const auto samples = sub.Messages("/recorder/sample");
    EXPECT_EQ(Sequence(samples), OneTo(2000));
    EXPECT_EQ(broker.PublishesFrom("pa-test-publisher", "test/bench1/recorder/sample"), 2000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(JsonInteger(samples[i].payload, "n"), static_cast<long long>(i + 1));
    // Online on connection, offline at the clean end: both on the retained status topic.
    const auto status = sub.Messages("/recorder/status");
    ASSERT_GE(status.size(), 2u);
    EXPECT_NE(status.front().payload.find("\"state\":\"online\""), std::string::npos) << status.front().payload;
    EXPECT_NE(status.front().payload.find("\"version\":\"1.0.0\""), std::string::npos);
    EXPECT_NE(status.front().payload.find("\"settings\":{\"mode\":\"test\"}"), std::string::npos);
    EXPECT_NE(status.back().payload.find("\"state\":\"offline\""), std::string::npos);
}

TEST(PublisherBroker, ABrokerOutageLosesNothingAndRepeatsNothing)
{
    BrokerTempDir dir;
    MqttBroker broker(dir.path / "broker", FreeLoopbackPort());
    ASSERT_TRUE(broker.Start()) << broker.Log();
    MqttSubscriber sub(broker.port(), "test/+/recorder/sample");
    ASSERT_TRUE(sub.WaitSubscribed());

    Publisher p;
    std::string error;
    ASSERT_TRUE(p.Start(Settings(broker.url(), dir.path / "queue"), kIdentity, error)) << error;
    ASSERT_TRUE(WaitStatus(p, [](auto& s) { return s.state == PublisherStatus::State::Connected; }));
    // Messages flow while the broker stops, stays away for a while, and comes back.
    int n = 0;
    for (int step = 0; step < 30; ++step) {
        PublishNumbered(p, n + 1, n + 20);
        n += 20;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (step == 10)
            broker.Stop();
        if (step == 20) {
            const PublisherStatus away = p.Status();
            EXPECT_EQ(away.state, PublisherStatus::State::Error);
            EXPECT_TRUE(away.error.find("Connection refused") != std::string::npos ||
                        away.error.find("connection lost") != std::string::npos)
                << away.error;
            EXPECT_GT(away.queued, 0u);
            EXPECT_NE(publish::StatusText(away).find("queued"), std::string::npos);
            ASSERT_TRUE(broker.Start()) << broker.Log();
        }
    }
    ASSERT_TRUE(sub.WaitFor(
        [n](auto& m) { return WithoutRepeats(Sequence(m)).size() >= static_cast<std::size_t>(n); }, 20000))
        << sub.Messages().size();
    EXPECT_TRUE(WaitStatus(p, [](auto& s) { return s.queued == 0; }));
    p.Stop(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The publisher sent each message once: the broker received n sample PUBLISH packets.
    EXPECT_EQ(broker.PublishesFrom("pa-test-publisher", "test/bench1/recorder/sample"), n);
    // The subscriber got every one, in order. Its only repeats are the broker's own
    // redeliveries (DUP) of what it had in flight to the subscriber when it stopped.
    int repeats = 0;
    EXPECT_EQ(WithoutRepeats(Sequence(sub.Messages()), &repeats), OneTo(n));
    EXPECT_EQ(repeats, broker.RedeliveriesTo("pa-test-subscriber"));
}

TEST(PublisherBroker, AQueueLeftByAStoppedProgramIsSentAtTheNextStart)
{
    BrokerTempDir dir;
    const int port = FreeLoopbackPort();
    MqttBroker broker(dir.path / "broker", port);
    std::string error;
    {
        // No broker yet: everything stays queued on disk.
        Publisher p;
        ASSERT_TRUE(p.Start(Settings(broker.url(), dir.path / "queue"), kIdentity, error)) << error;
        PublishNumbered(p, 1, 300);
        ASSERT_TRUE(WaitStatus(p, [](auto& s) { return s.queued == 300; }));
        p.Stop(1000);
        EXPECT_EQ(p.Status().queued, 300u);
    }
    ASSERT_TRUE(broker.Start()) << broker.Log();
    MqttSubscriber sub(port, "test/+/recorder/sample");
    ASSERT_TRUE(sub.WaitSubscribed());
    Publisher p;
    ASSERT_TRUE(p.Start(Settings(broker.url(), dir.path / "queue"), kIdentity, error)) << error;
    EXPECT_EQ(p.Status().queued, 300u);
    PublishNumbered(p, 301, 350);
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return m.size() >= 350; })) << sub.Messages().size();
    p.Stop(2000);
    const auto got = sub.Messages();
    EXPECT_EQ(Sequence(got), OneTo(350));
    EXPECT_EQ(broker.PublishesFrom("pa-test-publisher", "test/bench1/recorder/sample"), 350);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(JsonInteger(got[i].payload, "n"), static_cast<long long>(i + 1));
}

TEST(PublisherBroker, ARefusedLoginIsReportedWithTheBrokersReason)
{
    BrokerTempDir dir;
    const fs::path passwords = dir.path / "passwd";
    std::ofstream(passwords) << "";
    ASSERT_EQ(std::system(("mosquitto_passwd -b " + passwords.string() + " bench secret-1 >/dev/null 2>&1").c_str()),
              0);
    chmod(passwords.c_str(), 0600);
    MqttBroker broker(dir.path / "broker", FreeLoopbackPort(),
                      "allow_anonymous false\npassword_file " + passwords.string() + "\n");
    ASSERT_TRUE(broker.Start()) << broker.Log();

    const fs::path wrong = dir.path / "wrong";
    std::ofstream(wrong) << "not-it\n";
    chmod(wrong.c_str(), 0600);
    auto s = Settings(broker.url(), dir.path / "queue");
    s.user = "bench";
    s.passwordFile = wrong.string();
    std::string error;
    {
        Publisher p;
        ASSERT_TRUE(p.Start(s, kIdentity, error)) << error;
        p.Publish("sample", "{\"n\":1}");
        ASSERT_TRUE(WaitStatus(p, [](auto& st) { return st.state == PublisherStatus::State::Error; }));
        const std::string text = publish::StatusText(p.Status());
        EXPECT_NE(text.find("refused the login"), std::string::npos) << text;
        EXPECT_EQ(text.find("not-it"), std::string::npos) << text;
        p.Stop(0);
    }
    const fs::path right = dir.path / "right";
    std::ofstream(right) << "secret-1\n";
    chmod(right.c_str(), 0600);
    s.passwordFile = right.string();
    Publisher p;
    ASSERT_TRUE(p.Start(s, kIdentity, error)) << error;
    EXPECT_TRUE(WaitStatus(p, [](auto& st) { return st.queued == 0 && st.sent == 1; })) << StatusText(p.Status());
    p.Stop(1000);
}

TEST(PublisherBroker, AWrongAddressAndATlsErrorAreReported)
{
    BrokerTempDir dir;
    std::string error;
    {
        Publisher p;
        auto s = Settings("mqtt://127.0.0.1:" + std::to_string(FreeLoopbackPort()), dir.path / "q1");
        ASSERT_TRUE(p.Start(s, kIdentity, error)) << error;
        p.Publish("sample", "{}");
        ASSERT_TRUE(WaitStatus(p, [](auto& st) { return st.state == PublisherStatus::State::Error; }));
        EXPECT_NE(p.Status().error.find("Connection refused"), std::string::npos) << p.Status().error;
    }
    {
        // A plain listener spoken to with TLS.
        MqttBroker broker(dir.path / "broker", FreeLoopbackPort());
        ASSERT_TRUE(broker.Start());
        Publisher p;
        auto s = Settings("mqtts://127.0.0.1:" + std::to_string(broker.port()), dir.path / "q2");
        ASSERT_TRUE(p.Start(s, kIdentity, error)) << error;
        ASSERT_TRUE(WaitStatus(p, [](auto& st) { return st.state == PublisherStatus::State::Error; }));
        EXPECT_NE(p.Status().error.find("TLS"), std::string::npos) << p.Status().error;
    }
    // A TLS file that cannot be read is refused before anything starts.
    Publisher p;
    auto s = Settings("mqtts://127.0.0.1:8883", dir.path / "q3");
    s.caFile = (dir.path / "missing-ca.pem").string();
    EXPECT_FALSE(p.Start(s, kIdentity, error));
    EXPECT_NE(error.find("missing-ca.pem"), std::string::npos) << error;
}

TEST(PublisherBroker, AFullQueueDropsTheOldestAndSaysSo)
{
    BrokerTempDir dir;
    Publisher p;
    auto s = Settings("mqtt://127.0.0.1:" + std::to_string(FreeLoopbackPort()), dir.path / "queue");
    s.queueBytes = 64 * 1024;
    std::string error;
    ASSERT_TRUE(p.Start(s, kIdentity, error)) << error;
    const std::string filler(300, 'z');
    for (int i = 0; i < 1000; ++i)
        p.Publish("sample", "{\"f\":\"" + filler + "\"}");
    ASSERT_TRUE(WaitStatus(p, [](auto& st) { return st.queued + st.dropped == 1000; }));
    const PublisherStatus st = p.Status();
    EXPECT_GT(st.dropped, 0u);
    EXPECT_NE(publish::StatusText(st).find("queue full"), std::string::npos) << publish::StatusText(st);
}
