/*
 * Runs an MQTT publisher on a thread of its own over libmosquitto, with a disk queue between
 * callers and the broker. Publish only appends (topic, json) to a mutex-guarded incoming list and
 * wakes the thread. Run moves those pairs into the DiskQueue, connects with backoff, hands queued
 * messages to the client in order with at most kWindow in flight, and tells the queue how far the
 * broker has acknowledged them. Status copies a snapshot that Run refreshes each pass under the
 * same mutex, and a retained status topic reports online on connect and offline on Stop.
 */
#include "publish/Publisher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include <mosquitto.h>

#include "publish/DiskQueue.h"
#include "publish/Json.h"

namespace publish {

namespace {

using Clock = std::chrono::steady_clock;

// Keep-alive for the broker, the longest wait for a CONNACK, reconnect backoff doubling from 250
// ms to a 5 s cap, the interval between queue syncs, and the most that each wait or network pass
// may block.
constexpr int kKeepAliveSeconds = 30;
constexpr auto kConnectTimeout = std::chrono::seconds(10);
constexpr auto kFirstBackoff = std::chrono::milliseconds(250);
constexpr auto kLongestBackoff = std::chrono::seconds(5);
constexpr auto kSyncEvery = std::chrono::seconds(1);
constexpr int kLoopTimeoutMs = 10;

void InitLibrary()
{
    static std::once_flag once;
    // mosquitto_lib_init must run before any client is made, and call_once runs it only once even
    // when several Starts race.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ConnackReason(int rc)
{
    // Codes 1 to 5 are the MQTT 3.1.1 CONNACK refusals; other codes get libmosquitto's own text.
    switch (rc) {
    case 1:
        return "the broker refused the connection: unacceptable protocol version";
    case 2:
        return "the broker refused the client id";
    case 3:
        return "the broker is unavailable";
    case 4:
        return "the broker refused the login: bad user name or password";
    case 5:
        return "the broker refused the login: not authorised";
    default:
        return std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
    }
}

} // namespace

// One line for the status bar. Connecting with 3 queued gives "MQTT: connecting to h:1883, queued
// 3"; Error with "broker h:1883: connection lost" and 12 queued gives "MQTT: queued 12 (connection
// lost)". A non-zero dropped count is added in every state but Off.
std::string StatusText(const PublisherStatus& s)
{
    std::string text = "MQTT: ";
    switch (s.state) {
    case PublisherStatus::State::Off:
        return "MQTT: off";
    case PublisherStatus::State::Connected:
        text += "connected";
        if (s.queued > 0)
            text += ", queued " + std::to_string(s.queued);
        break;
    case PublisherStatus::State::Connecting:
        text += "connecting to " + s.broker;
        if (s.queued > 0)
            text += ", queued " + std::to_string(s.queued);
        break;
    case PublisherStatus::State::Error: {
        // The reason without the broker's address, which the settings show.
        std::string reason = s.error;
        if (reason.rfind("broker ", 0) == 0 && reason.find(": ") != std::string::npos)
            reason = reason.substr(reason.find(": ") + 2);
        text += "queued " + std::to_string(s.queued) + " (" + reason + ")";
        break;
    }
    }
    if (s.dropped > 0)
        text += "; queue full: " + std::to_string(s.dropped) + " oldest dropped";
    return text;
}

// Owned by the worker thread once Start hands it over; libmosquitto runs the callbacks inside
// mosquitto_loop on that same thread.
struct Publisher::Impl {
    // Waiting means no link and a retry due at nextAttempt, Connecting means connect_async was
    // issued but no CONNACK seen yet, and Connected means the CONNACK accepted the connection.
    enum class Link { Waiting, Connecting, Connected };

    DiskQueue queue;
    mosquitto* mosq = nullptr;
    BrokerUrl url;
    Link link = Link::Waiting;
    bool everTried = false;
    Clock::time_point nextAttempt{};
    Clock::time_point attemptStarted{};
    Clock::duration backoff = kFirstBackoff;
    std::string error;        // the last failure's reason
    std::string refused;      // a CONNACK's refusal, taken by the failure that follows
    std::string lastLogError; // libmosquitto's last error line (OpenSSL's reason)
    std::string queueError;
    std::string statusTopic, onlinePayload, offlinePayload;

