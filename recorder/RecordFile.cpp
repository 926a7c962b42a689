#include "recorder/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recorder {

namespace {

std::string Failure(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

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

bool ReadAll(int fd, void* data, std::size_t size, off_t offset)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, offset);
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

constexpr off_t kBlockBytes = sizeof(RecordBlockType);

} // namespace

void PadName(const std::string& text, char (&field)[kNameField])
{
    std::memset(field, ' ', kNameField);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), kNameField));
}

std::string FieldToString(const char (&field)[kNameField])
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const char* begin = field;
    const char* end = field + kNameField;
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    return std::string(begin, end);
}

bool HasKnownExtension(const std::string& name, const std::string& extension)
{
    if (name.size() < 4 || extension.size() != 4)
        return false;
    auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    const std::string e(extension);
    const char a = e[1], b = e[2], c = e[3];
    // The seven spellings: lower, upper, and five mixed ones.
    const std::string spellings[] = {
        {'.', a, b, c},         {'.', up(a), up(b), up(c)}, {'.', up(a), b, c},
        {'.', up(a), up(b), c}, {'.', a, up(b), up(c)},     {'.', a, b, up(c)},
        {'.', up(a), b, up(c)}};
    const std::string tail = name.substr(name.size() - 4);
    return std::find(std::begin(spellings), std::end(spellings), tail) != std::end(spellings);
}

std::string WithRecordExtension(const std::string& name)
{
    return HasKnownExtension(name, ".kqb") ? name : name + ".kqb";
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw RecordFileError(Failure("Cannot create", path));
    Close();
    fd_ = fd;
    path_ = path;
}

void RecordWriter::WriteFirstBlock()
{
    WriteBlock(0);
}

void RecordWriter::Fill(const RecordControlType& recording, int block, std::int32_t count)
{
    const std::size_t first = static_cast<std::size_t>(block) * kBlockSamples;
    for (int k = 0; k < kChannels; ++k)
        std::memcpy(block_->Values[k], recording.Values[k].data() + first, sizeof block_->Values[k]);
    std::memcpy(block_->Times, recording.Times.data() + first, sizeof block_->Times);
    block_->Count = count;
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
    const int last = std::clamp(count / kBlockSamples, 0, std::max(capacityBlocks - 1, 0));
    struct stat st {};
    if (fd_ < 0)
        throw RecordFileError("No record file is open");
    if (fstat(fd_, &st) != 0)
        throw RecordFileError(Failure("Cannot read the size of", path_));
    const int onDisk = static_cast<int>(st.st_size / kBlockBytes);
    // The last block on disk may be partial: rewrite it and every block after it.
    const int first = onDisk > last ? last : std::max(onDisk - 1, 0);
    for (int b = first; b <= last; ++b) {
        Fill(recording, b, count);
        WriteBlock(b);
    }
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
    fd_ = -1;
}

// --- Reader ---------------------------------------------------------------------------

OpenResult ReadRecordFile(const std::string& path, RecordControlType& into)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RecordFileError(Failure("Cannot open", path));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        throw RecordFileError(Failure("Cannot read the size of", path));

    OpenResult result;
    result.blocksInFile = static_cast<int>(std::min<off_t>(st.st_size / kBlockBytes, 1 << 30));
    const int capacityBlocks = static_cast<int>(into.Times.size() / kBlockSamples);
    result.blocksRead = std::min(result.blocksInFile, capacityBlocks);

    auto block = std::make_unique<RecordBlockType>();
    for (int r = 0; r < result.blocksRead; ++r) {
        if (!ReadAll(fd, block.get(), sizeof(RecordBlockType), r * kBlockBytes))
            throw RecordFileError(Failure("Cannot read", path));
        const std::size_t first = static_cast<std::size_t>(r) * kBlockSamples;
        for (int k = 0; k < kChannels; ++k)
            std::memcpy(into.Values[k].data() + first, block->Values[k], sizeof block->Values[k]);
        std::memcpy(into.Times.data() + first, block->Times, sizeof block->Times);
    }
    if (result.blocksRead > 0) {
        for (int k = 0; k < kChannels; ++k) {
            into.PlaceName[k] = FieldToString(block->PlaceName[k]);
            into.UnitName[k] = FieldToString(block->UnitName[k]);
        }
        // Only samples that were read can be shown.
        const std::int64_t held = static_cast<std::int64_t>(result.blocksRead) * kBlockSamples;
        into.LastIndex = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(block->Count) - 1, -1, held - 1));
    } else {
        into.LastIndex = -1;
    }
    into.Active = -1;
    return result;
}

} // namespace recorder
