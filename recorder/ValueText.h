#pragma once
#include <string>

namespace canvas {
class Canvas;
}
namespace toolkit {
class Control;
}

namespace recorder {

// The short text of a measured value as the panels and labels show it: three
// decimals from 10 up, four below (and for negative values), a fraction shown in
// percent for the unit "%", " K" before the unit above 1000, cut to `width` characters
// and followed by the unit. 12345 W at width 6 reads "12.345 KW".
std::string ValueText(float value, const std::string& unit, int width);

// The same with the multiplier and divisor given (the chart's statistics).
std::string ValueText(double value, const std::string& unit, int width, double multiplier, double divisor);

// The Panel page's value panels: the caption becomes the value text.
void ShowPanelValue(toolkit::Control& panel, const std::string& unit, int width, float value);
// The chart strips' value labels: the same, except that a unit of "%" is recognised
// with blanks around it (the strips pass " " + unit).
void ShowLabelValue(toolkit::Control& label, const std::string& unit, int width, float value);
// The value text with the given divisor and multiplier, its top-left corner at (x, y).
void DrawValueText(canvas::Canvas& surface, int x, int y, double divisor, double multiplier, int width,
                   const std::string& unit, double value);

// Texts of a date-time value (days since 1899-12-30): "2026-01-01 12:00:00",
// "2026-01-01" and "12:00:00".
std::string DateTimeText(double value);
std::string DateText(double value);
std::string TimeText(double value);

} // namespace recorder
