#pragma once
// The system's own utilities, callable from C++ and, by the same names, from
// expressions: ZERO, XROUND, SPLIT, BAHT.
#include <string_view>

#include "xbase/text.h"
#include "xbase/value.h"

namespace xb {

// ZERO(n, width): the number with no decimals as a zero-filled text of exactly
// `width` characters; asterisks when it does not fit (ZERO(7,2) "07", ZERO(123,2) "**").
Bytes zeroFill(double n, int width);

// XROUND(value, decimals): a fraction of 0.499999 or more rounds up; negative
// values are truncated toward zero (XROUND(-1.6, 0) is -1).
double xround(double value, int decimals);

// SPLIT(text, n, separator, kind): field n (from 1) of a text separated by one
// character. Kind "N"/"n" gives a number read from the field's digits, point and
// signs; any other kind gives the field as text. A missing field gives 0 or "".
Value split(std::string_view text, double n, std::string_view separator = ",",
            std::string_view kind = "N");

// BAHT(amount): the amount in Thai words in parentheses, cp874
// ("(หนึ่งร้อยสิบเอ็ดบาทถ้วน)" for 111). Amounts from 1,000,000,000 up read
// their millions by the same rules (พันล้าน ...); a negative amount reads its
// absolute value after "ลบ".
Bytes baht(double amount);

}  // namespace xb
