// User maintenance: password changes, the widening of an old PASS_W column,
// and the rights string written by the rights editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "audit/audit.h"
#include "countingsound.h"
#include "data/tables.h"
#include "kit/encrypt.h"
#include "kit/messages.h"
#include "testutil.h"
#include "users/login.h"
#include "users/password.h"
#include "users/rights.h"
#include "users/usermaint.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

using users::PassOutcome;

using testutil::CountingSound;

constexpr const char* kLegacyKey = "k3y-of-site";

class UserMaint : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.str() + "/";
    xb::publics().setText("cDrv1", folder);
    xb::publics().setText("cSound", "N");
    xb::publics().setText("cUser", "");
    const std::string ini = folder + "KALMO.INI";
    std::ofstream(ini) << "[Security]\r\nLegacyKey=" << kLegacyKey << "\r\n";
    xb::publics().setText("varFile", ini);
    ws.select(1);
  }
  void TearDown() override {
    ws.closeAll();
    users::setMenuRightsApplier({});
  }

  // A user table of the given PASS_W width with these users (code, password
  // entry as stored, trustee, marked), opened shared with its index.
  struct U { std::string code, pass, trustee; bool marked; };
  xb::WorkArea& makeUsers(int passWidth, const std::vector<U>& list) {
    xb::createTable(folder + "Userlist.DBF", {{"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0},
                                              {"PASS_W", 'C', passWidth, 0},
                                              {"TRUSTEE", 'C', 20, 0}});
    ws.select(1);
    EXPECT_TRUE(ws.use(folder + "Userlist", "USERLIST", true));
    xb::WorkArea& w = ws.current();
    for (const U& u : list) {
      w.append();
      w.put("CODE", xb::Value::text(u.code));
      w.put("NAME", xb::Value::text(xb::fromUtf8("ผู้ใช้ ") + u.code));
      w.put("PASS_W", xb::Value::text(u.pass));
      w.put("TRUSTEE", xb::Value::text(u.trustee));
      if (u.marked) w.markDeleted();
    }
    w.commit();
    w.createIndex(folder + "Userlist.NTX", "code");
    ws.close();
    EXPECT_TRUE(ws.use(folder + "Userlist", "USERLIST"));
    ws.current().setIndex(folder + "Userlist.NTX");
    return ws.current();
  }

  bool canLogIn(const std::string& code, const std::string& pw) {
    xb::WorkAreas station;  // the next login, on a station of its own
    return users::USERCHK(station, code, pw);
  }

  bool change(const std::string& oldPw, const std::string& newPw, const std::string& again,
              PassOutcome expect) {
    return users::changePassword(ws, oldPw, newPw, again, kLegacyKey) == expect;
  }

  testutil::TempDir dir;
  std::string folder;
  xb::WorkAreas ws;
  kit::ScriptedMessages msgs;
  CountingSound sound;
};

TEST_F(UserMaint, NewUserLogsInOnlyAfterAFirstPasswordAndChangesNeedTheLastOne) {
  xb::WorkArea& wa = makeUsers(128, {{"ADMIN", "", "", false}, {"SOMSRI", "", "", false}});
  ASSERT_TRUE(wa.seek("SOMSRI"));
  EXPECT_EQ(users::passTitle(wa), "  SOMSRI - ผู้ใช้ SOMSRI");
  EXPECT_FALSE(canLogIn("SOMSRI", ""));
  EXPECT_FALSE(canLogIn("SOMSRI", "ABC"));

  // Blank stored password: any old entry is accepted.
  EXPECT_TRUE(change("x", "abc", "ABC", PassOutcome::Changed));
  EXPECT_TRUE(users::isHashedForm(wa.get("PASS_W").str()));
  EXPECT_TRUE(canLogIn("somsri", "abc"));
  EXPECT_EQ(msgs.last(), "การเปลี่ยนรหัสใหม่เรียบร้อย");
  EXPECT_EQ(msgs.shown().back().caption, "  ส่วนการกำหนดรหัสผ่าน");
  EXPECT_EQ(msgs.shown().back().kind, kit::ScriptedMessages::Kind::Alert);

  // The second change needs the first password (in any letter case).
  const std::string first = wa.get("PASS_W").str();
  EXPECT_TRUE(change("x", "new1", "new1", PassOutcome::WrongOld));
  EXPECT_EQ(msgs.last(), "ระบุรหัสเดิมไม่ถูกต้อง");
  EXPECT_TRUE(change("abc", "new1", "new2", PassOutcome::Mismatch));
  EXPECT_EQ(msgs.last(), "การทวนรหัสใหม่ไม่ถูกต้อง");
  EXPECT_EQ(wa.get("PASS_W").str(), first);
  EXPECT_TRUE(change("abc", "new1", "NEW1", PassOutcome::Changed));
  EXPECT_NE(wa.get("PASS_W").str(), first);  // a fresh salt, a new entry
  EXPECT_FALSE(canLogIn("SOMSRI", "ABC"));
  EXPECT_TRUE(canLogIn("SOMSRI", "NEW1"));
  EXPECT_EQ(sound.plays, 4);  // every outcome sounds the tone
  EXPECT_FALSE(canLogIn("ADMIN", "NEW1"));  // only the current record changed
}

