#pragma once
#include <cstdint>

#include "sim/SlaveModel.h"

namespace sim {

struct FaultConfig {
    unsigned dropEvery = 0;    // drop every k-th reply (0: never)
    unsigned corruptEvery = 0; // flip one bit in every k-th reply (0: never)
};

// Counts every frame the device sends (replies and recording packets alike)
// and spoils the ones the configuration picks. Dropping wins when both pick
// the same frame.
class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config) : config_(config) {}

    enum class Outcome { Sent, Dropped, Corrupted };

    // Decides the fate of the next outgoing frame; corrupts it in place.
    Outcome Apply(Bytes& frame);

    std::uint64_t Count() const { return count_; }

private:
    FaultConfig config_;
    std::uint64_t count_ = 0;
};

} // namespace sim
