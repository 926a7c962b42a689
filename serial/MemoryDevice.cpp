/*
 * Implements an in-memory serial line and its near-end handle. The far end queues bytes with
 * arrive(), and when a clock paces the line each byte is stamped with the microsecond its
 * character finishes arriving. The handle's queueCount and read see only bytes whose stamp has
 * passed. The line holds all shared state (receive queue, error bits, settings, records of opens,
 * writes and purges), and admits one open handle at a time. A MemoryDevice only remembers whether
 * it holds the line open; every call but open fails or does nothing while it does not, and the
 * line's failure flags make the matching calls fail.
 */
#include "serial/MemoryDevice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace serial {

namespace {

int defaultErrno(OpenError kind)
{
    switch (kind) {
    case OpenError::Ok:
        return 0;
    case OpenError::NotFound:
        return ENOENT;
    case OpenError::PermissionDenied:
        return EACCES;
    case OpenError::Busy:
        return EBUSY;
    case OpenError::Other:
        break;
    }
    return EIO;
}

// Fills in the errno the kind implies when none was given (refuseErrno left at 0), so the result
// carries a strerror text; for example, Busy with 0 becomes EBUSY.
OpenResult failure(OpenError kind, int err)
{
    if (err == 0)
        err = defaultErrno(kind);
    return {kind, err, std::strerror(err)};
}

} // namespace

// --- MemoryLine --------------------------------------------------------------------

std::int64_t MemoryLine::nowUs() const
{
    return clock_ ? clock_() * 1000 : 0;
}

void MemoryLine::arrive(const std::vector<std::uint8_t>& bytes)
{
    if (!isOpen)
        return;
    if (!clock_) {
        for (std::uint8_t b : bytes) {
            rx_.push_back(b);
            // Unpaced bytes are due at the lowest time, so they count as arrived and stay ahead of
            // any paced byte if a clock is set later, keeping dueUs_ sorted for the binary search
            // in waiting().
            dueUs_.push_back(std::numeric_limits<std::int64_t>::min());
        }
        return;
    }
    // Ten bit times per character (start, eight data, stop), one after another.
    const int baud = settings.baudRate > 0 ? settings.baudRate : 9600;
    // Microseconds per character. At 10000 baud this is exactly 1000, so three bytes sent at time
    // 0 are due at 1000, 2000 and 3000 µs; at 9600 baud it is about 1041.7.
    const double charUs = 1e7 / baud;
    // A new burst starts no earlier than now but queues behind bytes still on their way, as
    // characters cannot overlap on one wire.
    lineFreeUs_ = std::max(lineFreeUs_, static_cast<double>(nowUs()));
    for (std::uint8_t b : bytes) {
        lineFreeUs_ += charUs;
        rx_.push_back(b);
        dueUs_.push_back(static_cast<std::int64_t>(std::ceil(lineFreeUs_)));
    }
}

