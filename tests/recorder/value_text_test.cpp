#include <gtest/gtest.h>

#include <cmath>

#include "canvas/RecordingCanvas.h"
#include "recorder/ValueText.h"
#include "toolkit/Controls.h"

// Every value text routine on one table: the panels' (unit as given), the strips'
// labels (" " + unit, "%" recognised with its blank) and the chart's drawn text with
// the panels' multiplier and divisor given, all at width 6.
TEST(ValueText, PanelLabelAndDrawnTexts)
{
    struct Case {
        float value;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {230.456f, "V", "230.45V"},  {0.05f, "%", "5.0%"},        {12345, "W", "12.345 KW"},
        {-3.14159f, "A", "-3.141A"}, {1234567, "W", "1234.5 KW"}, {10, "V", "10.0V"},
        {9.87654f, "V", "9.8765V"},  {9.99999f, "V", "10.0V"},    {0, "Hz", "0.0Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string unit = c.unit, text = c.text;
        EXPECT_EQ(recorder::ValueText(c.value, unit, 6), text);

        toolkit::Label panel, label;
        recorder::ShowPanelValue(panel, unit, 6, c.value);
        EXPECT_EQ(panel.caption(), text);
        recorder::ShowLabelValue(label, " " + unit, 6, c.value);
        EXPECT_EQ(label.caption(), text.substr(0, text.size() - unit.size()) + " " + unit);

        const bool small = !(c.value >= 10);
        const double multiplier = small ? 10000 : 1000;
        const double divisor = multiplier / (unit == "%" ? 100 : 1);
        canvas::RecordingCanvas surface;
        recorder::DrawValueText(surface, 12, 34, divisor, multiplier, 6, unit, c.value);
        ASSERT_EQ(surface.texts().size(), 1u);
        EXPECT_EQ(surface.texts()[0]->text, text);
        EXPECT_EQ(surface.texts()[0]->textPos(), (canvas::Point{12, 34}));
    }
    // The panels take "%" only as it is: " %" is a unit like any other.
    toolkit::Label panel;
    recorder::ShowPanelValue(panel, " %", 6, 0.05f);
    EXPECT_EQ(panel.caption(), "0.05 %");
    // The chart's statistics: multiplier and divisor 1000 at width 5.
    EXPECT_EQ(recorder::ValueText(9.87654, "V", 5, 1000, 1000), "9.877V");
    // Values that are no number still give a text.
    EXPECT_FALSE(recorder::ValueText(std::nanf(""), "V", 6).empty());
    EXPECT_FALSE(recorder::ValueText(3e38f, "V", 6).empty());
}
