/*
 * Serves a SlaveModel over Modbus TCP on the loopback address from one poll loop. Run accepts up
 * to kMaxClients connections and cuts each one's byte stream into MBAP frames. It rewraps each
 * frame as the serial request (unit, PDU, CRC) the model expects, and lets the FaultInjector act
 * on the replies in their serial form before putting them back in MBAP terms. Replies then wait in
 * a per-client queue until their delay has passed. Listen must succeed before Run, because Run
 * polls the socket Listen opens. Log takes the stream's lock for each line, since another thread
 * may write to the same stream.
 */
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "modbus/Mbap.h"
#include "protocol/Crc.h"

namespace sim {

namespace {

// A connection beyond this count is accepted and closed at once, so the client sees the close
// instead of waiting in the backlog.
constexpr std::size_t kMaxClients = 8;

// A reply ready to send, and the earliest time (seconds since origin_) at which it may go out; the
// configured delay is already added in.
struct Pending {
    Bytes bytes;
    double notBefore;
};

// One connection. An fd of -1 marks it for removal at the end of the pass. in gathers bytes until
// a whole MBAP frame is there, and out keeps the replies in order.
struct Client {
    int fd = -1;
    Bytes in;
    std::deque<Pending> out;
};

// What the line faults did, in the words of the serial line's log.
std::string FaultText(FaultInjector::Outcome outcome, const Bytes& frame)
{
    switch (outcome) {
    case FaultInjector::Outcome::Sent:
        return "";
    case FaultInjector::Outcome::Dropped:
        return "dropped";
    case FaultInjector::Outcome::Corrupted:
        return "one bit flipped (in the protocol identifier)";
    case FaultInjector::Outcome::Truncated:
        return "cut to half";
    case FaultInjector::Outcome::Padded:
        return "two bytes added";
    case FaultInjector::Outcome::Fragmented:
        // By now frame has been cut to the fragment's length, so its size is what the client
        // receives.
        return "cut to its first " + std::to_string(frame.size()) + (frame.size() == 1 ? " byte" : " bytes");
    case FaultInjector::Outcome::Readdressed:
        // Byte 6 of an MBAP frame is the unit identifier, which Readdressed changed; 0 stands for
        // a frame too short to have one.
        return "sent as unit " + std::to_string(frame.size() > 6 ? frame[6] : 0);
    }
    return "";
}

} // namespace

TcpServer::TcpServer(SlaveModel& model, const TcpServerConfig& config, std::FILE* log,
                     std::chrono::steady_clock::time_point origin)
    : model_(model), config_(config), log_(log), origin_(origin)
{
}

TcpServer::~TcpServer()
{
    if (listener_ >= 0)
        ::close(listener_);
}

double TcpServer::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void TcpServer::Log(const char* format, ...)
{
    if (!log_)
        return;
    // One line at a time beside the serial line's thread.
    flockfile(log_);
    va_list args;
    va_start(args, format);
    std::vfprintf(log_, format, args);
    va_end(args);
    std::fputc('\n', log_);
    std::fflush(log_);
    funlockfile(log_);
}

bool TcpServer::Listen(std::string& error)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Loopback only: the port is never reachable from other hosts.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(config_.port));
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0) {
        error = "cannot serve Modbus TCP on 127.0.0.1:" + std::to_string(config_.port) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t size = sizeof a;
    // With port 0 the kernel picks a free port; getsockname reads it back so Port() can report it.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    return true;
}

