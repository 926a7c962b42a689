/*
 * Formats calendar values as ISO 8601 strings: DecodeDateTime splits the value into fields, and
 * snprintf pads them into the fixed "YYYY-MM-DD" and "YYYY-MM-DD hh:mm:ss" forms.
 */
#include "toolkit/DateFormats.h"

#include <cstdio>

#include "toolkit/EventLoop.h"

namespace toolkit {

std::string DateFormats::ShortDate(double value) const {
    const DateTimeFields f = DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    return text;
}

std::string DateFormats::DateTime(double value) const {
    const DateTimeFields f = DecodeDateTime(value);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return text;
}

const DateFormats &IsoDateFormats() {
    // A single instance is made on first use and shared by every caller.
    static const DateFormats iso;
    return iso;
}

} // namespace toolkit
