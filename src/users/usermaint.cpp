#include "users/usermaint.h"

#include <filesystem>
#include <vector>

#include "audit/audit.h"
#include "data/access.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "sound/sound.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace users {

std::string passTitle(const xb::WorkArea& users) {
  return "  " + xb::toUtf8(xb::alltrim(users.get("CODE").str())) + " - " +
         xb::toUtf8(xb::alltrim(users.get("NAME").str()));
}

namespace {

std::function<void()>& menuApplier() {
  static std::function<void()> f;
  return f;
}

PassOutcome tell(PassOutcome o) {
  sound::TONE(900, 1);
  const char* msg = passtxt::kWrongOld;
  switch (o) {
    case PassOutcome::Mismatch: msg = passtxt::kMismatch; break;
    case PassOutcome::Changed: msg = passtxt::kChanged; break;
    case PassOutcome::WrongOld: msg = passtxt::kWrongOld; break;
    case PassOutcome::Busy: msg = passtxt::kBusy; break;
    // Never told here: the dialog never lets the first two through, and the
    // last two have had their own message.
    case PassOutcome::Blank: case PassOutcome::NoRecord:
    case PassOutcome::NoRight: case PassOutcome::NoAudit: return o;
  }
  kit::MsgAlert(msg, passtxt::kCaption);
  return o;
}

}  // namespace

PassOutcome changePassword(xb::WorkAreas& ws, std::string_view oldEntry, std::string_view newEntry,
                           std::string_view again, std::string_view legacyKey) {
  // A blank password would let anyone in with an empty entry: never stored.
  if (xb::alltrim(newEntry).empty()) return PassOutcome::Blank;
  if (normalizePassword(newEntry) != normalizePassword(again)) return tell(PassOutcome::Mismatch);
  xb::WorkArea& wa = ws.current();
  const std::string stored = wa.get("PASS_W").str();
  if (!xb::alltrim(stored).empty() && !verifyPassword(stored, oldEntry, legacyKey))
    return tell(PassOutcome::WrongOld);
  const std::string hashed = hashPassword(newEntry);
  if (!widenPassword(ws, std::max<int>(kPassWidth, int(hashed.size())))) return tell(PassOutcome::Busy);
  xb::WorkArea& users = ws.current();
  if (!data::REC_LOCK(ws, 0)) return PassOutcome::NoRecord;
  users.put("PASS_W", xb::Value::text(hashed));
  users.commit();
  users.unlock();
  return tell(PassOutcome::Changed);
}

bool mayResetPassword(const xb::WorkArea& users) {
  if (!granted(9) || users.eof()) return false;
  const std::string code = xb::upper(xb::alltrim(users.get("CODE").str()));
  return !code.empty() && code != xb::upper(xb::alltrim(xb::publics().text("cUser")));
}

PassOutcome resetPassword(xb::WorkAreas& ws, std::string_view newEntry, std::string_view again) {
  if (!mayResetPassword(ws.current())) {
    kit::MsgInfo(kNoRightMessage);
    return PassOutcome::NoRight;
  }
  if (xb::alltrim(newEntry).empty()) return PassOutcome::Blank;
  if (normalizePassword(newEntry) != normalizePassword(again)) return tell(PassOutcome::Mismatch);
  const int userArea = ws.currentNumber();
  const std::string code = xb::alltrim(ws.current().get("CODE").str());

  // The audit table is had before anything changes, so that a reset is never
  // left without its record.
  bool openedAudit = false;
  if (!ws.select("Audit")) {
    ws.select(0);
    if (!data::openTable(ws, data::Table::AUDIT, false)) {
      ws.select(userArea);
      return PassOutcome::NoAudit;
    }
    openedAudit = true;
  }
  auto releaseAudit = [&] {
    if (ws.select("Audit")) {
      ws.current().unlock();
      if (openedAudit) ws.close();
    }
    ws.select(userArea);
  };
  ws.select(userArea);

  const std::string hashed = hashPassword(newEntry);
  if (!widenPassword(ws, std::max<int>(kPassWidth, int(hashed.size())))) {
    releaseAudit();
    return tell(PassOutcome::Busy);
  }
  xb::WorkArea& users = ws.current();
  if (!data::REC_LOCK(ws, 0)) {
    releaseAudit();
    return PassOutcome::NoRecord;
  }
  users.put("PASS_W", xb::Value::text(hashed));
  users.commit();
  users.unlock();
  // Who (STAFF), for whom (NEWDATA) and what: the password itself never.
  audit::AUDITADD(ws, "", "", code, xb::fromUtf8(audit::kItemPasswordReset));
  releaseAudit();
  return tell(PassOutcome::Changed);
}

