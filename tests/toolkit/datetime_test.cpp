#include <gtest/gtest.h>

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