TEST_F(UserMaint, LegacyEntryIsReplacedByTheHashedForm) {
  const std::string legacy = kit::Encrypt(users::normalizePassword("OLDPW"), kLegacyKey);
  xb::WorkArea& wa = makeUsers(128, {{"BOB", legacy, "", false}});
  wa.goTop();
  EXPECT_TRUE(canLogIn("BOB", "oldpw"));
  EXPECT_TRUE(change("oldpw", "fresh", "fresh", PassOutcome::Changed));
  EXPECT_TRUE(users::isHashedForm(wa.get("PASS_W").str()));
  EXPECT_TRUE(canLogIn("BOB", "FRESH"));
  EXPECT_FALSE(canLogIn("BOB", "OLDPW"));
}

TEST_F(UserMaint, NarrowPasswordColumnIsWidenedKeepingEveryRecord) {
  auto enc = [](const char* pw) { return kit::Encrypt(users::normalizePassword(pw), kLegacyKey); };
  const std::string r10 = std::string("\x02 \x02       ") + "ABCDEFGHIJ";
  xb::WorkArea& wa = makeUsers(6, {{"ZED", enc("ZPW"), r10, false},
                                   {"ANN", enc("APW"), "\x02", false},
                                   {"GONE", enc("GPW"), "", true},
                                   {"NEWBIE", "", "", false}});
  ASSERT_TRUE(wa.seek("NEWBIE"));
  const uint32_t recno = wa.recno();

  EXPECT_TRUE(change("", "first", "first", PassOutcome::Changed));

  xb::WorkArea& now = ws.current();
  EXPECT_EQ(now.alias(), "USERLIST");
  EXPECT_EQ(now.recno(), recno);
  EXPECT_FALSE(now.isExclusive());
  EXPECT_EQ(now.field(now.fieldPos("PASS_W")).len, users::kPassWidth);
  EXPECT_EQ(now.recCount(), 4u);
  // Legacy entries, rights and marks are as they were; the index finds every code.
  EXPECT_TRUE(canLogIn("ZED", "zpw"));
  EXPECT_TRUE(canLogIn("ANN", "APW"));
  EXPECT_FALSE(canLogIn("GONE", "GPW"));  // still marked
  EXPECT_TRUE(canLogIn("NEWBIE", "FIRST"));
  ASSERT_TRUE(now.seek("ZED"));
  EXPECT_EQ(now.get("TRUSTEE").str(), r10);
  ASSERT_TRUE(now.seek("GONE"));
  EXPECT_TRUE(now.deleted());
  EXPECT_FALSE(std::filesystem::exists(folder + "USRWIDEN.DBF"));
}

