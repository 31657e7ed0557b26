#include "weighing/search.h"

#include <cmath>

#include "kit/messages.h"
#include "xbase/format.h"

namespace weighing {

xb::Bytes netText(double gross, double tare) { return xb::strNumber(std::fabs(gross - tare), 6, 0); }

xb::Bytes searchLine(xb::WorkArea& w) {
  xb::Bytes line = w.get("TICKET").str();
  line += ',';
  line += xb::dtoc(w.get("DATE").dateValue());
  line += ',';
  line += w.get("TIME").str();
  line += ',';
  line += w.get("COMPANY").str();
  line += ',';
  line += w.get("PRODUCT").str();
  line += ',';
  line += netText(w.get("GROSS").num(), w.get("TARE").num());
  return line;
}

bool PROCSEEKS(xb::WorkArea& w, const xb::Bytes& text) {
  const uint32_t start = w.recno();
  bool found = false;
  // The empty text is contained in nothing: no need to walk the table for it.
  if (!text.empty() && !w.eof()) {
    for (w.skip(1); !w.eof(); w.skip(1)) {
      if (searchLine(w).find(text) != xb::Bytes::npos) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    w.go(start);
    kit::MsgInfo("ไม่พบข้อมูลที่ระบุ", "ส่วนค้นหาข้อมูลการชั่ง");
  }
  return found;
}

}  // namespace weighing
