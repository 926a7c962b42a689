#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/RecordingCanvas.h"
#include "recorder/ValueText.h"
#include "toolkit/Controls.h"

// Every value text routine on one table: the panels' (unit as given), the strips' labels
// (" " + unit), and the statistics table's drawn text, at the panels' width 6 and the
// table's width 5. All of them follow one rule, so a "%" channel reads the same in the
// strips and in the statistics table.
TEST(ValueText, OneRuleForPanelsStripsAndStatistics)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* unit;
        const char* width6;
        const char* width5;
    };
    const Case cases[] = {
        {230.456f, "V", "230.45V", "230.4V"},
        {10, "V", "10.0V", "10.0V"},
        {9.87654f, "V", "9.8765V", "9.876V"},
        {9.99999f, "V", "10.0V", "10.0V"},
        {-3.14159f, "A", "-3.141A", "-3.14A"},
        {0, "Hz", "0.0Hz", "0.0Hz"},
        // A fraction shown in percent, small and large.
        {0.0318f, "%", "3.18%", "3.18%"},
        {0.05f, "%", "5.0%", "5.0%"},
        {0.999f, "%", "99.9%", "99.9%"},
        {-0.0123f, "%", "-1.23%", "-1.23%"},
        {12.5f, "%", "1250.0%", "1250%"},
        // Thousands: never cut into the digits before the point, no point left last.
        {12345, "W", "12.345 KW", "12.34 KW"},
        {1234567, "W", "1234.5 KW", "1234 KW"},
        {12345678, "W", "12345 KW", "12345 KW"},
        {123456792, "W", "123456 KW", "123456 KW"},
        {-1234567, "W", "-1234 KW", "-1234 KW"},
        {-2500, "W", "-2.5 KW", "-2.5 KW"},
        // No unit.
        {0.9634f, "", "0.9634", "0.963"},
        {1500, "", "1.5 K", "1.5 K"},
        // Values that are no finite number.
        {nan, "V", "---", "---"},
        {nan, "%", "---", "---"},
        {inf, "W", "infW", "infW"},
        {-inf, "%", "-inf%", "-inf%"},
        {3e38f, "V", "3e+35 KV", "3e+35 KV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.unit);
        const std::string unit = c.unit, text6 = c.width6, text5 = c.width5;
        EXPECT_EQ(recorder::ValueText(c.value, unit, 6), text6);
        EXPECT_EQ(recorder::ValueText(c.value, unit, 5), text5);

        toolkit::Label panel, label;
        recorder::ShowPanelValue(panel, unit, 6, c.value);
        EXPECT_EQ(panel.caption(), text6);
        // The strips' blank before the unit changes nothing else.
        recorder::ShowLabelValue(label, " " + unit, 6, c.value);
        const bool noValue = text6 == recorder::kNoValueText;
        EXPECT_EQ(label.caption(), noValue ? text6 : text6.substr(0, text6.size() - unit.size()) + " " + unit);

        canvas::RecordingCanvas surface;
        recorder::DrawValueText(surface, 12, 34, 5, unit, c.value);
        ASSERT_EQ(surface.texts().size(), 1u);
        EXPECT_EQ(surface.texts()[0]->text, text5);
        EXPECT_EQ(surface.texts()[0]->textPos(), (canvas::Point{12, 34}));
    }
}

// The statistics table's figures are doubles: the same rule as the floats of the panels.
TEST(ValueText, DoublesOfTheStatistics)
{
    EXPECT_EQ(recorder::ValueText(0.031849999999, "%", 5), "3.18%");
    EXPECT_EQ(recorder::ValueText(3086.25, "V", 5), "3.086 KV");
    EXPECT_EQ(recorder::ValueText(-4.5, "W", 5), "-4.5W");
    EXPECT_EQ(recorder::ValueText(std::nan(""), "W", 5), recorder::kNoValueText);
}
