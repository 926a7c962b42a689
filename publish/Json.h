#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace publish {

// Small pieces of JSON text, appended to a string (no allocation beyond its growth).

// A JSON string in double quotes, with the characters JSON requires escaped.
void AppendJsonString(std::string& out, std::string_view text);
// A float as the shortest text that reads back as the same float; null for NaN and
// infinities (JSON has no such numbers).
void AppendJsonNumber(std::string& out, float value);
void AppendJsonNumber(std::string& out, double value);
void AppendJsonInteger(std::string& out, std::int64_t value);

// ISO 8601 local time with milliseconds and the UTC offset of that moment:
// "2026-12-13T14:05:00.250+01:00". unixSeconds: seconds since 1970 (UTC).
std::string IsoTimeMs(double unixSeconds);
void AppendIsoTimeMs(std::string& out, double unixSeconds);

// The programs' own date-time (days since 1899-12-30, local time) as seconds since 1970.
double UnixFromLocalDays(double localDays);

// Seconds since 1970 now.
double UnixNow();

} // namespace publish
