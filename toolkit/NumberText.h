#pragma once
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace toolkit {

// Reads the whole text as a number of type T: no blanks, no trailing characters,
// within T's range. False (value untouched) otherwise. Command-line options use it.
template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    T parsed{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end)
        return false;
    value = parsed;
    return true;
}

// The whole text as an int, or nothing.
inline std::optional<int> WholeNumber(std::string_view text)
{
    int value = 0;
    if (!ParseNumber(text, value))
        return std::nullopt;
    return value;
}

} // namespace toolkit
