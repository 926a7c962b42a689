/*
 * Numeric helpers for the instrument settings: the phase/delay conversion at 50 Hz, number
 * formatting, the current range texts, parsing of typed numbers, and the checks that settings
 * edits apply. KeyPress judges each keystroke on its own, by the value the text would have with
 * the key appended. FitsLimits judges a whole text at save time, using the same ParseDecimal and
 * ParseWhole. No state is kept between calls.
 */
#include "analyzer/instrument/InstrumentValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "toolkit/Controls.h"

namespace analyzer::instrument {

namespace {

// One 50 Hz cycle is 0.02 s, so 30 degrees becomes 30 / 360 x 0.02 = 0.0016667 s and -30 becomes
// -0.0016667 s.
constexpr double kDegreesPerCycle = 360.0;
constexpr double kCycleSeconds = 0.02;

// Only spaces and tabs count as blanks. An all-blank text becomes empty, which the parsers then
// refuse.
std::string Trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// The value the key filter compares with the limits, in single precision: the text
// with the typed digit appended (the text alone for any other key); for an empty text
// or a lone "-", the typed digit's value (0 for any other key). A text that is not a
// number, such as "." or "-.", counts as 0 instead of failing.
double Candidate(const std::string &text, char32_t key) {
    if (text.empty() || text == "-")
        return IsDigit(key) ? double(key - U'0') : 0.0;
    std::string candidate = text;
    if (IsDigit(key))
        candidate += static_cast<char>(key);
    const std::optional<double> v = ParseDecimal(candidate);
    // The candidate is rounded to single precision before the comparison, so with a maximum of 30
    // the text "30.0000001" counts as exactly 30 and is accepted.
    return v ? static_cast<double>(static_cast<float>(*v)) : 0.0;
}

} // namespace

float PhaseToDelay(double degrees) {
    return static_cast<float>(degrees / kDegreesPerCycle * kCycleSeconds);
}

double DelayToPhase(float seconds) {
    return static_cast<double>(seconds) * kDegreesPerCycle / kCycleSeconds;
}

std::string FormatGeneral(double value, int digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    std::string s = text;
    // A negative zero, such as DelayToPhase(-0.0f), would print as "-0". It is shown as "0".
    return s == "-0" ? "0" : s;
}

std::array<std::string, 8> CurrentRangeTexts(std::uint16_t Mode) {
    static constexpr double kDivisors[8] = {200, 100, 50, 20, 10, 5, 2, 1};
    std::array<std::string, 8> texts;
    for (int k = 0; k < 8; ++k) {
        // nearbyint rounds ties to even in the default rounding mode.
        const double rounded = std::nearbyint(Mode / kDivisors[k] * 1000.0) / 1000.0;
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, rounded).ptr;
        std::string s(buffer, end);
        if (s.find('.') == std::string::npos)
            s += ".0";
        texts[k] = s.substr(0, 5) + "A";
    }
    return texts;
}

std::optional<double> ParseDecimal(const std::string &input) {
    std::string text = Trim(input);
    // std::from_chars refuses a leading '+', so it is dropped here.
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    bool digit = false, point = false;
    // Each character is vetted before from_chars runs. "1,5" becomes 1.5. "1.2.3", "1e3", "1 2"
    // and a '-' after the first place give nothing.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char &c = text[i];
        if (c == ',')
            c = '.';
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if (!(c == '-' && i == 0))
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too large for a double (from_chars reports out of range) or a text only partly
    // consumed also gives nothing.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Digits only after the sign. "1.5" stops at the '.', and a value beyond the int64 range fails in
// from_chars, so both give nothing.
std::optional<std::int64_t> ParseWhole(const std::string &input) {
    std::string text = Trim(input);
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

void KeyPress(toolkit::Edit &edit, const InputLimits &limits, char32_t &Key) {
    const std::string &text = edit.text();
    const double value = Candidate(text, Key);
    // A backspace goes on even when the value is out of range, so that text which is already out
    // of range can still be shortened.
    if (value > limits.InputMax || value < limits.InputMin) {
        edit.setFontColor(toolkit::kRejectedTextColor);
        if (Key != kBackspace)
            Key = 0;
    } else {
        edit.setFontColor(toolkit::kWindowTextColor);
    }

    // The point and minus tests look only at the existing text, so each can be typed once.
    const bool hasPoint = text.find('.') != std::string::npos;
    const bool hasMinus = text.find('-') != std::string::npos;
    bool allowed = Key == kBackspace || IsDigit(Key);
    switch (limits.InputType) {
    case SignedDecimal:
        allowed = allowed || (Key == U'.' && !hasPoint) || (Key == U'-' && !hasMinus);
        break;
    case UnsignedDecimal:
        allowed = allowed || (Key == U'.' && !hasPoint);
        break;
    case SignedInteger:
        allowed = allowed || (Key == U'-' && !hasMinus);
        break;
    // UnsignedInteger falls here and accepts only digits and backspace.
    default:
        break;
    }
    if (!allowed)
        Key = 0;
}

// Integer kinds parse with ParseWhole, so "1.0" fails them. Unsigned kinds refuse a negative value
// whatever InputMin says.
bool FitsLimits(const std::string &text, const InputLimits &limits) {
    double value = 0;
    if (limits.InputType == SignedInteger || limits.InputType == UnsignedInteger) {
        const auto v = ParseWhole(text);
        if (!v)
            return false;
        value = static_cast<double>(*v);
    } else {
        const auto v = ParseDecimal(text);
        if (!v)
            return false;
        value = *v;
    }
    if ((limits.InputType == UnsignedDecimal || limits.InputType == UnsignedInteger) && value < 0)
        return false;
    return value >= limits.InputMin && value <= limits.InputMax;
}

} // namespace analyzer::instrument
