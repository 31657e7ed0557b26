#include "weighing/search.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "kit/messages.h"
#include "xbase/date.h"
#include "xbase/format.h"
#include "xbase/scan.h"

namespace weighing {

namespace {

// A numeric field's bytes as readNumber() reads them, without its copying:
// up to 18 digits make an exact integer whose one division by an exact power
// of ten is the correctly rounded value, as strtod gives it.
bool fastNumber(std::string_view s, double& out) {
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  uint64_t m = 0;
  int digits = 0, frac = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 + uint64_t(c - '0');
      if (point) ++frac;
      if (++digits > 18) return false;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  out = double(m) / kPow10[frac];
  if (neg) out = -out;
  return true;
}

// netText() of two numeric fields' bytes. Whole numbers are rounded as STR
// rounds them (a hair away from zero, then to nearest); a fraction too close
// to a half for that to be certain takes the general way.
void appendNet(xb::Bytes& line, std::string_view grossBytes, std::string_view tareBytes) {
  double g, t;
  if (fastNumber(grossBytes, g) && fastNumber(tareBytes, t)) {
    const double x = std::fabs(g - t) * (1.0 + 8 * DBL_EPSILON);
    const double whole = std::floor(x), f = x - whole;
    if (std::fabs(f - 0.5) > 1e-6 && x < 9e15) {
      const uint64_t r = uint64_t(whole) + (f > 0.5 ? 1 : 0);
      if (r >= 1000000) {
        line.append(6, '*');
      } else {
        char b[6];
        uint64_t v = r;
        int p = 6;
        do b[--p] = char('0' + v % 10), v /= 10; while (v);
        while (p) b[--p] = ' ';
        line.append(b, 6);
      }
      return;
    }
  }
  line += netText(xb::readNumber(grossBytes), xb::readNumber(tareBytes));
}

// Where the fields of the search line lie in a WDATA record, so that a walk
// over a million records builds each line from the record's bytes.
class LineBuilder {
 public:
  explicit LineBuilder(xb::WorkArea& w) {
    std::vector<size_t> off(size_t(w.fieldCount()) + 1, 1);  // after the deletion byte
    for (int i = 0; i < w.fieldCount(); ++i) off[size_t(i) + 1] = off[size_t(i)] + size_t(w.field(i).len);
    auto at = [&](const char* name) {
      const int i = w.fieldPos(name);
      if (i < 0) throw xb::Error(xb::EG_NOFIELD, "Variable does not exist", name);
      return Span{off[size_t(i)], size_t(w.field(i).len)};
    };
    ticket_ = at("TICKET"), date_ = at("DATE"), time_ = at("TIME"), company_ = at("COMPANY");
    product_ = at("PRODUCT"), gross_ = at("GROSS"), tare_ = at("TARE");
  }

  // The line of a record: every part has its fixed place, so only the
  // fields' bytes are copied in; the commas stay where they are.
  const xb::Bytes& line(std::string_view rec) {
    const size_t fixed = ticket_.len + 1 + 10 + 1 + time_.len + 1 + company_.len + 1 + product_.len + 1;
    if (line_.size() < fixed) line_.assign(fixed, ',');
    char* out = line_.data();
    out = put(out, rec, ticket_);
    // A valid date's dd/mm/yyyy is its own digits in another order.
    const std::string_view d = rec.substr(date_.off, date_.len);
    if (d.size() == 8 && !xb::stod(d).blank()) {
      const char text[10] = {d[6], d[7], '/', d[4], d[5], '/', d[0], d[1], d[2], d[3]};
      std::memcpy(out, text, 10);
    } else {
      std::memcpy(out, "  /  /    ", 10);
    }
    out += 11;
    out = put(out, rec, time_);
    out = put(out, rec, company_);
    put(out, rec, product_);
    line_.resize(fixed);  // the commas of the fixed part stay in place
    appendNet(line_, rec.substr(gross_.off, gross_.len), rec.substr(tare_.off, tare_.len));
    return line_;
  }

 private:
  struct Span {
    size_t off = 0, len = 0;
  };
  // Copies a field and steps over the comma after it.
  static char* put(char* out, std::string_view rec, Span s) {
    std::memcpy(out, rec.data() + s.off, s.len);
    return out + s.len + 1;
  }

  Span ticket_, date_, time_, company_, product_, gross_, tare_;
  xb::Bytes line_;
};

}  // namespace

xb::Bytes netText(double gross, double tare) { return xb::strNumber(std::fabs(gross - tare), 6, 0); }

xb::Bytes searchLine(xb::WorkArea& w) {
  LineBuilder b(w);
  return b.line(w.record());
}

bool PROCSEEKS(xb::WorkArea& w, const xb::Bytes& text) {
  bool found = false;
  // The empty text is contained in nothing: no need to walk the table for it.
  if (!text.empty() && !w.eof()) {
    LineBuilder b(w);
    found = xb::scanForward(w, [&](std::string_view rec) {
      return b.line(rec).find(text) != xb::Bytes::npos;
    });
  }
  if (!found) kit::MsgInfo("ไม่พบข้อมูลที่ระบุ", "ส่วนค้นหาข้อมูลการชั่ง");
  return found;
}

}  // namespace weighing
