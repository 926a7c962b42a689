#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {
class Edit;
}

namespace analyzer::instrument {

// The CT phase shift and the calibration phase travel as a delay at 50 Hz:
// degrees / 360 x 0.02 seconds.
float PhaseToDelay(double degrees);
double DelayToPhase(float seconds);

// A number as the settings frame shows it: the general format with up to `digits`
// significant digits, "." as the decimal separator ("0.100000001490116" for the
// single 0.1 at 15 digits; "30" for 30).
std::string FormatGeneral(double value, int digits = 15);

// The eight current range texts of an instrument whose largest range is Mode
// amperes: Mode / 200, 100, 50, 20, 10, 5, 2, 1, rounded to thousandths, ".0"
// added to a whole number, cut to five characters, then "A" (20 gives 0.1A ... 20.0A).
std::array<std::string, 8> CurrentRangeTexts(std::uint16_t Mode);

// A decimal number typed by the user: optional sign, digits with one decimal point
// (a "," is taken as the point too), blanks around allowed. Nothing for anything else.
std::optional<double> ParseDecimal(const std::string &text);
// A whole number: optional sign and digits, blanks around allowed.
std::optional<std::int64_t> ParseWhole(const std::string &text);

// What an edit accepts (InputType) and its range.
enum InputKind : std::int32_t {
    SignedDecimal = 0,
    UnsignedDecimal = 1,
    SignedInteger = 2,
    UnsignedInteger = 3,
};
struct InputLimits {
    std::int32_t InputType;
    double InputMin;
    double InputMax;
};

constexpr char32_t kBackspace = 8;

// The key filter shared by the settings edits: runs for every typed key with the
// limits of the edit it is typed into. A key that would take the value out of the
// range turns the text red and is refused (a backspace still goes through, so a
// number too large can be shortened); keys the edit's kind does not take are
// refused. `Key` becomes 0 when refused.
void KeyPress(toolkit::Edit &edit, const InputLimits &limits, char32_t &Key);

// Whether a whole text is a value the edit can hold: its kind's syntax and its range.
bool FitsLimits(const std::string &text, const InputLimits &limits);

} // namespace analyzer::instrument
