// The publisher's settings: the broker URL, the configuration file, the password's
// file and variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "publish/Json.h"
#include "publish/PublishSettings.h"

namespace fs = std::filesystem;
using namespace publish;

namespace {

fs::path TempFile(const std::string& name, const std::string& text, mode_t mode = 0600)
{
    const fs::path p = fs::temp_directory_path() / ("pa-publish-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(p) << text;
    chmod(p.c_str(), mode);
    return p;
}

} // namespace

TEST(BrokerUrl, SchemesHostsAndPorts)
{
    BrokerUrl u;
    std::string e;
    ASSERT_TRUE(ParseBrokerUrl("mqtt://broker.lab", u, e)) << e;
    EXPECT_FALSE(u.tls);
    EXPECT_EQ(u.host, "broker.lab");
    EXPECT_EQ(u.port, 1883);
    ASSERT_TRUE(ParseBrokerUrl("mqtts://10.0.0.5:8884", u, e)) << e;
    EXPECT_TRUE(u.tls);
    EXPECT_EQ(u.port, 8884);
    ASSERT_TRUE(ParseBrokerUrl("mqtts://broker", u, e));
    EXPECT_EQ(u.port, 8883);
    ASSERT_TRUE(ParseBrokerUrl("mqtt://[::1]:1884", u, e)) << e;
    EXPECT_EQ(u.host, "::1");
    EXPECT_EQ(u.port, 1884);
    EXPECT_FALSE(ParseBrokerUrl("http://broker", u, e));
    EXPECT_FALSE(ParseBrokerUrl("mqtt://broker:0", u, e));
    EXPECT_FALSE(ParseBrokerUrl("mqtt://broker:port", u, e));
    EXPECT_FALSE(ParseBrokerUrl("mqtt://", u, e));
    EXPECT_FALSE(ParseBrokerUrl("mqtt://user:secret@broker", u, e));
}

TEST(PublishConfig, ReadsEveryKeyAndRefusesAPassword)
{
    const fs::path f = TempFile("config", "# lab broker\n[Publish]\nurl = mqtts://broker:8883\nclient_id = rec-7\n"
                                          "topic_prefix = acme/lab2\nbench = bench-7\nuser = rec\n"
                                          "password_file = /etc/pa/secret\nca_file = /etc/pa/ca.pem\n"
                                          "queue_dir = /var/tmp/q\nqueue_mb = 20\ndrain_seconds = 3\n");
    PublishSettings s;
    std::string e;
    ASSERT_TRUE(ReadPublishConfig(f, s, e)) << e;
    EXPECT_EQ(s.url, "mqtts://broker:8883");
    EXPECT_EQ(s.clientId, "rec-7");
    EXPECT_EQ(s.topicPrefix, "acme/lab2");
    EXPECT_EQ(s.bench, "bench-7");
    EXPECT_EQ(s.user, "rec");
    EXPECT_EQ(s.passwordFile, "/etc/pa/secret");
    EXPECT_EQ(s.caFile, "/etc/pa/ca.pem");
    EXPECT_EQ(s.queueDir, "/var/tmp/q");
    EXPECT_EQ(s.queueBytes, 20u * 1024 * 1024);
    EXPECT_EQ(s.drainSeconds, 3);
    fs::remove(f);

    const fs::path bad = TempFile("bad", "url = mqtt://b\npassword = hunter2\n");
    EXPECT_FALSE(ReadPublishConfig(bad, s, e));
    EXPECT_NE(e.find("password_file"), std::string::npos) << e;
    EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
    fs::remove(bad);
}

TEST(Password, AFileOthersMayReadIsRefused)
{
    const fs::path open = TempFile("open", "hunter2\n", 0644);
    PublishSettings s;
    s.passwordFile = open;
    std::string password, e;
    EXPECT_FALSE(ReadPassword(s, password, e));
    EXPECT_NE(e.find("chmod 600"), std::string::npos) << e;
    EXPECT_EQ(e.find("hunter2"), std::string::npos);
    chmod(open.c_str(), 0600);
    ASSERT_TRUE(ReadPassword(s, password, e)) << e;
    EXPECT_EQ(password, "hunter2");
    fs::remove(open);
}

TEST(Password, FromAVariable)
{
    PublishSettings s;
    s.passwordEnv = "PA_TEST_MQTT_SECRET";
    std::string password, e;
    unsetenv("PA_TEST_MQTT_SECRET");
    EXPECT_FALSE(ReadPassword(s, password, e));
    setenv("PA_TEST_MQTT_SECRET", "s3cret", 1);
    ASSERT_TRUE(ReadPassword(s, password, e)) << e;
    EXPECT_EQ(password, "s3cret");
    unsetenv("PA_TEST_MQTT_SECRET");
}

TEST(Json, NumbersStringsAndTimes)
{
    std::string s;
    AppendJsonString(s, "a\"b\\c\n\x01");
    EXPECT_EQ(s, "\"a\\\"b\\\\c\\n\\u0001\"");
    s.clear();
    AppendJsonNumber(s, 229.81f);
    s += ',';
    AppendJsonNumber(s, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s, "229.81,null");
    const std::string t = IsoTimeMs(1700000000.25);
    ASSERT_EQ(t.size(), 29u) << t;
    EXPECT_EQ(t.substr(19, 4), ".250");
    // A day number of the programs' clock and back.
    EXPECT_NEAR(UnixFromLocalDays(25569.0 + 1700000000.0 / 86400.0) +
                    static_cast<double>(std::stoi(t.substr(23, 3))) * 3600 +
                    (t[23] == '-' ? -1 : 1) * std::stoi(t.substr(27, 2)) * 60,
                1700000000.0, 1e-3);
}
