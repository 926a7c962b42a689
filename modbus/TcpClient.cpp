/*
 * A Modbus TCP client driven by a timer: each tick, Poll advances a state machine of Closed,
 * Waiting, Resolving, Connecting and Connected. Open starts afresh; a numeric address is connected
 * at once, while a name is looked up on a detached thread through a shared Lookup, and each
 * address found is tried in turn by a non-blocking connect. Send queues a framed request under a
 * new transaction number, Poll flushes it and reads, and Frame cuts the stream by header lengths,
 * keeping the matching reply for TakeReply. A failed connect waits RetryDelayMs, while a dropped
 * connection is made again at once.
 */
#include "modbus/TcpClient.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modbus/Mbap.h"
#include "toolkit/EventLoop.h"

namespace modbus {

// A host name looked up on a thread of its own; the thread keeps the result alive
// even when the client has gone.
struct TcpClient::Lookup {
    // Guards the three fields below, which the lookup thread writes and Poll reads.
    std::mutex mutex;
    bool done = false;
    std::string error;
    std::vector<std::vector<std::uint8_t>> addresses; // sockaddrs' bytes
};

namespace {

bool AllDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Resolves host:port; blocks for a name, not for a numeric address.
void Resolve(const std::string& host, int port, bool numericOnly, std::string& error,
             std::vector<std::vector<std::uint8_t>>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is always digits; numericOnly makes getaddrinfo refuse a name instead of looking it
    // up, which is how StartConnect tells an address from a name.
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        error = gai_strerror(rc);
        return;
    }
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(a->ai_addr);
        out.emplace_back(bytes, bytes + a->ai_addrlen);
    }
    freeaddrinfo(list);
}

} // namespace

bool ParseTcpAddress(const std::string& text, std::string& host, int& port, std::string& error)
{
    std::string rest = text;
    port = kDefaultTcpPort;
    std::string portText;
    // Bracketed IPv6: "[::1]:1502" gives host ::1 and port 1502, while "[::1]" keeps the default
    // port.
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "\"" + text + "\": an IPv6 address needs its closing ]";
            return false;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                error = "\"" + text + "\" is not HOST:PORT";
                return false;
            }
            portText = rest.substr(close + 2);
        }
    } else if (const auto colon = rest.rfind(':'); colon != std::string::npos && rest.find(':') == colon) {
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    } else {
        host = rest;
    }
    if (host.empty() || host.find_first_of(" \t/") != std::string::npos) {
        error = "\"" + text + "\" names no host";
        return false;
    }
    // A trailing colon with no digits, as in "plc:", fails too, since AllDigits rejects empty
    // text.
    if (!portText.empty() || (text.size() > 0 && text.back() == ':')) {
        // The five-digit cap keeps stoi from overflowing before the range check.
        if (!AllDigits(portText) || portText.size() > 5 || std::stoi(portText) < 1 || std::stoi(portText) > 65535) {
            error = "\"" + text + "\": the port must be a number from 1 to 65535";
            return false;
        }
        port = std::stoi(portText);
    }
    return true;
}

TcpClient::TcpClient(toolkit::EventLoop& loop) : loop_(loop), timer_(loop, kTickMs)
{
    timer_.OnTimer = [this] { Poll(); };
}

TcpClient::~TcpClient()
{
    // The timer goes off first so that no tick reaches Poll during teardown.
    timer_.setEnabled(false);
    CloseSocket();
}

void TcpClient::SetAddress(const std::string& host, int port)
{
    host_ = host;
    port_ = port;
}

std::string TcpClient::Name() const
{
    // A host with a colon is IPv6 and gets brackets, the form ParseTcpAddress reads back.
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void TcpClient::Open()
{
    Close();
    error_.clear();
    // This makes the first OnConnected after this Open report again = false.
    everConnected_ = false;
    timer_.setEnabled(true);
    StartConnect();
}

void TcpClient::Close()
{
    CloseSocket();
    // Drops only the client's share of a pending lookup; its thread keeps its own.
    lookup_.reset();
    state_ = State::Closed;
    timer_.setEnabled(false);
}

void TcpClient::CloseSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The bytes, the pending request and the reply of the old connection are all dropped, so none
    // of them carries over to the next one.
    in_.clear();
    out_.clear();
    awaiting_ = false;
    ready_ = {};
}

