/*
 * Reads and builds the 20-position rights string; a 1-based position counts only when it lies
 * inside the text and holds code 2.
 */
#include "users/rights.h"

#include "kit/messages.h"
#include "xbase/publics.h"

namespace users {

bool granted(std::string_view trustee, int pos) {
  // Zero or negative positions are never granted.
  return pos >= 1 && static_cast<size_t>(pos) <= trustee.size() && trustee[pos - 1] == kGranted;
}

bool granted(int pos) { return granted(xb::publics().text("cTrustee"), pos); }

bool refuseUnless(int pos) {
  if (granted(pos)) return true;
  kit::MsgInfo(kNoRightMessage);
  return false;
}

std::string allRights() {
  std::string t(kRightPositions, ' ');
  for (int i = 0; i < 9; ++i) t[i] = kGranted;
  return t;
}

}  // namespace users
