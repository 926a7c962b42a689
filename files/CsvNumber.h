#pragma once
#include <cstddef>
#include <string>

namespace files {

// Longest text GeneralNumber writes: sign, 15 digits, point, up to five leading zeros
// of a small fixed number or an exponent of up to four characters.
constexpr std::size_t kGeneralNumberMaxChars = 32;

// Writes `value` in the general form of the exports and returns the end of the text:
// the value rounded to 15 significant digits, trailing zeros dropped; "0" for zero
// (negative zero too), no point for whole numbers, "-" for negatives; fixed notation
// from 0.00001 up to below 1E15 (decimal exponent -5 to 14 after rounding), otherwise
// one digit, the other digits after a point, "E" and the exponent with no "+" and no
// leading zeros ("1.5E-6", "2E20"). Not-a-number and infinities give "NAN", "INF" and
// "-INF". The decimal separator is always ".", whatever the locale: a comma would split
// the number across two fields. A float passed as a double prints from its exact binary
// value, so a stored 220.1f gives "220.100006103516". No allocation, no locale.
char* GeneralNumber(double value, char* out);

// The same as a string.
std::string GeneralNumberText(double value);

// Longest text PrintfGeneral writes: sign, 15 digits, point, "e-308".
constexpr std::size_t kPrintfGeneralMaxChars = 24;

// Writes `value` exactly as printf("%.15g") does in the C locale and returns the end of
// the text: 15 significant digits of the exact binary value rounded to nearest, trailing
// zeros dropped, fixed notation for decimal exponents -4 to 14, otherwise "1e-05" or
// "1.5e+20"; "-0" for negative zero, "nan", "-nan", "inf" and "-inf". The decimal
// separator is ".", whatever the locale. No allocation; several times faster than printf.
char* PrintfGeneral(double value, char* out);

// The same as a string.
std::string PrintfGeneralText(double value);

} // namespace files
