#include "xbase/utilities.h"

#include <cmath>
#include <string>

#include "xbase/format.h"

namespace xb {

Bytes zeroFill(double n, int width) {
  if (width <= 0) return {};
  Bytes s = alltrim(strNumber(n, width, 0));
  Bytes zeros(size_t(width), '0');
  zeros += s;
  return zeros.substr(zeros.size() - size_t(width));
}

double xround(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  if (decimals > 15) decimals = 15;
  if (decimals < -15) decimals = -15;
  double p = std::pow(10.0, decimals);
  double x = value * p;
  double ip = std::trunc(x);
  x = (x - ip >= 0.499999) ? std::trunc(x + 1) / p : ip / p;
  // The ordinary rounding at the end only removes binary residue.
  return roundHalfUp(x, decimals < 0 ? 0 : decimals);
}

Value split(std::string_view text, double n, std::string_view separator, std::string_view kind) {
  char sep = separator.empty() ? ',' : separator[0];
  std::string s(text);
  s += sep;
  std::string_view field;
  if (n >= 1) {
    double count = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != sep) continue;
      if (++count == std::trunc(n)) {
        field = std::string_view(s).substr(start, i - start);
        break;
      }
      start = i + 1;
    }
  }
  if (!kind.empty() && (kind[0] == 'N' || kind[0] == 'n')) {
    Bytes digits;
    for (char c : alltrim(field))
      if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') digits += c;
    return Value::number(readNumber(digits));
  }
  return Value::text(Bytes(field));
}

namespace {

const char* const kDigitWord[10] = {"", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า"};

// The reading of one position of the amount text. `c` is its character
// (blank counts as 0), `before` the character of the position before it in
// the same group (for the "เอ็ด" of a one after a ten).
int digitOf(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

std::string tens(char c) {
  int v = digitOf(c);
  if (v == 2) return "ยี่สิบ";
  if (v == 1) return "สิบ";
  if (v == 0) return "";
  return std::string(kDigitWord[v]) + "สิบ";
}

// Units closing a group: "ล้าน" or "บาท". Only when the position holds a digit.
std::string unitsClosing(char tensPos, char unitsPos, const char* unitWord) {
  if (unitsPos == ' ') return "";
  int v = digitOf(unitsPos);
  if (v == 1 && digitOf(tensPos) * 10 + v >= 10) return std::string("เอ็ด") + unitWord;
  return std::string(kDigitWord[v]) + unitWord;
}

// The nine positions of the amount text ("123456789"), from hundred millions
// to units; blanks are the leading blanks of a smaller amount.
std::string readNine(const std::string& p) {
  std::string out;
  if (digitOf(p[0])) out += std::string(kDigitWord[digitOf(p[0])]) + "ร้อย";
  out += tens(p[1]);
  out += unitsClosing(p[1], p[2], "ล้าน");
  static const char* const kPlace[4] = {"แสน", "หมื่น", "พัน", "ร้อย"};
  for (int i = 0; i < 4; ++i)
    if (digitOf(p[size_t(3 + i)])) out += std::string(kDigitWord[digitOf(p[size_t(3 + i)])]) + kPlace[i];
  out += tens(p[7]);
  out += unitsClosing(p[7], p[8], "บาท");
  return out;
}

// A whole number of millions of 1000 or more: its own reading (itself
// possibly with millions) followed by "ล้าน".
std::string millions(double m) {
  std::string w = baht(m);  // "(...บาทถ้วน)"
  const std::string tail = "บาทถ้วน)";
  std::string inner = toUtf8(w).substr(1);
  inner = inner.substr(0, inner.size() - tail.size());
  return inner + "ล้าน";
}

}  // namespace

Bytes baht(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  std::string prefix;
  if (amount < 0) {
    amount = -amount;
    prefix = "ลบ";
  }
  double rounded = roundHalfUp(amount, 2);
  std::string head;
  if (rounded >= 1e9) {
    double rest = std::fmod(rounded, 1e6);  // exact, never negative
    head = millions((rounded - rest) / 1e6);
    rounded = rest;
  }
  Bytes text = strNumber(rounded, 12, 2);  // "  1234567.89"
  std::string out = "(" + prefix + head;
  std::string nine = text.substr(0, 9);
  if (!head.empty()) {
    // The millions are already read: keep the lower six places, with zeros
    // where a thousands-group would otherwise start with blanks.
    for (size_t i = 0; i < 3; ++i) nine[i] = ' ';
    for (size_t i = 3; i < 9; ++i)
      if (nine[i] == ' ') nine[i] = '0';
  }
  out += readNine(nine);
  char s1 = text[10], s2 = text[11];
  out += tens(s1);
  int d2 = digitOf(s2);
  if (d2 == 1) out += digitOf(s1) * 10 + 1 >= 10 ? "เอ็ด" : "หนึ่ง";
  else if (d2 > 1) out += kDigitWord[d2];
  out += (digitOf(s1) * 10 + d2 > 0) ? "สตางค์)" : "ถ้วน)";
  return fromUtf8(out);
}

}  // namespace xb
