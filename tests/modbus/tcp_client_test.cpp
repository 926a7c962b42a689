// The Modbus TCP client against small servers on the loopback interface: MBAP frames,
// late and damaged replies, a connection the server closes, a refused and a hanging
// connect; the event loop is never held up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "modbus/Mbap.h"
#include "modbus/TcpClient.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Binds to port 0 on loopback, because value-initialized sin_port is 0, so the system picks a free
// port. getsockname then reads that port back into `port`.
int Listener(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

// A server on a thread: each request frame it reads is passed to `answer`, which
// returns the bytes to send back (and may ask to close the connection instead).
class Server {
public:
    using Answer = std::function<Bytes(const Bytes& request, bool& close)>;
    // The listener is opened before the thread starts, so `port` is already set when the
    // constructor returns.
    explicit Server(Answer answer) : answer_(std::move(answer))
    {
        listener_ = Listener(4, port);
        thread_ = std::thread([this] { Run(); });
    }
    // Run checks stop_ after each poll of at most 10 ms. The join comes before the listener is
    // closed, so the thread never polls a closed descriptor.
    ~Server()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port = 0;
    // These counters are atomic because the server thread raises them while the test thread reads
    // them.
    std::atomic<int> accepted{0};
    std::atomic<int> requests{0};

private:
    // Serves one connection at a time. A newly accepted connection closes the previous one and
    // drops its buffered bytes.
    void Run()
    {
        int client = -1;
        Bytes in;
        while (!stop_) {
            // With no client, poll is given a count of 1, so the unused -1 entry is never looked
            // at.
            pollfd p[2] = {{listener_, POLLIN, 0}, {client, POLLIN, 0}};
            if (::poll(p, client >= 0 ? 2 : 1, 10) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                if (client >= 0)
                    ::close(client);
                client = ::accept(listener_, nullptr, nullptr);
                in.clear();
                ++accepted;
            }
            if (client >= 0 && (p[1].revents & POLLIN)) {
                std::uint8_t b[512];
                const ssize_t n = ::recv(client, b, sizeof b, 0);
                // Zero means the peer closed and negative means an error. Either way the server
                // goes back to waiting for a new connection.
                if (n <= 0) {
                    ::close(client);
                    client = -1;
                    continue;
                }
                in.insert(in.end(), b, b + n);
                // MBAP bytes 4 and 5 hold the length of everything after byte 5, so a whole frame
                // is 6 + length bytes; the test's read request has length 6 and 12 bytes in all.
                // The loop handles several frames that arrive in one recv.
                while (in.size() >= 7 && in.size() >= 6u + (in[4] << 8 | in[5])) {
                    const std::size_t len = 6u + (in[4] << 8 | in[5]);
                    const Bytes request(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(len));
                    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(len));
                    ++requests;
                    bool close = false;
                    const Bytes reply = answer_(request, close);
                    // When the answer asks to close, the server sends no reply and drops any
                    // frames still buffered.
                    if (close) {
                        ::close(client);
                        client = -1;
                        break;
                    }
                    // An empty reply leaves the request unanswered.
                    if (!reply.empty())
                        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
        }
        if (client >= 0)
            ::close(client);
    }
    Answer answer_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The reply of a read of `count` registers holding 0x0101, 0x0202, ...
Bytes ReadReply(const Bytes& request)
{
    // Request bytes 10 and 11 are the register count, after 7 header bytes, the function code and
    // a 2-byte start address. The reply is the function code, the byte count, then register i as
    // bytes i, i; a count of 2 gives {3, 4, 1, 1, 2, 2}. The reply reuses the request's
    // transaction (bytes 0 and 1) and unit (byte 6).
    const int count = request[10] << 8 | request[11];
    Bytes pdu = {request[7], static_cast<std::uint8_t>(2 * count)};
    for (int i = 1; i <= count; ++i) {
        pdu.push_back(static_cast<std::uint8_t>(i));
        pdu.push_back(static_cast<std::uint8_t>(i));
    }
    return modbus::MbapFrame(static_cast<std::uint16_t>(request[0] << 8 | request[1]), request[6], pdu);
}

// Advances the virtual clock in ticks, with a short real sleep each so the server's
// thread runs, until the predicate holds.
bool RunUntil(toolkit::VirtualEventLoop& loop, const std::function<bool()>& done, int realMs = 5000)
{
    // The real-time deadline makes a stalled client return false, which the callers' ASSERTs turn
    // into failures.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Virtual time moves one client tick at a time, so time-outs and retry delays fire at
        // virtual times the tests can check.
        loop.advance(modbus::TcpClient::kTickMs);
    }
    return true;
}

struct Client {
    toolkit::VirtualEventLoop loop;
    modbus::TcpClient tcp{loop};
    int replies = 0, connects = 0, reconnects = 0, losses = 0;
    Client(int port)
    {
        tcp.SetAddress("127.0.0.1", port);
        tcp.OnReply = [this] { ++replies; };
        // The flag from OnConnected sorts the first connect from later reconnects.
        tcp.OnConnected = [this](bool again) { again ? ++reconnects : ++connects; };
        tcp.OnLost = [this] { ++losses; };
    }
};

// A read with function 3 of 2 registers from 100. Its PDU shows on the wire as 3, 0, 100, 0, 2.
const Bytes kRead = modbus::ReadRequest(3, 100, 2);

} // namespace

// Port 502 is the default when none is given. Brackets around an IPv6 host are removed. A port
// above 65535, an empty port, an empty host and a non-numeric port are all rejected.
TEST(TcpClient, ParsesAddresses)
{
    std::string host, error;
    int port = 0;
    ASSERT_TRUE(modbus::ParseTcpAddress("10.1.2.3:1502", host, port, error));
    EXPECT_EQ(host, "10.1.2.3");
    EXPECT_EQ(port, 1502);
    ASSERT_TRUE(modbus::ParseTcpAddress("plc.local", host, port, error));
    EXPECT_EQ(host, "plc.local");
    EXPECT_EQ(port, 502);
    ASSERT_TRUE(modbus::ParseTcpAddress("[::1]:5020", host, port, error));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 5020);
    EXPECT_FALSE(modbus::ParseTcpAddress("host:70000", host, port, error));
    EXPECT_FALSE(modbus::ParseTcpAddress("host:", host, port, error));
    EXPECT_FALSE(modbus::ParseTcpAddress(":502", host, port, error));
    EXPECT_FALSE(modbus::ParseTcpAddress("host:x1", host, port, error));
}

