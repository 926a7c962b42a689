#pragma once
#include <string>

namespace canvas {
class Canvas;
}
namespace toolkit {
class Control;
}

namespace recorder {

// What a value that is no number (NaN: a channel no longer refreshed) reads as, in every
// value text, without a unit.
inline constexpr char kNoValueText[] = "---";

// The text of a measured value, one rule for the Panel page, the chart strips and the
// statistics table:
// - a unit of "%" (blanks around it allowed) shows a fraction in percent: 0.0318 reads
//   "3.18%";
// - a value of more than 1000 either way is shown in thousands with " K" before the unit;
// - the value (the fraction for "%") is rounded to three decimals from 10 up and to four
//   below (negative values too), halves to even, written without trailing zeros but with
//   at least one decimal, then cut to `width` characters; the cut never takes digits
//   before the point, and a point left last goes too;
// - the unit follows as given. 12345 W at width 6 reads "12.345 KW".
// NaN reads kNoValueText, infinities "inf" and "-inf" with the unit, and numbers too
// large for fixed notation three significant digits with an exponent.
std::string ValueText(double value, const std::string& unit, int width);

// The Panel page's value panels and the chart strips' value labels (the strips pass
// " " + unit): the caption becomes the value text.
void ShowPanelValue(toolkit::Control& panel, const std::string& unit, int width, float value);
void ShowLabelValue(toolkit::Control& label, const std::string& unit, int width, float value);
// The value text drawn with its top-left corner at (x, y) (the statistics table).
void DrawValueText(canvas::Canvas& surface, int x, int y, int width, const std::string& unit, double value);

// Texts of a date-time value (days since 1899-12-30): "2026-01-01 12:00:00",
// "2026-01-01" and "12:00:00".
std::string DateTimeText(double value);
std::string DateText(double value);
std::string TimeText(double value);

} // namespace recorder