bool widenPassword(xb::WorkAreas& ws, int width, double limit) {
  const int areaNo = ws.currentNumber();
  xb::WorkArea& wa = ws.current();
  const int passPos = wa.fieldPos("PASS_W");
  if (passPos < 0 || wa.field(passPos).len >= width) return true;

  // What the area holds, to put it back as it was.
  const std::string path = wa.fileName();
  const std::string alias = wa.alias();
  const std::string ntx = wa.indexFile();
  const std::string key = wa.hasIndex() ? wa.indexKey() : std::string("code");
  const bool wasExclusive = wa.isExclusive();
  const uint32_t recno = wa.recno();
  std::vector<xb::FieldDef> fields;
  for (int i = 0; i < wa.fieldCount(); ++i) fields.push_back(wa.field(i));
  fields[size_t(passPos)].len = width;

  auto reopen = [&](bool exclusive, double within) {
    ws.select(areaNo);
    if (!data::NET_USE(ws, path, exclusive, within, alias)) return false;
    xb::WorkArea& a = ws.area(areaNo);
    if (!ntx.empty()) a.setIndex(ntx);
    a.go(recno);
    return true;
  };

  if (!wasExclusive) {
    ws.select(areaNo);
    ws.close();
    if (!reopen(true, limit)) {
      reopen(false, data::kOpenLimit);
      return false;
    }
  }

  // Write the wider copy beside the table, records in physical order so that
  // record numbers (and so every key's record) stay the same.
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(path).parent_path();
  const std::string tmpDbf = (dir / "USRWIDEN.DBF").string();
  const std::string tmpNtx = (dir / "USRWIDEN.NTX").string();
  xb::createTable(tmpDbf, fields);
  xb::WorkArea& src = ws.area(areaNo);
  const int tmpNo = ws.select(0);
  ws.use(tmpDbf, "USRWIDEN", true);
  xb::WorkArea& dst = ws.area(tmpNo);
  for (uint32_t r = 1; r <= src.recCount(); ++r) {
    src.go(r);
    dst.append();
    for (int i = 0; i < src.fieldCount(); ++i) dst.put(i, src.get(i));
    if (src.deleted()) dst.markDeleted();
  }
  dst.commit();
  if (!ntx.empty()) dst.createIndex(tmpNtx, key);
  ws.select(tmpNo);
  ws.close();

  // Still holding the old table exclusively, put the new files in its place:
  // a station that opens the name afterwards gets the wide table. The old
  // index stays valid for the new table in between (same records, same keys).
  xb::replaceFile(tmpDbf, path);
  if (!ntx.empty()) xb::replaceFile(tmpNtx, ntx);
  ws.select(areaNo);
  ws.close();
  if (!reopen(wasExclusive, data::kOpenLimit))
    throw xb::Error(xb::EG_OPEN, "the widened user table cannot be opened again", path, "USERS");
  return true;
}

std::array<bool, 9> rightBoxes(std::string_view trustee) {
  std::array<bool, 9> boxes{};
  for (int n = 1; n <= 9; ++n) boxes[size_t(n - 1)] = granted(trustee, n);
  return boxes;
}

std::string applyRightBoxes(std::string_view trustee, const std::array<bool, 9>& boxes, size_t width) {
  std::string s = xb::padRight(trustee, width);
  for (size_t n = 0; n < 9 && n < s.size(); ++n) s[n] = boxes[n] ? kGranted : ' ';
  return s;
}

std::string saveRights(xb::WorkAreas& ws, const std::array<bool, 9>& boxes) {
  xb::WorkArea& wa = ws.current();
  const int pos = wa.fieldPos("TRUSTEE");
  if (!data::REC_LOCK(ws, 0)) return {};  // no current record: nothing to save
  const std::string rights = applyRightBoxes(wa.get(pos).str(), boxes, size_t(wa.field(pos).len));
  wa.put(pos, xb::Value::text(rights));
  wa.commit();
  wa.unlock();
  const std::string code = xb::rtrim(wa.get("CODE").str());
  const std::string me = xb::rtrim(xb::publics().text("cUser"));
  if (!me.empty() && code == me) {
    xb::publics().setText("cTrustee", rights);
    if (menuApplier()) menuApplier()();
  }
  return rights;
}

void setMenuRightsApplier(std::function<void()> apply) { menuApplier() = std::move(apply); }

std::string installationLegacyKey() { return readLegacyKey(xb::publics().text("varFile")); }

}  // namespace users
