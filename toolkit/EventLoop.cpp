/*
 * Converts between civil dates and times and day-count values counted from 1899-12-30, with the
 * time of day as the fraction. Dates use proleptic Gregorian arithmetic based on 400-year eras.
 * Encoding adds the epoch offset to the days since 1970-01-01. Decoding clamps the value to years
 * 1 to 9999 and rounds the fraction to whole milliseconds before it splits it. SystemNow encodes
 * the local wall-clock time.
 */
#include "toolkit/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace toolkit {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Counting January and February as months of the previous year puts the leap day at the end of
    // the shifted year. For example, 1970-01-01 becomes month 11 of 1969 and gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// 1899-12-30 is 25569 days before 1970-01-01.
constexpr long long kEpochOffsetDays = 25569;

// 0001-01-01 and the day after 9999-12-31, in days since 1899-12-30.
constexpr double kFirstDay = -693593;
constexpr double kEndDay = 2958466;
// The last millisecond of 9999-12-31.
constexpr double kLastValue = kEndDay - 0.001 / 86400;

} // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, double seconds)
{
    const long long days = DaysFromCivil(year, static_cast<unsigned>(month),
                                         static_cast<unsigned>(day)) + kEpochOffsetDays;
    // Noon on 1970-01-01 gives 0 + 25569 + 43200 / 86400 = 25569.5.
    return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0;
}

bool IsCalendarDateTime(double value)
{
    return value >= kFirstDay && value < kEndDay;
}

DateTimeFields DecodeDateTime(double value)
{
    DateTimeFields f{};
    // Outside the calendar the day count would not fit the arithmetic below.
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, kFirstDay, kLastValue);
    double whole = std::floor(value);
    long long ms = std::llround((value - whole) * 86400000.0);
    // Rounding can reach a full day. For example, 25569.99999999999 rounds to 86400000 ms, which
    // becomes 00:00:00.000 of the next day instead of 24:00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += 1;
    }
    CivilFromDays(static_cast<long long>(whole) - kEpochOffsetDays, f.year, f.month, f.day);
    f.hour = static_cast<int>(ms / 3600000);
    f.minute = static_cast<int>(ms / 60000 % 60);
    f.second = static_cast<int>(ms / 1000 % 60);
    f.millisecond = static_cast<int>(ms % 1000);
    return f;
}

double SystemNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        now.time_since_epoch()).count() % 1000;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec + ms / 1000.0);
}

} // namespace toolkit
