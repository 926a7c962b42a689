#include "publish/Json.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace publish {

namespace {

void AppendDigits(std::string& out, int value, int width)
{
    char buf[12];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buf[i] = static_cast<char>('0' + value % 10);
    out.append(buf, static_cast<std::size_t>(width));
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
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendIsoTimeMs(std::string& out, double unixSeconds)
{
    double whole = std::floor(unixSeconds);
    int ms = static_cast<int>(std::lround((unixSeconds - whole) * 1000.0));
    if (ms >= 1000) {
        ms -= 1000;
        whole += 1;
    }
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm{};
    localtime_r(&t, &tm);
    AppendDigits(out, tm.tm_year + 1900, 4);
    out += '-';
    AppendDigits(out, tm.tm_mon + 1, 2);
    out += '-';
    AppendDigits(out, tm.tm_mday, 2);
    out += 'T';
    AppendDigits(out, tm.tm_hour, 2);
    out += ':';
    AppendDigits(out, tm.tm_min, 2);
    out += ':';
    AppendDigits(out, tm.tm_sec, 2);
    out += '.';
    AppendDigits(out, ms, 3);
    long off = tm.tm_gmtoff;
    out += off < 0 ? '-' : '+';
    off = off < 0 ? -off : off;
    AppendDigits(out, static_cast<int>(off / 3600), 2);
    out += ':';
    AppendDigits(out, static_cast<int>(off / 60 % 60), 2);
}

std::string IsoTimeMs(double unixSeconds)
{
    std::string s;
    s.reserve(29);
    AppendIsoTimeMs(s, unixSeconds);
    return s;
}

double UnixFromLocalDays(double localDays)
{
    // Days since 1899-12-30 of local time; 25569 days lie between that and 1970-01-01.
    const double local = (localDays - 25569.0) * 86400.0;
    const double whole = std::floor(local);
    const auto asUtc = static_cast<std::time_t>(whole);
    std::tm tm{};
    gmtime_r(&asUtc, &tm);
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm); // the broken-down local time back to UTC
    if (t == static_cast<std::time_t>(-1))
        return local;
    return static_cast<double>(t) + (local - whole);
}

double UnixNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace publish
