/*
 * Keeps messages in an append-only queue on disk that survives crashes, in a locked directory of
 * numbered segment files plus a two-slot acknowledgement file. Each record carries a length, a
 * CRC-32 and a sequence number. Open recovers the acknowledged number, validates and truncates the
 * segments, and deletes finished ones. Append builds records in memory and Flush writes them to
 * the newest segment; Next reads onward from the acknowledged number and Acknowledge moves that
 * number forward. Segments whose records are all acknowledged are deleted, and the oldest are
 * dropped whenever the total passes the byte bound.
 */
#include "publish/DiskQueue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace publish {

namespace fs = std::filesystem;

namespace {

// A slot counts only when it ends with this value.
constexpr std::uint32_t kAckMagic = 0x4b514150; // "PAQK"
// Record layout: length and CRC of the body, then a body of sequence number, topic length, topic
// and payload. The length counts the body only.
constexpr std::size_t kHeader = 8;               // u32 length, u32 CRC
constexpr std::size_t kBodyFixed = 10;           // u64 sequence number, u16 topic length
// A larger length is taken as damage and ends a scan.
constexpr std::uint32_t kLongestBody = 16u << 20;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kLongestWriteBuffer = 256 * 1024;

// Table for the reflected CRC-32 polynomial 0xEDB88320 (the zlib one), built once on first use.
std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

// memcpy avoids unaligned reads. Values stay in host byte order, as Store writes them.
template <class T>
T Load(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(std::string& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Zero-padded to 20 digits, so every name is 26 characters, sorts by number and is accepted by
// Open's length check. For example, 7 gives seg-00000000000000000007.q.
std::string SegmentName(std::uint64_t first)
{
    char name[40];
    std::snprintf(name, sizeof name, "seg-%020llu.q", static_cast<unsigned long long>(first));
    return name;
}

// Loops over partial writes and retries after EINTR. Other errors return false with errno still
// set for the caller's message.
bool WriteAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Makes a new file's directory entry durable; failures are ignored.
void SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Inverting on entry and exit lets the result of one call be passed back to continue over more
// bytes.
std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc)
{
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

DiskQueue::~DiskQueue()
{
    Close();
}

bool DiskQueue::Open(const std::string& dir, std::uint64_t maxBytes, std::string& error)
{
    // Reopening first releases the previous directory and its lock.
    Close();
    dir_ = dir;
    // At least 1 KiB.
    maxBytes_ = std::max<std::uint64_t>(maxBytes, 1024);
    // Segments are an eighth of the bound, between 512 bytes and 8 MiB. For example, 64 MiB gives
    // 8 MiB and 1 MiB gives 128 KiB.
    segmentBytes_ = std::clamp<std::uint64_t>(maxBytes_ / 8, 512, 8u << 20);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make the queue folder " + dir + ": " + ec.message();
        return false;
    }
    const std::string lockPath = dir + "/lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        error = "cannot use the queue folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    // The non-blocking exclusive flock makes a second process on the same folder fail at once; the
    // lock lasts as long as lockFd_ is open.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "the queue folder " + dir + " is in use by another running program"
                                     : "cannot lock the queue folder " + dir + ": " + std::strerror(errno);
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }

    // The acknowledged number: the valid slot with the higher number.
    const std::string ackPath = dir + "/acked";
    ackFd_ = ::open(ackPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (ackFd_ < 0) {
        error = "cannot open " + ackPath + ": " + std::strerror(errno);
        Close();
        return false;
    }
    // Two 16-byte slots, each holding the value, its CRC and the magic. Writes alternate between
    // them, so a torn write spoils at most one.
    char slots[32] = {};
    const ssize_t got = ::pread(ackFd_, slots, sizeof slots, 0);
    acked_ = 0;
    ackSlot_ = 0;
    // A slot counts only if it was read in full and its magic and CRC match; the larger value
    // wins. For example, 40 in slot 0 and 41 in slot 1 give 41, and the next write goes to slot 0.
    for (int i = 0; i < 2 && got >= 16 * (i + 1); ++i) {
        const char* s = slots + 16 * i;
        if (Load<std::uint32_t>(s + 12) == kAckMagic && Load<std::uint32_t>(s + 8) == Crc32(s, 8) &&
            Load<std::uint64_t>(s) >= acked_) {
            acked_ = Load<std::uint64_t>(s);
            ackSlot_ = 1 - i; // the next write goes to the other slot
        }
    }

    // The segments, oldest first.
    segments_.clear();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // Only seg-<20 digits>.q names are taken. Number 0 is skipped because sequence numbers
        // start at 1.
        if (name.size() != 26 || name.rfind("seg-", 0) != 0 || name.substr(24) != ".q")
            continue;
        Segment s;
        const auto r = std::from_chars(name.data() + 4, name.data() + 24, s.first);
        if (r.ec != std::errc() || s.first == 0)
            continue;
        s.path = entry.path().string();
        segments_.push_back(s);
    }
    // Sorted by first number, so segments_ runs oldest to newest for the scan, for reading and for
    // dropping.
    std::sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) { return a.first < b.first; });
    // A segment that cannot be opened or repaired makes the whole Open fail.
    for (Segment& s : segments_)
        if (!ScanSegment(s, error)) {
            Close();
            return false;
        }
    // Empty and wholly acknowledged segments go.
    std::vector<Segment> kept;
    for (Segment& s : segments_) {
        // last < first means the scan kept no record.
        if (s.last < s.first || s.last <= acked_)
            ::unlink(s.path.c_str());
        else
            kept.push_back(s);
    }
    segments_ = std::move(kept);
    // What was dropped before (and never recorded as such) counts as acknowledged.
    if (!segments_.empty() && segments_.front().first > acked_ + 1)
        acked_ = segments_.front().first - 1;
    // Numbering continues after both the acknowledged number and the newest stored record.
    nextSeq_ = std::max(acked_, segments_.empty() ? 0 : segments_.back().last) + 1;

    // Appending resumes in the newest segment only while it is under the segment size; otherwise
    // the next Flush starts a new one.
    if (!segments_.empty() && segments_.back().size < segmentBytes_) {
        writeFd_ = ::open(segments_.back().path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (writeFd_ < 0) {
            error = "cannot open " + segments_.back().path + ": " + std::strerror(errno);
            Close();
            return false;
        }
    }
    dropped_ = 0;
    Rewind();
    return true;
}

