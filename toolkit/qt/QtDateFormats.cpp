#include "toolkit/qt/QtDateFormats.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "toolkit/EventLoop.h"

namespace toolkit::qt {

namespace {

bool HasOwnForms(const QLocale &locale) {
    return locale.language() != QLocale::C;
}

QDate DateOf(const DateTimeFields &f) {
    return QDate(f.year, f.month, f.day);
}

} // namespace

std::string QtDateFormats::ShortDate(double value) const {
    if (!HasOwnForms(locale_))
        return DateFormats::ShortDate(value);
    return locale_.toString(DateOf(DecodeDateTime(value)), QLocale::ShortFormat).toStdString();
}

std::string QtDateFormats::DateTime(double value) const {
    if (!HasOwnForms(locale_))
        return DateFormats::DateTime(value);
    const DateTimeFields f = DecodeDateTime(value);
    // The long time form shows the seconds; its time zone (bracketed in some locales)
    // says nothing about a measurement. A day period ("B", as in Taiwan's form) is not a
    // field Qt fills in: without it the hours read as on a 24-hour clock.
    QString time = locale_.timeFormat(QLocale::LongFormat);
    time.remove(QRegularExpression(QStringLiteral("\\s*[\\[(]?\\bt+\\b[\\])]?")));
    time.remove(QRegularExpression(QStringLiteral("\\bB+\\s*")));
    time = time.trimmed();
    return (locale_.toString(DateOf(f), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale_.toString(QTime(f.hour, f.minute, f.second), time))
        .toStdString();
}

} // namespace toolkit::qt
