/*
 * Checks a login against the user table. checkUser clears the logged-in texts, opens USERLIST
 * through OPEN and seeks the code, upper-cased and blank-filled to six. It then verifies PASS_W
 * and, on success, copies CODE, NAME and TRUSTEE into cUser, cStaff and cTrustee. USERLIST is
 * closed on every path, a thrown exception included, so the login dialog can call the check again
 * after a failure.
 */
#include "users/login.h"

#include "data/tables.h"
#include "users/password.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/trace.h"

namespace users {

namespace {

constexpr size_t kCodeWidth = 6;

void setLoggedIn(const std::string& code, const std::string& name, const std::string& trustee) {
  auto& p = xb::publics();
  p.setText("cUser", code);
  p.setText("cStaff", name);
  p.setText("cTrustee", trustee);
}

bool checkOpenTable(xb::WorkArea& w, std::string_view code, std::string_view password) {
  // A record marked deleted fails just as a code that is not found does.
  if (!w.seek(xb::padRight(xb::upper(code), kCodeWidth)) || w.deleted()) return false;
  const std::string stored = w.get("PASS_W").str();
  // The legacy key is read only when a legacy entry needs it.
  const std::string key =
      isHashedForm(stored) ? std::string() : readLegacyKey(xb::publics().text("varFile"));
  if (!verifyPassword(stored, password, key)) return false;
  setLoggedIn(w.get("CODE").str(), w.get("NAME").str(), w.get("TRUSTEE").str());
  return true;
}

bool openUserlist(xb::WorkAreas& ws) {
  const data::TableDef& def = data::tableDef(data::Table::USERLIST);
  return data::OPEN(ws, data::folderOf(def), "Userlist", "code", false, "Userlist", "Userlist");
}

}  // namespace

bool userTableReadable(xb::WorkAreas& ws) {
  if (!openUserlist(ws)) return false;
  ws.close();
  return true;
}

UserCheck checkUser(xb::WorkAreas& ws, std::string_view code, std::string_view password) {
  xb::Trace trace("USERCHK");
  // Cleared first, so a failed or thrown check never leaves an earlier user logged in.
  setLoggedIn("", "", "");
  if (!openUserlist(ws)) return UserCheck::NoTable;
  xb::WorkArea& w = ws.current();
  bool ok = false;
  try {
    ok = checkOpenTable(w, code, password);
  } catch (...) {
    ws.close();
    throw;
  }
  ws.close();
  return ok ? UserCheck::Ok : UserCheck::Wrong;
}

bool USERCHK(xb::WorkAreas& ws, std::string_view code, std::string_view password) {
  return checkUser(ws, code, password) == UserCheck::Ok;
}

bool USERCHK(std::string_view code, std::string_view password) {
  return USERCHK(xb::station(), code, password);
}

}  // namespace users