// Accepts records from the start of the file while each has a length in range, a complete body, a
// matching CRC and exactly the next sequence number. The first failure ends the walk and
// everything after it is cut off.
bool DiskQueue::ScanSegment(Segment& s, std::string& error)
{
    const int fd = ::open(s.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + s.path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::string buf;
    std::uint64_t bufAt = 0, pos = 0;
    std::uint64_t expect = s.first;
    // need(n) makes n bytes at pos available in buf, reading at least 1 MiB from pos when they are
    // not already there. It returns false past the end of the file or on a short read.
    const auto need = [&](std::uint64_t n) {
        if (pos + n > fileSize)
            return false;
        if (pos >= bufAt && pos + n <= bufAt + buf.size())
            return true;
        const std::uint64_t want = std::max<std::uint64_t>(n, 1 << 20);
        buf.resize(static_cast<std::size_t>(std::min(want, fileSize - pos)));
        const ssize_t r = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(pos));
        bufAt = pos;
        if (r < 0 || static_cast<std::uint64_t>(r) < n)
            return false;
        buf.resize(static_cast<std::size_t>(r));
        return true;
    };
    while (need(kHeader)) {
        const char* h = buf.data() + (pos - bufAt);
        const std::uint32_t length = Load<std::uint32_t>(h);
        const std::uint32_t crc = Load<std::uint32_t>(h + 4);
        if (length < kBodyFixed || length > kLongestBody || !need(kHeader + length))
            break;
        const char* body = buf.data() + (pos - bufAt) + kHeader;
        if (Crc32(body, length) != crc || Load<std::uint64_t>(body) != expect)
            break;
        pos += kHeader + length;
        ++expect;
    }
    // torn_ adds up the bytes removed across all segments.
    if (pos < fileSize) {
        // A torn or damaged tail: cut away, so appending goes on after the last whole record.
        torn_ += fileSize - pos;
        if (::ftruncate(fd, static_cast<off_t>(pos)) != 0) {
            error = "cannot repair " + s.path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    s.size = pos;
    // Equals first - 1 when no record survived, which Open treats as empty.
    s.last = expect - 1;
    return true;
}

// Flushes and syncs buffered records before closing the descriptors. Without an open lock it
// returns at once, so repeated Close calls and the destructor do nothing more.
void DiskQueue::Close()
{
    if (lockFd_ < 0)
        return;
    std::string ignored;
    Flush(ignored);
    Sync();
    // Each descriptor is reset to -1 so a later Open or Close sees it as closed.
    for (int* fd : {&writeFd_, &readFd_, &ackFd_, &lockFd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    segments_.clear();
    writeBuffer_.clear();
    readBuffer_.clear();
}

// The finished segment is synced before it is closed. The new file is named after the first
// sequence number it will hold.
bool DiskQueue::StartSegment(std::uint64_t first, std::string& error)
{
    if (writeFd_ >= 0) {
        ::fdatasync(writeFd_);
        ::close(writeFd_);
        writeFd_ = -1;
    }
    Segment s;
    s.first = first;
    s.last = first - 1;
    s.path = dir_ + "/" + SegmentName(first);
    // O_TRUNC empties any leftover file of the same name.
    writeFd_ = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (writeFd_ < 0) {
        error = "cannot make " + s.path + ": " + std::strerror(errno);
        return false;
    }
    SyncDirectory(dir_);
    segments_.push_back(s);
    return true;
}

std::uint64_t DiskQueue::Append(std::string_view topic, std::string_view json)
{
    // A segment is filled up to its size: what would pass it goes to the next one. The
    // buffer is written at 256 KiB at the latest.
    const std::uint64_t inSegment = writeFd_ >= 0 && !segments_.empty() ? segments_.back().size : 0;
    // The existing buffer is flushed before the new record is added once segment plus buffer reach
    // the segment size, or the buffer reaches 256 KiB. A failure is kept in writeError_ for the
    // next Flush to report.
    if (!writeBuffer_.empty() &&
        (inSegment + writeBuffer_.size() >= segmentBytes_ || writeBuffer_.size() >= kLongestWriteBuffer)) {
        std::string error;
        if (!Flush(error))
            writeError_ = error;
    }
    // Numbers are given out here, and bufferedFirst_..bufferedLast_ is the range Flush writes.
    const std::uint64_t seq = nextSeq_++;
    if (writeBuffer_.empty())
        bufferedFirst_ = seq;
    const std::size_t at = writeBuffer_.size();
    // Eight zero bytes hold the header's place until the body length and CRC are known.
    writeBuffer_.append(kHeader, '\0');
    Store<std::uint64_t>(writeBuffer_, seq);
    // The topic is cut to 65535 bytes, the most its u16 length can hold.
    Store<std::uint16_t>(writeBuffer_, static_cast<std::uint16_t>(std::min<std::size_t>(topic.size(), 65535)));
    writeBuffer_.append(topic.substr(0, 65535));
    // The payload: {"seq":N, then the members of the object given.
    char number[24];
    const auto r = std::to_chars(number, number + sizeof number, seq);
    writeBuffer_ += "{\"seq\":";
    writeBuffer_.append(number, r.ptr);
    // The first byte of json is replaced by the seq member. For example, {"a":1} gives
    // {"seq":7,"a":1}, and {} or input shorter than two bytes gives {"seq":7}.
    const std::string_view inner = json.size() >= 2 ? json.substr(1) : std::string_view("}");
    if (inner.size() > 1)
        writeBuffer_ += ',';
    writeBuffer_.append(inner);
    const auto length = static_cast<std::uint32_t>(writeBuffer_.size() - at - kHeader);
    const std::uint32_t crc = Crc32(writeBuffer_.data() + at + kHeader, length);
    std::memcpy(writeBuffer_.data() + at, &length, 4);
    std::memcpy(writeBuffer_.data() + at + 4, &crc, 4);
    bufferedLast_ = seq;
    return seq;
}

// A stored write error is reported once; with nothing buffered, that error is the whole result.
bool DiskQueue::Flush(std::string& error)
{
    if (!writeError_.empty()) {
        error = writeError_;
        writeError_.clear();
        if (writeBuffer_.empty())
            return false;
    }
    if (writeBuffer_.empty() || lockFd_ < 0)
        return true;
    // The number of buffered records.
    const std::uint64_t count = bufferedLast_ - bufferedFirst_ + 1;
    bool ok = true;
    // A new segment starts when none is open or the current one has reached the segment size; it
    // is named after the first buffered number.
    if (writeFd_ < 0 || segments_.back().size >= segmentBytes_)
        ok = StartSegment(bufferedFirst_, error);
    if (ok) {
        Segment& s = segments_.back();
        if (WriteAll(writeFd_, writeBuffer_.data(), writeBuffer_.size())) {
            s.size += writeBuffer_.size();
            s.last = bufferedLast_;
            // Marks that Sync has work to do; nothing is forced to disk here.
            dirty_ = true;
        } else {
            error = "cannot write the queue file " + s.path + ": " + std::strerror(errno);
            // No half record stays behind.
            if (::ftruncate(writeFd_, static_cast<off_t>(s.size)) != 0) {
            }
            ok = false;
            // If the failed segment holds no whole record, it is deleted, and a reader open on it
            // is closed.
            if (s.last < s.first && segments_.size() > 0) {
                ::close(writeFd_);
                writeFd_ = -1;
                ::unlink(s.path.c_str());
                if (readSegment_ == segments_.size() - 1 && readFd_ >= 0) {
                    ::close(readFd_);
                    readFd_ = -1;
                }
                segments_.pop_back();
            }
        }
    }
    // For example, if 10-14 were buffered and the write fails, dropped_ grows by 5 and the next
    // Append gets 10.
    if (!ok) {
        // The messages were never kept: their numbers are given out again.
        dropped_ += count;
        nextSeq_ = bufferedFirst_;
    }
    writeBuffer_.clear();
    // The bound is enforced after every flush attempt, whether it succeeded or not.
    EnforceBound();
    return ok;
}

// Syncs the open segment and the acknowledgement file only if something was written since the last
// Sync.
void DiskQueue::Sync()
{
    if (!dirty_)
        return;
    if (writeFd_ >= 0)
        ::fdatasync(writeFd_);
    if (ackFd_ >= 0)
        ::fdatasync(ackFd_);
    dirty_ = false;
}

// Includes buffered bytes not yet written.
std::uint64_t DiskQueue::bytes() const
{
    std::uint64_t total = writeBuffer_.size();
    for (const Segment& s : segments_)
        total += s.size;
    return total;
}

void DiskQueue::EnforceBound()
{
    // The newest segment is never dropped, so one segment alone can stay above the bound.
    while (segments_.size() > 1 && bytes() > maxBytes_)
        DropFirstSegment();
}

void DiskQueue::DropFirstSegment()
{
    // A copy, because the front element is erased at the end.
    const Segment s = segments_.front();
    if (s.last > acked_) {
        // Unacknowledged records become dropped and the acknowledged number jumps past them. For
        // example, acked 5 and a segment holding 3-20 give 15 dropped and acked 20.
        dropped_ += s.last - std::max(acked_, s.first - 1);
        acked_ = s.last;
        WriteAcked();
    }
    ::unlink(s.path.c_str());
    // If the reader was in the dropped segment, it restarts at the start of the new first segment;
    // otherwise its index shifts down by one.
    if (readSegment_ == 0) {
        if (readFd_ >= 0)
            ::close(readFd_);
        readFd_ = -1;
        readBuffer_.clear();
        readPos_ = 0;
        readOffset_ = 0;
    } else {
        --readSegment_;
    }
    segments_.erase(segments_.begin());
}

void DiskQueue::DeleteAcknowledgedSegments()
{
    // Never the segment being written, never one still being read.
    while (segments_.size() > 1 && segments_.front().last <= acked_ && readSegment_ > 0) {
        ::unlink(segments_.front().path.c_str());
        segments_.erase(segments_.begin());
        // The index follows the erase, so it still points at the same segment.
        --readSegment_;
    }
}

void DiskQueue::Acknowledge(std::uint64_t seq)
{
    // Capped at lastSequence(); an older or repeated number changes nothing.
    seq = std::min(seq, lastSequence());
    if (seq <= acked_)
        return;
    acked_ = seq;
    WriteAcked();
    DeleteAcknowledgedSegments();
}

// Writes the slot that does not hold the current value. The slot flips only after all 16 bytes are
// written, so a failed write is retried on the same slot. The value reaches disk at the next Sync.
void DiskQueue::WriteAcked()
{
    if (ackFd_ < 0)
        return;
    std::string slot;
    Store<std::uint64_t>(slot, acked_);
    Store<std::uint32_t>(slot, Crc32(slot.data(), 8));
    Store<std::uint32_t>(slot, kAckMagic);
    if (::pwrite(ackFd_, slot.data(), slot.size(), ackSlot_ * 16) == 16)
        ackSlot_ = 1 - ackSlot_;
    dirty_ = true;
}

// Restarts reading at the oldest segment. readSeq_ = acked_ makes Next skip what is already
// acknowledged.
void DiskQueue::Rewind()
{
    if (readFd_ >= 0)
        ::close(readFd_);
    readFd_ = -1;
    readSegment_ = 0;
    readOffset_ = 0;
    readBuffer_.clear();
    readPos_ = 0;
    readSeq_ = acked_;
}

// Discards consumed bytes, then reads at least 64 KiB (or what is needed), never past the
// segment's recorded size. Returns false when fewer than need bytes remain.
bool DiskQueue::FillReadBuffer(std::size_t need)
{
    if (readBuffer_.size() - readPos_ >= need)
        return true;
    readBuffer_.erase(0, readPos_);
    readOffset_ += readPos_;
    readPos_ = 0;
    const Segment& s = segments_[readSegment_];
    const std::uint64_t fileEnd = s.size;
    const std::uint64_t have = readOffset_ + readBuffer_.size();
    if (have >= fileEnd)
        return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(need, kReadChunk), fileEnd - have));
    const std::size_t old = readBuffer_.size();
    readBuffer_.resize(old + want);
    const ssize_t r = ::pread(readFd_, readBuffer_.data() + old, want, static_cast<off_t>(have));
    readBuffer_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(r, 0)));
    return readBuffer_.size() - readPos_ >= need;
}

