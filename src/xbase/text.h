#pragma once
// Text inside the core is Windows-874 (TIS-620) bytes held in std::string.
// Field widths, SUBSTR and LEN count bytes; comparisons are byte comparisons.
// Conversion to Unicode happens only at the edges (screen, printer, terminal).
#include <string>
#include <string_view>

namespace xb {

using Bytes = std::string;

// cp874 bytes -> UTF-8. Bytes without a cp874 mapping become U+FFFD.
std::string toUtf8(std::string_view cp874);
// cp874 bytes -> UTF-16, one unit per byte (every cp874 character lies in
// the Basic Multilingual Plane): writes cp874.size() units to out.
void toUtf16(std::string_view cp874, char16_t* out);
// Appends one Unicode code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);
// UTF-8 -> cp874 bytes. Characters without a cp874 form become '?'.
Bytes fromUtf8(std::string_view utf8);

// Case changes touch Latin letters only; Thai bytes are left as they are.
Bytes upper(std::string_view s);
Bytes lower(std::string_view s);
inline char upperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool iequals(std::string_view a, std::string_view b);  // ASCII case-insensitive

Bytes rtrim(std::string_view s);  // trailing blanks
Bytes ltrim(std::string_view s);  // leading blanks
Bytes alltrim(std::string_view s);
Bytes padRight(std::string_view s, size_t width, char fill = ' ');  // cut or fill
Bytes padLeft(std::string_view s, size_t width, char fill = ' ');

// The xBase rule for reading a number from text: skip leading blanks, an optional
// sign, digits and one decimal point; stop at the first other character.
// A text without a number gives 0.
double readNumber(std::string_view s);

// Shortest decimal form of a number ("640", "2.5", "-0.125").
std::string shortestNumber(double v);

}  // namespace xb
