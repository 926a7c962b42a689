#include "sim/Transport.h"

#include "protocol/Crc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <poll.h>
#include <unistd.h>

#include "sim/FrameAssembler.h"
#include "sim/Pty.h"

namespace sim {

namespace {

struct Pending {
    Bytes bytes;
    ReplyKind kind;
    double notBefore;
    bool refused = false; // an exception slave's exception in place of the model's reply
};

// The log's words for what the line faults did to a frame ("" when nothing).
std::string LineFaultText(FaultInjector::Outcome outcome, const Bytes& frame)
{
    switch (outcome) {
    case FaultInjector::Outcome::Sent:
        return "";
    case FaultInjector::Outcome::Dropped:
        return "dropped";
    case FaultInjector::Outcome::Corrupted:
        return "one bit flipped";
    case FaultInjector::Outcome::Truncated:
        return "cut to half";
    case FaultInjector::Outcome::Padded:
        return "two bytes added";
    case FaultInjector::Outcome::Fragmented:
        return frame.size() == 1 ? "cut to its first byte" : "cut to its first " + std::to_string(frame.size()) + " bytes";
    case FaultInjector::Outcome::Readdressed:
        return "sent as slave " + std::to_string(frame.empty() ? 0 : frame[0]);
    }
    return "";
}

// The frame being written, paced at the device's rate.
struct Outgoing {
    Bytes bytes;
    std::size_t written = 0;
    double start = 0;
    double gap = 0;
    bool Busy() const { return written < bytes.size(); }
};

} // namespace

Transport::Transport(SlaveModel& model, const TransportConfig& config, std::FILE* log,
                     std::function<void(const std::string&, bool)> onPort)
    : model_(model), config_(config), log_(log), onPort_(std::move(onPort))
{
}

void Transport::Log(const char* format, ...)
{
    if (!log_)
        return;
    // One line at a time beside the TCP server's thread.
    flockfile(log_);
    va_list args;
    va_start(args, format);
    std::vfprintf(log_, format, args);
    va_end(args);
    std::fputc('\n', log_);
    std::fflush(log_);
    funlockfile(log_);
}

int Transport::Run(volatile std::sig_atomic_t& stop)
{
    const auto origin = std::chrono::steady_clock::now();
    const auto clock = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count(); };

    PseudoTerminal pty;
    std::string error;
    if (!pty.Open(error)) {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 1;
    }
    std::string linkTarget = pty.SlavePath();
    if (!config_.link.empty() && !PlaceLink(config_.link, linkTarget, error)) {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 1;
    }
    onPort_(pty.SlavePath(), false);

    FaultInjector faults(config_.faults);
    // Mute windows open and close on the clock, whether or not a request comes.
    const auto logMuteChanges = [&](double at) {
        for (const auto& change : faults.MuteChanges(at)) {
            if (change.muted)
                Log("[%9.3f] slave %u goes quiet (fault injection)", at, change.slave);
            else
                Log("[%9.3f] slave %u answers again", at, change.slave);
        }
    };
    FrameAssembler frames(model_.UsesRecordingFrames(), config_.silenceSeconds);
    std::deque<Pending> queue;
    Outgoing out;
    double idleUntil = 0;
    const double never = std::numeric_limits<double>::infinity();
    double nextUnplug = config_.unplugAfter > 0 ? config_.unplugAfter : never;
    std::uint8_t buffer[4096];