bool DiskQueue::Next(Message& m)
{
    // Buffered appends are flushed first so the reader can see them.
    if (!writeBuffer_.empty()) {
        std::string ignored;
        Flush(ignored);
    }
    for (;;) {
        if (readSegment_ >= segments_.size())
            return false;
        const Segment& s = segments_[readSegment_];
        if (readFd_ < 0) {
            readFd_ = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
            readOffset_ = 0;
            readBuffer_.clear();
            readPos_ = 0;
            if (readFd_ < 0)
                return false;
        }
        // At the end of a segment, reading moves on unless this is the newest one, which may still
        // grow.
        if (readOffset_ + readPos_ >= s.size) {
            if (readSegment_ + 1 >= segments_.size())
                return false; // all read; more may come
            ::close(readFd_);
            readFd_ = -1;
            ++readSegment_;
            // A segment the reader has left can now be deleted if it is fully acknowledged.
            DeleteAcknowledgedSegments();
            continue;
        }
        if (!FillReadBuffer(kHeader))
            return false;
        const std::uint32_t length = Load<std::uint32_t>(readBuffer_.data() + readPos_);
        if (!FillReadBuffer(kHeader + length))
            return false;
        const char* body = readBuffer_.data() + readPos_ + kHeader;
        const auto seq = Load<std::uint64_t>(body);
        const auto topicLength = Load<std::uint16_t>(body + 8);
        readPos_ += kHeader + length;
        // Skips records already returned or acknowledged. For example, after Rewind with acked 12,
        // records 10-12 are passed over.
        if (seq <= readSeq_ || seq <= acked_)
            continue;
        readSeq_ = seq;
        m.seq = seq;
        m.topic.assign(body + kBodyFixed, topicLength);
        // The payload is the rest of the body after the fixed part and the topic.
        m.payload.assign(body + kBodyFixed + topicLength, length - kBodyFixed - topicLength);
        return true;
    }
}

} // namespace publish
