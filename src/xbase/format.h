#pragma once
// Number-to-text conversions of the xBase language: STR, STRZERO and TRANSFORM.
//
// Numbers are printed as their decimal reading, not as their binary residue:
// rounding decides on the number's first 15 significant digits (2.675 is stored
// as 2.67499999...; it rounds to 2.68, and 3000000000000 stays 3000000000000.00),
// and digits past the 16th significant one print as zeros (1/3 at 18 decimals
// is 0.333333333333333300).
#include <string_view>

#include "xbase/text.h"
#include "xbase/value.h"

namespace xb {

// SET DECIMALS: the decimals of a quotient, a power, MOD() and of % on fractions.
constexpr int kSetDecimals = 2;

// Rounds half away from zero at `dec` decimals (negative: tens, hundreds, ...).
double roundHalfUp(double v, int dec);

// |v| rounded half away from zero to `dec` decimals as plain digits ("1234.50");
// empty when v is not finite.
std::string fixedDigits(double v, int dec);

// STR(v, width, dec): right-aligned in `width` characters with `dec` decimals,
// rounded half away from zero; the leading zero of a fraction is dropped when
// only it does not fit (".5"); `width` asterisks when the number does not fit.
Bytes strNumber(double v, int width, int dec);

// The integer places a number without a known width prints in: 10, or 20 from
// 10^10 up and from -10^9 down.
int defaultIntWidth(double v);

// The width and decimals STR(n) uses when none are given: the number's own when
// it carries them (a field, a literal, a function's result); otherwise the
// integer places of defaultIntWidth, then the point and the decimals. Unknown
// decimals are 0 for a whole number and SET DECIMALS for a fraction.
void defaultStrShape(const Value& n, int& width, int& dec);

// TRANSFORM(value, picture). Picture functions (after "@"): "!" upper case,
// "Z" blank when zero, "B" left-justified, "R" template literals inserted into
// a text, "D" a date. Template characters for numbers: "9" "#" "*" "$" a
// digit ("*" and "$" also fill the blanks before the number), "," a thousands
// separator (shown only between digits), "." the decimal point; for texts
// (letters in either case): "!" an upper-cased character, "Y" Y or N, and
// "9 # A N X L" a character as it is; without "@R" any other character of
// the template takes the place of one character of the text.
Bytes transform(const Value& v, std::string_view picture);

}  // namespace xb
