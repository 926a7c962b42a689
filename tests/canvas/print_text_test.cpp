/*
 * Tests the value-to-text helpers: PrintText's scaling, rounding, cutting and unit suffix, its
 * overload that draws on a canvas, the shortest, rounded and fixed number texts, and the status
 * panel strings. Table cases compare each result with its expected text and name the inputs when a
 * check fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "canvas/PrintText.h"
#include "canvas/RecordingCanvas.h"
#include "toolkit/EventLoop.h"

using namespace canvas;

TEST(PrintText, FormatsScalesAndCutsValues)
{
    struct Case {
        float data;
        const char* unit;
        int length;
        float aRate, bRate;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases fit this rule: the value is multiplied by aRate, rounded half to even, divided by
    // bRate, then cut to length characters. So 0.523 x 1000 = 523, / 100 = 5.23; 123.4567 gives
    // 123.457, cut to six as 123.45; 2.0e9 scaled down by 1000 reads 2000000, cut to 200000 before
    // " K".
    const Case cases[] = {
        {123.4567f, " V", 6, 1000, 1000, "123.45 V"},   // cut, not rounded
        {5.0f, " V", 6, 1000, 1000, "5.0 V"},           // a whole number gets ".0"
        {2500.0f, " W", 6, 1000, 1000, "2.5 K W"},      // above 1000: " K" before the unit
        {2500.0f, "W", 6, 1000, 1000, "2.5 KW"},
        {1000.0f, " V", 6, 1000, 1000, "1000.0 V"},     // 1000 itself is not scaled
        {-1500.0f, " W", 6, 1000, 1000, "-1500. W"},    // negative values are never scaled
        {0.523f, " %", 6, 1000, 100, "5.23 %"},         // a fraction x 10 as a percentage
        {1.414f, "%", 6, 1000, 10, "141.4%"},
        {5.01234f, " A", 6, 10000, 10000, "5.0123 A"},
        {0.866f, "  ", 6, 100, 100, "0.87  "},
        {230.0f, "V", 5, 10, 10, "230.0V"},
        {1.0f, "%", 5, 1000, 10, "100.0%"},
        {2.5f, "", 6, 1, 1, "2.0"},                     // halves go to the even neighbour
        {3.5f, "", 6, 1, 1, "4.0"},
        {-0.0001f, " V", 6, 1000, 1000, "0.0 V"},       // no "-0"
        {2.0e9f, " V", 6, 1000, 1000, "200000 K V"},
        {nan, " V", 6, 1000, 1000, "NAN V"},            // no digits to round
        {inf, " V", 6, 1000, 1000, "INF V"},
        {-inf, " V", 2, 1000, 1000, "-I V"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintText(c.data, c.unit, c.length, c.aRate, c.bRate), c.text)
            << c.data << " with (" << c.aRate << ", " << c.bRate << ")";
}

TEST(PrintText, DrawsTheTextAtItsTopLeftCorner)
{
    RecordingCanvas canvas;
    canvas.setFontColor(0x123456);
    // 2500 scaled down by 1000 gives "2.5 K W", drawn with its top-left at (40, 70) in the font
    // colour set before.
    PrintText(canvas, 40, 70, 2500.0f, " W", 6, 1000, 1000);
    ASSERT_EQ(canvas.texts().size(), 1u);
    const DrawOp& op = *canvas.texts().front();
    EXPECT_EQ(op.text, "2.5 K W");
    EXPECT_EQ(op.textPos(), (Point{40, 70}));
    EXPECT_EQ(op.font.color, 0x123456);
}

TEST(ValueTexts, ShortestRoundedAndFixedForms)
{
    EXPECT_EQ(ShortestText(50.0), "50");
    EXPECT_EQ(ShortestText(3.33), "3.33");
    // The float 0.1f prints as its own shortest form, 0.1, not the longer digits of its double
    // value.
    EXPECT_EQ(ShortestText(0.1f), "0.1"); // the float's own shortest form
    EXPECT_EQ(ShortestText(-0.0), "0");
    EXPECT_EQ(ShortestText(123456789012345.0), "123456789012345");
    // Very large and very small values switch to an exponent with a capital E, yet 0.00001 and a
    // 15-digit integer stay plain.
    EXPECT_EQ(ShortestText(1.5e20), "1.5E20");
    EXPECT_EQ(ShortestText(0.00001), "0.00001");
    EXPECT_EQ(ShortestText(2e-7), "2E-7");
    EXPECT_EQ(ShortestText(-std::numeric_limits<double>::infinity()), "-INF");

    EXPECT_EQ(RoundedText(49.98765, 3), "49.988");
    EXPECT_EQ(RoundedText(398.456f, 2), "398.46");
    // RoundedText drops trailing zeros, so 50.000 becomes 50.
    EXPECT_EQ(RoundedText(50.0f, 3), "50");

    EXPECT_EQ(FixedText(0.0, 1), "0.0");
    EXPECT_EQ(FixedText(-120.0, 1), "-120.0");
    EXPECT_EQ(FixedText(325.27, 1), "325.3");
    // -0.04 fixed to one decimal would read -0.0; the sign is dropped to give 0.0.
    EXPECT_EQ(FixedText(-0.04, 1), "0.0");
}

TEST(ValueTexts, StatusPanelTexts)
{
    EXPECT_EQ(TestTimeStatusText(toolkit::EncodeDateTime(2026, 12, 13, 9, 5, 7)),
              "Test Time: 2026-12-13 09:05:07");
    // A NaN time leaves nothing after the label.
    EXPECT_EQ(TestTimeStatusText(std::nan("")), "Test Time: ");
    // Timestamp texts have no space after the colon and use the float's shortest form.
    EXPECT_EQ(TimestampStatusText(12.5f), "Timestamp:12.5");
    EXPECT_EQ(TimestampStatusText(0.1f), "Timestamp:0.1");
}
