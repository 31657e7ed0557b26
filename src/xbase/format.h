#pragma once
// Number-to-text conversions of the xBase language: STR, STRZERO and TRANSFORM.
#include <string_view>

#include "xbase/text.h"
#include "xbase/value.h"

namespace xb {

// Rounds half away from zero at `dec` decimals, forgiving the residue of binary
// fractions (2.345 is stored as 2.34499999...; it still rounds to 2.35).
double roundHalfUp(double v, int dec);

// STR(v, width, dec): right-aligned in `width` characters with `dec` decimals,
// rounded half away from zero; `width` asterisks when the number does not fit.
Bytes strNumber(double v, int width, int dec);

// The width and decimals STR(n) uses when none are given: the number's own when
// it carries them (a field, a literal), else a width of 10 and no decimals for a
// whole number, 2 decimals (SET DECIMALS 2) for a fraction.
void defaultStrShape(const Value& n, int& width, int& dec);

// TRANSFORM(value, picture). Picture functions (after "@"): "!" upper case,
// "Z" blank when zero, "B" left-justified, "D" a date. Template characters:
// for numbers "9" or "#" a digit, "," a thousands separator (shown only between
// digits), "." the decimal point; for texts "!" an upper-cased character and
// "9 # A N X" a character as it is; other characters are copied.
Bytes transform(const Value& v, std::string_view picture);

}  // namespace xb
