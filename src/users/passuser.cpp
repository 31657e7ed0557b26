#include "users/passuser.h"

#include <vector>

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
  // An administrator setting another user's password (the user forgot it)
  // is not asked for the old one; everyone else gives it.
  const bool reset = mayResetPassword(ws.current());
  kit::Dialog dlg(passTitle(ws.current()));
  xb::Value entries[3];
  std::vector<kit::Get*> fields;
  const char* labels[3] = {passtxt::kOld, passtxt::kNew, passtxt::kAgain};
  const int first = reset ? 1 : 0;
  auto blank = [&entries](int i) { return xb::alltrim(entries[i].str()).empty(); };
  for (int i = first; i < 3; ++i) {
    entries[i] = xb::Value::text(std::string(6, ' '));
    kit::Get* g =
        dlg.body().labelledGet(i - first, labels[i], kit::Binding::of(entries[i]), "!!!!!!");
    g->setPassword(true);
    // A field left all blank keeps the focus.
    g->setValid([blank, i] { return !blank(i); });
    fields.push_back(g);
  }
  bool confirmed = false;
  dlg.addButton(passtxt::kOk, [&] {
    // Only the field being left has been checked: a field never entered is
    // still blank, and a blank new password must never be stored.
    for (int i = first; i < 3; ++i)
      if (blank(i)) {
        fields[size_t(i - first)]->setFocus(Qt::OtherFocusReason);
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
  if (reset)
    resetPassword(ws, entries[1].str(), entries[2].str());
  else
    changePassword(ws, entries[0].str(), entries[1].str(), entries[2].str(), installationLegacyKey());
}

}  // namespace users
