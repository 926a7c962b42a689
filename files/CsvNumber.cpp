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

// Room for the digits that decide a rounding of a value whose 16th and 17th digits
// read "50": far more than any sample or measured value has.
constexpr int kPreciseChars = 90;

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

    // 17 significant digits of the exact binary value, "[-]d.dddddddddddddddde[+-]dd",
    // then rounded to 15 with halves away from zero.
    char buf[kPreciseChars];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
    const char* p = buf;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[17];
    digits[0] = p[0];
    std::memcpy(digits + 1, p + 2, 16);
    int exponent = ParseExponent(p + 19, result.ptr);
    bool up = digits[15] >= '5';
    if (digits[15] == '5' && digits[16] == '0') {
        // The 17 digits end in "50": they may have been rounded up from just below the
        // half. More digits of the exact value tell.
        result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                               kPreciseChars - 10);
        up = buf[*buf == '-' ? 17 : 16] >= '5';
    }
    if (up) {
        int i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1'; // 9.99...95 became 10
            ++exponent;
        }
    }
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

char* PrintfGeneral(double value, char* out) {
    // The standard defines this form of to_chars as printf's "%.15g" in the C locale.
    return std::to_chars(out, out + kPrintfGeneralMaxChars, value, std::chars_format::general, 15).ptr;
}

std::string PrintfGeneralText(double value) {
    char buf[kPrintfGeneralMaxChars];
    return std::string(buf, PrintfGeneral(value, buf));
}

} // namespace files