    // One message handed to the client: its queue sequence, the client's message id (-1 when
    // skipped) and whether its PUBACK arrived.
    struct InFlight {
        std::uint64_t seq;
        int mid;
        bool acked;
    };
    std::deque<InFlight> inFlight;
    std::set<int> controlMids; // the status messages: not queue messages
    // Queue messages acknowledged by the broker since Start, shown as status.sent.
    std::uint64_t sent = 0;

    // The Impl pointer passed to mosquitto_new comes back as the callbacks' userdata.
    static void OnConnect(mosquitto*, void* self, int rc) { static_cast<Impl*>(self)->Connected(rc); }
    static void OnPublish(mosquitto*, void* self, int mid) { static_cast<Impl*>(self)->Acked(mid); }
    static void OnLog(mosquitto*, void* self, int level, const char* text)
    {
        if ((level & MOSQ_LOG_ERR) && text)
            static_cast<Impl*>(self)->lastLogError = text;
    }

    // On a refusal only the reason is kept; the loop's next failure takes it in Failed, which also
    // schedules the retry. On acceptance the backoff resets, and the retained online message goes
    // out at QoS 1 with its mid remembered, so its PUBACK is not counted as a queue message.
    void Connected(int rc)
    {
        if (rc != 0) {
            refused = ConnackReason(rc);
            return;
        }
        link = Link::Connected;
        backoff = kFirstBackoff;
        error.clear();
        int mid = 0;
        if (mosquitto_publish(mosq, &mid, statusTopic.c_str(), static_cast<int>(onlinePayload.size()),
                              onlinePayload.data(), 1, true) == MOSQ_ERR_SUCCESS)
            controlMids.insert(mid);
    }

    // Status messages leave controlMids and are otherwise ignored. For queue messages, the first
    // unacked entry with that mid is marked and counted in sent; it stays in inFlight until
    // AcknowledgeInOrder pops it.
    void Acked(int mid)
    {
        if (controlMids.erase(mid))
            return;
        for (InFlight& f : inFlight)
            if (f.mid == mid && !f.acked) {
                f.acked = true;
                ++sent;
                break;
            }
    }

    // The reason is picked in order: a pending CONNACK refusal, TLS with the last logged error,
    // errno text, name lookup, lost link, else libmosquitto's text. The link then waits for the
    // current backoff, which doubles up to 5 s: 250, 500, 1000, 2000, 4000, 5000 ms.
    void Failed(int rc, int savedErrno)
    {
        std::string why;
        if (!refused.empty())
            why = refused;
        else if (rc == MOSQ_ERR_TLS)
            why = "TLS error" + (lastLogError.empty() ? std::string() : ": " + lastLogError);
        else if (rc == MOSQ_ERR_ERRNO)
            why = std::strerror(savedErrno);
        else if (rc == MOSQ_ERR_EAI)
            why = "unknown host " + url.host;
        else if (rc == MOSQ_ERR_CONN_LOST)
            why = "connection lost";
        else
            why = mosquitto_strerror(rc);
        // The logged line is used up, so a later unrelated failure does not repeat it.
        if (rc == MOSQ_ERR_TLS || (rc == MOSQ_ERR_ERRNO && why.find("SSL") != std::string::npos))
            lastLogError.clear();
        refused.clear();
        // StatusText strips this "broker host:port: " prefix for the status bar.
        error = "broker " + url.host + ":" + std::to_string(url.port) + ": " + why;
        link = Link::Waiting;
        nextAttempt = Clock::now() + backoff;
        backoff = std::min<Clock::duration>(backoff * 2, kLongestBackoff);
    }

