/*
 * Asks for a start date and an end date in a dialog bound to local values; the caller's dates
 * change only when the confirm button has accepted both dates as non-blank.
 */
#include "audit/rangedialog.h"

#include "kit/dialog.h"
#include "kit/get.h"
#include "xbase/value.h"

namespace audit {

bool rangeDialog(const std::string& title, xb::Date& from, xb::Date& to) {
  xb::Value vFrom = xb::Value::date(from), vTo = xb::Value::date(to);
  kit::Dialog dlg(title);
  kit::Form& f = dlg.body();
  // A blank date keeps the focus in its field.
  kit::Get* gFrom = f.labelledGet(0, "เ&ริ่มต้น", kit::Binding::of(vFrom));
  gFrom->setValid([&] { return !vFrom.dateValue().blank(); });
  kit::Get* gTo = f.labelledGet(1, "&จนถึง", kit::Binding::of(vTo));
  gTo->setValid([&] { return !vTo.dateValue().blank(); });
  bool ok = false;
  // Both fields are checked again here, and focus moves to the first blank one, because a field
  // may never have been entered and so never validated.
  dlg.addButton("&ตกลง", [&] {
    for (kit::Get* g : {gFrom, gTo})
      if (g->value().dateValue().blank()) {
        g->setFocus();
        return;
      }
    ok = true;
    dlg.accept();
  });
  dlg.addButton("&ยกเลิก", [&] { dlg.reject(); }, {.cancel = true});
  dlg.run();
  if (ok) {
    from = vFrom.dateValue();
    to = vTo.dateValue();
  }
  return ok;
}

}  // namespace audit
