#include "recorder/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/Canvas.h"
#include "toolkit/Controls.h"
#include "toolkit/EventLoop.h"

namespace recorder {

namespace {

bool IsPercent(const std::string& unit)
{
    const auto first = unit.find_first_not_of(' ');
    return first != std::string::npos && unit.compare(first, unit.find_last_not_of(' ') - first + 1, "%") == 0;
}

} // namespace

std::string ValueText(double value, const std::string& unit, int width)
{
    if (std::isnan(value))
        return kNoValueText;
    if (std::isinf(value))
        return (value < 0 ? "-inf" : "inf") + unit;
    // Decimals kept: four below 10 (and for negative values), three from 10 up; a
    // fraction shown in percent keeps two fewer, so 0.0318 % reads 3.18.
    const bool percent = IsPercent(unit);
    int decimals = value >= 10 ? 3 : 4;
    double v = value;
    std::string u = unit;
    if (std::fabs(v) > 1000) {
        v /= 1000;
        u = " K" + u;
    }
    if (percent) {
        v *= 100;
        decimals -= 2;
    }
    char text[64];
    const double scale = decimals == 4 ? 10000 : decimals == 3 ? 1000 : decimals == 2 ? 100 : 10;
    const double scaled = v * scale;
    if (std::fabs(scaled) >= 9.0e15) {
        // Beyond fixed notation: only from a damaged file.
        std::snprintf(text, sizeof text, "%.3g", v);
        return text + u;
    }
    // Halves to even, as the current rounding mode does; below 2^53 the rounded value
    // divided back is the nearest double to the decimal text, which "%.*f" then writes.
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(std::llrint(scaled)) / scale);
    std::string t = text;
    // Trailing zeros go, one decimal stays.
    const auto point = t.find('.');
    while (t.size() > point + 2 && t.back() == '0')
        t.pop_back();
    // Cut to the width, but never into the digits before the point.
    const std::size_t keep = std::max<std::size_t>(width < 0 ? t.size() : static_cast<std::size_t>(width), point);
    if (t.size() > keep)
        t.resize(keep);
    if (t.back() == '.')
        t.pop_back();
    return t + u;
}

void ShowPanelValue(toolkit::Control& panel, const std::string& unit, int width, float value)
{
    panel.setCaption(ValueText(value, unit, width));
}

void ShowLabelValue(toolkit::Control& label, const std::string& unit, int width, float value)
{
    label.setCaption(ValueText(value, unit, width));
}

void DrawValueText(canvas::Canvas& surface, int x, int y, int width, const std::string& unit, double value)
{
    surface.TextOut(x, y, ValueText(value, unit, width));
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
