/*
 * Formats values as JSON text fragments and converts between Unix seconds and local civil time.
 * Each Append function only appends to the caller's string. The time functions share UtcOffsetAt,
 * a per-thread cache of the local UTC offset. AppendIsoTimeMs shifts a moment by that offset and
 * splits it into date and clock fields through CivilFromDays. UnixFromLocalDays goes the other
 * way.
 */
#include "publish/Json.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace publish {

namespace {

// Fills the digits from the right and pads with zeros: (7, 2) gives "07". Digits beyond `width`
// are lost: (12345, 4) gives "2345". Width may not exceed the 12-char buffer.
void AppendDigits(std::string& out, int value, int width)
{
    char buf[12];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buf[i] = static_cast<char>('0' + value % 10);
    out.append(buf, static_cast<std::size_t>(width));
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    // Counts days in 400-year eras that begin on a March 1. Because of this, the leap day falls at
    // the end of each year of the era.
    z += 719468;
    // Rounds toward minus infinity, so negative day counts land in the earlier era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so mp 10 and 11 are January and February. Those months belong
    // to the following civil year, which is why the next line adds one to the year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// The local time zone's offset from UTC at a moment, in seconds. localtime_r asks the
// time zone (and takes its lock) each time: the answer is kept per quarter hour, the
// step in which offsets change.
long UtcOffsetAt(std::int64_t t)
{
    // Each thread keeps its own cache. INT64_MIN never matches a real quarter, so the first call
    // always asks localtime_r.
    thread_local std::int64_t cachedQuarter = INT64_MIN;
    thread_local long cachedOffset = 0;
    // Floor division: t = -1 gives quarter -1, not 0.
    const std::int64_t quarter = t >= 0 ? t / 900 : (t - 899) / 900;
    if (quarter != cachedQuarter) {
        const auto tt = static_cast<std::time_t>(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        // tm_gmtoff is in seconds east of UTC.
        cachedOffset = tm.tm_gmtoff;
        cachedQuarter = quarter;
    }
    return cachedOffset;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void AppendJsonNumber(std::string& out, float value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    // Without a format argument, to_chars writes the shortest text that reads back to the same
    // value. 32 chars hold any float or double.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendJsonNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendJsonInteger(std::string& out, std::int64_t value)
{
    // 24 chars hold the longest int64 text, which is 20 chars for INT64_MIN.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendIsoTimeMs(std::string& out, double unixSeconds)
{
    double whole = std::floor(unixSeconds);
    // Rounding can reach 1000. For example, 12.9996 gives lround(999.6) = 1000, so the carry makes
    // this 13 s and 0 ms.
    int ms = static_cast<int>(std::lround((unixSeconds - whole) * 1000.0));
    if (ms >= 1000) {
        ms -= 1000;
        whole += 1;
    }
    const auto t = static_cast<std::int64_t>(whole);
    const long off = UtcOffsetAt(t);
    const std::int64_t local = t + off;
    // Floor division keeps secondOfDay in 0..86399 for moments before 1970.
    const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const auto secondOfDay = static_cast<int>(local - days * 86400);
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    AppendDigits(out, year, 4);
    out += '-';
    AppendDigits(out, month, 2);
    out += '-';
    AppendDigits(out, day, 2);
    out += 'T';
    AppendDigits(out, secondOfDay / 3600, 2);
    out += ':';
    AppendDigits(out, secondOfDay / 60 % 60, 2);
    out += ':';
    AppendDigits(out, secondOfDay % 60, 2);
    out += '.';
    AppendDigits(out, ms, 3);
    // The offset prints as hours and minutes, with seconds dropped: -16200 gives "-04:30".
    long a = off;
    out += a < 0 ? '-' : '+';
    a = a < 0 ? -a : a;
    AppendDigits(out, static_cast<int>(a / 3600), 2);
    out += ':';
    AppendDigits(out, static_cast<int>(a / 60 % 60), 2);
}

std::string IsoTimeMs(double unixSeconds)
{
    std::string s;
    // 29 is the length of a result such as "2026-12-13T14:05:00.250+01:00".
    s.reserve(29);
    AppendIsoTimeMs(s, unixSeconds);
    return s;
}

double UnixFromLocalDays(double localDays)
{
    // Days since 1899-12-30 of local time; 25569 days lie between that and 1970-01-01.
    const double local = (localDays - 25569.0) * 86400.0;
    const double whole = std::floor(local);
    const auto l = static_cast<std::int64_t>(whole);
    // The moment whose local time this is: the offset of the moment found must be the
    // one it was found with (a second try settles a change of offset in between).
    std::int64_t t = l - UtcOffsetAt(l);
    t = l - UtcOffsetAt(t);
    return static_cast<double>(t) + (local - whole);
}

double UnixNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace publish
