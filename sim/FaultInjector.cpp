#include "sim/FaultInjector.h"

namespace sim {

FaultInjector::Outcome FaultInjector::Apply(Bytes& frame)
{
    ++count_;
    if (config_.dropEvery && count_ % config_.dropEvery == 0)
        return Outcome::Dropped;
    if (config_.corruptEvery && count_ % config_.corruptEvery == 0 && !frame.empty()) {
        // A bit in the middle of the frame: the CRC no longer matches, the length
        // stays, as a disturbance on the line does it.
        frame[frame.size() / 2] ^= 0x10;
        return Outcome::Corrupted;
    }
    if (config_.truncateEvery && count_ % config_.truncateEvery == 0 && frame.size() >= 2) {
        // The line goes quiet halfway through, as when the device resets mid-reply.
        frame.resize(frame.size() / 2);
        return Outcome::Truncated;
    }
    if (config_.padEvery && count_ % config_.padEvery == 0) {
        // Noise right after the frame, before the silence that ends it.
        frame.push_back(0x00);
        frame.push_back(0xFF);
        return Outcome::Padded;
    }
    return Outcome::Sent;
}

} // namespace sim
