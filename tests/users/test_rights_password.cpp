// Rights string, password forms and the legacy transform.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/encrypt.h"
#include "kit/messages.h"
#include "testutil.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/text.h"

TEST(Rights, PositionsOfTheRightsString) {
  const std::string t = std::string("\x02 \x02") + "\x01" + "2";
  struct Case {
    std::string trustee;
    int pos;
    bool granted;
  } cases[] = {
      {t, 1, true},  {t, 2, false}, {t, 3, true},  {t, 4, false},  // code 1 is not 2
      {t, 5, false},                                                // the digit "2" is not code 2
      {t, 6, false},                                                // beyond the end
      {"", 1, false}, {t, 0, false}, {std::string(20, '\x02'), 20, true},
      {std::string(20, '\x02'), 21, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(users::granted(c.trustee, c.pos), c.granted) << c.pos << " of " << c.trustee.size();
  EXPECT_EQ(users::allRights().size(), 20u);
  for (int p = 1; p <= 9; ++p) EXPECT_TRUE(users::granted(users::allRights(), p));
  EXPECT_FALSE(users::granted(users::allRights(), 10));
}

TEST(Rights, RefusalOnUseReadsTheRightsAtTheMoment) {
  kit::ScriptedMessages msgs;
  xb::publics().setText("cTrustee", std::string(20, ' '));
  EXPECT_FALSE(users::refuseUnless(2));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Info);
  EXPECT_EQ(msgs.shown()[0].text, "คุณไม่มีอำนาจในหัวข้อนี้");
  EXPECT_EQ(msgs.shown()[0].caption, "");  // the kit's default caption

  std::string t(20, ' ');
  t[1] = '\x02';
  xb::publics().setText("cTrustee", t);  // a change applies at once
  EXPECT_TRUE(users::refuseUnless(2));
  EXPECT_EQ(msgs.shown().size(), 1u);
  xb::publics().setText("cTrustee", "");
  EXPECT_FALSE(users::refuseUnless(1));
}

TEST(LegacyTransform, ReversibleAndLengthPreserving) {
  const std::string thai = xb::fromUtf8("กขค");
  for (std::string text : {std::string("ABC123"), std::string("      "), thai, std::string("\xff\x00", 2)}) {
    const std::string enc = kit::Encrypt(text, "k3y");
    EXPECT_EQ(enc.size(), text.size());
    EXPECT_EQ(kit::Decrypt(enc, "k3y"), text);
  }
  // Depends on the key and on the position.
  EXPECT_NE(kit::Encrypt("AAAAAA", "k3y"), kit::Encrypt("AAAAAA", "k3z"));
  const std::string aa = kit::Encrypt("AAAAAA", "k");
  EXPECT_NE(aa[0], aa[1]);
}

TEST(Password, HashedFormVerifiesAsTyped) {
  const std::string stored = users::hashPassword("abc");
  EXPECT_TRUE(users::isHashedForm(stored));
  EXPECT_GT(stored.size(), 6u);
  EXPECT_LE(stored.size(), 128u);  // fits PASS_W
  // Salted: the same password hashes differently each time.
  EXPECT_NE(users::hashPassword("abc"), stored);
  // The field is blank-filled when read back from the table.
  const std::string field = xb::padRight(stored, 128);
  struct Case {
    const char* typed;
    bool ok;
  } cases[] = {{"abc", true}, {"ABC", true}, {"ABC   ", true}, {"ABC1", false},
               {"", false},   {"ab", false}};
  for (const Case& c : cases) EXPECT_EQ(users::verifyPassword(field, c.typed, ""), c.ok) << c.typed;
  // Only the first 6 characters count, as the field takes only 6.
  const std::string six = users::hashPassword("SECRET");
  EXPECT_TRUE(users::verifyPassword(six, "secretXYZ", ""));
}

TEST(Password, LegacyAndBlankEntries) {
  const std::string key = "site-key";
  const std::string legacy = kit::Encrypt("PW1   ", key);
  const std::string field = xb::padRight(legacy, 128);
  EXPECT_FALSE(users::isHashedForm(field));
  EXPECT_TRUE(users::verifyPassword(field, "pw1", key));
  EXPECT_FALSE(users::verifyPassword(field, "pw2", key));
  EXPECT_FALSE(users::verifyPassword(field, "pw1", "other-key"));
  EXPECT_FALSE(users::verifyPassword(field, "pw1", ""));  // no key: no legacy login
  // A blank entry never verifies, not even a blank password.
  EXPECT_FALSE(users::verifyPassword(std::string(128, ' '), "", key));
  EXPECT_FALSE(users::verifyPassword("", "      ", key));
  // A legacy entry whose transform ends in a blank still verifies after the
  // field's trailing blanks are dropped.
  std::string k2 = key;
  for (int c = 1; c < 256; ++c) {
    k2 = std::string(1, char(c));
    if (kit::Encrypt("ZZZZZZ", k2).back() == ' ') break;
  }
  ASSERT_EQ(kit::Encrypt("ZZZZZZ", k2).back(), ' ');
  EXPECT_TRUE(users::verifyPassword(xb::rtrim(kit::Encrypt("ZZZZZZ", k2)), "zzzzzz", k2));
}

TEST(Password, LegacyKeyIsReadOnlyFromTheSettingsFile) {
  testutil::TempDir dir;
  const auto ini = dir / "KALMO.INI";
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[Main]\r\nLegacyKey=wrong\r\n[security]\r\n legacykey =  abc def \r\n[Misc]\r\nSound=Y\r\n";
  }
  const auto before = std::filesystem::last_write_time(ini);
  EXPECT_EQ(users::readLegacyKey(ini.string()), "abc def");
  EXPECT_EQ(std::filesystem::last_write_time(ini), before);
  EXPECT_EQ(users::readLegacyKey((dir / "missing.ini").string()), "");
}
