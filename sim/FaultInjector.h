#pragma once
#include <cstdint>
#include <vector>

#include "sim/SlaveModel.h"

namespace sim {

// A bus slave that says nothing for a while, as a meter switched off and on again.
struct MuteWindow {
    std::uint8_t slave = 0;
    double from = 0;   // seconds after the simulator started (the times of its log)
    double length = 0; // seconds
};

struct FaultConfig {
    unsigned dropEvery = 0;     // drop every k-th reply (0: never)
    unsigned corruptEvery = 0;  // flip one bit in every k-th reply (0: never)
    unsigned truncateEvery = 0; // send only the first half of every k-th reply (0: never)
    unsigned padEvery = 0;      // send two stray bytes after every k-th reply (0: never)
    unsigned fragmentEvery = 0; // send only the first 1 byte, the next time 2, of every k-th reply (0: never)
    unsigned wrongSlaveEvery = 0; // every k-th reply carries the next slave's address and a good CRC (0: never)
    std::vector<std::uint8_t> exceptionSlaves; // these slaves answer every request with exception 2
    std::vector<MuteWindow> mutes;
};

// Spoils replies in two steps.
//
// First the addressed slave: a request that the model answered gets no answer at
// all while its slave is muted, and exception 2 (illegal data address) in place of
// the answer from an exception slave. Muting wins over the exception: a meter that
// is switched off says nothing.
//
// Then the line: every frame the device sends (replies, exception replies put in by
// the first step, recording packets alike) is counted, and the configuration picks
// the ones to spoil. A frame gets one fault at most; when several pick the same
// frame, dropping wins, then fragmenting, then corrupting, then truncating, then
// re-addressing, then padding. A request a muted slave leaves unanswered sends no
// frame and so is not counted.
class FaultInjector {
public:
    explicit FaultInjector(const FaultConfig& config) : config_(config) {}

    enum class Outcome { Sent, Dropped, Corrupted, Truncated, Padded, Fragmented, Readdressed };

    // Decides the fate of the next outgoing frame; changes it in place.
    Outcome Apply(Bytes& frame);

    enum class SlaveOutcome { Answers, Muted, Refused };

    // What the slave addressed by `request` makes of the replies the model gave it at
    // time `now`: Muted clears them, Refused puts exception 2 in their place. A request
    // the model left unanswered (absent slave, broadcast, bad CRC) stays unanswered.
    SlaveOutcome ApplyToReplies(const Bytes& request, std::vector<Reply>& replies, double now) const;

    // True while one of the mute windows of `slave` holds `now`.
    bool Muted(std::uint8_t slave, double now) const;

    // A slave that went quiet or came back since the last call.
    struct MuteChange {
        std::uint8_t slave;
        bool muted;
    };
    // The changes up to `now`, in the order of the slaves' first mention.
    std::vector<MuteChange> MuteChanges(double now);

    std::uint64_t Count() const { return count_; }

private:
    FaultConfig config_;
    std::uint64_t count_ = 0;
    std::uint64_t fragments_ = 0;
    std::vector<std::uint8_t> mutedNow_; // slaves reported muted by MuteChanges
};

// The address a re-addressed reply carries: the next one, 247 wrapping to 1.
std::uint8_t NextSlaveAddress(std::uint8_t address);

} // namespace sim
