/*
 * Reads and checks the 23-character port settings string by position, collects a frame from
 * arriving bytes by its start character and length alone, and formats a weight for display.
 * parsePortSettings yields the PortSettings a FrameAssembler is built with. The assembler keeps
 * its collected text across feed() calls until clear().
 */
#include "scale/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scale {

namespace {

// SUBSTR(s, from, len) with positions from 1; empty beyond the end.
std::string_view substr(std::string_view s, size_t from, size_t len) {
  if (from > s.size()) return {};
  return s.substr(from - 1, len);
}

int readInt(std::string_view s) {
  double v = xb::readNumber(s);
  // Truncates toward zero: 5.9 gives 5, -5.9 gives -5.
  return int(std::trunc(v));
}

}  // namespace

PortSettings parsePortSettings(std::string_view s) {
  PortSettings ps;
  ps.mode = xb::Bytes(substr(s, 2, 10));
  // CHR() of the code: codes beyond a byte wrap round.
  ps.start = ((readInt(substr(s, 13, 3)) % 256) + 256) % 256;
  ps.header = readInt(substr(s, 17, 3));
  ps.weight = readInt(substr(s, 21, 3));
  return ps;
}

namespace {

// A number field: digits after any leading blanks; -1 when it is none.
int fieldNumber(std::string_view f) {
  while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
  if (f.empty()) return -1;
  int v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

bool portSettingsValid(std::string_view s) {
  if (s.size() != 23) return false;
  for (size_t comma : {5, 7, 9, 11, 15, 19})
    if (s[comma] != ',') return false;
  const std::string_view parity = "NEOMS";
  // Fields by index from 0: 0-4 baud, 6 parity, 8 data bits, 10 stop bits, 12-14 start code, 16-18
  // header, 20-22 weight.
  return fieldNumber(s.substr(0, 5)) > 0 && parity.find(s[6]) != std::string_view::npos &&
         s[8] >= '5' && s[8] <= '8' && (s[10] == '1' || s[10] == '2') &&
         fieldNumber(s.substr(12, 3)) >= 0 && fieldNumber(s.substr(12, 3)) <= 255 &&
         fieldNumber(s.substr(16, 3)) >= 0 && fieldNumber(s.substr(20, 3)) >= 1;
}

std::optional<double> FrameAssembler::feed(std::string_view bytes) {
  const long need = long(ps_.header) + long(ps_.weight);
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) == ps_.start || !text_.empty()) text_ += c;
    // Compared as long, so a need of 0 or below completes on the first byte instead of wrapping to
    // a huge unsigned size.
    if (long(text_.size()) >= need) {
      size_t w = ps_.weight > 0 ? std::min(size_t(ps_.weight), text_.size()) : 0;
      // Example: header 5 and weight 5 with STX "+001" "23450" complete at the tenth byte and read
      // 23450. text_ is kept, so without clear() the next byte completes again at once.
      return xb::readNumber(std::string_view(text_).substr(text_.size() - w));
    }
  }
  return std::nullopt;
}

double divideByFactor(double weight, double factor) {
  return factor == 0 ? 0.0 : weight / factor;
}

std::string formatWeight(double w) {
  double r = std::round(std::fabs(w) * 1000.0) / 1000.0;
  // A value that rounds to zero drops its sign: -0.0004 gives "0.000".
  bool neg = w < 0 && r != 0;
  // Six integer digits; a minus sign takes one of them.
  if (r >= (neg ? 99999.9995 : 999999.9995)) return "***,***.***";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", r);
  std::string s(buf);
  size_t point = s.find('.');
  std::string intPart = s.substr(0, point);
  std::string grouped;
  for (size_t i = 0; i < intPart.size(); ++i) {
    // A comma goes where a multiple of three digits remains: "23450" becomes "23,450".
    if (i > 0 && (intPart.size() - i) % 3 == 0) grouped += ',';
    grouped += intPart[i];
  }
  return (neg ? "-" : "") + grouped + s.substr(point);
}

}  // namespace scale
