#include "recorder/ValueText.h"

#include <cmath>
#include <cstdio>

#include "canvas/Canvas.h"
#include "toolkit/Controls.h"
#include "toolkit/EventLoop.h"

namespace recorder {

namespace {

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string LabelText(float value, const std::string& unit, const std::string& percentTest, int width)
{
    double multiplier = 1000, divisor = 1000;
    if (!(value >= 10))
        multiplier = divisor = 10000;
    if (percentTest == "%")
        divisor /= 100;
    return ValueText(value, unit, width, multiplier, divisor);
}

} // namespace

std::string ValueText(float value, const std::string& unit, int width)
{
    return LabelText(value, unit, unit, width);
}

std::string ValueText(double value, const std::string& unit, int width, double multiplier, double divisor)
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

void ShowPanelValue(toolkit::Control& panel, const std::string& unit, int width, float value)
{
    panel.setCaption(LabelText(value, unit, unit, width));
}

void ShowLabelValue(toolkit::Control& label, const std::string& unit, int width, float value)
{
    label.setCaption(LabelText(value, unit, Trimmed(unit), width));
}

void DrawValueText(canvas::Canvas& surface, int x, int y, double divisor, double multiplier, int width,
                   const std::string& unit, double value)
{
    surface.TextOut(x, y, ValueText(value, unit, width, multiplier, divisor));
}

std::string DateTimeText(double value)
{
    return DateText(value) + " " + TimeText(value);
}

std::string DateText(double value)
{
    const toolkit::DateTimeFields f = toolkit::DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    return text;
}

std::string TimeText(double value)
{
    const toolkit::DateTimeFields f = toolkit::DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", f.hour, f.minute, f.second);
    return text;
}

} // namespace recorder
