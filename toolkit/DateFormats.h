#pragma once
#include <string>

namespace toolkit {

// How the user writes a date and a date with its time. The Qt back end takes the
// forms of the user's locale; without a window, and where the locale has none of its
// own (the C locale), they are ISO 8601: "2026-12-13" and "2026-12-13 09:05:07".
// Values are days since 1899-12-30 with the time as fraction.
class DateFormats {
public:
    virtual ~DateFormats() = default;
    virtual std::string ShortDate(double value) const;
    virtual std::string DateTime(double value) const;
};

// The ISO forms.
const DateFormats &IsoDateFormats();

} // namespace toolkit
