#include "xbase/format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace xb {

namespace {

// Nudges a value away from zero by a few units in the last place, so that a
// decimal half stored a hair below .5 rounds up as the literal reads.
double nudge(double v) { return v * (1.0 + 8 * DBL_EPSILON); }

// |v| rounded to dec decimals as plain digits ("1234.50"); empty when it does
// not fit in a sane buffer (inf, nan, beyond 1e300).
std::string fixed(double v, int dec) {
  if (!std::isfinite(v) || std::fabs(v) >= 1e300) return {};
  if (dec < 0) dec = 0;
  if (dec > 30) dec = 30;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", dec, nudge(std::fabs(v)));
  return buf;
}

bool isZeroText(const std::string& digits) {
  for (char c : digits)
    if (c >= '1' && c <= '9') return false;
  return true;
}

}  // namespace

double roundHalfUp(double v, int dec) {
  if (!std::isfinite(v)) return v;
  if (dec > 15) return v;
  if (dec < 0) dec = 0;
  double p = std::pow(10.0, dec);
  double x = std::fabs(nudge(v)) * p;
  if (x >= 9e15) return v;  // beyond exact integers: nothing left to round
  double r = std::floor(x + 0.5) / p;
  return v < 0 ? -r : r;
}

Bytes strNumber(double v, int width, int dec) {
  if (width <= 0) return {};
  if (dec < 0) dec = 0;
  std::string digits = fixed(v, dec);
  if (digits.empty()) return Bytes(size_t(width), '*');
  if (v < 0 && !isZeroText(digits)) digits.insert(digits.begin(), '-');
  if (int(digits.size()) > width) return Bytes(size_t(width), '*');
  return Bytes(size_t(width) - digits.size(), ' ') + digits;
}

void defaultStrShape(const Value& n, int& width, int& dec) {
  dec = n.decimals();
  if (dec < 0) {
    double v = n.num();
    dec = (std::isfinite(v) && v == std::trunc(v)) ? 0 : 2;
  }
  width = n.width() > 0 ? n.width() : 10;
}

namespace {

Bytes transformNumber(double v, int w, int d, std::string_view fn, std::string_view tpl) {
  bool zeroBlank = fn.find('Z') != std::string_view::npos;
  bool leftJust = fn.find('B') != std::string_view::npos;
  Bytes out;
  if (tpl.empty()) {
    out = strNumber(v, w, d);
  } else {
    size_t point = tpl.find('.');
    std::string_view intTpl = tpl.substr(0, point);
    std::string_view decTpl = point == std::string_view::npos ? "" : tpl.substr(point + 1);
    int decDigits = 0;
    for (char c : decTpl)
      if (c == '9' || c == '#') ++decDigits;
    std::string digits = fixed(v, decDigits);
    bool overflow = digits.empty();
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string decPart = decDigits > 0 && !overflow ? digits.substr(digits.find('.') + 1) : "";
    bool neg = v < 0 && !isZeroText(digits);
    // An integer part of "0" shows its zero only when there is room for it.
    Bytes left(intTpl);
    int k = int(intPart.size()) - 1;
    bool signDone = !neg;
    for (int i = int(left.size()) - 1; i >= 0; --i) {
      char c = left[size_t(i)];
      if (c == '9' || c == '#') {
        if (k >= 0) left[size_t(i)] = intPart[size_t(k--)];
        else if (!signDone) { left[size_t(i)] = '-'; signDone = true; }
        else left[size_t(i)] = ' ';
      } else if (c == ',') {
        left[size_t(i)] = k >= 0 ? ',' : ' ';
      }
    }
    if (k >= 0 || !signDone) overflow = true;
    Bytes right(decTpl);
    size_t j = 0;
    for (char& c : right)
      if (c == '9' || c == '#') c = j < decPart.size() ? decPart[j++] : '0';
    out = left;
    if (point != std::string_view::npos) out += '.' + right;
    if (overflow)
      for (char& c : out)
        if (c != '.' && c != ',') c = '*';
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
  Bytes out;
  if (tpl.empty()) {
    out = s;
  } else {
    size_t k = 0;
    for (char c : tpl) {
      switch (c) {
        case '!':
          out += k < s.size() ? upperChar(s[k]) : ' ';
          ++k;
          break;
        case '9': case '#': case 'A': case 'N': case 'X': case 'L': case 'Y':
          out += k < s.size() ? s[k] : ' ';
          ++k;
          break;
        default:
          out += c;
      }
    }
  }
  return up ? upper(out) : out;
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
    case Type::Number: {
      int w, d;
      defaultStrShape(v, w, d);
      return transformNumber(v.num(), w, d, fnUp, tpl);
    }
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