    void ConnectIfDue()
    {
        const auto now = Clock::now();
        // A Connecting attempt that has had no CONNACK for over 10 s fails, and that failure sets
        // the backoff.
        if (link == Link::Connecting && now - attemptStarted > kConnectTimeout) {
            refused = "no answer within 10 s";
            Failed(MOSQ_ERR_UNKNOWN, 0);
            return;
        }
        if (link != Link::Waiting || now < nextAttempt)
            return;
        everTried = true;
        attemptStarted = now;
        // errno is cleared before the call and saved straight after it, so Failed reports this
        // connect's errno for MOSQ_ERR_ERRNO.
        errno = 0;
        const int rc = mosquitto_connect_async(mosq, url.host.c_str(), url.port, kKeepAliveSeconds);
        const int savedErrno = errno;
        if (rc == MOSQ_ERR_SUCCESS)
            link = Link::Connecting;
        else
            Failed(rc, savedErrno);
    }

    // Sends the queue on, in order, keeping at most kWindow messages in flight.
    void Hand()
    {
        DiskQueue::Message m;
        // Skipped entries also count toward the window until AcknowledgeInOrder removes them.
        while (inFlight.size() < static_cast<std::size_t>(kWindow) && queue.Next(m)) {
            int mid = 0;
            const int rc = mosquitto_publish(mosq, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                             m.payload.data(), 1, false);
            // Without a connection libmosquitto keeps the message and sends it (in
            // order) once connected again.
            if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) {
                inFlight.push_back({m.seq, mid, false});
            } else {
                // A message the broker can never take (too long, not UTF-8): skipped.
                queueError = "message " + std::to_string(m.seq) + " not sent: " + mosquitto_strerror(rc);
                // Marked as acked with mid -1, so no PUBACK can match it and the in-order
                // acknowledgement can move past it.
                inFlight.push_back({m.seq, -1, true});
            }
        }
    }

