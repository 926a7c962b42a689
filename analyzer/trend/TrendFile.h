#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "analyzer/trend/TrendColumns.h"
#include "analyzer/trend/TrendLogger.h"

namespace analyzer::trend {

// The trend log file: CSV that spreadsheets and pandas read as it stands.
//
//   start,count,U1 min [V],U1 avg [V],U1 max [V],...,Q max [var]
//   2026-12-13T14:05:00+01:00,12,229.81,230.02,230.3,...
//   2026-12-13T14:05:01+01:00,0,,,,...
//
// One line per interval, in order: its start as local time with the UTC offset, the
// number of measurements in it, then minimum, average and maximum of each parameter
// ("." decimals, the shortest text that reads back as the same float). An interval
// without measurements has count 0 and empty values; a parameter that had no value in
// an interval (every measurement gave NaN) has empty fields. Lines end in LF.

// The header line (with its LF) of a log of these parameters.
std::string HeaderLine(const std::vector<TrendParameter>& parameters);
// The line (with its LF) of one interval.
void AppendIntervalLine(std::string& line, const TrendInterval& interval);

// "2026-12-13T14:05:00+01:00": the time in the local time zone with its offset.
std::string IsoTime(std::int64_t unixSeconds);
// Reads an ISO 8601 time with a UTC offset ("Z" or +hh:mm) back into seconds since
// 1970; also without seconds or without offset (then local time). Nothing when the
// text is not such a time.
std::optional<std::int64_t> ParseIsoTime(const std::string& text);

// Appends interval lines to a log file. Each line is written at once and made durable
// (synced to the disk) on a thread of the writer's own, so a slow disk never holds up
// the measurement; a sync still under way when the next lines come is waited for only
// then. A power cut thus loses at most the interval in progress and lines whose sync had
// not ended. Beside the log the writer keeps its column file (TrendColumns.h).
class TrendFileWriter {
public:
    TrendFileWriter() = default;
    TrendFileWriter(const TrendFileWriter&) = delete;
    TrendFileWriter& operator=(const TrendFileWriter&) = delete;
    ~TrendFileWriter();

    // Opens `path` for a log with this header line. A new or empty file gets the header.
    // An existing log goes on after its last complete line: its header must be this one,
    // and a torn last line (a crash in the middle of a write) is cut away; tornBytes()
    // tells how many bytes that was. False with the reason in `error`.
    bool Open(const std::string& path, const std::string& header, std::string& error);
    // Writes the interval's line and has it synced. False with the reason in `error`,
    // also when an earlier line's sync failed.
    bool Append(const TrendInterval& interval, std::string& error);
    // The same in two steps, for intervals that close together (a catch-up after the
    // machine slept): lines are queued, then written at once.
    void Queue(const TrendInterval& interval);
    bool Flush(std::string& error);
    // Waits until every line written is on the disk. False with the reason in `error`.
    bool Sync(std::string& error);
    // Syncs what was written and closes the file.
    void Close();

    // The start of the last complete line of a resumed log.
    std::optional<std::int64_t> lastStart() const { return lastStart_; }
    std::size_t tornBytes() const { return tornBytes_; }
    int linesWritten() const { return lines_; }

private:
    bool WriteAll(const std::string& bytes, std::string& error);
    void SyncLoop();
    void StopSyncing();

    int fd_ = -1;
    std::string path_;
    std::string line_;
    std::optional<std::int64_t> lastStart_;
    std::size_t tornBytes_ = 0;
    int lines_ = 0;
    int queued_ = 0;
    TrendColumnsWriter columns_;

    // The sync thread: `wanted` counts writes asking for a sync, `synced` those a
    // finished sync covered.
    std::thread syncer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t wanted_ = 0, synced_ = 0;
    bool stopping_ = false;
    std::string syncError_;
};

} // namespace analyzer::trend