TEST(TcpClient, SendsMbapFramesAndHandsBackTheReplysPdu)
{
    Bytes seen;
    Server server([&](const Bytes& q, bool&) {
        seen = q;
        return ReadReply(q);
    });
    Client c(server.port);
    c.tcp.Open();
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.tcp.IsOpen(); }));
    EXPECT_EQ(c.connects, 1);
    ASSERT_TRUE(c.tcp.Send(7, kRead));
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.replies == 1; }));
    // Transaction 1, protocol 0, length 6, unit 7, then the PDU.
    EXPECT_EQ(seen, (Bytes{0, 1, 0, 0, 0, 6, 7, 3, 0, 100, 0, 2}));
    const modbus::ReplyFrame r = c.tcp.TakeReply();
    EXPECT_EQ(r.status, modbus::ReplyFrame::Status::Whole);
    EXPECT_EQ(r.unit, 7);
    // 13 is the 7-byte MBAP header plus the 6-byte PDU. FrameLength must turn the PDU size into
    // that same 13.
    EXPECT_EQ(r.length, 7u + 6u);
    EXPECT_EQ(r.pdu, (Bytes{3, 4, 1, 1, 2, 2}));
    EXPECT_EQ(c.tcp.FrameLength(r.pdu.size()), r.length);
    EXPECT_EQ(c.tcp.Name(), "tcp://127.0.0.1:" + std::to_string(server.port));
}

// First, a reply with an older transaction number comes ahead of the real one. The client must
// skip it and report just one Whole reply. Next, a reply with a bad protocol number must come back
// as Damaged.
TEST(TcpClient, DropsLateRepliesAndReportsADamagedHeader)
{
    int n = 0;
    Server server([&](const Bytes& q, bool&) {
        ++n;
        Bytes reply = ReadReply(q);
        if (n == 1) {
            // A late reply to an earlier request comes first: same bytes, older transaction.
            Bytes late = reply;
            // Lowers the low byte of the transaction number. The late copy is followed by the real
            // reply in the same send.
            late[1] = static_cast<std::uint8_t>(late[1] - 1);
            late.insert(late.end(), reply.begin(), reply.end());
            return late;
        }
        reply[2] = 0x10; // the protocol identifier is not 0
        return reply;
    });
    Client c(server.port);
    c.tcp.Open();
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.tcp.IsOpen(); }));
    ASSERT_TRUE(c.tcp.Send(1, kRead));
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.replies == 1; }));
    auto r = c.tcp.TakeReply();
    EXPECT_EQ(r.status, modbus::ReplyFrame::Status::Whole);
    ASSERT_TRUE(c.tcp.Send(1, kRead));
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.replies == 2; }));
    r = c.tcp.TakeReply();
    EXPECT_EQ(r.status, modbus::ReplyFrame::Status::Damaged);
    // A Damaged frame still reports the full length it took on the wire.
    EXPECT_EQ(r.length, 13u);
}

