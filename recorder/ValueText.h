#pragma once
#include <string>

namespace recorder {

// The short text of a measured value as the panels and labels show it: three
// decimals from 10 up, four below (and for negative values), a fraction shown in
// percent for the unit "%", " K" before the unit above 1000, cut to `width` characters
// and followed by the unit. 12345 W at width 6 reads "12.345 KW".
std::string ValueText(float value, const std::string& unit, int width);

// The same with the multiplier and divisor given (the chart's statistics).
std::string ValueText(float value, const std::string& unit, int width, double multiplier,
                      double divisor);

} // namespace recorder
