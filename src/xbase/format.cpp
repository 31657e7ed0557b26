#include "xbase/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace xb {

namespace {

// A non-negative decimal: `d` holds significant digits, the first of which
// stands at the place 10^e. An empty `d` is zero.
struct Decimal {
  std::string d;
  int e = 0;
};

// The first `sig` significant digits of a > 0, correctly rounded from binary.
Decimal significant(double a, int sig) {
  // to_chars gives what printf's "%.*e" gives, without its format parsing and
  // locale: reports format a number or more per printed cell.
  char buf[48];
  *std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, sig - 1).ptr = '\0';
  Decimal x;
  x.d += buf[0];
  const char* p = buf + 2;
  while (*p >= '0' && *p <= '9') x.d += *p++;
  x.e = std::atoi(p + 1);
  return x;
}

// Rounds x half away from zero at the place 10^-dec.
void roundAt(Decimal& x, int dec) {
  long keep = long(x.e) + 1 + dec;  // digits at places 10^-dec and above
  if (keep >= long(x.d.size())) return;
  if (keep < 0) return x.d.clear();
  bool up = x.d[size_t(keep)] >= '5';
  x.d.resize(size_t(keep));
  if (!up) return;
  size_t i = x.d.size();
  while (i > 0 && x.d[i - 1] == '9') x.d[--i] = '0';
  if (i > 0) {
    ++x.d[i - 1];
  } else {  // 999 -> 1000, or the half of the place before the first digit
    x.d.insert(x.d.begin(), '1');
    ++x.e;
  }
}

// The 15 significant digits of a > 0 as significant(a, 15) gives them, for the
// usual magnitudes, without formatting: a scaled to 15 integer digits in
// extended precision is within 1e-4 of its exact value, so its nearest integer
// is the correctly rounded reading unless it lies near a half, which is left
// to significant(). False when the fast way does not answer.
bool significant15(double a, Decimal& x) {
  static constexpr double p10[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3,
                                   1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14};
  constexpr int kLow = -8;
  if (!(a >= 1e-8 && a < 1e15)) return false;
  int e = 14;
  while (e > kLow && a < p10[e - kLow]) --e;
  static const auto scale = [] {  // 10^k is exact in extended precision up to 10^27
    std::array<long double, 23> p{};
    p[0] = 1;
    for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
    return p;
  }();
  const long double t = static_cast<long double>(a) * scale[size_t(14 - e)];
  const long double whole = std::floor(t), frac = t - whole;
  if (std::fabs(frac - 0.5L) < 1e-3L) return false;
  uint64_t n = static_cast<uint64_t>(whole) + (frac > 0.5L ? 1 : 0);
  constexpr uint64_t kLow15 = 100000000000000ull, kHigh15 = 1000000000000000ull;
  if (n == kHigh15) n = kLow15, ++e;  // 9.99...95 read as 10.0000...
  else if (n < kLow15 || n > kHigh15) return false;
  char d[15];
  for (int i = 14; i >= 0; --i) d[i] = char('0' + n % 10), n /= 10;
  x.d.assign(d, 15);
  x.e = e;
  return true;
}

// |v| rounded at `dec` decimals. The decision uses the 15 significant digits
// that a double holds reliably, so a decimal half stored a hair below .5 rounds
// up at every magnitude; decimals beyond those 15 digits need no rounding and
// come from the 16-digit reading, the rest being zeros.
Decimal decimalOf(double v, int dec) {
  double a = std::fabs(v);
  if (a == 0) return {};
  Decimal x;
  if (!significant15(a, x)) x = significant(a, 15);
  if (dec > 14 - x.e) x = significant(a, 16);
  roundAt(x, dec);
  return x;
}

std::string toFixed(const Decimal& x, int dec) {
  std::string s;
  int n = int(x.d.size());
  auto digitAt = [&](int place) {  // the digit at 10^place
    int i = x.e - place;
    return i >= 0 && i < n ? x.d[size_t(i)] : '0';
  };
  if (x.d.empty() || x.e < 0) s = "0";
  else
    for (int p = x.e; p >= 0; --p) s += digitAt(p);
  if (dec > 0) {
    s += '.';
    for (int p = -1; p >= -dec; --p) s += digitAt(p);
  }
  return s;
}

bool isZeroText(std::string_view digits) {
  for (char c : digits)
    if (c >= '1' && c <= '9') return false;
  return true;
}

}  // namespace

double roundHalfUp(double v, int dec) {
  if (!std::isfinite(v)) return v;
  dec = std::clamp(dec, -400, 400);
  Decimal x = decimalOf(v, dec);
  if (x.d.empty()) return 0.0;
  std::string s = x.d.substr(0, 1) + "." + x.d.substr(1) + "e" + std::to_string(x.e);
  double r = std::strtod(s.c_str(), nullptr);
  return v < 0 ? -r : r;
}

std::string fixedDigits(double v, int dec) {
  if (!std::isfinite(v)) return {};
  dec = std::clamp(dec, 0, 400);
  return toFixed(decimalOf(v, dec), dec);
}

Bytes strNumber(double v, int width, int dec) {
  if (width <= 0) return {};
  std::string digits = fixedDigits(v, dec);
  if (digits.empty()) return Bytes(size_t(width), '*');
  if (v < 0 && !isZeroText(digits)) digits.insert(digits.begin(), '-');
  if (int(digits.size()) > width) {
    size_t zero = digits[0] == '-' ? 1 : 0;
    if (int(digits.size()) - 1 == width && digits.compare(zero, 2, "0.") == 0)
      digits.erase(zero, 1);
    else
      return Bytes(size_t(width), '*');
  }
  return Bytes(size_t(width) - digits.size(), ' ') + digits;
}

