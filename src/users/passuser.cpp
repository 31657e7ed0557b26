#include "users/passuser.h"

#include "kit/dialog.h"
#include "kit/get.h"
#include "users/usermaint.h"
#include "xbase/text.h"
#include "xbase/trace.h"
#include "xbase/workarea.h"

namespace users {

void PASSUSER() {
  xb::Trace trace("PASSUSER");
  xb::WorkAreas& ws = xb::station();
  kit::Dialog dlg(passTitle(ws.current()));
  xb::Value entries[3];
  kit::Get* fields[3];
  const char* labels[3] = {passtxt::kOld, passtxt::kNew, passtxt::kAgain};
  auto blank = [&entries](int i) { return xb::alltrim(entries[i].str()).empty(); };
  for (int i = 0; i < 3; ++i) {
    entries[i] = xb::Value::text(std::string(6, ' '));
    kit::Get* g = dlg.body().labelledGet(i, labels[i], kit::Binding::of(entries[i]), "!!!!!!");
    g->setPassword(true);
    // A field left all blank keeps the focus.
    g->setValid([blank, i] { return !blank(i); });
    fields[i] = g;
  }
  bool confirmed = false;
  dlg.addButton(passtxt::kOk, [&] {
    // Only the field being left has been checked: a field never entered is
    // still blank, and a blank new password must never be stored.
    for (int i = 0; i < 3; ++i)
      if (blank(i)) {
        fields[i]->setFocus(Qt::OtherFocusReason);
        return;
      }
    confirmed = true;
    dlg.accept();
  });
  kit::ButtonOptions cancel;
  cancel.cancel = true;
  dlg.addButton(passtxt::kCancel, [&] { dlg.reject(); }, cancel);
  dlg.run();
  if (!confirmed) return;
  changePassword(ws, entries[0].str(), entries[1].str(), entries[2].str(), installationLegacyKey());
}

}  // namespace users
