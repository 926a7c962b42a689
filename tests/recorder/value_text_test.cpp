#include <gtest/gtest.h>

#include <cmath>

#include "recorder/ValueText.h"

TEST(ValueText, PanelTexts)
{
    struct Case {
        float value;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {230.456f, "V", "230.45V"}, {0.05f, "%", "5.0%"},       {12345, "W", "12.345 KW"},
        {-3.14159f, "A", "-3.141A"}, {1234567, "W", "1234.5 KW"}, {10, "V", "10.0V"},
        {9.87654f, "V", "9.8765V"},  {9.99999f, "V", "10.0V"},    {0, "Hz", "0.0Hz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recorder::ValueText(c.value, c.unit, 6), c.text) << c.value;
    // Values that are no number still give a text.
    EXPECT_FALSE(recorder::ValueText(std::nanf(""), "V", 6).empty());
    EXPECT_FALSE(recorder::ValueText(3e38f, "V", 6).empty());
}
