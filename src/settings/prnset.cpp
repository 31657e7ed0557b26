#include "settings/prnset.h"

#include "kit/printer.h"
#include "settings/rights.h"
#include "users/rights.h"

namespace settings {

void PRNSET() {
  if (!users::refuseUnless(kSettingsRight)) return;
  kit::Printer::Options o;
  o.docName = "PRINTING";
  o.target = kit::PrintTarget::Printer;
  kit::Printer printer(o);
  if (!printer.ok()) return;  // no printer: the kit has told the user
  printer.Setup();
  printer.PrintEnd();  // no page was begun: nothing is printed
}

}  // namespace settings