void MemoryLine::arrive(std::string_view bytes)
{
    arrive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::size_t MemoryLine::waiting() const
{
    if (!clock_)
        return rx_.size();
    // Counts bytes due at or before now. dueUs_ never decreases, so upper_bound finds the first
    // byte still in flight.
    const auto end = std::upper_bound(dueUs_.begin(), dueUs_.end(), nowUs());
    return static_cast<std::size_t>(end - dueUs_.begin());
}

std::vector<std::uint8_t> MemoryLine::written() const
{
    std::vector<std::uint8_t> all;
    for (const auto& block : writes)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

std::size_t MemoryLine::take(std::uint8_t* buffer, std::size_t count)
{
    // Only arrived bytes can be taken; bytes in flight stay queued in order.
    const std::size_t n = std::min(count, waiting());
    std::copy_n(rx_.begin(), n, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    dueUs_.erase(dueUs_.begin(), dueUs_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void MemoryLine::discardWaiting()
{
    // Bytes still on their way are not in the driver yet and keep coming.
    const auto n = static_cast<std::ptrdiff_t>(waiting());
    rx_.erase(rx_.begin(), rx_.begin() + n);
    dueUs_.erase(dueUs_.begin(), dueUs_.begin() + n);
}

// --- MemoryDevice ------------------------------------------------------------------

MemoryDevice::~MemoryDevice()
{
    close();
}

OpenResult MemoryDevice::open(const std::string& path)
{
    // Drops this handle's own earlier open first, so reopening the same handle is not reported
    // busy; another handle holding the line still gives Busy.
    close();
    MemoryLine& l = *line_;
    // The checks run in this order: a forced refusal, then a wrong path, then the line already
    // held.
    if (l.refuseOpen != OpenError::Ok)
        return failure(l.refuseOpen, l.refuseErrno);
    if (!l.devicePath.empty() && path != l.devicePath)
        return failure(OpenError::NotFound, ENOENT);
    if (l.isOpen)
        return failure(OpenError::Busy, EBUSY);
    open_ = true;
    l.isOpen = true;
    l.openedPath = path;
    ++l.openCount;
    // Opening a tty raises DTR and RTS.
    if (!l.failModem)
        l.dtr = l.rts = true;
    // A freshly opened port starts empty.
    l.rx_.clear();
    l.dueUs_.clear();
    // Resetting the pacing origin means bytes that were in flight before the close no longer delay
    // new arrivals.
    l.lineFreeUs_ = 0;
    l.errors_ = 0;
    return {};
}

void MemoryDevice::close()
{
    if (!open_)
        return;
    open_ = false;
    // In-flight bytes go too; bytes sent while closed are dropped by arrive().
    line_->isOpen = false;
    line_->rx_.clear();
    line_->dueUs_.clear();
}

bool MemoryDevice::setQueueSizes(std::size_t, std::size_t)
{
    // The sizes are ignored; only the open state and failQueueSizes decide the result.
    return open_ && !line_->failQueueSizes;
}

bool MemoryDevice::configure(const LineSettings& settings)
{
    if (!open_)
        return false;
    line_->settings = settings;
    line_->configurations.push_back(settings);
    return true;
}

std::size_t MemoryDevice::queueCount()
{
    return open_ ? line_->waiting() : 0;
}

std::ptrdiff_t MemoryDevice::read(std::uint8_t* buffer, std::size_t count)
{
    if (!open_ || line_->failReads)
        return -1;
    return static_cast<std::ptrdiff_t>(line_->take(buffer, count));
}

bool MemoryDevice::write(const std::uint8_t* bytes, std::size_t count)
{
    if (!open_ || line_->failWrites)
        return false;
    std::vector<std::uint8_t> block(bytes, bytes + count);
    line_->writes.push_back(block);
    if (line_->OnWrite)
        line_->OnWrite(block);
    return true;
}

void MemoryDevice::purgeRx()
{
    if (!open_)
        return;
    ++line_->rxPurges;
    line_->discardWaiting();
}

void MemoryDevice::purgeTx()
{
    if (open_)
        ++line_->txPurges;
}

bool MemoryDevice::setDTR(bool on)
{
    if (!open_ || line_->failModem)
        return false;
    line_->dtr = on;
    return true;
}

bool MemoryDevice::setRTS(bool on)
{
    if (!open_ || line_->failModem)
        return false;
    line_->rts = on;
    return true;
}

bool MemoryDevice::modemStatus(std::uint32_t& status)
{
    if (!open_ || line_->failModem)
        return false;
    status = line_->modemStatus;
    return true;
}

std::uint32_t MemoryDevice::fetchErrors()
{
    if (!open_)
        return 0;
    // Hands over the accumulated error bits and clears them, so each raised error is reported by
    // one fetch.
    const std::uint32_t mask = line_->errors_;
    line_->errors_ = 0;
    return mask;
}

} // namespace serial
