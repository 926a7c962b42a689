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
    return Outcome::Sent;
}

} // namespace sim
