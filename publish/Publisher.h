#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "publish/PublishSettings.h"

namespace publish {

// What the publisher is doing, for a status bar or a command's messages.
struct PublisherStatus {
    enum class State { Off, Connecting, Connected, Error };
    State state = State::Off;
    std::uint64_t queued = 0;   // kept on disk, not yet acknowledged by the broker
    std::uint64_t sent = 0;     // acknowledged by the broker since start
    std::uint64_t dropped = 0;  // dropped since start: the queue was full (or the disk failed)
    std::string error;          // why the broker cannot be reached, or the queue's trouble
    std::string broker;         // host:port
};

// "MQTT: connected", "MQTT: queued 12 (broker away: Connection refused)", ...
std::string StatusText(const PublisherStatus& status);

// Publishes JSON messages to an MQTT broker (QoS 1) with store-and-forward.
//
// Publish() only hands the message to the publisher's thread (a lock and a move), so a
// program's link and timers never wait for the network or the disk. That thread
// appends each message to the on-disk queue (DiskQueue), sends the queue in order
// while the broker is connected, keeps at most kWindow messages in flight, and records
// each PUBACK as the queue's acknowledged number. It runs libmosquitto's network loop
// itself (mosquitto_loop), connecting and reconnecting with a back-off of up to 5 s,
// so that every failure (refused login, TLS, unknown host) keeps its reason and is tried
// again, where mosquitto_loop_forever would end its thread on some of them.
//
// On connection the retained status topic gets {"state":"online",...} with the
// program's version and a settings summary; the last will puts {"state":"offline"}
// there when the connection breaks, and a clean stop publishes it as well.
//
// Guarantees: messages reach the broker in the order they were published, across
// broker outages and program restarts (the queue lives on disk); a message the broker
// acknowledged is never sent again, except after a crash (or a power cut) between the
// PUBACK and the write of the acknowledged number, which is done in the same loop turn
// (a power cut: up to the last second, the interval of fsync). Past the bound, the oldest
// messages are dropped and counted.
class Publisher {
public:
    struct Identity {
        std::string program;   // topic level and client id: "analyzer", "recorder"
        std::string folder;    // the program's folder name, for the default queue folder
        std::string version;
        std::string summary;   // settings summary for the status message (JSON object text)
    };

    Publisher();
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Opens the queue and starts the thread. False with the reason (a bad URL, an
    // unreadable password file, a queue folder in use); nothing runs then.
    bool Start(PublishSettings settings, const Identity& identity, std::string& error);
    // Waits up to `drainMs` for the queue to empty while connected (not while the broker
    // is away), then publishes the offline status, disconnects and stops the thread.
    // What is left stays queued for the next start.
    void Stop(int drainMs = 0);
    bool running() const { return thread_.joinable(); }

    // The topic of a kind of message: <prefix>/<bench>/<program>/<kind>.
    std::string Topic(std::string_view kind) const;
    // Hands a message over: `json` is a JSON object ("{...}"); its sequence number is
    // put in as "seq". Never blocks on the network or the disk.
    void Publish(std::string_view kind, std::string json);

    PublisherStatus Status() const;
    const PublishSettings& settings() const { return settings_; }

    // How many messages may be in flight (sent, not yet acknowledged) at once.
    static constexpr int kWindow = 256;

private:
    struct Impl;
    void Run();

    PublishSettings settings_;
    Identity identity_;
    std::string topicBase_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::pair<std::string, std::string>> incoming_; // topic, json
    bool stopping_ = false;
    int drainMs_ = 0;
    PublisherStatus status_;
};

} // namespace publish
