#pragma once
#include <charconv>
#include <optional>
#include <string>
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

// The --size option of the commands that draw into a picture: "WIDTHxHEIGHT" (or "X"),
// each side from kMinPictureSide to kMaxPictureSide pixels.
inline constexpr int kMinPictureSide = 200;
inline constexpr int kMaxPictureSide = 8000;

// Reads a picture size; false (width and height untouched) when the text is not one.
inline bool ParsePictureSize(std::string_view text, int& width, int& height)
{
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return false;
    const auto w = WholeNumber(text.substr(0, x));
    const auto h = WholeNumber(text.substr(x + 1));
    const auto fits = [](int side) { return side >= kMinPictureSide && side <= kMaxPictureSide; };
    if (!w || !h || !fits(*w) || !fits(*h))
        return false;
    width = *w;
    height = *h;
    return true;
}

// The usage error of a --size value that is not a picture size.
inline std::string PictureSizeProblem(std::string_view text)
{
    return "--size needs WIDTHxHEIGHT, each from " + std::to_string(kMinPictureSide) + " to " +
           std::to_string(kMaxPictureSide) + ", not \"" + std::string(text) + "\"";
}

} // namespace toolkit
