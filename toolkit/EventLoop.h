#pragma once
#include <cstdint>

#include "toolkit/DateFormats.h"

namespace toolkit {

class Timer;

// The one UI thread's event loop, as the logic sees it. Every handler, timer and
// serial event runs on it. Back ends: the Qt event loop, and a virtual clock for tests.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Starts a fresh interval of the timer from now / stops it. Called by Timer only.
    virtual void startTimer(Timer& timer) = 0;
    virtual void stopTimer(Timer& timer) = 0;

    // Blocks the UI thread for the given time; no handler runs meanwhile.
    virtual void pause(int milliseconds) = 0;

    // Runs the events that are pending now (timers that are due, user input).
    virtual void processEvents() = 0;

    // Local date and time as days since 1899-12-30, the fraction being the time of day.
    virtual double now() const = 0;

    // A clock for measuring intervals, in milliseconds.
    virtual std::int64_t monotonicMs() const = 0;

    // How the user writes dates (ISO 8601 unless the back end knows the user's locale).
    virtual const DateFormats& dateFormats() const { return IsoDateFormats(); }
};

// Days since 1899-12-30 for a calendar date and time of day.
double EncodeDateTime(int year, int month, int day, int hour, int minute, double seconds);

// Calendar fields of a date-time value.
struct DateTimeFields {
    int year, month, day, hour, minute, second, millisecond;
};
// The fields of a value within the calendar (0001-01-01 to 9999-12-31, see
// IsCalendarDateTime). Values from damaged files can be anything: one before the first
// day gives 0001-01-01 00:00:00, one after the last day 9999-12-31 23:59:59.999, and
// NaN 1899-12-30 00:00:00.
DateTimeFields DecodeDateTime(double value);
// True when the value is a date-time of 0001-01-01 to 9999-12-31 (not NaN).
bool IsCalendarDateTime(double value);

// The current local time as a date-time value, from the system clock.
double SystemNow();

} // namespace toolkit
