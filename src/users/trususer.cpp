#include "users/trususer.h"

#include "kit/dialog.h"
#include "users/usermaint.h"
#include "xbase/text.h"
#include "xbase/trace.h"
#include "xbase/workarea.h"

namespace users {

void TRUSUSER() {
  xb::Trace trace("TRUSUSER");
  xb::WorkAreas& ws = xb::station();
  xb::WorkArea& wa = ws.current();
  const int area = ws.currentNumber();
  std::array<bool, 9> boxes = rightBoxes(wa.get("TRUSTEE").str());
  kit::Dialog dlg(std::string(trustxt::kTitle) + xb::toUtf8(wa.get("CODE").str()));
  for (int i = 0; i < 9; ++i) dlg.body().check(i, 0, trustxt::kBoxes[size_t(i)], &boxes[size_t(i)]);
  dlg.addButton(trustxt::kOk, [&] { dlg.accept(); });
  dlg.run();
  // There is no cancel: Escape and the close box save the boxes too.
  ws.select(area);
  saveRights(ws, boxes);
}

}  // namespace users
