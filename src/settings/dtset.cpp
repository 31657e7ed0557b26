#include "settings/dtset.h"

#include <cerrno>

#include "kit/messages.h"
#include "kit/prompts.h"
#include "settings/rights.h"
#include "users/rights.h"
#include "xbase/date.h"
#include "xbase/systime.h"

namespace settings {

namespace {

DateSetter& setter() {
  static DateSetter s;
  return s;
}

}  // namespace

DateSetter setDateSetter(DateSetter s) {
  DateSetter previous = std::move(setter());
  setter() = std::move(s);
  return previous;
}

void DTSET() {
  if (!users::refuseUnless(kDateRight)) return;
  const xb::Date today = xb::today();
  const xb::Date chosen = kit::MsgDate(today);
  if (chosen.blank() || chosen == today) return;
  int y, m, d;
  xb::dateToYmd(chosen, y, m, d);
  const int err = setter() ? setter()(y, m, d) : xb::setSystemDate(y, m, d);
  if (err == 0) return;
  kit::MsgAlert(err == EPERM ? kDateNoRight : kDateRefused, kDateCaption);
}

}  // namespace settings
