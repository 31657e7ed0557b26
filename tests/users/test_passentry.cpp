// The login dialog, driven headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <QTest>

#include "data/tables.h"
#include "kit/get.h"
#include "kit/messages.h"
#include "modal.h"
#include "sound/sound.h"
#include "testutil.h"
#include "users/login.h"
#include "users/passentry.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace {

class Login : public ::testing::Test {
 protected:
  // Each test starts from a fresh user table in its own temporary folder, holding one account,
  // ADMIN with password "secret" and every right, and with no user logged in; the work areas are
  // closed so the login under test opens the table itself.
  void SetUp() override {
    const std::string folder = dir.str() + "/";
    xb::publics().setText("cDrv1", folder);
    xb::publics().setText("cSound", "N");
    xb::publics().setText("cUser", "");
    // Twenty blanks, the length of allRights(), so no right is granted before the login.
    xb::publics().setText("cTrustee", std::string(20, ' '));
    data::createEmptyTable(data::Table::USERLIST, folder);
    xb::WorkAreas ws;
    ws.select(1);
    ASSERT_TRUE(ws.use(folder + "Userlist", "USERLIST"));
    xb::WorkArea& w = ws.current();
    w.setIndex(folder + "Userlist.NTX");
    ASSERT_TRUE(w.append());
    w.put("CODE", xb::Value::text("ADMIN"));
    w.put("NAME", xb::Value::text(xb::fromUtf8("ผู้ดูแล")));
    w.put("PASS_W", xb::Value::text(users::hashPassword("secret")));
    w.put("TRUSTEE", xb::Value::text(users::allRights()));
    w.commit();
    ws.closeAll();
  }
  // Clears every public the login may set, so a later test does not start logged in.
  void TearDown() override {
    for (const char* v : {"cDrv1", "cSound", "cUser", "cStaff", "cTrustee"}) xb::publics().erase(v);
  }

  // Types both fields and presses "&ตกลง".
  static void submit(QWidget* dlg, const char* code, const char* pw) {
    auto* c = dlg->findChild<kit::Get*>("code");
    auto* p = dlg->findChild<kit::Get*>("password");
    ASSERT_TRUE(c && p);
    // Typed keys go to the focused widget of the active window, so the dialog must be active
    // before typing.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    c->setFocus();
    QTest::keyClicks(c, code);
    p->setFocus();
    QTest::keyClicks(p, pw);
    // Clicks each button captioned exactly "&ตกลง"; if none matches, nothing is pressed and the
    // dialog stays open until the watch closes it.
    for (auto* b : dlg->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("&ตกลง")) b->click();
  }

  testutil::TempDir dir;
  // Lives as long as the fixture, so each message the login shows is recorded instead of opening a
  // dialog.
  kit::ScriptedMessages msgs;
};

}  // namespace

// Counts plays instead of sounding them; waited notes whether any play asked to block until the
// cue ended.
struct Recorder : sound::SoundOutput {
  int plays = 0;
  bool waited = false;
  void play(const sound::Pcm&, bool wait) override {
    ++plays;
    waited |= wait;
  }
};

TEST_F(Login, LowerCaseCodeAndPasswordLogIn) {
  // The welcome sound comes from "sounds" of the working folder, whatever cSound says.
  const auto previous = std::filesystem::current_path();
  // The sound is looked up relative to the working folder, which is restored at the end of the
  // test.
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directories(dir / "sounds");
  {
    std::ofstream out(dir / "sounds" / "loop1.wav", std::ios::binary);
    // Writing sizeof hdr - 1 bytes leaves out the terminating byte that the literal adds.
    const char hdr[] = "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\x04\0\0\0\0\0\0\0";
    out.write(hdr, sizeof hdr - 1);
  }
  Recorder rec;
  // The previous output is kept so it can be put back at the end.
  sound::SoundOutput* before = sound::setSoundOutput(&rec);
  QString title;
  // The watch is made before PASSENTRY opens the dialog and kept until it returns.
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    title = dlg->windowTitle();
    submit(dlg, "admin", "secret");
  });
  EXPECT_TRUE(users::PASSENTRY());
  EXPECT_EQ(title, QString::fromUtf8("  ส่วนการระบุชื่อผู้ใช้โปรแกรม"));
  // The lower-case "admin" typed comes back upper-cased and padded with one blank.
  EXPECT_EQ(xb::publics().text("cUser"), "ADMIN ");
  EXPECT_TRUE(users::granted(1));
  EXPECT_TRUE(msgs.shown().empty());
  // After the login, no USERLIST work area is left open.
  EXPECT_EQ(xb::station().find("USERLIST"), nullptr);
  EXPECT_EQ(rec.plays, 1);
  // The welcome cue is played once, without waiting for it to end.
  EXPECT_FALSE(rec.waited);
  sound::setSoundOutput(before);
  std::filesystem::current_path(previous);
}

TEST_F(Login, FailureKeepsTheDialogThenClosingEndsWithoutUser) {
  bool stillOpen = false;
  QString codeAfter, passAfter;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    submit(dlg, "admin", "wrong");
    // Read while the handler still runs inside the dialog's loop, right after the wrong submit:
    // the dialog must still be showing.
    stillOpen = dlg->isVisible();
    codeAfter = dlg->findChild<kit::Get*>("code")->text();
    passAfter = QString::fromStdString(dlg->findChild<kit::Get*>("password")->value().str());
    // Escape closes the dialog without a user, so PASSENTRY returns false.
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  EXPECT_FALSE(users::PASSENTRY());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(codeAfter.trimmed(), "ADMIN");
  EXPECT_EQ(passAfter.trimmed(), "WRONG");
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Info);
  EXPECT_EQ(msgs.shown()[0].text, "ชื่อและรหัสผ่านไม่ถูกต้อง");
  EXPECT_EQ(msgs.shown()[0].caption, "  ส่วนบันทึกรหัสผ่าน");
  EXPECT_EQ(xb::publics().text("cUser"), "");
  // SetUp set cTrustee to twenty blanks; after a failed login it reads back empty.
  EXPECT_EQ(xb::publics().text("cTrustee"), "");
}

// Enter in the password field logs in, as the button does; a wrong password
// given with Enter is told and the dialog stays.
TEST_F(Login, EnterInThePasswordFieldLogsIn) {
  bool stayed = false;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    auto* c = dlg->findChild<kit::Get*>("code");
    auto* p = dlg->findChild<kit::Get*>("password");
    ASSERT_TRUE(c && p);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    c->setFocus();
    QTest::keyClicks(c, "admin");
    // Return in the code field moves focus on to the password field instead of submitting.
    QTest::keyClick(c, Qt::Key_Return);  // on to the password
    ASSERT_EQ(QApplication::focusWidget(), p);
    QTest::keyClicks(p, "wrong");
    QTest::keyClick(p, Qt::Key_Return);
    stayed = dlg->isVisible();
    // Six backspaces, more than the five characters of "wrong", empty the field before the right
    // password is typed.
    for (int i = 0; i < 6; ++i) QTest::keyClick(p, Qt::Key_Backspace);
    QTest::keyClicks(p, "secret");
    QTest::keyClick(p, Qt::Key_Return);
  });
  EXPECT_TRUE(users::PASSENTRY());
  EXPECT_TRUE(stayed);
  // Only the wrong-password message was shown; the login that follows adds none.
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(xb::publics().text("cUser"), "ADMIN ");
}