int defaultIntWidth(double v) { return (v >= 1e10 || v <= -1e9) ? 20 : 10; }

void defaultStrShape(const Value& n, int& width, int& dec) {
  double v = n.num();
  dec = n.decimals();
  if (dec < 0) dec = (std::isfinite(v) && v == std::trunc(v)) ? 0 : kSetDecimals;
  width = n.width() > 0 ? n.width() : defaultIntWidth(v) + (dec > 0 ? dec + 1 : 0);
}

namespace {

bool isDigitPlace(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }

// The integer part of a numeric template filled from the right: digits into
// the digit places, a comma only between digits, the minus sign just before
// the first digit (on a digit place or a comma), the rest blank ("*" and "$"
// places show themselves). False when the digits or the sign do not fit.
bool fillInteger(std::string& tpl, std::string_view digits, bool neg) {
  long k = long(digits.size()) - 1;
  bool sign = neg;
  for (long i = long(tpl.size()) - 1; i >= 0; --i) {
    char& c = tpl[size_t(i)];
    bool place = isDigitPlace(c);
    if (!place && c != ',') continue;  // a literal stays
    if (k >= 0) {
      if (place) c = digits[size_t(k--)];
    } else if (sign) {
      c = '-';
      sign = false;
    } else if (c != '*' && c != '$') {
      c = ' ';
    }
  }
  return k < 0 && !sign;
}

Bytes transformNumber(const Value& n, std::string_view fn, std::string_view tpl) {
  double v = n.num();
  bool zeroBlank = fn.find('Z') != std::string_view::npos;
  bool leftJust = fn.find('B') != std::string_view::npos;
  Bytes out;
  if (tpl.empty()) {
    int w, d;
    defaultStrShape(n, w, d);
    out = strNumber(v, w, d);
  } else {
    size_t point = tpl.find('.');
    std::string intTpl(tpl.substr(0, point));
    std::string decTpl(point == std::string_view::npos ? "" : tpl.substr(point + 1));
    int decPlaces = int(std::count_if(decTpl.begin(), decTpl.end(), isDigitPlace));
    std::string digits = fixedDigits(v, decPlaces);
    bool overflow = digits.empty();
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string decPart = decPlaces > 0 && !overflow ? digits.substr(digits.find('.') + 1) : "";
    bool neg = v < 0 && !isZeroText(digits);
    if (!overflow) {
      // A zero integer part shows its zero only when there is room for it.
      std::string filled = intTpl;
      if (!fillInteger(filled, intPart, neg)) {
        filled = intTpl;
        overflow = intPart != "0" || !fillInteger(filled, "", neg);
      }
      intTpl = filled;
    }
    size_t j = 0;
    for (char& c : decTpl)
      if (isDigitPlace(c)) c = j < decPart.size() ? decPart[j++] : '0';
    out = intTpl;
    if (point != std::string_view::npos) out += '.' + decTpl;
    if (overflow)
      for (char& c : out)
        if (c != '.') c = '*';
  }
  if (zeroBlank && v == 0) return Bytes(out.size(), ' ');
  if (leftJust) {
    Bytes t = ltrim(out);
    out = padRight(t, out.size());
  }
  return out;
}

Bytes transformText(const Bytes& s, std::string_view fn, std::string_view tpl) {
  bool up = fn.find('!') != std::string_view::npos;
  bool insert = fn.find('R') != std::string_view::npos;
  if (tpl.empty()) return up ? upper(s) : s;
  Bytes out;
  size_t k = 0;
  // The text is read as far as the template reaches. With @R the result is
  // as long as the template: places past the text are blank, literals stay.
  // Without it the result stops with the text.
  for (size_t i = 0; i < tpl.size(); ++i) {
    if (k >= s.size()) {
      if (!insert) break;
      char t = upperChar(tpl[i]);
      bool place = t == '!' || t == 'Y' || t == '9' || t == '#' || t == 'A' || t == 'N' || t == 'X' ||
                   t == 'L';
      out += place ? ' ' : tpl[i];
      continue;
    }
    char t = upperChar(tpl[i]);
    char c = s[k];
    switch (t) {
      case '!':
        out += upperChar(c);
        ++k;
        break;
      case 'Y':
        c = upperChar(c);
        out += c == 'T' ? 'Y' : c == 'F' ? 'N' : c;
        ++k;
        break;
      case '9': case '#': case 'A': case 'N': case 'X': case 'L':
        out += up ? upperChar(c) : c;
        ++k;
        break;
      default:
        out += tpl[i];
        if (!insert) ++k;
    }
  }
  return out;
}

}  // namespace

Bytes transform(const Value& v, std::string_view picture) {
  std::string_view fn, tpl = picture;
  if (!picture.empty() && picture[0] == '@') {
    size_t sp = picture.find(' ');
    fn = picture.substr(1, sp == std::string_view::npos ? std::string_view::npos : sp - 1);
    tpl = sp == std::string_view::npos ? std::string_view{} : picture.substr(sp + 1);
  }
  Bytes fnUp = upper(fn);
  switch (v.type()) {
    case Type::Number:
      return transformNumber(v, fnUp, tpl);
    case Type::Text:
      return transformText(v.str(), fnUp, tpl);
    case Type::Date:
      return dtoc(v.dateValue());
    case Type::Logical: {
      bool yn = !tpl.empty() && (tpl[0] == 'Y' || tpl[0] == 'y');
      return v.boolean() ? (yn ? "Y" : "T") : (yn ? "N" : "F");
    }
    default:
      return {};
  }
}

}  // namespace xb
