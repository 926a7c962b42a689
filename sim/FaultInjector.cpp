#include "sim/FaultInjector.h"

#include <algorithm>

namespace sim {

std::uint8_t NextSlaveAddress(std::uint8_t address)
{
    return static_cast<std::uint8_t>(address % 247 + 1);
}

FaultInjector::Outcome FaultInjector::Apply(Bytes& frame)
{
    ++count_;
    const auto picks = [this](unsigned every) { return every != 0 && count_ % every == 0; };
    if (picks(config_.dropEvery))
        return Outcome::Dropped;
    if (picks(config_.fragmentEvery) && frame.size() > 2) {
        // The device stops after a byte or two, as one reset mid-reply does; one byte,
        // then two the next time, so a client meets both a lone address byte and an
        // address with its function.
        frame.resize(fragments_++ % 2 == 0 ? 1 : 2);
        return Outcome::Fragmented;
    }
    if (picks(config_.corruptEvery) && !frame.empty()) {
        // A bit in the middle of the frame: the CRC no longer matches, the length
        // stays, as a disturbance on the line does it.
        frame[frame.size() / 2] ^= 0x10;
        return Outcome::Corrupted;
    }
    if (picks(config_.truncateEvery) && frame.size() >= 2) {
        // The line goes quiet halfway through, as when the device resets mid-reply.
        frame.resize(frame.size() / 2);
        return Outcome::Truncated;
    }
    if (picks(config_.wrongSlaveEvery) && frame.size() >= 3) {
        // A whole, well-formed frame from the wrong slave, as when two meters share
        // an address by mistake or a late answer meets the next request: only the
        // address tells it apart.
        frame[0] = NextSlaveAddress(frame[0]);
        frame = Finish(Bytes(frame.begin(), frame.end() - 2));
        return Outcome::Readdressed;
    }
    if (picks(config_.padEvery)) {
        // Noise right after the frame, before the silence that ends it.
        frame.push_back(0x00);
        frame.push_back(0xFF);
        return Outcome::Padded;
    }
    return Outcome::Sent;
}

bool FaultInjector::Muted(std::uint8_t slave, double now) const
{
    return std::any_of(config_.mutes.begin(), config_.mutes.end(), [&](const MuteWindow& w) {
        return w.slave == slave && now >= w.from && now < w.from + w.length;
    });
}

FaultInjector::SlaveOutcome FaultInjector::ApplyToReplies(const Bytes& request, std::vector<Reply>& replies,
                                                          double now) const
{
    if (replies.empty() || request.size() < 2)
        return SlaveOutcome::Answers;
    const std::uint8_t slave = request[0];
    if (Muted(slave, now)) {
        replies.clear();
        return SlaveOutcome::Muted;
    }
    const auto& refusing = config_.exceptionSlaves;
    if (std::find(refusing.begin(), refusing.end(), slave) != refusing.end()) {
        replies = {{ExceptionReply(slave, request[1], 2)}};
        return SlaveOutcome::Refused;
    }
    return SlaveOutcome::Answers;
}

std::vector<FaultInjector::MuteChange> FaultInjector::MuteChanges(double now)
{
    std::vector<MuteChange> changes;
    std::vector<std::uint8_t> seen;
    for (const MuteWindow& w : config_.mutes) {
        if (std::find(seen.begin(), seen.end(), w.slave) != seen.end())
            continue;
        seen.push_back(w.slave);
        const bool muted = Muted(w.slave, now);
        const auto at = std::find(mutedNow_.begin(), mutedNow_.end(), w.slave);
        const bool was = at != mutedNow_.end();
        if (muted == was)
            continue;
        if (muted)
            mutedNow_.push_back(w.slave);
        else
            mutedNow_.erase(at);
        changes.push_back({w.slave, muted});
    }
    return changes;
}

} // namespace sim
