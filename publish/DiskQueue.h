#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

// The publisher's store-and-forward queue: messages on disk, in order, until the broker
// has acknowledged them.
//
// Layout of the folder:
//   seg-<first sequence number, 20 digits>.q   append-only segment files
//   acked                                      the last acknowledged sequence number
//   lock                                       flock()ed while a program uses the folder
//
// A segment holds records: u32 length of the body, u32 CRC-32 of the body, then the
// body: u64 sequence number, u16 topic length, topic, payload. Sequence numbers rise by
// one from message to message, across restarts; each payload carries its own (a
// "seq" member) so that a subscriber can tell a repeat.
//
// The acknowledged number is written (two alternating 16-byte slots, each with its CRC,
// so a torn write leaves the other slot) each time acknowledgements move it on; a
// segment whose messages are all acknowledged is deleted. Opening the folder again
// cuts away a torn last record (a crash mid-write) and goes on after the acknowledged
// number.
//
// The bound: when the segments exceed `maxBytes`, the oldest segment is deleted, and
// the messages in it that were not yet acknowledged are counted as dropped. Segments
// are an eighth of the bound (512 bytes to 8 MiB), so a drop costs at most that share.
//
// Not thread-safe: one thread (the publisher's network thread) uses it.
class DiskQueue {
public:
    DiskQueue() = default;
    ~DiskQueue();
    DiskQueue(const DiskQueue&) = delete;
    DiskQueue& operator=(const DiskQueue&) = delete;

    // Opens (and creates) the folder. False with the reason in `error`.
    bool Open(const std::string& dir, std::uint64_t maxBytes, std::string& error);
    void Close();
    bool isOpen() const { return lockFd_ >= 0; }

    // Appends a message; `json` must be a JSON object ("{...}"): its sequence number
    // goes in as its first member, "seq". Returns the number. Buffered: Flush() writes.
    std::uint64_t Append(std::string_view topic, std::string_view json);
    // Writes what Append buffered. False (with the reason) when the disk refused it; the
    // messages are then counted as dropped.
    bool Flush(std::string& error);
    // Makes the segments and the acknowledged number durable (fsync).
    void Sync();

    struct Message {
        std::uint64_t seq = 0;
        std::string topic;
        std::string payload;
    };
    // The next message not yet read since Open (or Rewind), in order; false when
    // there is none.
    bool Next(Message& message);
    // Reading starts again at the first unacknowledged message.
    void Rewind();

    // Every message up to and including `seq` is acknowledged.
    void Acknowledge(std::uint64_t seq);

    std::uint64_t acknowledged() const { return acked_; }
    std::uint64_t lastSequence() const { return nextSeq_ - 1; }
    // Messages kept and not yet acknowledged.
    std::uint64_t pending() const { return nextSeq_ - 1 - acked_; }
    // Messages dropped by the bound (or a disk that refused them) since Open.
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t bytes() const;
    std::uint64_t maxBytes() const { return maxBytes_; }
    // Bytes of a torn last record cut away by Open.
    std::uint64_t tornBytes() const { return torn_; }
    std::size_t segmentCount() const { return segments_.size(); }

private:
    struct Segment {
        std::uint64_t first = 0;  // sequence number of its first record
        std::uint64_t last = 0;   // of its last record (first - 1 while empty)
        std::uint64_t size = 0;   // bytes written (flushed) to it
        std::string path;
    };
    bool ScanSegment(Segment& s, std::string& error);
    bool StartSegment(std::uint64_t first, std::string& error);
    void WriteAcked();
    void EnforceBound();
    void DropFirstSegment();
    void DeleteAcknowledgedSegments();
    bool FillReadBuffer(std::size_t need);
    void OpenReader(std::size_t segment, std::uint64_t offset);

    std::string dir_;
    std::uint64_t maxBytes_ = 0;
    std::uint64_t segmentBytes_ = 0;
    int lockFd_ = -1;
    int ackFd_ = -1;
    int writeFd_ = -1;
    int ackSlot_ = 0;
    std::uint64_t acked_ = 0;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t dropped_ = 0;
    std::uint64_t torn_ = 0;
    std::vector<Segment> segments_;
    std::string writeBuffer_;
    std::uint64_t bufferedLast_ = 0; // sequence number of the last buffered record
    std::uint64_t bufferedFirst_ = 0;
    bool dirty_ = false;             // written since the last Sync
    std::string writeError_;         // a failure of a Flush that Append did

    // Reading.
    int readFd_ = -1;
    std::size_t readSegment_ = 0;
    std::uint64_t readOffset_ = 0;   // file offset of readBuffer_[readPos_]
    std::string readBuffer_;
    std::size_t readPos_ = 0;
    std::uint64_t readSeq_ = 0;      // last sequence number read
};

// CRC-32 (IEEE, as zlib's crc32).
std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc = 0);

} // namespace publish
