#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modbus/Transport.h"
#include "toolkit/Timer.h"

namespace toolkit {
class EventLoop;
}

namespace modbus {

// "HOST:PORT", "HOST" (port 502) or "[IPv6]:PORT"; false with the reason otherwise.
bool ParseTcpAddress(const std::string& text, std::string& host, int& port, std::string& error);
inline constexpr int kDefaultTcpPort = 502;

// Modbus TCP over a socket: MBAP frames, the unit identifier being the slave address.
// Nothing blocks the event loop: a host name is looked up on a thread of its own, the
// connect runs without blocking and is given up after ConnectTimeoutMs, and a timer
// tick reads what has come. A connection the peer closes, or one that fails, is made
// again at once, then every RetryDelayMs while it cannot be.
class TcpClient : public Transport {
public:
    explicit TcpClient(toolkit::EventLoop& loop);
    ~TcpClient() override;
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    enum class State { Closed, Resolving, Connecting, Connected, Waiting };

    void SetAddress(const std::string& host, int port);
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    // Starts connecting and keeps the connection up until Close.
    void Open();
    void Close();
    State state() const { return state_; }
    // The system's text of the last failure ("Connection refused"), empty when none.
    const std::string& LastError() const { return error_; }

    bool IsOpen() const override { return state_ == State::Connected; }
    bool Send(std::uint8_t unit, std::span<const std::uint8_t> pdu) override;
    ReplyFrame TakeReply() override;
    void Discard() override;
    std::size_t FrameLength(std::size_t pduBytes) const override { return pduBytes + 7; }
    double ExchangeMs(std::size_t requestPdu, std::size_t replyPdu) const override;
    std::string Name() const override;

    // Told when a reply to the request in flight is waiting (take it with TakeReply).
    std::function<void()> OnReply;
    // Told when the connection is made (again: true after it had been lost) and when
    // it is lost or a connect fails (the reason in LastError).
    std::function<void(bool again)> OnConnected;
    std::function<void()> OnLost;

    int ConnectTimeoutMs = 3000;
    int RetryDelayMs = 1000;
    static constexpr int kTickMs = 10;

    // Reads and connects now rather than at the next tick (the tick's own work).
    void Poll();

private:
    struct Lookup;
    void StartConnect();
    void ConnectNext();
    void AttemptFailed(const std::string& why);
    void Failed(const std::string& why);
    void Lost(const std::string& why);
    void CloseSocket();
    void ReadWaiting();
    void Frame();
    bool Flush();

    toolkit::EventLoop& loop_;
    toolkit::Timer timer_;
    std::string host_;
    int port_ = kDefaultTcpPort;
    State state_ = State::Closed;
    std::string error_;
    int fd_ = -1;
    std::shared_ptr<Lookup> lookup_;
    std::vector<std::vector<std::uint8_t>> candidates_; // addresses left to try
    std::int64_t deadline_ = 0; // connect given up / next attempt (monotonic ms)
    bool everConnected_ = false;
    std::uint16_t transaction_ = 0;
    bool awaiting_ = false;
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    ReplyFrame ready_;
};

} // namespace modbus
