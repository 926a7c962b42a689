#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyzer/trend/TrendLogger.h"

namespace analyzer::trend {

// The column file beside a trend log ("FILE.csv.columns"): the log's lines as binary
// numbers, so that a long log opens without reading its text. It is a copy and nothing
// more: it is used only while the log is exactly as it was when the copy was last
// written (same file, size and change times), and may be deleted at any time.
//
//   64 bytes   "PATRCOL1", header line length, values per row, rows,
//              and the log's device, inode, size, mtime and ctime
//   the log's header line
//   rows       start (int64), count (int32), min/avg/max of each parameter (float32)
//
// Native byte order: the file is made and read on one machine.

std::string ColumnsPath(const std::string& logPath);

// The column file of a log, mapped for reading. Open is false when there is none or it
// does not match the log open as `logFd`, with this header line (without its LF), as
// that log is now.
class ColumnFileView {
public:
    ColumnFileView() = default;
    ColumnFileView(const ColumnFileView&) = delete;
    ColumnFileView& operator=(const ColumnFileView&) = delete;
    ~ColumnFileView();

    bool Open(const std::string& logPath, int logFd, const std::string& header);

    std::size_t lines() const { return lines_; }
    std::size_t parameters() const { return values_ / 3; }
    std::int64_t start(std::size_t line) const;
    int count(std::size_t line) const;
    // Minimum, average and maximum of a parameter (its index in the header's order).
    void Get(std::size_t line, std::size_t parameter, float out[3]) const;

private:
    const char* Row(std::size_t line) const { return rows_ + line * rowBytes_; }

    void* map_ = nullptr;
    std::size_t mapBytes_ = 0;
    const char* rows_ = nullptr;
    std::size_t rowBytes_ = 0, lines_ = 0, values_ = 0;
};

// Keeps the column file of a log in step while the log is written. Failures never stop
// the log: the column file is then removed and the log opens from its text.
class TrendColumnsWriter {
public:
    TrendColumnsWriter() = default;
    TrendColumnsWriter(const TrendColumnsWriter&) = delete;
    TrendColumnsWriter& operator=(const TrendColumnsWriter&) = delete;
    ~TrendColumnsWriter();

    // For the log open as `logFd` with this header line. A column file that matches the
    // log is continued; otherwise it is made again from the log's lines.
    void Open(const std::string& logPath, int logFd, const std::string& header);
    // The row of an interval whose line was written to the log.
    void Queue(const TrendInterval& interval);
    // Writes the queued rows and records the log as it is now (after its lines were
    // written).
    void Commit();
    void Close();
    // Removes the column file: the log's last lines were not all written.
    void Discard();

private:
    bool WriteHead();

    int fd_ = -1;
    int logFd_ = -1;
    std::string path_;
    std::uint32_t headerBytes_ = 0;
    std::uint32_t values_ = 0;
    std::uint64_t rows_ = 0;
    std::string pending_;
    std::uint64_t pendingRows_ = 0;
};

} // namespace analyzer::trend
