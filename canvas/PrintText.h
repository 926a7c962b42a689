#pragma once
#include <string>

#include "canvas/Canvas.h"

// Value texts shared by the views, the reports and the status bar.

namespace canvas {

// Shortest decimal text that reads back as the same number, "." as decimal separator:
// 50 gives "50", 3.33 "3.33", 0.1f "0.1". Very large or very small magnitudes (decimal
// exponent 15 and above, or below -5) are written as "1.5E20", "2E-7". Not-a-number
// and infinities give "NAN", "INF" and "-INF".
std::string ShortestText(double value);
std::string ShortestText(float value);

// Shortest text of value rounded to `decimals` places (halves to even): 49.9876 with 2
// gives "49.99", 50.0 gives "50".
std::string RoundedText(double value, int decimals);

// Always `decimals` places: 0 with 1 gives "0.0", -120 gives "-120.0".
std::string FixedText(double value, int decimals);

// One value as the views print it:
// 1. above 1000 the value is divided by 1000 and " K" goes in front of the unit (" V"
//    becomes " K V", "W" becomes " KW"); negative values are never scaled;
// 2. n = Data x aRate rounded (halves to even), and the number text is the shortest
//    text of n / bRate;
// 3. a text without "." gets ".0";
// 4. the number is cut (not rounded) to its first StrLength characters and the unit
//    follows.
// So (1000, 1000) shows three decimals, (100, 100) two, and (1000, 100) a fraction
// times 10 as a percentage with two decimals: 123.4567 with (1000, 1000), 6 and " V"
// gives "123.45 V". A value that is not a number gives "NAN" (or "INF", "-INF") cut
// the same way, followed by the unit.
std::string PrintText(float Data, const std::string& UnitStr, int StrLength, float aRate,
                      float bRate);

// Draws that text with the current font and background, top-left corner at (x, y).
void PrintText(Canvas& Target, int x, int y, float Data, const std::string& UnitStr,
               int StrLength, float aRate, float bRate);

// Status bar texts of a refresh: "Test Time: " with the local date and time of the
// measurement (TestTime, days since 1899-12-30) as "yyyy-mm-dd hh:mm:ss", and
// "Timestamp:" with the shortest text of the instrument's time stamp.
std::string TestTimeStatusText(double TestTime);
std::string TimestampStatusText(float Time_Stamp);

} // namespace canvas
