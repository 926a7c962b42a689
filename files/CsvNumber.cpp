#include "files/CsvNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace files {

namespace {

char* Copy(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return out + n;
}

// Exponent digits after "e" (sign included) as an int.
int ParseExponent(const char* p, const char* end) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int e = 0;
    for (; p < end; ++p)
        e = e * 10 + (*p - '0');
    return negative ? -e : e;
}

} // namespace

char* GeneralNumber(double value, char* out) {
    if (std::isnan(value))
        return Copy(out, "NAN");
    if (std::isinf(value))
        return Copy(out, value < 0 ? "-INF" : "INF");
    if (value == 0) {
        *out = '0';
        return out + 1;
    }

    // 15 significant digits, correctly rounded from the exact binary value:
    // "[-]d.ddddddddddddddde[+-]dd".
    char buf[kGeneralNumberMaxChars];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const char* p = buf;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[15];
    digits[0] = *p++;
    ++p; // the point
    for (int i = 1; i < 15; ++i)
        digits[i] = *p++;
    ++p; // 'e'
    const int exponent = ParseExponent(p, result.ptr);
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            if (count <= whole) {
                std::memcpy(out, digits, count);
                out += count;
                std::memset(out, '0', whole - count);
                return out + (whole - count);
            }
            std::memcpy(out, digits, whole);
            out += whole;
            *out++ = '.';
            std::memcpy(out, digits + whole, count - whole);
            return out + (count - whole);
        }
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', -exponent - 1);
        out += -exponent - 1;
        std::memcpy(out, digits, count);
        return out + count;
    }

    *out++ = digits[0];
    if (count > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, count - 1);
        out += count - 1;
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, exponent).ptr;
}

std::string GeneralNumberText(double value) {
    char buf[kGeneralNumberMaxChars];
    return std::string(buf, GeneralNumber(value, buf));
}

} // namespace files
