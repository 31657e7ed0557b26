/*
 * Converts between the core's Windows-874 bytes and Unicode, and gives the byte-level text helpers
 * and number parsing and printing used across the core. Both directions of conversion go through
 * cp874ToCode and codeToCp874, which mirror each other over the same byte ranges. toUtf16 caches
 * the whole byte-to-code mapping in a 256-entry table built on first use. toUtf8 and fromUtf8 work
 * one character at a time. readNumber takes an exact integer-over-power-of-ten path for short
 * numbers and falls back to strtod for longer ones.
 */
#include "xbase/text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace xb {

// Windows-874: 0x00-0x7F ASCII; 0x80 euro; 0x85 ellipsis; 0x91-0x97 quotes and
// dashes; 0xA0 no-break space; 0xA1-0xDA and 0xDF-0xFB Thai (U+0E01.. by offset).
static char32_t cp874ToCode(unsigned char b) {
  if (b < 0x80) return b;
  switch (b) {
    case 0x80: return 0x20AC;
    case 0x85: return 0x2026;
    case 0x91: return 0x2018;
    case 0x92: return 0x2019;
    case 0x93: return 0x201C;
    case 0x94: return 0x201D;
    case 0x95: return 0x2022;
    case 0x96: return 0x2013;
    case 0x97: return 0x2014;
    case 0xA0: return 0x00A0;
    default: break;
  }
  // Thai bytes map by offset: 0xA1 gives U+0E01. Bytes in the gaps 0xDB-0xDE and 0xFC-0xFF, and
  // any other unlisted byte, give U+FFFD.
  if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB)) return 0x0E00 + (b - 0xA0);
  return 0xFFFD;
}

static int codeToCp874(char32_t c) {
  if (c < 0x80) return int(c);
  if (c >= 0x0E01 && c <= 0x0E5B) {
    int b = int(c - 0x0E00 + 0xA0);
    // A code point inside the Thai block whose offset byte falls in a gap has no byte: U+0E3B
    // would give 0xDB, so it returns -1.
    if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB)) return b;
    return -1;
  }
  switch (c) {
    case 0x20AC: return 0x80;
    case 0x2026: return 0x85;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x00A0: return 0xA0;
    default: return -1;
  }
}

// The number of UTF-8 bytes depends on the code point's range. U+0E01 takes three bytes: E0 B8 81.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void toUtf16(std::string_view s, char16_t* out) {
  // Every value that cp874ToCode returns, U+FFFD included, is below 0x10000, so each fits in one
  // UTF-16 unit.
  static const auto table = [] {
    std::array<char16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = char16_t(cp874ToCode((unsigned char)b));
    return t;
  }();
  for (unsigned char b : s) *out++ = table[b];
}

std::string toUtf8(std::string_view s) {
  std::string out;
  // Each byte becomes at most three UTF-8 bytes.
  out.reserve(s.size() * 3);
  for (unsigned char b : s) appendUtf8(out, cp874ToCode(b));
  return out;
}

Bytes fromUtf8(std::string_view s) {
  Bytes out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    char32_t c;
    int len;
    // The lead byte gives the sequence length and the payload bits it carries.
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { out += '?'; ++i; continue; }
    // A sequence cut short by the end of the text gives one '?' and ends the decoding.
    if (i + len > s.size()) { out += '?'; break; }
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cb = s[i + k];
      if ((cb & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    // A bad continuation byte gives one '?' for the lead byte only; decoding resumes at the next
    // byte.
    if (!ok) { out += '?'; ++i; continue; }
    i += len;
    int m = codeToCp874(c);
    out += m < 0 ? '?' : char(m);
  }
  return out;
}

Bytes upper(std::string_view s) {
  Bytes r(s);
  for (char& c : r) if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

Bytes lower(std::string_view s) {
  Bytes r(s);
  for (char& c : r) if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperChar(a[i]) != upperChar(b[i])) return false;
  return true;
}

Bytes rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return Bytes(s.substr(0, n));
}

Bytes ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return Bytes(s.substr(i));
}

Bytes alltrim(std::string_view s) { return ltrim(rtrim(s)); }

Bytes padRight(std::string_view s, size_t width, char fill) {
  // The text is cut or filled to exactly width bytes: ("AB", 4) gives "AB  " and ("ABCDE", 3)
  // gives "ABC".
  Bytes r(s.substr(0, std::min(width, s.size())));
  r.resize(width, fill);
  return r;
}

Bytes padLeft(std::string_view s, size_t width, char fill) {
  // A text too long keeps its first width bytes; ("7", 3, '0') gives "007".
  if (s.size() >= width) return Bytes(s.substr(0, width));
  return Bytes(width - s.size(), fill) + Bytes(s);
}

double readNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
  // Fields of the tables hold numbers of a few digits: such a number is its
  // digits as an integer over a power of ten, both exact, and one division
  // rounds that quotient correctly, as strtod does.
  {
    static constexpr double p10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t m = 0;
    int decimals = 0, seen = 0;
    bool point = false, fits = true;
    size_t j = i;
    for (; j < s.size(); ++j) {
      const char c = s[j];
      if (c >= '0' && c <= '9') {
        ++seen;
        // The check runs before the digit is added, so m stays below 2^53, where every integer is
        // exact as a double. A longer run of digits goes to strtod instead.
        if (m >= (uint64_t(1) << 53) / 10) fits = false;
        m = m * 10 + uint64_t(c - '0');
        if (point) ++decimals;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    // A sign or point with no digits, as "-" or ".", gives 0.
    if (seen == 0) return 0.0;
    // "12.50" gives m = 1250 and decimals = 2, so 1250 / 100 = 12.5. 1e22 is the highest power of
    // ten in the table.
    if (fits && decimals <= 22) {
      const double v = double(m) / p10[decimals];
      return neg ? -v : v;
    }
  }
  std::string digits;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') digits += c;
    else if (c == '.' && !point) { point = true; digits += c; }
    else break;
  }
  if (digits.empty() || digits == ".") return 0.0;
  double v = std::strtod(digits.c_str(), nullptr);
  return neg ? -v : v;
}

std::string shortestNumber(double v) {
  if (v == 0) return "0";
  char buf[64];
  // Tries 1 to 17 significant digits and keeps the first form that reads back as v; 17 digits
  // always reads back a double.
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s(buf);
  // %g may give exponent form for large/small values; expand it for readability.
  if (s.find('e') != std::string::npos) {
    std::snprintf(buf, sizeof buf, "%.10f", v);
    s = buf;
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
  }
  return s;
}

}  // namespace xb
