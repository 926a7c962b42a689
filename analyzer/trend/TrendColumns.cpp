/*
 * Keeps a binary copy of a trend log's lines beside the log and reads it back. The writer's Open
 * continues a column file whose head still describes the log as it is now. Otherwise it empties
 * the file and rebuilds it from the log's text through ScanTrendLog. After that, Queue is called
 * once per interval and Commit once the log lines are written: Commit appends the rows, then
 * rewrites the head with the log's new size and times. Any failed write unlinks the file.
 * ColumnFileView maps a matching file read-only and copies fields out with memcpy, because rows
 * are packed without alignment.
 */
#include "analyzer/trend/TrendColumns.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analyzer/trend/FileBytes.h"
#include "analyzer/trend/TrendLog.h"

namespace analyzer::trend {

namespace {

// Compared byte for byte with the head's first eight bytes; there is no terminating NUL.
constexpr char kMagic[8] = {'P', 'A', 'T', 'R', 'C', 'O', 'L', '1'};

// Written and read as raw bytes: 8 + 4 + 4 + 8 + 3 × 8 + 2 × 8 adds up to 64 with no padding,
// which the static_assert checks.
struct Head {
    char magic[8];
    std::uint32_t headerBytes; // the log's header line, without its LF
    std::uint32_t values;      // floats per row: 3 per parameter
    std::uint64_t rows;
    // The log as the last write of this file left it.
    std::uint64_t dev, ino, size;
    std::int64_t mtimeNs, ctimeNs;
};
static_assert(sizeof(Head) == 64);

// 12 bytes, the start followed directly by the count; rows are assembled with memcpy, so nothing
// pads between them.
constexpr std::size_t kRowHead = sizeof(std::int64_t) + sizeof(std::int32_t);

// With two parameters (6 values) a row is 12 + 6 × 4 = 36 bytes.
std::size_t RowBytes(std::uint32_t values) { return kRowHead + values * sizeof(float); }

// Times are kept in nanoseconds, so any append to the log changes size and mtime and makes a stale
// head stop matching.
void Describe(const struct stat& st, Head& head)
{
    head.dev = static_cast<std::uint64_t>(st.st_dev);
    head.ino = static_cast<std::uint64_t>(st.st_ino);
    head.size = static_cast<std::uint64_t>(st.st_size);
    head.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    head.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// HeaderLine's text ends in LF; the column file stores and compares the line without it.
std::string WithoutLf(const std::string& header)
{
    return !header.empty() && header.back() == '\n' ? header.substr(0, header.size() - 1) : header;
}

// The head of the column file open as `fd` when it belongs to the log open as `logFd`
// with this header line, as that log is now, and the file holds all its rows.
bool Matches(int fd, int logFd, const std::string& header, Head& head)
{
    // Rejects an unreadable head, a wrong magic, a header of another length, and heads with zero
    // values per row.
    struct stat st {}, logSt {};
    if (fstat(fd, &st) != 0 || fstat(logFd, &logSt) != 0 || !ReadFullyAt(fd, &head, sizeof head, 0) ||
        std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 || head.headerBytes != header.size() || head.values == 0)
        return false;
    Head now{};
    Describe(logSt, now);
    // The log must be the same file, unchanged since the head was last written.
    if (head.dev != now.dev || head.ino != now.ino || head.size != now.size || head.mtimeNs != now.mtimeNs ||
        head.ctimeNs != now.ctimeNs)
        return false;
    const std::uint64_t rowBytes = RowBytes(head.values);
    // The first test keeps rows × rowBytes from overflowing before the size test. The size must
    // match exactly, so bytes left past the counted rows also reject the file.
    if (head.rows > (std::numeric_limits<std::uint64_t>::max() - sizeof head - header.size()) / rowBytes ||
        static_cast<std::uint64_t>(st.st_size) != sizeof head + header.size() + head.rows * rowBytes)
        return false;
    // The header text is compared last, after the cheap checks have passed.
    std::string text(header.size(), '\0');
    return ReadFullyAt(fd, text.data(), text.size(), sizeof head) && text == header;
}

// `n` counts floats, not bytes; the row is appended at the end of `rows`.
void AppendRow(std::string& rows, std::int64_t start, std::int32_t count, const float* values, std::size_t n)
{
    const std::size_t at = rows.size();
    rows.resize(at + kRowHead + n * sizeof(float));
    std::memcpy(rows.data() + at, &start, sizeof start);
    std::memcpy(rows.data() + at + sizeof start, &count, sizeof count);
    std::memcpy(rows.data() + at + kRowHead, values, n * sizeof(float));
}

} // namespace

std::string ColumnsPath(const std::string& logPath) { return logPath + ".columns"; }

// Only Open maps, and only when there are rows, so an empty or unmatched file leaves nothing to
// unmap.
ColumnFileView::~ColumnFileView()
{
    if (map_)
        munmap(map_, mapBytes_);
}

// On success with zero rows, lines() is 0 and nothing is mapped. When mmap fails, Open is false
// and the counts stay as they were. Closing `fd` after mmap leaves the mapping valid.
bool ColumnFileView::Open(const std::string& logPath, int logFd, const std::string& header)
{
    const int fd = ::open(ColumnsPath(logPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Head head{};
    bool ok = Matches(fd, logFd, header, head);
    if (ok && head.rows > 0) {
        // Mapped rather than read: only the values asked for are touched, nothing is copied.
        rowBytes_ = RowBytes(head.values);
        mapBytes_ = sizeof head + header.size() + head.rows * rowBytes_;
        void* map = mmap(nullptr, mapBytes_, PROT_READ, MAP_PRIVATE, fd, 0);
        ok = map != MAP_FAILED;
        if (ok) {
            map_ = map;
            // Grid walks the rows in order, twice.
            madvise(map_, mapBytes_, MADV_SEQUENTIAL);
            rows_ = static_cast<const char*>(map_) + sizeof head + header.size();
        }
    }
    if (ok) {
        lines_ = head.rows;
        values_ = head.values;
    }
    ::close(fd);
    return ok;
}

// Offsets are 64 + header length + line × rowBytes, so they are not aligned for int64; hence
// memcpy. `line` must be below lines().
std::int64_t ColumnFileView::start(std::size_t line) const
{
    std::int64_t v;
    std::memcpy(&v, Row(line), sizeof v);
    return v;
}

int ColumnFileView::count(std::size_t line) const
{
    std::int32_t v;
    std::memcpy(&v, Row(line) + sizeof(std::int64_t), sizeof v);
    return v;
}

// Parameter p starts 12 + 12 × p bytes into the row.
void ColumnFileView::Get(std::size_t line, std::size_t parameter, float out[3]) const
{
    std::memcpy(out, Row(line) + kRowHead + 3 * parameter * sizeof(float), 3 * sizeof(float));
}

TrendColumnsWriter::~TrendColumnsWriter() { Close(); }

// Queued rows that were not committed are dropped here, not written.
void TrendColumnsWriter::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pending_.clear();
    pendingRows_ = 0;
}

// With the file gone, ColumnFileView::Open fails and the log is read from its text.
void TrendColumnsWriter::Discard()
{
    Close();
    ::unlink(path_.c_str());
}

// Records the log's stat as it is now, so it must run after the log lines it accounts for were
// written.
bool TrendColumnsWriter::WriteHead()
{
    struct stat st {};
    if (fstat(logFd_, &st) != 0)
        return false;
    Head head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.headerBytes = headerBytes_;
    head.values = values_;
    head.rows = rows_;
    Describe(st, head);
    return WriteFullyAt(fd_, &head, sizeof head, 0);
}

// `header` carries its LF; `text` and headerBytes_ do not.
void TrendColumnsWriter::Open(const std::string& logPath, int logFd, const std::string& header)
{
    Close();
    path_ = ColumnsPath(logPath);
    logFd_ = logFd;
    const std::string text = WithoutLf(header);
    headerBytes_ = static_cast<std::uint32_t>(text.size());
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // With fd_ at -1, Queue and Commit return at once.
    if (fd_ < 0)
        return; // a folder we may not write to: the log opens from its text
    Head head{};
    // A matching file goes on after its last recorded row.
    if (Matches(fd_, logFd, text, head)) {
        values_ = head.values;
        rows_ = head.rows;
        return;
    }
    // Made again: the header, then a row for every line the log already holds.
    std::vector<TrendParameter> parameters;
    std::string rows, error;
    std::uint64_t count = 0;
    struct stat logSt {};
    // Truncating first leaves no stale rows behind the rebuilt ones.
    if (ftruncate(fd_, 0) != 0 || fstat(logFd, &logSt) != 0) {
        Discard();
        return;
    }
    // A log longer than its header has lines. ScanTrendLog reopens the log by its path and parses
    // the text.
    if (static_cast<std::size_t>(logSt.st_size) > header.size()) {
        off_t at = static_cast<off_t>(sizeof(Head) + text.size());
        bool written = true;
        const bool read = ScanTrendLog(
            logPath, parameters,
            [&](std::int64_t start, int n, const float* values) {
                AppendRow(rows, start, n, values, 3 * parameters.size());
                ++count;
                // Buffered rows are written out every 4 MiB, so memory stays bounded however long
                // the log is.
                if (rows.size() >= (std::size_t{1} << 22)) {
                    written = written && WriteFullyAt(fd_, rows.data(), rows.size(), at);
                    at += static_cast<off_t>(rows.size());
                    rows.clear();
                }
            },
            error);
        // This also writes the rows still buffered below 4 MiB; a parse error or any failed write
        // removes the file.
        if (!read || !written || !WriteFullyAt(fd_, rows.data(), rows.size(), at)) {
            Discard();
            return;
        }
        values_ = static_cast<std::uint32_t>(3 * parameters.size());
    } else {
        // Only the header: three values per parameter, one parameter per three columns.
        std::uint32_t commas = 0;
        for (const char c : text)
            commas += c == ',';
        // Cells are commas + 1, and values are cells − 2. For example, "start,count,a min,a avg,a
        // max" has 4 commas, giving 3 values.
        values_ = commas >= 1 ? commas - 1 : 0;
    }
    rows_ = count;
    // The head is written last, so its row count and stat only ever describe rows already written.
    if (!WriteFullyAt(fd_, text.data(), text.size(), sizeof(Head)) || !WriteHead())
        Discard();
}

void TrendColumnsWriter::Queue(const TrendInterval& interval)
{
    if (fd_ < 0)
        return;
    const std::size_t parameters = interval.statistics->size();
    // Intervals with another parameter count than the file was made for end the file rather than
    // being written wrongly.
    if (3 * parameters != values_) {
        Discard();
        return;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values(3 * parameters, nan);
    for (std::size_t p = 0; p < parameters; ++p) {
        const ParameterStatistics& s = (*interval.statistics)[p];
        // NaN stands where the text has empty fields; Number turns empty fields into NaN too, so
        // both sources give the same values.
        if (interval.count > 0 && s.n > 0) {
            values[3 * p] = s.min;
            values[3 * p + 1] = s.avg;
            values[3 * p + 2] = s.max;
        }
    }
    AppendRow(pending_, interval.start, interval.count, values.data(), values.size());
    ++pendingRows_;
}

void TrendColumnsWriter::Commit()
{
    if (fd_ < 0)
        return;
    // Rows go right after the last committed row. A crash before the head is rewritten leaves a
    // size that no longer matches, so the view rejects the file.
    const off_t at = static_cast<off_t>(sizeof(Head) + headerBytes_ + rows_ * RowBytes(values_));
    if (!WriteFullyAt(fd_, pending_.data(), pending_.size(), at)) {
        Discard();
        return;
    }
    // The head is rewritten only after the rows are on the file, recording the log as it is after
    // Flush wrote its lines.
    rows_ += pendingRows_;
    pending_.clear();
    pendingRows_ = 0;
    if (!WriteHead())
        Discard();
}

} // namespace analyzer::trend