TEST_F(UserMaint, WideningIsRefusedWhileAnotherStationHasTheTableOpen) {
  const std::string legacy = kit::Encrypt(users::normalizePassword("PW"), kLegacyKey);
  xb::WorkArea& wa = makeUsers(6, {{"ANN", legacy, "", false}});
  wa.goTop();
  xb::WorkAreas other;
  other.select(1);
  ASSERT_TRUE(other.use(folder + "Userlist", "USERLIST"));

  EXPECT_FALSE(users::widenPassword(ws, users::kPassWidth, 0.2));
  EXPECT_TRUE(change("pw", "new", "new", PassOutcome::Busy));
  EXPECT_EQ(msgs.last(), users::passtxt::kBusy);
  xb::WorkArea& now = ws.current();
  EXPECT_EQ(now.alias(), "USERLIST");
  EXPECT_EQ(now.field(now.fieldPos("PASS_W")).len, 6);
  EXPECT_EQ(now.get("PASS_W").str(), legacy);
  EXPECT_EQ(now.recno(), 1u);
  other.closeAll();
  EXPECT_TRUE(canLogIn("ANN", "PW"));
}

// A user who forgot the password gets a new one from a holder of the
// user-maintenance right, without the old one, and the audit trail says who
// did it for whom. Without that right, or for one's own password, the old one
// is still wanted.
TEST_F(UserMaint, ForgottenPasswordIsResetByTheUserMaintenanceRightAndAudited) {
  const std::string all = std::string(9, '\x02') + "0123456789A";
  const std::string clerkRights = std::string(8, '\x02');  // every right but 9
  xb::WorkArea& wa = makeUsers(128, {{"ADMIN", users::hashPassword("adm1n"), all, false},
                                     {"CLERK", users::hashPassword("forgot"), clerkRights, false}});
  xb::publics().setText("cDrv2", folder);
  data::createEmptyTable(data::Table::AUDIT, folder);
  auto auditRecords = [&] {
    xb::WorkAreas other;
    other.select(1);
    EXPECT_TRUE(data::openTable(other, data::Table::AUDIT, false));
    return other.current().recCount();
  };

  // Without the right: no reset of another's password, nor of one's own.
  xb::publics().setText("cUser", "CLERK ");
  xb::publics().setText("cTrustee", clerkRights);
  for (const char* code : {"ADMIN", "CLERK"}) {
    ASSERT_TRUE(wa.seek(code));
    EXPECT_FALSE(users::mayResetPassword(ws.current()));
    EXPECT_EQ(users::resetPassword(ws, "taken", "taken"), PassOutcome::NoRight);
    EXPECT_EQ(msgs.last(), users::kNoRightMessage);
    EXPECT_TRUE(change("", "taken", "taken", PassOutcome::WrongOld));
  }
  // With it, one's own password still needs the old one.
  xb::publics().setText("cUser", "ADMIN ");
  xb::publics().setText("cTrustee", all);
  ASSERT_TRUE(wa.seek("ADMIN"));
  EXPECT_FALSE(users::mayResetPassword(ws.current()));
  EXPECT_EQ(users::resetPassword(ws, "taken", "taken"), PassOutcome::NoRight);
  EXPECT_TRUE(change("", "taken", "taken", PassOutcome::WrongOld));
  EXPECT_TRUE(canLogIn("ADMIN", "adm1n"));
  EXPECT_TRUE(canLogIn("CLERK", "forgot"));
  EXPECT_EQ(auditRecords(), 0u);

  // Another user's: no old entry; the repetition must still agree. (A login
  // sets the logged-in user: ADMIN again.)
  xb::publics().setText("cUser", "ADMIN ");
  xb::publics().setText("cTrustee", all);
  ASSERT_TRUE(wa.seek("CLERK"));
  EXPECT_TRUE(users::mayResetPassword(ws.current()));
  EXPECT_EQ(users::resetPassword(ws, "newpw", "other"), PassOutcome::Mismatch);
  EXPECT_EQ(auditRecords(), 0u);
  EXPECT_EQ(users::resetPassword(ws, "newpw", "NEWPW"), PassOutcome::Changed);
  EXPECT_EQ(msgs.last(), "การเปลี่ยนรหัสใหม่เรียบร้อย");
  EXPECT_EQ(ws.current().alias(), "USERLIST");
  EXPECT_EQ(xb::alltrim(ws.current().get("CODE").str()), "CLERK");
  EXPECT_TRUE(canLogIn("clerk", "newpw"));
  EXPECT_FALSE(canLogIn("CLERK", "forgot"));
  EXPECT_TRUE(canLogIn("ADMIN", "adm1n"));

  xb::WorkAreas other;
  other.select(1);
  ASSERT_TRUE(data::openTable(other, data::Table::AUDIT, false));
  xb::WorkArea& a = other.current();
  ASSERT_EQ(a.recCount(), 1u);
  a.goTop();
  EXPECT_EQ(xb::alltrim(a.get("STAFF").str()), "ADMIN");
  EXPECT_EQ(xb::alltrim(a.get("NEWDATA").str()), "CLERK");
  EXPECT_EQ(xb::alltrim(a.get("DESCRIP").str()), xb::fromUtf8(audit::kItemPasswordReset));
  EXPECT_EQ(a.get("DATE").dateValue(), xb::today());
  // Neither the password nor its hash is written.
  for (const char* f : {"TICKET", "OLDDATA", "NEWDATA", "DESCRIP"}) {
    const std::string v = xb::upper(a.get(f).str());
    EXPECT_EQ(v.find("NEWPW"), std::string::npos) << f;
    EXPECT_EQ(v.find("$ARGON2"), std::string::npos) << f;
  }
}

