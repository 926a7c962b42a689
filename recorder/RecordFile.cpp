/*
 * Reads and writes record files, which are runs of fixed 58408-byte blocks, each holding 1000
 * samples of all twelve channels, their times and the channel names. The writer keeps one block
 * buffer. Prepare sets its names and step, Create attaches a truncated file, and WriteFirstBlock
 * puts the buffer at block 0. Each Save then writes blocks straight from the recording's arrays
 * with vectored writes, so samples are never copied into the buffer. The reader does the reverse:
 * it scatters each block's values and times into the arrays and its trailing names and count into
 * a scratch block, and only the last block read is kept.
 */
#include "recorder/RecordFile.h"

#include "files/Extension.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace recorder {

namespace {

// Builds the message from errno, so it must run right after the failing call, before anything else
// can change errno.
std::string Failure(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes at an absolute offset, so the file position is never used. EINTR is retried, and a write
// of zero bytes counts as failure so the loop cannot spin forever.
bool WriteAll(int fd, const void* data, std::size_t size, off_t offset)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Writes the parts in one call where the system takes them all, the rest after.
bool WriteAllv(int fd, iovec* parts, int count, off_t offset)
{
    while (count > 0) {
        const ssize_t n = pwritev(fd, parts, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        offset += n;
        auto left = static_cast<std::size_t>(n);
        // Drops the parts the write covered whole. For example, with parts of 4000 bytes and n =
        // 6000, the first part is skipped and 2000 bytes are left to trim from the front of the
        // second.
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

// Mirrors WriteAllv for reading. A zero return means the file is shorter than the parts, which
// ends the read with false.
bool ReadAllv(int fd, iovec* parts, int count, off_t offset)
{
    while (count > 0) {
        const ssize_t n = preadv(fd, parts, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // an error, or the file ended early
        offset += n;
        auto left = static_cast<std::size_t>(n);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

// Kept as off_t so block * kBlockBytes is computed in the file-offset type. Block 899, for
// example, starts at 899 x 58408 = 52508792.
constexpr off_t kBlockBytes = sizeof(RecordBlockType);

} // namespace

void PadName(const std::string& text, char (&field)[kNameField])
{
    // Blank-fills first so a short name leaves spaces, not zeros, after its text; longer text is
    // cut at 100 bytes.
    std::memset(field, ' ', kNameField);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), kNameField));
}

std::string FieldToString(const char (&field)[kNameField])
{
    // Every byte up to the space, NUL included, counts as blank, so an all-zero or all-blank field
    // gives an empty string.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const char* begin = field;
    const char* end = field + kNameField;
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    return std::string(begin, end);
}

std::string WithRecordExtension(const std::string& name)
{
    return files::RecorderBlockExtension().Apply(name);
}

// --- Writer ---------------------------------------------------------------------------

RecordWriter::RecordWriter() : block_(std::make_unique<RecordBlockType>()) {}

RecordWriter::~RecordWriter()
{
    Close();
}

void RecordWriter::Prepare(const std::array<std::string, kChannels>& placeNames,
                           const std::array<std::string, kChannels>& unitNames,
                           std::uint8_t sampleStepIndex)
{
    std::memset(block_.get(), 0, sizeof(RecordBlockType));
    for (int k = 0; k < kChannels; ++k) {
        PadName(placeNames[k], block_->PlaceName[k]);
        PadName(unitNames[k], block_->UnitName[k]);
    }
    block_->SampleStepIndex = sampleStepIndex;
}

void RecordWriter::Create(const std::string& path)
{
    // Opened before Close, so a path that cannot be created leaves the previous file attached and
    // unchanged.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw RecordFileError(Failure("Cannot create", path));
    Close();
    fd_ = fd;
    path_ = path;
    blocks_ = 0;
}

void RecordWriter::WriteFirstBlock()
{
    WriteBlock(0);
    // Records block 0 as on disk; a larger count already held is never lowered.
    blocks_ = std::max(blocks_, 1);
}

void RecordWriter::WriteFrom(const RecordControlType& recording, int block, std::int32_t count)
{
    // The block's values and times go from the recording's arrays straight to the file,
    // with the buffer's names, step and count behind them: the same bytes as a refilled
    // buffer, copied once.
    const std::size_t first = static_cast<std::size_t>(block) * kBlockSamples;
    block_->Count = count;
    // Twelve 4000-byte value parts, the 8000-byte times and the 2408-byte tail from PlaceName on
    // follow the block's packed layout, 58408 bytes in all.
    iovec parts[kChannels + 2];
    for (int k = 0; k < kChannels; ++k)
        parts[k] = {const_cast<float*>(recording.Values[k].data() + first), sizeof block_->Values[k]};
    parts[kChannels] = {const_cast<double*>(recording.Times.data() + first), sizeof block_->Times};
    char* tail = reinterpret_cast<char*>(block_.get()) + offsetof(RecordBlockType, PlaceName);
    parts[kChannels + 1] = {tail, sizeof(RecordBlockType) - offsetof(RecordBlockType, PlaceName)};
    if (fd_ < 0)
        throw RecordFileError("No record file is open");
    if (!WriteAllv(fd_, parts, kChannels + 2, block * kBlockBytes))
        throw RecordFileError(Failure("Cannot write", path_));
}

void RecordWriter::WriteBlock(int block)
{
    if (fd_ < 0)
        throw RecordFileError("No record file is open");
    if (!WriteAll(fd_, block_.get(), sizeof(RecordBlockType), block * kBlockBytes))
        throw RecordFileError(Failure("Cannot write", path_));
}

void RecordWriter::Save(const RecordControlType& recording, std::int32_t count)
{
    // The block that holds the next sample; a full recording ends in its last block
    // (there is no block past the buffers' end).
    const int capacityBlocks = static_cast<int>(recording.Times.size() / kBlockSamples);
    // For example, count 2500 gives block 2. At full capacity, 900000 / 1000 = 900 is clamped to
    // 899, which is the last block there is.
    const int last = std::clamp(count / kBlockSamples, 0, std::max(capacityBlocks - 1, 0));
    // The file is this writer's own while attached: it knows how many blocks it holds.
    const int onDisk = blocks_;
    // The last block on disk may be partial: rewrite it and every block after it.
    const int first = onDisk > last ? last : std::max(onDisk - 1, 0);
    for (int b = first; b <= last; ++b)
        WriteFrom(recording, b, count);
    blocks_ = std::max(blocks_, last + 1);
}

void RecordWriter::Sync()
{
    if (fd_ >= 0)
        fdatasync(fd_);
}

void RecordWriter::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Reset so a second Close, including the destructor's, does not close the descriptor again.
    fd_ = -1;
}

// --- Reader ---------------------------------------------------------------------------

OpenResult ReadRecordFile(const std::string& path, RecordControlType& into)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RecordFileError(Failure("Cannot open", path));
    // Closes the descriptor on every exit, including each throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        throw RecordFileError(Failure("Cannot read the size of", path));

    OpenResult result;
    // The division ignores a trailing partial block, and the cap keeps the count within int.
    result.blocksInFile = static_cast<int>(std::min<off_t>(st.st_size / kBlockBytes, 1 << 30));
    const int capacityBlocks = static_cast<int>(into.Times.size() / kBlockSamples);
    // Blocks beyond the arrays' capacity are left unread and reported through truncated().
    result.blocksRead = std::min(result.blocksInFile, capacityBlocks);

    // Each block's values and times go from the file straight into the arrays; its
    // names, step and count into the buffer, where the last block's stay.
    auto block = std::make_unique<RecordBlockType>();
    char* tail = reinterpret_cast<char*>(block.get()) + offsetof(RecordBlockType, PlaceName);
    for (int r = 0; r < result.blocksRead; ++r) {
        const std::size_t first = static_cast<std::size_t>(r) * kBlockSamples;
        iovec parts[kChannels + 2];
        for (int k = 0; k < kChannels; ++k)
            parts[k] = {into.Values[k].data() + first, sizeof block->Values[k]};
        parts[kChannels] = {into.Times.data() + first, sizeof block->Times};
        parts[kChannels + 1] = {tail, sizeof(RecordBlockType) - offsetof(RecordBlockType, PlaceName)};
        if (!ReadAllv(fd, parts, kChannels + 2, r * kBlockBytes))
            throw RecordFileError(Failure("Cannot read", path));
    }
    if (result.blocksRead > 0) {
        for (int k = 0; k < kChannels; ++k) {
            into.PlaceName[k] = FieldToString(block->PlaceName[k]);
            into.UnitName[k] = FieldToString(block->UnitName[k]);
        }
        // Only samples that were read can be shown.
        const std::int64_t held = static_cast<std::int64_t>(result.blocksRead) * kBlockSamples;
        // For example, a last block with Count 2500 gives 2499, but if only two blocks were read
        // it is held to 1999. Count 0 gives -1.
        into.LastIndex = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(block->Count) - 1, -1, held - 1));
    } else {
        into.LastIndex = -1;
    }
    into.Active = -1;
    return result;
}

} // namespace recorder
