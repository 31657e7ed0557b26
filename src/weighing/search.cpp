#include "weighing/search.h"

#include <cmath>

#include "kit/messages.h"
#include "xbase/format.h"
#include "xbase/scan.h"

namespace weighing {

namespace {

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

  const xb::Bytes& line(std::string_view rec) {
    line_.clear();
    put(rec, ticket_);
    line_ += ',';
    const std::string_view d = rec.substr(date_.off, date_.len);
    if (d != lastDate_) {  // neighbours in the order mostly share their date
      lastDate_.assign(d);
      dateText_ = xb::dtoc(xb::stod(d));
    }
    line_ += dateText_;
    line_ += ',';
    put(rec, time_);
    line_ += ',';
    put(rec, company_);
    line_ += ',';
    put(rec, product_);
    line_ += ',';
    line_ += netText(number(rec, gross_), number(rec, tare_));
    return line_;
  }

 private:
  struct Span {
    size_t off = 0, len = 0;
  };
  void put(std::string_view rec, Span s) { line_.append(rec.substr(s.off, s.len)); }
  static double number(std::string_view rec, Span s) { return xb::readNumber(rec.substr(s.off, s.len)); }

  Span ticket_, date_, time_, company_, product_, gross_, tare_;
  xb::Bytes line_, lastDate_, dateText_;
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
