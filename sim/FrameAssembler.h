#pragma once
#include <cstddef>
#include <deque>
#include <optional>

#include "sim/SlaveModel.h"

namespace sim {

// Cuts the byte stream of a line into request frames, as an RTU slave does:
// the length follows from the function code (8 bytes for reads and single
// writes, 9 + byte count for block writes, 14 for the recording frame at
// register 5000 when recordingFrames is set); a frame of an unknown function
// ends at the first silence. Bytes of an unfinished frame that are followed by
// a silence are thrown away, so the next request starts clean.
class FrameAssembler {
public:
    FrameAssembler(bool recordingFrames, double silenceSeconds);

    void Push(const std::uint8_t* data, std::size_t length, double now);

    // The next complete frame, if there is one.
    std::optional<Bytes> Next(double now);

    std::size_t DiscardedBytes() const { return discarded_; }
    bool Empty() const { return buffer_.empty() && ready_.empty(); }

private:
    // 0: not enough bytes yet to tell; SIZE_MAX: unknown function (ends at silence).
    std::size_t ExpectedLength() const;

    bool recordingFrames_;
    double silence_;
    Bytes buffer_;
    std::deque<Bytes> ready_; // frames of unknown functions ended by a silence
    double lastByte_ = 0;
    std::size_t discarded_ = 0;
};

} // namespace sim