void TcpClient::StartConnect()
{
    CloseSocket();
    std::string error;
    candidates_.clear();
    // Numeric only, so this fills candidates_ without blocking when host_ is a literal address.
    Resolve(host_, port_, true, error, candidates_);
    if (!candidates_.empty()) {
        ConnectNext();
        return;
    }
    // A name: looked up on a thread, so the window goes on meanwhile.
    state_ = State::Resolving;
    deadline_ = loop_.monotonicMs() + ConnectTimeoutMs;
    auto lookup = std::make_shared<Lookup>();
    lookup_ = lookup;
    // The thread holds copies of host, port and the Lookup, never this, so it can end after the
    // client is gone.
    std::thread([lookup, host = host_, port = port_] {
        std::string e;
        std::vector<std::vector<std::uint8_t>> a;
        Resolve(host, port, false, e, a);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->error = e;
        lookup->addresses = std::move(a);
        lookup->done = true;
    }).detach();
}

void TcpClient::ConnectNext()
{
    CloseSocket();
    // The address is copied before the erase; callers make sure candidates_ is not empty.
    const std::vector<std::uint8_t> address = candidates_.front();
    candidates_.erase(candidates_.begin());
    const auto* sa = reinterpret_cast<const sockaddr*>(address.data());
    fd_ = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        AttemptFailed(std::strerror(errno));
        return;
    }
    const int one = 1;
    // Requests are small frames; without Nagle's delay they go out at once.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    state_ = State::Connecting;
    deadline_ = loop_.monotonicMs() + ConnectTimeoutMs;
    // The socket is non-blocking, so EINPROGRESS is the usual answer; Poll learns the outcome from
    // writability.
    if (::connect(fd_, sa, static_cast<socklen_t>(address.size())) != 0 && errno != EINPROGRESS) {
        AttemptFailed(std::strerror(errno));
        return;
    }
    Poll();
}

void TcpClient::AttemptFailed(const std::string& why)
{
    // The next address of the name (an IPv4 one after ::1, say), or a pause.
    if (!candidates_.empty())
        ConnectNext();
    else
        Failed(why);
}

void TcpClient::Failed(const std::string& why)
{
    CloseSocket();
    error_ = why;
    state_ = State::Waiting;
    deadline_ = loop_.monotonicMs() + RetryDelayMs;
    if (OnLost)
        OnLost();
}

void TcpClient::Lost(const std::string& why)
{
    // error_ survives CloseSocket, so the reason stays readable while the reconnect runs.
    error_ = why;
    CloseSocket();
    if (OnLost)
        OnLost();
    // Made again at once: a server that closes idle or surplus connections takes a
    // new one at once.
    StartConnect();
}

void TcpClient::Poll()
{
    const std::int64_t now = loop_.monotonicMs();
    switch (state_) {
    case State::Closed:
        return;
    case State::Waiting:
        if (now >= deadline_)
            StartConnect();
        return;
    case State::Resolving: {
        std::string error;
        bool done = false;
        {
            // Copied under the lock and acted on after it, so the thread never waits on the
            // handlers.
            std::lock_guard<std::mutex> lock(lookup_->mutex);
            done = lookup_->done;
            error = lookup_->error;
            candidates_ = lookup_->addresses;
        }
        if (!done) {
            // A lookup still running at the deadline is abandoned; its thread finishes into a
            // Lookup that no one reads.
            if (now >= deadline_) {
                lookup_.reset();
                Failed("the name " + host_ + " was not found in time");
            }
            return;
        }
        lookup_.reset();
        if (candidates_.empty())
            Failed(error);
        else
            ConnectNext();
        return;
    }
    case State::Connecting: {
        pollfd p{fd_, POLLOUT, 0};
        // The zero timeout only asks whether the connect has finished, which writability signals;
        // SO_ERROR then tells success from refusal.
        if (::poll(&p, 1, 0) > 0) {
            int error = 0;
            socklen_t size = sizeof error;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                AttemptFailed(std::strerror(error));
                return;
            }
            state_ = State::Connected;
            error_.clear();
            // again is false on the first connection since Open and true on each reconnect.
            const bool again = everConnected_;
            everConnected_ = true;
            if (OnConnected)
                OnConnected(again);
        } else if (now >= deadline_) {
            AttemptFailed(std::strerror(ETIMEDOUT));
        }
        return;
    }
    case State::Connected:
        // A false Flush means Lost has already started a new connection, so nothing is read from
        // it.
        if (!out_.empty() && !Flush())
            return;
        ReadWaiting();
        return;
    }
}

