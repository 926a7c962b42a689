/*
 * Gives googletest PrintTo overloads so that failed checks on canvas points, sizes, rects and text
 * backgrounds print their fields.
 */
#pragma once
#include <ostream>

#include "canvas/Canvas.h"

// Readable values in test failure messages.
namespace canvas {

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.cx << " x " << s.cy; }
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
// std::dec is restored after the hex colour so later output on the stream prints in decimal.
inline void PrintTo(const Background& b, std::ostream* os)
{
    *os << (b.opaque ? "opaque " : "transparent ") << std::hex << b.color << std::dec;
}

} // namespace canvas