    // Pops acked entries from the front only, so the queue hears the highest sequence up to which
    // every message is done. With 7 acked, 8 acked, 9 waiting and 10 acked, it pops 7 and 8 and
    // calls Acknowledge(8), while 10 waits behind 9.
    void AcknowledgeInOrder()
    {
        std::uint64_t last = 0;
        while (!inFlight.empty() && inFlight.front().acked) {
            last = inFlight.front().seq;
            inFlight.pop_front();
        }
        if (last > 0)
            queue.Acknowledge(last);
    }
};

Publisher::Publisher() = default;

// Stop(0) ends the thread without draining, so the thread never outlives the object.
Publisher::~Publisher()
{
    Stop(0);
}

std::string Publisher::Topic(std::string_view kind) const
{
    return topicBase_ + std::string(kind);
}

// Everything that can fail runs before the thread starts, and any failure returns false with the
// publisher not running. Settings come by value so CompleteDefaults fills a copy, not the
// caller's.
bool Publisher::Start(PublishSettings settings, const Identity& identity, std::string& error)
{
    if (running()) {
        error = "publishing already runs";
        return false;
    }
    CompleteDefaults(settings, identity.program, identity.folder);
    if (!ValidatePublishSettings(settings, error))
        return false;
    std::string password;
    if (!ReadPassword(settings, password, error))
        return false;
    InitLibrary();
    auto impl = std::make_unique<Impl>();
    // The same URL already passed ValidatePublishSettings, so this parse only fills impl->url.
    ParseBrokerUrl(settings.url, impl->url, error);
    if (!impl->queue.Open(settings.queueDir, settings.queueBytes, error))
        return false;

    // With prefix "lab", bench "lab3" and program "recorder", the base is "lab/lab3/recorder/" and
    // the status topic "lab/lab3/recorder/status"; an empty prefix gives "lab3/recorder/".
    topicBase_ = settings.topicPrefix.empty() ? "" : settings.topicPrefix + "/";
    topicBase_ += settings.bench + "/" + identity.program + "/";
    impl->statusTopic = topicBase_ + "status";
    // Built once, so its time is Start's, and every reconnect republishes the same text.
    std::string online = "{\"state\":\"online\",\"program\":";
    AppendJsonString(online, identity.program);
    online += ",\"version\":";
    AppendJsonString(online, identity.version);
    online += ",\"client_id\":";
    AppendJsonString(online, settings.clientId);
    online += ",\"time\":";
    AppendJsonString(online, IsoTimeMs(UnixNow()));
    online += ",\"settings\":";
    online += identity.summary.empty() ? "{}" : identity.summary;
    online += '}';
    impl->onlinePayload = online;
    impl->offlinePayload = "{\"state\":\"offline\",\"program\":";
    AppendJsonString(impl->offlinePayload, identity.program);
    impl->offlinePayload += '}';

    // impl.get() stays valid as userdata, because moving the unique_ptr later does not move the
    // Impl.
    impl->mosq = mosquitto_new(settings.clientId.c_str(), true, impl.get());
    if (!impl->mosq) {
        error = std::string("cannot make the MQTT client: ") + std::strerror(errno);
        return false;
    }
    // Version 3.1.1 matches the codes ConnackReason knows.
    mosquitto_int_option(impl->mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(impl->mosq, 100);
    mosquitto_connect_callback_set(impl->mosq, &Impl::OnConnect);
    mosquitto_publish_callback_set(impl->mosq, &Impl::OnPublish);
    mosquitto_log_callback_set(impl->mosq, &Impl::OnLog);
    // The retained offline will lets the broker report the program offline when the link drops
    // without a clean disconnect.
    mosquitto_will_set(impl->mosq, impl->statusTopic.c_str(), static_cast<int>(impl->offlinePayload.size()),
                       impl->offlinePayload.data(), 1, true);
    if (!settings.user.empty()) {
        const int rc = mosquitto_username_pw_set(impl->mosq, settings.user.c_str(),
                                                 password.empty() ? nullptr : password.c_str());
        // The password's bytes are overwritten once they are handed to the client.
        std::fill(password.begin(), password.end(), '\0');
        if (rc != MOSQ_ERR_SUCCESS) {
            error = std::string("the user name is not accepted: ") + mosquitto_strerror(rc);
            mosquitto_destroy(impl->mosq);
            return false;
        }
    }
    if (impl->url.tls) {
        const char* ca = settings.caFile.empty() ? nullptr : settings.caFile.c_str();
        // Without a ca_file the system folder /etc/ssl/certs is the CA path.
        const int rc = mosquitto_tls_set(impl->mosq, ca, ca ? nullptr : "/etc/ssl/certs",
                                         settings.certFile.empty() ? nullptr : settings.certFile.c_str(),
                                         settings.keyFile.empty() ? nullptr : settings.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "the TLS files are not usable (" + std::string(mosquitto_strerror(rc)) +
                    "): check ca_file, cert_file and key_file";
            mosquitto_destroy(impl->mosq);
            return false;
        }
    }
    // Members and impl_ are set only after every step succeeded.
    settings_ = settings;
    identity_ = identity;
    impl_ = std::move(impl);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        status_ = PublisherStatus{};
        status_.state = PublisherStatus::State::Connecting;
        status_.broker = impl_->url.host + ":" + std::to_string(impl_->url.port);
        status_.queued = impl_->queue.pending();
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Callable from any thread; it holds the mutex only to append, never waiting on the network or
// disk. Messages given before Start or after Stop are silently dropped.
void Publisher::Publish(std::string_view kind, std::string json)
{
    if (!impl_ || !thread_.joinable())
        return; // not started, or stopped: nothing would take the message
    std::string topic = topicBase_;
    topic += kind;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming_.emplace_back(std::move(topic), std::move(json));
    }
    wake_.notify_one();
}

PublisherStatus Publisher::Status() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

// drainMs bounds how long Run keeps sending the queue after the stop request; the join also waits
// for the offline message and disconnect. The state turns Off only after the thread has ended.
void Publisher::Stop(int drainMs)
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        drainMs_ = drainMs;
    }
    wake_.notify_one();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    status_.state = PublisherStatus::State::Off;
}

