#pragma once
#include <cmath>

namespace display {

// Real numbers to pixel coordinates for the views. Rounding sends halves to the even
// neighbour, as the program's arithmetic always has. Both give 0 for a value that is not
// a number and clamp to +-2^24, so a corrupt measurement (NaN or huge values in a file)
// draws nonsense at worst instead of reaching an undefined conversion or an overflow
// when a coordinate is added to.
constexpr double kCoordinateLimit = 16777216.0;

inline int ClampedInt(double whole)
{
    if (std::isnan(whole))
        return 0;
    if (whole > kCoordinateLimit)
        return static_cast<int>(kCoordinateLimit);
    if (whole < -kCoordinateLimit)
        return -static_cast<int>(kCoordinateLimit);
    return static_cast<int>(whole);
}

// A value within 1e-9 of a whole or half number is taken as that number, so that the
// noise of binary fractions (1.2 x 800 / 10 a hair below 96) never moves a pixel.
inline double Snapped(double value)
{
    const double half = std::nearbyint(value * 2) / 2;
    return std::fabs(value - half) < 1e-9 ? half : value;
}

inline int RoundInt(double value) { return ClampedInt(std::nearbyint(Snapped(value))); }
inline int TruncInt(double value) { return ClampedInt(std::trunc(Snapped(value))); }

} // namespace display