    while (!stop) {
        double now = clock();

        if (now >= nextUnplug) {
            // A frame on its way is lost with the device; say so, so the log's sent frames
            // can be matched with what the client received.
            if (out.Busy())
                Log("[%9.3f] tx cut off after %zu of %zu bytes (unplugged)", now, out.written, out.bytes.size());
            Log("[%9.3f] unplugged from %s for %.3g s", now, pty.SlavePath().c_str(), config_.unplugFor);
            model_.Unplugged();
            if (!config_.link.empty())
                RemoveLink(config_.link, linkTarget);
            pty.Close();
            queue.clear();
            out = {};
            frames = FrameAssembler(model_.UsesRecordingFrames(), config_.silenceSeconds);
            // A placeholder holds the old terminal's number, so the device comes
            // back under another name, as a USB adapter often does.
            PseudoTerminal placeholder;
            placeholder.Open(error);
            const double back = now + config_.unplugFor;
            while (!stop && clock() < back) {
                poll(nullptr, 0, 20);
                logMuteChanges(clock());
            }
            if (stop)
                break;
            if (!pty.Open(error)) {
                std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
                return 1;
            }
            placeholder.Close();
            linkTarget = pty.SlavePath();
            if (!config_.link.empty() && !PlaceLink(config_.link, linkTarget, error)) {
                std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
                return 1;
            }
            now = clock();
            Log("[%9.3f] plugged in again as %s", now, pty.SlavePath().c_str());
            onPort_(pty.SlavePath(), true);
            nextUnplug = now + config_.unplugAfter;
            idleUntil = 0;
            continue;
        }

        // Sleep until there is something to read or to do.
        int timeout = 20;
        if (out.Busy())
            timeout = 2;
        else if (!queue.empty() || !frames.Empty())
            timeout = 5;
        pollfd pfd{pty.MasterFd(), POLLIN, 0};
        const int ready = poll(&pfd, 1, timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "instrument-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        now = clock();
        if (ready > 0 && (pfd.revents & POLLIN)) {
            for (;;) {
                const ssize_t n = read(pty.MasterFd(), buffer, sizeof buffer);
                if (n <= 0)
                    break;
                frames.Push(buffer, static_cast<std::size_t>(n), now);
            }
        }

        logMuteChanges(now);
        while (auto frame = frames.Next(now)) {
            auto replies = model_.HandleFrame(*frame, now, pty.LineRate());
            Log("[%9.3f] rx %s : %s", now, HexDump(*frame).c_str(), model_.LastNote().c_str());
            const auto slave = faults.ApplyToReplies(*frame, replies, now);
            if (slave == FaultInjector::SlaveOutcome::Muted)
                Log("[%9.3f] slave %u muted: no answer (fault injection)", now, (*frame)[0]);
            for (const Reply& r : replies)
                queue.push_back({r.bytes, r.kind, now + config_.delayMs / 1000.0,
                                 slave == FaultInjector::SlaveOutcome::Refused});
        }

        if (!out.Busy() && queue.empty() && now >= idleUntil) {
            if (auto streamed = model_.NextStreamed(now))
                queue.push_back({std::move(streamed->bytes), streamed->kind, now});
        }

        // Start the next frame once the silence after the last one has passed.
        while (!out.Busy() && !queue.empty() && now >= idleUntil && now >= queue.front().notBefore) {
            Pending p = std::move(queue.front());
            queue.pop_front();
            // The CRC of the data bytes as built (after address, function and count, before
            // the frame's own CRC), so a client's copy can be checked against what was sent.
            const unsigned dataCrc =
                p.bytes.size() >= 5 ? protocol::GetCRC(p.bytes.data() + 3, p.bytes.size() - 5) : 0;
            const bool packet = p.kind == ReplyKind::RecordingPacket && p.bytes.size() >= 5;
            const Bytes data = packet && config_.sentLog ? Bytes(p.bytes.begin() + 3, p.bytes.end() - 2) : Bytes();
            const auto outcome = faults.Apply(p.bytes);
            if (!data.empty() && outcome == FaultInjector::Outcome::Sent) {
                std::fwrite(data.data(), 1, data.size(), config_.sentLog);
                std::fflush(config_.sentLog);
            }
            // One line a frame, naming every fault it got: the slave's, then the line's.
            std::string fault = p.refused ? "exception 2 in place of the answer" : "";
            if (const std::string line = LineFaultText(outcome, p.bytes); !line.empty())
                fault += (fault.empty() ? "" : ", ") + line;
            if (!fault.empty())
                fault = ": " + fault + " (fault injection)";
            Log("[%9.3f] tx %zu bytes, data crc %04X%s", now, p.bytes.size(), dataCrc, fault.c_str());
            if (outcome == FaultInjector::Outcome::Dropped)
                continue;
            out.bytes = std::move(p.bytes);
            out.written = 0;
            out.start = now;
            out.gap = (p.kind == ReplyKind::Answer ? config_.replyGapMs : config_.packetGapMs) / 1000.0;
        }

        // Pace the bytes at rate/10 bytes per second (start bit, 8 data bits, stop bit).
        if (out.Busy()) {
            const double bytesPerSecond = std::max(1u, model_.DeviceRate()) / 10.0;
            const auto due = static_cast<std::size_t>(std::floor((now - out.start) * bytesPerSecond)) + 1;
            const std::size_t target = std::min(due, out.bytes.size());
            if (target > out.written) {
                const ssize_t n = write(pty.MasterFd(), out.bytes.data() + out.written, target - out.written);
                if (n > 0)
                    out.written += static_cast<std::size_t>(n);
            }
            if (!out.Busy()) {
                idleUntil = now + out.gap;
                out = {};
            }
        }
    }

    Log("[%9.3f] stopping", clock());
    if (!config_.link.empty())
        RemoveLink(config_.link, linkTarget);
    return 0;
}

} // namespace sim