TEST(TcpClient, ConnectsAgainAfterTheServerClosesTheConnection)
{
    int n = 0;
    Server server([&](const Bytes& q, bool& close) {
        // Only the second request makes the server close instead of answering.
        close = ++n == 2;
        return ReadReply(q);
    });
    Client c(server.port);
    c.tcp.Open();
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.tcp.IsOpen(); }));
    ASSERT_TRUE(c.tcp.Send(1, kRead));
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.replies == 1; }));
    ASSERT_TRUE(c.tcp.Send(1, kRead)); // the server closes instead of answering
    // The client reconnects by itself. The request lost with the dropped connection brings no
    // reply and leaves LastError empty.
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.reconnects == 1; }));
    EXPECT_EQ(c.losses, 1);
    EXPECT_EQ(c.tcp.LastError(), "");
    EXPECT_TRUE(c.tcp.IsOpen());
    EXPECT_EQ(c.replies, 1);
    ASSERT_TRUE(c.tcp.Send(1, kRead));
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.replies == 2; }));
    EXPECT_EQ(c.tcp.TakeReply().status, modbus::ReplyFrame::Status::Whole);
    // Two accepts show that a new TCP connection was made, rather than the old one being reused.
    EXPECT_EQ(server.accepted, 2);
}

TEST(TcpClient, ARefusedConnectIsTriedAgainEverySecond)
{
    int port = 0;
    ::close(Listener(1, port)); // a port nobody listens on
    Client c(port);
    c.tcp.Open();
    // Send fails while no connection is open.
    EXPECT_FALSE(c.tcp.Send(1, kRead));
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.losses >= 1; }));
    EXPECT_EQ(c.tcp.state(), modbus::TcpClient::State::Waiting);
    EXPECT_EQ(c.tcp.LastError(), "Connection refused");
    const std::int64_t first = c.loop.monotonicMs();
    // Losses going from 1 to 3 means two more refused tries, so at least two retry delays of
    // virtual time must pass. The extra 100 ms allows for tick granularity.
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.losses >= 3; }));
    EXPECT_GE(c.loop.monotonicMs() - first, 2 * c.tcp.RetryDelayMs);
    EXPECT_LE(c.loop.monotonicMs() - first, 2 * c.tcp.RetryDelayMs + 100);
    c.tcp.Close();
    EXPECT_EQ(c.tcp.state(), modbus::TcpClient::State::Closed);
}

// A server whose queue of connections waiting to be accepted is full drops new
// connection requests: the connect hangs, and is given up after the time-out while
// the loop goes on.
TEST(TcpClient, AConnectThatHangsIsGivenUpAfterTheTimeOut)
{
    int port = 0;
    // Backlog 0 lets the queue of waiting connections fill after very few connects.
    const int listener = Listener(0, port);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    std::vector<int> fillers;
    bool hangs = false;
    // Non-blocking connects are opened until one does not become writable within 200 real
    // milliseconds, at most 16 tries. Every filler stays open so the queue stays full.
    for (int i = 0; i < 16 && !hangs; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
        pollfd p{fd, POLLOUT, 0};
        hangs = ::poll(&p, 1, 200) == 0;
    }
    ASSERT_TRUE(hangs) << "the listener's queue never filled";
    Client c(port);
    c.tcp.ConnectTimeoutMs = 500;
    c.tcp.Open();
    EXPECT_EQ(c.tcp.state(), modbus::TcpClient::State::Connecting);
    const auto realStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.losses >= 1; }));
    // The virtual clock starts the test near zero, so the loss must land between the 500 ms
    // time-out and two ticks after it.
    EXPECT_GE(c.loop.monotonicMs(), 500);
    EXPECT_LE(c.loop.monotonicMs(), 500 + 2 * modbus::TcpClient::kTickMs);
    EXPECT_EQ(c.tcp.LastError(), "Connection timed out");
    EXPECT_EQ(c.tcp.state(), modbus::TcpClient::State::Waiting);
    // Each tick returned at once: the virtual half second took little real time.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(3));
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(TcpClient, ANameIsLookedUpWithoutHoldingTheLoop)
{
    Server server([](const Bytes& q, bool&) { return ReadReply(q); });
    Client c(server.port);
    // A name replaces the numeric address. Stopping on either an open connection or a loss means a
    // failed lookup shows its LastError instead of running into the real-time deadline.
    c.tcp.SetAddress("localhost", server.port);
    c.tcp.Open();
    ASSERT_TRUE(RunUntil(c.loop, [&] { return c.tcp.IsOpen() || c.losses > 0; }));
    ASSERT_TRUE(c.tcp.IsOpen()) << c.tcp.LastError();
}
