#include "canvas/PrintText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "toolkit/EventLoop.h"

namespace canvas {

namespace {

// The texts of the values that have no digits.
bool NonFiniteText(double value, std::string& text)
{
    if (std::isnan(value))
        text = "NAN";
    else if (std::isinf(value))
        text = value < 0 ? "-INF" : "INF";
    else
        return false;
    return true;
}

// Lays out the shortest round-trip digits that to_chars wrote in scientific form
// ("-d.ddde+XX") as plain decimals, or in the short exponent form for magnitudes that
// would need more than 15 integer digits or more than 5 leading zeros.
std::string FromScientific(const char* first, const char* last)
{
    const std::string s(first, last);
    const std::size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    const bool negative = s[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    std::string text = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        return text + "E" + std::to_string(exponent);
    }
    if (exponent < 0)
        return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits)
        return text + digits + std::string(integerDigits - digits.size(), '0');
    return text + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

template <typename Real>
std::string Shortest(Real value)
{
    std::string text;
    if (NonFiniteText(value, text))
        return text;
    if (value == 0)
        return "0"; // also for -0
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    return FromScientific(buffer, result.ptr);
}

} // namespace

std::string ShortestText(double value) { return Shortest(value); }
std::string ShortestText(float value) { return Shortest(value); }

std::string RoundedText(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return ShortestText(std::nearbyint(value * scale) / scale);
}

std::string FixedText(double value, int decimals)
{
    std::string text;
    if (NonFiniteText(value, text))
        return text;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    text = buffer;
    // A negative value that rounds to zero reads as zero.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string PrintText(float Data, const std::string& UnitStr, int StrLength, float aRate,
                      float bRate)
{
    std::string unit = UnitStr;
    std::string text;
    if (!NonFiniteText(Data, text)) {
        if (Data > 1000) {
            Data = Data / 1000;
            unit = " K" + unit;
        }
        // Products and quotients in double: a single times a single is exact there, and
        // a rounded count of thousandths divided by 1000 is the nearest double to the
        // decimal, whose shortest text is that decimal.
        const double n = std::nearbyint(static_cast<double>(Data) * aRate);
        text = ShortestText(n / bRate);
        if (text.find('.') == std::string::npos && text.find_first_of("NI") == std::string::npos)
            text += ".0";
    }
    if (StrLength >= 0 && text.size() > static_cast<std::size_t>(StrLength))
        text.resize(static_cast<std::size_t>(StrLength));
    return text + unit;
}

void PrintText(Canvas& Target, int x, int y, float Data, const std::string& UnitStr,
               int StrLength, float aRate, float bRate)
{
    Target.TextOut(x, y, PrintText(Data, UnitStr, StrLength, aRate, bRate));
}

std::string TestTimeStatusText(double TestTime)
{
    if (!std::isfinite(TestTime) || std::fabs(TestTime) > 3.0e6)
        return "Test Time: ";
    const toolkit::DateTimeFields f = toolkit::DecodeDateTime(TestTime);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return std::string("Test Time: ") + buffer;
}

std::string TimestampStatusText(float Time_Stamp)
{
    return "Timestamp:" + ShortestText(Time_Stamp);
}

} // namespace canvas
