#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// What a reply is, so the transport knows which pause to leave after it.
enum class ReplyKind { Answer, RecordingHeader, RecordingPacket };

struct Reply {
    Bytes bytes;
    ReplyKind kind = ReplyKind::Answer;
};

// The device side of the line: complete request frames in, reply frames out.
// Pure: no I/O, time is passed in (seconds on a monotonic clock).
class SlaveModel {
public:
    virtual ~SlaveModel() = default;

    // True when function 3 frames at register 5000 are 14-byte recording frames.
    virtual bool UsesRecordingFrames() const = 0;

    // One complete frame as it came off the line. lineRate is the rate the other
    // side set on the line (0 when unknown).
    virtual std::vector<Reply> HandleFrame(const Bytes& frame, double now, unsigned lineRate) = 0;

    // Data the device sends on its own (recording packets), when one is due.
    virtual std::optional<Reply> NextStreamed(double /*now*/) { return std::nullopt; }

    // The line went away (unplug): anything being streamed is lost.
    virtual void Unplugged() {}

    // The rate the device itself talks at; the transport paces its bytes by it.
    virtual unsigned DeviceRate() const = 0;

    // A short human-readable account of the last frame handled, for the log.
    const std::string& LastNote() const { return note_; }

protected:
    std::string note_;
};

// Appends the CRC and returns the finished frame.
Bytes Finish(Bytes frame);

// A Modbus exception reply: address, function | 0x80, code, CRC.
Bytes ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);

// Hex dump for the log, shortened in the middle for long frames.
std::string HexDump(const Bytes& bytes, std::size_t limit = 48);

} // namespace sim
