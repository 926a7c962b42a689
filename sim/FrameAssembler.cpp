/*
 * Splits incoming bytes into request frames. Push appends bytes with their arrival time; Next
 * hands out frames queued by an earlier silence first, then cuts a frame off the buffer once
 * ExpectedLength shows it is complete. A silence after buffered bytes ends them: a frame of
 * unknown function is kept whole, an unfinished known one is counted as discarded and dropped.
 * Next also applies the silence at the time it is given, so callers have to keep calling it when
 * no bytes arrive.
 */
#include "sim/FrameAssembler.h"

#include <cstdint>

namespace sim {

namespace {
// Marks a frame of unknown function; 0 is kept for "not enough bytes yet".
constexpr std::size_t kUnknown = SIZE_MAX;
}

FrameAssembler::FrameAssembler(bool recordingFrames, double silenceSeconds)
    : recordingFrames_(recordingFrames), silence_(silenceSeconds)
{
}

void FrameAssembler::Push(const std::uint8_t* data, std::size_t length, double now)
{
    if (length == 0)
        return;
    // The silence is measured before the new bytes are appended, from the time of the last byte
    // pushed.
    if (!buffer_.empty() && now - lastByte_ >= silence_) {
        // The earlier bytes were followed by a silence: an unfinished frame or
        // line noise. Only an unknown function's frame may end at a silence.
        if (ExpectedLength() == kUnknown)
            ready_.push_back(std::move(buffer_));
        else
            discarded_ += buffer_.size();
        buffer_.clear();
    }
    buffer_.insert(buffer_.end(), data, data + length);
    lastByte_ = now;
}

std::size_t FrameAssembler::ExpectedLength() const
{
    if (buffer_.size() < 2)
        return 0;
    switch (buffer_[1]) {
    case 3:
        if (recordingFrames_) {
            if (buffer_.size() < 4)
                return 0;
            // A function 3 frame whose register (bytes 2 and 3, high byte first) is 5000 is the
            // 14-byte recording frame; any other function 3 frame is 8 bytes.
            if ((buffer_[2] << 8 | buffer_[3]) == 5000)
                return 14;
        }
        return 8;
    case 1: case 2: case 4: case 5: case 6:
        return 8;
    case 15: case 16:
        // Seven header bytes, buffer_[6] data bytes and two CRC bytes: a write of 8 data bytes (4
        // registers) is 17 bytes long.
        return buffer_.size() < 7 ? 0 : 9 + std::size_t{buffer_[6]};
    default:
        return kUnknown;
    }
}

std::optional<Bytes> FrameAssembler::Next(double now)
{
    if (!ready_.empty()) {
        Bytes frame = std::move(ready_.front());
        ready_.pop_front();
        return frame;
    }
    const std::size_t expected = ExpectedLength();
    // Only one frame leaves per call; bytes beyond it stay for the next call.
    if (expected != 0 && expected != kUnknown && buffer_.size() >= expected) {
        Bytes frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(expected));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(expected));
        return frame;
    }
    if (!buffer_.empty() && now - lastByte_ >= silence_) {
        if (expected == kUnknown) {
            Bytes frame;
            frame.swap(buffer_);
            return frame;
        }
        // An unfinished frame of a known function is dropped at the silence.
        discarded_ += buffer_.size();
        buffer_.clear();
    }
    return std::nullopt;
}

} // namespace sim
