#pragma once
// A real Mosquitto broker for the length of a test, on a free loopback port, with a
// configuration file the test writes (never as a daemon; stopped by its process id),
// and a subscriber that keeps every message it receives.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

// A TCP port on 127.0.0.1 that nothing listens on now.
inline int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool PortAccepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// /usr/sbin/mosquitto with a configuration of the test's own in `dir`: a listener on
// 127.0.0.1:port, persistence in `dir` (so a subscriber's session and its queued
// messages outlive a stop and start), and the extra lines given (by default anonymous
// clients and a log of every packet, which PublishesFrom and RedeliveriesTo count).
class MqttBroker {
public:
    MqttBroker(std::filesystem::path dir, int port, std::string extra = "allow_anonymous true\nlog_type all\n")
        : dir_(std::move(dir)), port_(port)
    {
        std::filesystem::create_directories(dir_);
        std::ofstream conf(dir_ / "mosquitto.conf");
        conf << "listener " << port_ << " 127.0.0.1\n"
             << "persistence true\n"
             << "persistence_location " << dir_.string() << "/\n"
             << "max_queued_messages 0\n"
             << extra;
        // Run as root, the broker would change to the user "mosquitto", who may not
        // read the test's folders: it stays the user running the test.
        if (const passwd* pw = getpwuid(getuid()))
            conf << "user " << pw->pw_name << "\n";
    }
    ~MqttBroker() { Stop(); }
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    bool Start()
    {
        if (pid_ > 0)
            return true;
        const std::string conf = (dir_ / "mosquitto.conf").string();
        const std::string log = (dir_ / "broker.log").string();
        std::vector<std::string> args = {Program(), "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const bool spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        if (!spawned) {
            pid_ = 0;
            return false;
        }
        for (int i = 0; i < 250; ++i) {
            if (PortAccepts(port_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // SIGTERM (the broker saves its persistence file) and waits for it to end.
    void Stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int port() const { return port_; }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    std::string Log() const
    {
        std::ifstream in(dir_ / "broker.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // How many lines of the broker's log hold all of the texts.
    int CountLog(const std::vector<std::string>& texts) const
    {
        std::istringstream in(Log());
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const std::string& t : texts)
                all = all && line.find(t) != std::string::npos;
            n += all;
        }
        return n;
    }
    // PUBLISH packets the broker received from a client on topics holding `topic`
    // (resends with the DUP flag included).
    int PublishesFrom(const std::string& client, const std::string& topic) const
    {
        return CountLog({"Received PUBLISH from " + client + " (", "'" + topic});
    }
    // Messages the broker sent a client again (DUP flag set), as after its own restart
    // with the client's session restored.
    int RedeliveriesTo(const std::string& client) const
    {
        return CountLog({"Sending PUBLISH to " + client + " (d1"});
    }
    static std::string Program()
    {
        for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"})
            if (access(p, X_OK) == 0)
                return p;
        return "mosquitto";
    }

private:
    std::filesystem::path dir_;
    int port_;
    pid_t pid_ = 0;
};

// A subscriber with a persistent session (clean session off, QoS 1): messages the
// broker queued for it while it was away arrive when it is back. Its network loop runs
// on libmosquitto's thread and reconnects by itself.
class MqttSubscriber {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    MqttSubscriber(int port, std::string filter, std::string id = "pa-test-subscriber")
        : filter_(std::move(filter))
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(id.c_str(), false, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
            auto* s = static_cast<MqttSubscriber*>(self);
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<MqttSubscriber*>(self);
            std::lock_guard<std::mutex> lock(s->mutex_);
            s->subscribed_ = true;
            s->changed_.notify_all();
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<MqttSubscriber*>(self);
            std::lock_guard<std::mutex> lock(s->mutex_);
            s->messages_.push_back({m->topic, std::string(static_cast<const char*>(m->payload),
                                                          static_cast<std::size_t>(m->payloadlen)),
                                    m->retain});
            s->changed_.notify_all();
        });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
    }
    ~MqttSubscriber()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
    }
    bool WaitSubscribed(int ms = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return subscribed_; });
    }
    // Waits until `ok` holds for the messages received so far.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& ok, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ok(messages_); });
    }
    // Messages on topics ending in `suffix` (all when empty), retained ones left out.
    std::vector<Message> Messages(const std::string& suffix = "") const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Message> out;
        for (const Message& m : messages_)
            if (!m.retained && (suffix.empty() || (m.topic.size() >= suffix.size() &&
                                                   m.topic.compare(m.topic.size() - suffix.size(), suffix.size(),
                                                                   suffix) == 0)))
                out.push_back(m);
        return out;
    }
    std::vector<Message> All() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

private:
    std::string filter_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};

// The number after "\"key\":" in a JSON text; -1 when it is missing.
inline long long JsonInteger(const std::string& json, const std::string& key)
{
    const auto at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return -1;
    return std::atoll(json.c_str() + at + key.size() + 3);
}

// The sequence without later repeats of a number (the broker's own redeliveries to a
// subscriber whose session it restored), and how many repeats there were.
inline std::vector<long long> WithoutRepeats(const std::vector<long long>& seq, int* repeats = nullptr)
{
    std::vector<long long> out;
    std::set<long long> seen;
    for (long long s : seq)
        if (seen.insert(s).second)
            out.push_back(s);
    if (repeats)
        *repeats = static_cast<int>(seq.size() - out.size());
    return out;
}

// The sequence numbers of the messages, in the order received (the status messages
// have none and are left out).
template <class Messages>
std::vector<long long> Sequence(const Messages& messages)
{
    std::vector<long long> seq;
    for (const auto& m : messages)
        if (const long long n = JsonInteger(m.payload, "seq"); n >= 0)
            seq.push_back(n);
    return seq;
}

} // namespace test_support

namespace test_support {

// The number after "\"key\":" that follows `after` in a JSON text (NaN for null or when
// missing): JsonFloat(payload, "\"channel\":\"ChB\"", "value").
inline float JsonFloat(const std::string& json, const std::string& after, const std::string& key)
{
    const auto from = after.empty() ? 0 : json.find(after);
    if (from == std::string::npos)
        return std::numeric_limits<float>::quiet_NaN();
    const auto at = json.find("\"" + key + "\":", from);
    if (at == std::string::npos || json.compare(at + key.size() + 3, 4, "null") == 0)
        return std::numeric_limits<float>::quiet_NaN();
    return std::strtof(json.c_str() + at + key.size() + 3, nullptr);
}

} // namespace test_support