bool TcpClient::Flush()
{
    while (!out_.empty()) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // A partial send leaves the rest at the front for the next try.
            out_.erase(out_.begin(), out_.begin() + n);
            continue;
        }
        // A full socket buffer is no failure: the rest goes out on a later Poll.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        Lost(std::strerror(errno));
        return false;
    }
    return true;
}

void TcpClient::ReadWaiting()
{
    std::uint8_t buffer[1024];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            in_.insert(in_.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0) {
            Lost("the connection was closed by the device");
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Lost(std::strerror(errno));
        break;
    }
    Frame();
}

void TcpClient::Frame()
{
    // Whole frames by their headers' lengths; one that answers the request in flight
    // is handed on, the rest (late replies to earlier requests) are dropped.
    while (auto h = ReadMbapHeader(in_)) {
        // A length under 2 has no room for the unit and the function code, and one over 254
        // exceeds any PDU.
        if (h->length < 2 || h->length > kMaxMbapLength) {
            // No length to go by: the stream cannot be followed any more.
            const std::size_t n = in_.size();
            in_.clear();
            if (awaiting_) {
                awaiting_ = false;
                ready_ = {ReplyFrame::Status::Damaged, n, h->unit, {}};
                if (OnReply)
                    OnReply();
            }
            return;
        }
        // A length of 6 means a 12-byte frame; a partial frame waits in in_ for the next read.
        const std::size_t length = MbapFrameLength(*h);
        if (in_.size() < length)
            return;
        const bool answers = awaiting_ && h->transaction == transaction_;
        if (answers) {
            awaiting_ = false;
            if (h->protocol != 0) {
                ready_ = {ReplyFrame::Status::Damaged, length, h->unit, {}};
            } else {
                // The PDU is what follows the 7-byte header, with the unit identifier excluded.
                ready_ = {ReplyFrame::Status::Whole, length, h->unit,
                          std::vector<std::uint8_t>(in_.begin() + kMbapHeader, in_.begin() + static_cast<std::ptrdiff_t>(length))};
            }
        }
        // The frame is erased before OnReply so the handler finds in_ holding only what follows.
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(length));
        if (answers && OnReply)
            OnReply();
    }
}

bool TcpClient::Send(std::uint8_t unit, std::span<const std::uint8_t> pdu)
{
    if (state_ != State::Connected)
        return false;
    // Whatever is left of earlier replies (a cut one, stray bytes) is no reply to this.
    in_.clear();
    ready_ = {};
    // A new number for each request lets Frame drop late replies to earlier ones.
    ++transaction_;
    const std::vector<std::uint8_t> frame = MbapFrame(transaction_, unit, pdu);
    out_.insert(out_.end(), frame.begin(), frame.end());
    awaiting_ = true;
    // Returns false when the connection was lost while sending; it is then already being made
    // again.
    return Flush();
}

ReplyFrame TcpClient::TakeReply()
{
    // Hands the reply over once: a second call gets an empty ReplyFrame.
    ReplyFrame r = std::move(ready_);
    ready_ = {};
    return r;
}

void TcpClient::Discard()
{
    // Frame has already taken the bytes off the stream, so only the stored reply is dropped.
    ready_ = {};
}

double TcpClient::ExchangeMs(std::size_t, std::size_t) const
{
    // The reply is noticed within a tick or two; a local network answers in a few ms.
    return 3.0 * kTickMs + 20.0;
}

} // namespace modbus
