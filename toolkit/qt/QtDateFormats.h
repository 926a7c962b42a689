#pragma once
#include <QLocale>

#include "toolkit/DateFormats.h"

namespace toolkit::qt {

// Dates in the forms of a locale (the user's by default): its short date, and its short
// date with its long time (without the time zone). The C locale keeps the ISO forms.
class QtDateFormats : public DateFormats {
public:
    explicit QtDateFormats(QLocale locale = QLocale::system()) : locale_(std::move(locale)) {}
    std::string ShortDate(double value) const override;
    std::string DateTime(double value) const override;

private:
    QLocale locale_;
};

} // namespace toolkit::qt