void Publisher::Run()
{
    Impl& m = *impl_;
    std::vector<std::pair<std::string, std::string>> batch;
    auto lastSync = Clock::now();
    std::optional<Clock::time_point> drainUntil;
    for (;;) {
        bool stop = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Sleeps up to 10 ms only when idle and Waiting; while Connecting or Connected,
            // mosquitto_loop below does the blocking instead.
            if (incoming_.empty() && !stopping_ && m.link == Impl::Link::Waiting)
                wake_.wait_for(lock, std::chrono::milliseconds(kLoopTimeoutMs));
            batch.swap(incoming_);
            stop = stopping_;
            // The drain deadline is fixed on the first pass that sees stopping_.
            if (stop && !drainUntil)
                drainUntil = Clock::now() + std::chrono::milliseconds(drainMs_);
        }
        for (auto& [topic, json] : batch)
            m.queue.Append(topic, json);
        batch.clear();
        std::string error;
        // A flush failure is only shown in the status; the loop goes on.
        if (!m.queue.Flush(error))
            m.queueError = error;

        if (stop) {
            const bool reachable = m.link == Impl::Link::Connected || m.link == Impl::Link::Connecting;
            // Stopping ends at once when no link is up or coming, when nothing is pending, or when
            // the drain time has run out.
            if (!reachable || m.queue.pending() == 0 || Clock::now() >= *drainUntil)
                break;
        }
        m.ConnectIfDue();
        if (m.link == Impl::Link::Connected)
            m.Hand();
        if (m.link != Impl::Link::Waiting) {
            errno = 0;
            // This pass does the network I/O and runs the callbacks; any non-success, such as a
            // lost connection, goes through Failed and schedules a reconnect.
            const int rc = mosquitto_loop(m.mosq, kLoopTimeoutMs, 1);
            const int savedErrno = errno;
            if (rc != MOSQ_ERR_SUCCESS)
                m.Failed(rc, savedErrno);
        }
        m.AcknowledgeInOrder();
        if (Clock::now() - lastSync >= kSyncEvery) {
            m.queue.Sync();
            lastSync = Clock::now();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Error is shown only once a failure has set m.error; before the first failure the state
        // reads Connecting.
        status_.state = m.link == Impl::Link::Connected ? PublisherStatus::State::Connected
                        : m.error.empty()                ? PublisherStatus::State::Connecting
                                                         : PublisherStatus::State::Error;
        status_.error = m.link == Impl::Link::Connected ? std::string() : m.error;
        if (!m.queueError.empty())
            status_.error = status_.error.empty() ? m.queueError : status_.error + "; " + m.queueError;
        status_.queued = m.queue.pending();
        status_.sent = m.sent;
        status_.dropped = m.queue.dropped();
    }

    // A clean end: the retained status says offline, then the connection closes.
    if (m.link == Impl::Link::Connected) {
        int mid = 0;
        if (mosquitto_publish(m.mosq, &mid, m.statusTopic.c_str(), static_cast<int>(m.offlinePayload.size()),
                              m.offlinePayload.data(), 1, true) == MOSQ_ERR_SUCCESS) {
            m.controlMids.insert(mid);
            // Waits at most 1 s for the offline message's PUBACK, which Acked signals by erasing
            // its mid.
            const auto until = Clock::now() + std::chrono::seconds(1);
            while (m.controlMids.count(mid) && Clock::now() < until &&
                   mosquitto_loop(m.mosq, kLoopTimeoutMs, 1) == MOSQ_ERR_SUCCESS) {
            }
        }
        // Acks that arrived during that wait still reach the queue before it closes.
        m.AcknowledgeInOrder();
        mosquitto_disconnect(m.mosq);
        // One more pass sends the DISCONNECT.
        mosquitto_loop(m.mosq, kLoopTimeoutMs, 1);
    }
    m.queue.Close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.queued = m.queue.pending();
        status_.sent = m.sent;
        status_.dropped = m.queue.dropped();
    }
    mosquitto_destroy(m.mosq);
    m.mosq = nullptr;
}

} // namespace publish