TEST(RightsString, BoxesChangeOnlyPositionsOneToNine) {
  const std::string old = std::string("\x02\x02 \x02     ") + "\x02x\x02yz      ";
  ASSERT_EQ(old.size(), 20u);
  const auto boxes = users::rightBoxes(old);
  EXPECT_TRUE(boxes[0] && boxes[1] && !boxes[2] && boxes[3] && !boxes[8]);
  std::array<bool, 9> set{};
  set[2] = set[8] = true;
  const std::string now = users::applyRightBoxes(old, set, 20);
  EXPECT_EQ(now.substr(0, 9), std::string("  \x02     \x02"));
  EXPECT_EQ(now.substr(9), old.substr(9));
  EXPECT_EQ(users::applyRightBoxes("", set, 20), std::string("  \x02     \x02") + std::string(11, ' '));
}

TEST_F(UserMaint, OwnRightsApplyAtOnceOtherUsersAtTheirNextLogin) {
  const std::string all = std::string(9, '\x02') + "0123456789A";
  xb::WorkArea& wa = makeUsers(128, {{"ADMIN", "", all, false}, {"CLERK", "", all, false}});
  int applied = 0;
  users::setMenuRightsApplier([&] { ++applied; });
  xb::publics().setText("cUser", "ADMIN ");
  xb::publics().setText("cTrustee", all);

  std::array<bool, 9> noWeighing;
  noWeighing.fill(true);
  noWeighing[0] = false;
  ASSERT_TRUE(wa.seek("CLERK"));
  users::saveRights(ws, noWeighing);
  EXPECT_EQ(xb::publics().text("cTrustee"), all);
  EXPECT_EQ(applied, 0);

  ASSERT_TRUE(wa.seek("ADMIN"));
  const std::string written = users::saveRights(ws, noWeighing);
  EXPECT_EQ(written, " " + all.substr(1));
  EXPECT_EQ(xb::publics().text("cTrustee"), written);
  EXPECT_EQ(applied, 1);
  // Written to the file at once.
  xb::WorkAreas other;
  other.select(1);
  ASSERT_TRUE(other.use(folder + "Userlist"));
  other.current().go(1);
  EXPECT_EQ(other.current().get("TRUSTEE").str(), written);
}

}  // namespace

// No path sets a blank password, and an empty entry never logs in, not even
// against a hash of blanks that an older build could have stored.
TEST_F(UserMaint, BlankPasswordIsNeverStoredNorAccepted) {
  xb::WorkArea& wa = makeUsers(128, {{"SOMSRI", "", "", false},
                                     {"OLD", users::hashPassword(""), "", false}});
  ASSERT_TRUE(wa.seek("SOMSRI"));
  for (const char* blank : {"", "      "}) {
    EXPECT_TRUE(change("x", blank, blank, PassOutcome::Blank)) << '"' << blank << '"';
    EXPECT_EQ(xb::alltrim(wa.get("PASS_W").str()), "");
    EXPECT_FALSE(canLogIn("SOMSRI", blank));
  }
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_TRUE(change("x", "abc", "abc", PassOutcome::Changed));
  EXPECT_FALSE(canLogIn("SOMSRI", ""));
  EXPECT_FALSE(canLogIn("OLD", ""));
  EXPECT_FALSE(canLogIn("OLD", "      "));
}
