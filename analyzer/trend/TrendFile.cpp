/*
 * Formats intervals as CSV lines and appends them to the log, with fdatasync run on a thread of
 * the writer's own. Open writes or checks the header, cuts a torn last line, opens the column file
 * and starts that thread. Queue builds lines and column rows; Flush writes them in one pass,
 * commits the column file and raises wanted_, which wakes SyncLoop. Sync waits until synced_
 * catches up, and Close stops the thread, which first syncs anything still pending. Times are
 * written by IsoTime and read back by ParseIsoTime.
 */
#include "analyzer/trend/TrendFile.h"

#include "analyzer/trend/FileBytes.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analyzer::trend {

namespace {

// to_chars without a format gives the shortest text that reads back as the same float; 32 bytes
// hold any float.
void AppendFloat(std::string& s, float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// 24 bytes hold the 19 digits and sign of any long long.
void AppendInt(std::string& s, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Writes only the last two digits; the year goes through AppendInt.
void AppendTwoDigits(std::string& s, int v)
{
    s += static_cast<char>('0' + v / 10 % 10);
    s += static_cast<char>('0' + v % 10);
}

// Reads errno, so it must come right after the failing call.
std::string SystemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

// A parameter named U1 with unit V gives ",U1 min [V],U1 avg [V],U1 max [V]"; without a unit the
// brackets are left out. SplitColumn in TrendLog.cpp takes these apart again.
std::string HeaderLine(const std::vector<TrendParameter>& parameters)
{
    std::string h = "start,count";
    for (const TrendParameter& p : parameters)
        for (const char* kind : {" min", " avg", " max"}) {
            h += ',';
            h += p.name;
            h += kind;
            if (!p.unit.empty())
                h += " [" + p.unit + "]";
        }
    return h + "\n";
}

// Reserves 25 characters, the length for a four-digit year, which is the only length LineTime
// reads without the slow path.
std::string IsoTime(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string s;
    s.reserve(25);
    AppendInt(s, tm.tm_year + 1900);
    s += '-';
    AppendTwoDigits(s, tm.tm_mon + 1);
    s += '-';
    AppendTwoDigits(s, tm.tm_mday);
    s += 'T';
    AppendTwoDigits(s, tm.tm_hour);
    s += ':';
    AppendTwoDigits(s, tm.tm_min);
    s += ':';
    AppendTwoDigits(s, tm.tm_sec);
    // tm_gmtoff is the zone's offset east of UTC at that moment, daylight saving included. For
    // example, −16200 s gives "-" then 16200 / 3600 = 4 and 16200 / 60 % 60 = 30, so "-04:30".
    long off = tm.tm_gmtoff;
    s += off < 0 ? '-' : '+';
    off = off < 0 ? -off : off;
    AppendTwoDigits(s, static_cast<int>(off / 3600));
    s += ':';
    AppendTwoDigits(s, static_cast<int>(off / 60 % 60));
    return s;
}

// Up to six numbers joined by "--T::"; a space may stand for the T. Three numbers are a date
// alone, five leave out the seconds, and four are rejected.
std::optional<std::int64_t> ParseIsoTime(const std::string& text)
{
    int f[6] = {0, 0, 0, 0, 0, 0};
    static constexpr char kSeparators[] = "--T::";
    const char* p = text.data();
    const char* end = p + text.size();
    int fields = 0;
    for (; fields < 6; ++fields) {
        if (fields > 0) {
            // A missing separator ends the numbers rather than failing; what follows must then be
            // an offset or nothing.
            if (p == end || !(*p == kSeparators[fields - 1] || (fields == 3 && *p == ' ')))
                break;
            ++p;
        }
        const auto r = std::from_chars(p, end, f[fields]);
        if (r.ec != std::errc() || r.ptr == p)
            return std::nullopt;
        p = r.ptr;
    }
    if (fields < 3 || (fields > 3 && fields < 5))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = f[0] - 1900;
    tm.tm_mon = f[1] - 1;
    tm.tm_mday = f[2];
    tm.tm_hour = f[3];
    tm.tm_min = f[4];
    tm.tm_sec = f[5];
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 60)
        return std::nullopt;
    // Without an offset the fields are local time; tm_isdst −1 lets mktime decide whether daylight
    // saving applies.
    if (p == end) {
        tm.tm_isdst = -1;
        const std::time_t t = mktime(&tm);
        return t == static_cast<std::time_t>(-1) ? std::nullopt : std::optional<std::int64_t>(t);
    }
    long offset = 0;
    if (*p == 'Z' && p + 1 == end) {
        offset = 0;
    } else if ((*p == '+' || *p == '-') && end - p == 6 && p[3] == ':') {
        int hh = 0, mm = 0;
        if (std::from_chars(p + 1, p + 3, hh).ptr != p + 3 || std::from_chars(p + 4, p + 6, mm).ptr != p + 6)
            return std::nullopt;
        offset = (*p == '-' ? -1 : 1) * (hh * 3600L + mm * 60L);
    } else {
        return std::nullopt;
    }
    // timegm reads the fields as UTC, and subtracting the offset gives the instant. For example,
    // 14:05 at +01:00 becomes 14:05 UTC minus 3600 s.
    return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

// Empty intervals and parameters still get three fields each, so every line has the header's comma
// count, which ParseLines checks.
void AppendIntervalLine(std::string& line, const TrendInterval& interval)
{
    line += IsoTime(interval.start);
    line += ',';
    AppendInt(line, interval.count);
    for (const ParameterStatistics& s : *interval.statistics) {
        if (interval.count == 0 || s.n == 0) {
            line += ",,,";
            continue;
        }
        line += ',';
        AppendFloat(line, s.min);
        line += ',';
        AppendFloat(line, s.avg);
        line += ',';
        AppendFloat(line, s.max);
    }
    line += '\n';
}

TrendFileWriter::~TrendFileWriter() { Close(); }

void TrendFileWriter::Close()
{
    // The thread must be stopped before the descriptor closes, since SyncLoop calls fdatasync on
    // fd_.
    StopSyncing();
    columns_.Close();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TrendFileWriter::StopSyncing()
{
    if (!syncer_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the waiting predicate sees it. The join then waits for the final
        // sync of anything pending.
        stopping_ = true;
    }
    changed_.notify_all();
    syncer_.join();
}

void TrendFileWriter::SyncLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The mutex is held except during fdatasync, so Flush can raise wanted_ while a sync runs.
        changed_.wait(lock, [this] { return stopping_ || wanted_ > synced_; });
        // When stopping with writes still unsynced, it syncs once more before returning.
        if (wanted_ == synced_)
            return; // stopping, and everything written is synced
        // One sync covers every write before it, however many asked meanwhile.
        const std::uint64_t target = wanted_;
        lock.unlock();
        const int rc = fdatasync(fd_);
        const int error = errno;
        lock.lock();
        // Only the first sync error is kept. synced_ still advances after a failure, so waiters
        // wake and find the error in syncError_.
        if (rc != 0 && syncError_.empty())
            syncError_ = "cannot sync " + path_ + ": " + std::strerror(error);
        synced_ = target;
        changed_.notify_all();
    }
}

bool TrendFileWriter::Sync(std::string& error)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a running thread (never opened, or closed), this returns at once. A sync error stays
    // reported until the next Open.
    changed_.wait(lock, [this] { return synced_ == wanted_ || !syncer_.joinable(); });
    if (!syncError_.empty()) {
        error = syncError_;
        return false;
    }
    return true;
}

// Writes at the file offset, which Open left at the end of the file, and carries on after short
// writes.
bool TrendFileWriter::WriteAll(const std::string& bytes, std::string& error)
{
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            error = SystemError("cannot write", path_);
            return false;
        }
        p += w, n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool TrendFileWriter::Open(const std::string& path, const std::string& header, std::string& error)
{
    Close();
    path_ = path;
    lastStart_.reset();
    tornBytes_ = 0;
    lines_ = 0;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = SystemError("cannot open", path);
        return false;
    }
    wanted_ = synced_ = 0;
    stopping_ = false;
    syncError_.clear();
    // The thread starts before the checks below, so on the failure returns after this point it
    // keeps running until Close.
    syncer_ = std::thread([this] { SyncLoop(); });
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        error = SystemError("cannot read", path);
        return false;
    }
    const off_t size = st.st_size;
    // A new file's header is synced here directly, before the column file is opened for it.
    if (size == 0) {
        if (lseek(fd_, 0, SEEK_END) < 0 || !WriteAll(header, error))
            return false;
        if (fdatasync(fd_) != 0) {
            error = SystemError("cannot sync", path);
            return false;
        }
        columns_.Open(path, fd_, header);
        return true;
    }
    // An existing log: the same header, then whole lines up to the last LF.
    std::string first(std::min<off_t>(size, static_cast<off_t>(header.size())), '\0');
    if (!ReadFullyAt(fd_, first.data(), first.size(), 0)) {
        error = SystemError("cannot read", path);
        return false;
    }
    if (first != header) {
        error = path + " is not a trend log of these parameters (its first line differs); "
                       "choose another file";
        return false;
    }
    // The tail holds the last LF: a line is at most a few kilobytes.
    off_t lastLf = -1, from = size;
    std::vector<char> tail;
    // Reads 64 KiB, then 256 KiB, 1 MiB and so on from the end until an LF turns up or the whole
    // file has been read.
    for (off_t chunk = 1 << 16; lastLf < 0; chunk *= 4) {
        from = size > chunk ? size - chunk : 0;
        tail.resize(static_cast<std::size_t>(size - from));
        if (!ReadFullyAt(fd_, tail.data(), tail.size(), from)) {
            error = SystemError("cannot read", path);
            return false;
        }
        for (off_t i = static_cast<off_t>(tail.size()) - 1; i >= 0; --i)
            if (tail[static_cast<std::size_t>(i)] == '\n') {
                lastLf = from + i;
                break;
            }
        if (from == 0)
            break;
    }
    // header.size() − 1 is the position of the header's LF; no LF (−1) or only an earlier one
    // means the header is incomplete.
    if (lastLf < static_cast<off_t>(header.size()) - 1) {
        // Only a torn header: the file was never a log.
        error = path + " is not a trend log (no complete first line)";
        return false;
    }
    tornBytes_ = static_cast<std::size_t>(size - (lastLf + 1));
    // The torn bytes are cut and the cut synced before anything is appended after them.
    if (tornBytes_ > 0 && (ftruncate(fd_, lastLf + 1) != 0 || fdatasync(fd_) != 0)) {
        error = SystemError("cannot cut the torn last line of", path);
        return false;
    }
    // The start time of the last complete line, when there is one.
    if (lastLf > static_cast<off_t>(header.size()) - 1) {
        const std::size_t end = static_cast<std::size_t>(lastLf - from);
        std::size_t begin = end;
        while (begin > 0 && tail[begin - 1] != '\n')
            --begin;
        const std::string line(tail.data() + begin, tail.data() + end);
        // The time is the first cell; lastStart_ is left empty when it does not parse.
        lastStart_ = ParseIsoTime(line.substr(0, line.find(',')));
    }
    if (lseek(fd_, 0, SEEK_END) < 0) {
        error = SystemError("cannot append to", path);
        return false;
    }
    // Opened after the cut, so the column file is matched against the log as it now is.
    columns_.Open(path, fd_, header);
    return true;
}

void TrendFileWriter::Queue(const TrendInterval& interval)
{
    AppendIntervalLine(line_, interval);
    columns_.Queue(interval);
    ++queued_;
}

bool TrendFileWriter::Flush(std::string& error)
{
    if (queued_ == 0)
        return true;
    if (fd_ < 0) {
        error = "no log file open";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An earlier sync error fails the flush before anything is written; line_ and queued_ are
        // then kept.
        if (!syncError_.empty()) {
            error = syncError_;
            return false;
        }
    }
    // line_ is cleared either way. After a failed write the log may hold part of the lines, so the
    // column file is removed.
    const bool ok = WriteAll(line_, error);
    line_.clear();
    if (!ok)
        columns_.Discard();
    if (ok) {
        lines_ += queued_;
        // Commit follows the write so the column head records the log's new size. There is one
        // wanted_ increment per flush, however many lines it held.
        columns_.Commit();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++wanted_;
        }
        changed_.notify_all();
    }
    queued_ = 0;
    return ok;
}

bool TrendFileWriter::Append(const TrendInterval& interval, std::string& error)
{
    Queue(interval);
    return Flush(error);
}

} // namespace analyzer::trend
