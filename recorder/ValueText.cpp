#include "recorder/ValueText.h"

#include <cmath>
#include <cstdio>

namespace recorder {

std::string ValueText(float value, const std::string& unit, int width)
{
    double multiplier = 1000, divisor = 1000;
    if (!(value >= 10))
        multiplier = divisor = 10000;
    if (unit == "%")
        divisor /= 100;
    return ValueText(value, unit, width, multiplier, divisor);
}

std::string ValueText(float value, const std::string& unit, int width, double multiplier,
                      double divisor)
{
    double v = value;
    std::string u = unit;
    if (v > 1000) {
        v /= 1000;
        u = " K" + u;
    }
    char text[64];
    const double scaled = v * multiplier;
    if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e18) {
        // Halves to even, as the current rounding mode does.
        const long long n = std::llrint(scaled);
        std::snprintf(text, sizeof text, "%.15g", static_cast<double>(n) / divisor);
    } else {
        std::snprintf(text, sizeof text, "%.15g", v); // not a number, infinite or huge
    }
    std::string t = text;
    if (t.find('.') == std::string::npos)
        t += ".0";
    if (width >= 0 && static_cast<int>(t.size()) > width)
        t.resize(static_cast<std::size_t>(width));
    return t + u;
}

} // namespace recorder
