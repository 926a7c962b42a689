/*
 * Checks the conversion between calendar fields and a day count. The whole part counts days from
 * 1899-12-30 and the fraction is the time of day. Values beyond the calendar decode to its first
 * or last instant, and NaN decodes to the zero day.
 */
#include <gtest/gtest.h>

#include <limits>

#include "toolkit/EventLoop.h"

TEST(DateTime, DayCountsSince18991230)
{
    struct Case {
        int y, mo, d, h, mi;
        double expected;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 2.0},
        {2000, 1, 1, 12, 0, 36526.5},
        {2026, 12, 13, 6, 0, 46369.25},
    };
    for (const auto& c : cases) {
        // Each case must round-trip: encoding gives the day count and decoding gives the fields
        // back. For example, 2000-01-01 12:00 is 36526 days plus 0.5 for noon.
        const double v = toolkit::EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, 0);
        EXPECT_DOUBLE_EQ(v, c.expected) << c.y << "-" << c.mo << "-" << c.d;
        const auto f = toolkit::DecodeDateTime(v);
        EXPECT_EQ(f.year, c.y);
        EXPECT_EQ(f.month, c.mo);
        EXPECT_EQ(f.day, c.d);
        EXPECT_EQ(f.hour, c.h);
        EXPECT_EQ(f.minute, c.mi);
    }
}

TEST(DateTime, ValuesOutsideTheCalendarDecodeToItsEnds)
{
    struct Case {
        double value;
        int y, mo, d, h, mi, s;
        bool inCalendar;
    } cases[] = {
        {-693593.0, 1, 1, 1, 0, 0, 0, true},
        {2958465.5, 9999, 12, 31, 12, 0, 0, true},
        {2958466.0, 9999, 12, 31, 23, 59, 59, false},
        {5.8e29, 9999, 12, 31, 23, 59, 59, false},
        {std::numeric_limits<double>::infinity(), 9999, 12, 31, 23, 59, 59, false},
        {-693594.0, 1, 1, 1, 0, 0, 0, false},
        {-1e300, 1, 1, 1, 0, 0, 0, false},
        {std::numeric_limits<double>::quiet_NaN(), 1899, 12, 30, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto f = toolkit::DecodeDateTime(c.value);
        EXPECT_EQ(f.year, c.y) << c.value;
        EXPECT_EQ(f.month, c.mo) << c.value;
        EXPECT_EQ(f.day, c.d) << c.value;
        EXPECT_EQ(f.hour, c.h) << c.value;
        EXPECT_EQ(f.minute, c.mi) << c.value;
        EXPECT_EQ(f.second, c.s) << c.value;
        // The exact first instant and noon of the last day are inside the calendar. The start of
        // the following day, anything larger or smaller, and NaN are reported as outside.
        EXPECT_EQ(toolkit::IsCalendarDateTime(c.value), c.inCalendar) << c.value;
    }
}
