#pragma once
#include <cstdint>

#include "sim/SlaveModel.h"

namespace sim {

struct FaultConfig {
    unsigned dropEvery = 0;     // drop every k-th reply (0: never)
    unsigned corruptEvery = 0;  // flip one bit in every k-th reply (0: never)
    unsigned truncateEvery = 0; // send only the first half of every k-th reply (0: never)
    unsigned padEvery = 0;      // send two stray bytes after every k-th reply (0: never)
};

// Counts every frame the device sends (replies and recording packets alike)
// and spoils the ones the configuration picks. When several pick the same
// frame, dropping wins, then corrupting, then truncating.
class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config) : config_(config) {}

    enum class Outcome { Sent, Dropped, Corrupted, Truncated, Padded };

    // Decides the fate of the next outgoing frame; corrupts it in place.
    Outcome Apply(Bytes& frame);

    std::uint64_t Count() const { return count_; }

private:
    FaultConfig config_;
    std::uint64_t count_ = 0;
};

} // namespace sim