int TcpServer::Run(volatile std::sig_atomic_t& stop)
{
    FaultInjector faults(config_.faults);
    std::vector<Client> clients;
    std::uint64_t requests = 0;
    bool closed = false;
    while (!stop) {
        // The poll set is rebuilt on every pass. Index 0 is the listener and index i+1 is
        // clients[i], and the receive loop below relies on that mapping.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        bool waiting = false;
        for (const Client& c : clients)
            waiting = waiting || !c.out.empty();
        // While any reply waits out its delay, a 2 ms timeout sends it close to its notBefore;
        // otherwise 20 ms, which also limits how long a stop takes to notice. EINTR from a signal
        // only leads back to the stop check.
        if (::poll(fds.data(), fds.size(), waiting ? 2 : 20) < 0 && errno != EINTR) {
            std::fprintf(stderr, "instrument-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        const double now = Now();
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0 && clients.size() >= kMaxClients) {
                Log("[%9.3f] tcp connection refused: %zu clients already", now, clients.size());
                ::close(fd);
            } else if (fd >= 0) {
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back({fd, {}, {}});
                Log("[%9.3f] tcp connection accepted", now);
            }
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            bool gone = false;
            // A client accepted earlier in this same pass has no entry in fds, so it is read from
            // on the next pass. POLLHUP and POLLERR lead to recv too, and its 0 or its error marks
            // the connection gone.
            if (i + 1 < fds.size() && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::uint8_t buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    c.in.insert(c.in.end(), buffer, buffer + n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    gone = true;
            }
            // Each turn removes one whole ADU, so the loop ends once the buffer holds less than a
            // complete frame.
            for (auto h = modbus::ReadMbapHeader(c.in); !gone && h; h = modbus::ReadMbapHeader(c.in)) {
                // Protocol 0 is Modbus, and a length below 2 cannot hold unit and function code. A
                // TCP stream has no point at which to resynchronise, so a bad header closes the
                // connection.
                if (h->protocol != 0 || h->length < 2 || h->length > modbus::kMaxMbapLength) {
                    Log("[%9.3f] rx %s : not a Modbus frame: connection closed", now, HexDump(c.in).c_str());
                    gone = true;
                    break;
                }
                const std::size_t length = modbus::MbapFrameLength(*h);
                // The frame is incomplete: the header is parsed again once more bytes arrive.
                if (c.in.size() < length)
                    break;
                const Bytes adu(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(length));
                c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(length));
                // The request as the serial line would carry it: unit, PDU, CRC.
                const Bytes request = Finish(Bytes(adu.begin() + 6, adu.end()));
                auto replies = model_.HandleFrame(request, now, 0);
                // The model still handles the request, so its note can be logged, and then the
                // connection closes in place of any reply. requests counts over every connection
                // of this Run.
                if (config_.closeAfter != 0 && ++requests == config_.closeAfter && !closed) {
                    closed = true;
                    Log("[%9.3f] rx %s : %s", now, HexDump(adu).c_str(), model_.LastNote().c_str());
                    Log("[%9.3f] tcp connection closed by the server instead of an answer (fault injection)", now);
                    gone = true;
                    break;
                }
                Log("[%9.3f] rx %s : %s", now, HexDump(adu).c_str(), model_.LastNote().c_str());
                // Faults at the slave level act on the list of replies before any line fault. A
                // Muted outcome is logged here, and a Refused one on each reply's tx line.
                const auto slave = faults.ApplyToReplies(request, replies, now);
                if (slave == FaultInjector::SlaveOutcome::Muted)
                    Log("[%9.3f] slave %u muted: no answer (fault injection)", now, request[0]);
                for (Reply& r : replies) {
                    // The line's fault on the reply, then the reply in MBAP terms.
                    Bytes line = r.bytes;
                    // The CRC covers the bytes after address, function and count and before the
                    // frame CRC; in a 9-byte reply those are bytes 3 to 6, the same span the
                    // serial log reports.
                    const unsigned dataCrc = line.size() >= 5 ? protocol::GetCRC(line.data() + 3, line.size() - 5) : 0;
                    const auto outcome = faults.Apply(line);
                    // Only Readdressed uses the faulted copy, for its new address. The other
                    // outcomes are replayed on the MBAP frame below. subspan drops the address and
                    // the 2-byte CRC, so an 8-byte reply gives a 5-byte PDU.
                    const Bytes& source = outcome == FaultInjector::Outcome::Readdressed ? line : r.bytes;
                    Bytes frame = modbus::MbapFrame(h->transaction, source[0],
                                                    std::span<const std::uint8_t>(source).subspan(1, source.size() - 3));
                    if (outcome == FaultInjector::Outcome::Corrupted)
                        frame[2] ^= 0x10;
                    else if (outcome == FaultInjector::Outcome::Truncated)
                        frame.resize(frame.size() / 2);
                    else if (outcome == FaultInjector::Outcome::Fragmented)
                        frame.resize(line.size());
                    else if (outcome == FaultInjector::Outcome::Padded)
                        frame.insert(frame.end(), {0x00, 0xFF});
                    std::string fault = slave == FaultInjector::SlaveOutcome::Refused ? "exception 2 in place of the answer" : "";
                    if (const std::string text = FaultText(outcome, frame); !text.empty())
                        fault += (fault.empty() ? "" : ", ") + text;
                    if (!fault.empty())
                        fault = ": " + fault + " (fault injection)";
                    Log("[%9.3f] tx %zu bytes, data crc %04X%s", now, frame.size(), dataCrc, fault.c_str());
                    // A dropped reply is logged like the others but never queued.
                    if (outcome != FaultInjector::Outcome::Dropped)
                        c.out.push_back({std::move(frame), now + config_.delayMs / 1000.0});
                }
            }
            // Now() is read again here, so a reply whose delay ran out during this pass goes out
            // at once. The reply leaves the queue whatever send returned, and only an error other
            // than EAGAIN closes the connection.
            while (!gone && !c.out.empty() && c.out.front().notBefore <= Now()) {
                const Bytes& b = c.out.front().bytes;
                if (::send(c.fd, b.data(), b.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
                    gone = true;
                c.out.pop_front();
            }
            if (gone) {
                Log("[%9.3f] tcp connection closed", Now());
                ::close(c.fd);
                // Setting -1 instead of erasing keeps the indices in line with fds until erase_if
                // runs after the loop.
                c.fd = -1;
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    // On stop, open connections close without sending what is still queued.
    for (Client& c : clients)
        ::close(c.fd);
    return 0;
}

} // namespace sim
