// USERCHK against a real user table.
#include <gtest/gtest.h>

#include <fstream>

#include "data/tables.h"
#include "kit/encrypt.h"
#include "kit/messages.h"
#include "testutil.h"
#include "users/login.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace {

class UserCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters because table paths are built by plain concatenation, as in
    // folder + "Userlist".
    folder = dir.str() + "/";
    xb::publics().setText("cDrv1", folder);
    ini = (dir / "KALMO.INI").string();
    {
      // The stream is closed at the end of this block, so the key is on disk before any check
      // reads the file.
      std::ofstream out(ini, std::ios::binary);
      out << "[Security]\r\nLegacyKey=" << kKey << "\r\n";
    }
    xb::publics().setText("varFile", ini);
    data::createEmptyTable(data::Table::USERLIST, folder);
    ws.select(1);
    ASSERT_TRUE(ws.use(folder + "Userlist", "USERLIST"));
    ws.current().setIndex(folder + "Userlist.NTX");
    // The four records cover a hashed entry, a legacy encrypted entry, a deleted record and a
    // record with no password.
    add("ADMIN", "ผู้ดูแลระบบ", users::hashPassword("secret"), users::allRights());
    // The stored legacy entry is the password padded to six characters, yet the test logs in with
    // "pw1", so the check must upper-case and pad before comparing.
    add("OLD", "คนเก่า", kit::Encrypt("PW1   ", kKey), std::string(20, ' '));
    add("GONE", "ลาออก", users::hashPassword("gone"), users::allRights(), /*deleted=*/true);
    add("NOPW", "ยังไม่มีรหัส", "", users::allRights());
    // Every area is closed, so each USERCHK call has to open the table itself.
    ws.closeAll();
  }
  void TearDown() override {
    ws.closeAll();
    // These variables are filled by USERCHK, so erasing them keeps one test's login from reaching
    // the next.
    for (const char* v : {"cDrv1", "varFile", "cUser", "cStaff", "cTrustee"}) xb::publics().erase(v);
  }
  void add(const char* code, const char* name, const std::string& pw, const std::string& trustee,
           bool deleted = false) {
    xb::WorkArea& w = ws.current();
    ASSERT_TRUE(w.append());
    w.put("CODE", xb::Value::text(code));
    w.put("NAME", xb::Value::text(xb::fromUtf8(name)));
    w.put("PASS_W", xb::Value::text(pw));
    w.put("TRUSTEE", xb::Value::text(trustee));
    if (deleted) w.markDeleted();
    // The commit writes the record and the unlock releases it, which lets later openings read it.
    w.commit();
    w.unlock();
  }
  std::string var(const char* n) { return xb::publics().text(n); }

  static constexpr const char* kKey = "legacy-site-key";
  testutil::TempDir dir;
  std::string folder, ini;
  xb::WorkAreas ws;
  kit::ScriptedMessages msgs;
};

}  // namespace

TEST_F(UserCheck, SuccessFillsTheUserAndClosesTheTable) {
  EXPECT_TRUE(users::USERCHK(ws, "admin ", "Secret"));  // typed in lower case
  // The code comes back upper-cased and padded to six characters.
  EXPECT_EQ(var("cUser"), "ADMIN ");
  EXPECT_EQ(xb::rtrim(var("cStaff")), xb::fromUtf8("ผู้ดูแลระบบ"));
  EXPECT_EQ(var("cTrustee"), users::allRights());
  // A null result shows that USERCHK closed the table it opened.
  EXPECT_EQ(ws.find("USERLIST"), nullptr);
  EXPECT_TRUE(msgs.shown().empty());

  // A legacy entry verifies under the installation's key.
  EXPECT_TRUE(users::USERCHK(ws, "old", "pw1"));
  EXPECT_EQ(var("cUser"), "OLD   ");
}

TEST_F(UserCheck, FailuresEmptyTheUser) {
  struct Case {
    const char* code;
    const char* pw;
  } cases[] = {
      {"ADMIN", "wrong"}, {"NOBODY", "secret"}, {"GONE", "gone"},  // marked deleted
      {"NOPW", ""},       {"NOPW", "      "},                        // no password yet
      {"ADM", "secret"},                                             // no prefix match
  };
  for (const Case& c : cases) {
    // A successful login first fills the variables, so an empty result afterwards proves that the
    // failure cleared them.
    ASSERT_TRUE(users::USERCHK(ws, "admin", "secret"));
    EXPECT_FALSE(users::USERCHK(ws, c.code, c.pw)) << c.code;
    EXPECT_EQ(var("cUser"), "") << c.code;
    EXPECT_EQ(var("cStaff"), "") << c.code;
    EXPECT_EQ(var("cTrustee"), "") << c.code;
    EXPECT_EQ(ws.find("USERLIST"), nullptr);
  }
  EXPECT_TRUE(msgs.shown().empty());  // the dialog, not USERCHK, says it failed
}

TEST_F(UserCheck, LegacyKeyComesFromTheSettingsFile) {
  // The temporary stream is flushed and closed at the end of the statement, before the check runs.
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[Security]\r\nLegacyKey=other\r\n";
  EXPECT_FALSE(users::USERCHK(ws, "OLD", "PW1"));
  // With no LegacyKey entry at all, the legacy record cannot verify.
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[Misc]\r\nSound=Y\r\n";
  EXPECT_FALSE(users::USERCHK(ws, "OLD", "PW1"));
  EXPECT_TRUE(users::USERCHK(ws, "ADMIN", "SECRET"));  // hashed entries need no key
}

TEST_F(UserCheck, MissingUserTableIsReportedByOpen) {
  // With the table file gone, the only message shown comes from the open step.
  std::filesystem::remove(dir / "Userlist.DBF");
  EXPECT_FALSE(users::USERCHK(ws, "ADMIN", "secret"));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้ม Userlist");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนการเปิดแฟ้ม");
}
