// User maintenance on screen: from the user table's edit dialog to the
// password dialog and the rights editor, with the main menu following the
// logged-in user's own rights at once.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "app/menu.h"
#include "codes/codebrowser.h"
#include "codes/operations.h"
#include "data/tables.h"
#include "audit/audit.h"
#include "kit/get.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "modal.h"
#include "testutil.h"
#include "users/login.h"
#include "users/password.h"
#include "users/rights.h"
#include "users/usermaint.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

void typeChars(QWidget* w, const QString& s) {
  for (QChar ch : s) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

QPushButton* buttonOf(QWidget* w, const QString& caption) {
  for (QPushButton* p : w->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    if (p->text() == caption) return p;
  return nullptr;
}

class UserMaintGui : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.str() + "/";
    xb::publics().setText("cDrv1", folder);
    xb::publics().setText("cSound", "N");
    xb::publics().setText("cTable", "Group");
    xb::publics().setText("varFile", folder + "KALMO.INI");
    xb::publics().setText("cDrv2", folder);
    data::createEmptyTable(data::Table::AUDIT, folder);
    // ADMIN holds every right and is logged in; CLERK has no password yet.
    all = std::string(9, '\x02') + "ABCDEFGHIJK";
    xb::createTable(folder + "Userlist.DBF", {{"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0},
                                              {"PASS_W", 'C', 128, 0}, {"TRUSTEE", 'C', 20, 0}});
    xb::WorkAreas ws;
    ws.select(1);
    EXPECT_TRUE(ws.use(folder + "Userlist", "USERLIST", true));
    for (auto [code, trustee] : {std::pair{"ADMIN", all}, std::pair{"CLERK", std::string()}}) {
      ws.current().append();
      ws.current().put("CODE", xb::Value::text(code));
      ws.current().put("NAME", xb::Value::text(xb::fromUtf8("ผู้ใช้ ") + code));
      ws.current().put("TRUSTEE", xb::Value::text(trustee));
    }
    ws.current().commit();
    ws.current().createIndex(folder + "Userlist.NTX", "code");
    ws.closeAll();
    xb::publics().setText("cUser", "ADMIN ");
    xb::publics().setText("cTrustee", all);
  }
  void TearDown() override {
    xb::station().closeAll();
    users::setMenuRightsApplier({});
  }

  std::string stored(const std::string& code, const char* field) {
    xb::WorkAreas ws;
    ws.select(1);
    EXPECT_TRUE(ws.use(folder + "Userlist"));
    ws.current().setIndex(folder + "Userlist.NTX");
    EXPECT_TRUE(ws.current().seek(code));
    return ws.current().get(field).str();
  }

  // Opens the user table from the menu's way in, on `code`, presses
  // "แ&ก้ไข" and runs `inEdit` in the edit dialog, then cancels it.
  void editUser(const std::string& code, std::function<void(QWidget*)> inEdit) {
    auto browser = testutil::onNextModal([&](QWidget*) {
      codes::CodeBrowser* b = codes::CodeBrowser::active();
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(b->table().seek(code));
      b->refresh();
      auto editor = testutil::onNextModal([&](QWidget* edit) {
        ASSERT_NE(buttonOf(edit, "รหัส&ผ่าน"), nullptr);
        ASSERT_NE(buttonOf(edit, "&อำนาจ"), nullptr);
        inEdit(edit);
        buttonOf(edit, "&ยกเลิก")->click();
      });
      b->button(3)->click();
      b->close();
    });
    codes::USERLIST("", true);
  }

  testutil::TempDir dir;
  std::string folder;
  std::string all;
  kit::ScriptedMessages msgs;
};

TEST_F(UserMaintGui, RightsEditorClosedByEscapeRemovesARightAndTheMenuFollowsAtOnce) {
  auto noop = [] {};
  std::vector<kit::MenuItem> table = app::menuTable(noop);
  kit::MainWindow w;
  app::BUILDMENU(w, table);
  ASSERT_NE(app::menuEntry(w, 1), nullptr);
  ASSERT_NE(app::menuEntry(w, 3), nullptr);
  EXPECT_TRUE(app::menuEntry(w, 1)->isEnabled());
  EXPECT_EQ(app::menuEntry(w, 3)->text().toStdString(), "ตารางร&หัส");

  editUser("ADMIN", [&](QWidget* edit) {
    auto rightsWatch = testutil::onNextModal([&](QWidget* rights) {
      EXPECT_EQ(rights->windowTitle().toStdString(), "รหัสผู้ใช้ : ADMIN ");
      auto boxes = rights->findChildren<QCheckBox*>();
      ASSERT_EQ(boxes.size(), 9);
      EXPECT_EQ(boxes[0]->text().toStdString(), "การ&บันทึกข้อมูลการชั่ง");
      for (QCheckBox* c : boxes) EXPECT_TRUE(c->isChecked());
      boxes[0]->click();
      QTest::keyClick(rights, Qt::Key_Escape);
    });
    buttonOf(edit, "&อำนาจ")->click();
    EXPECT_FALSE(app::menuEntry(w, 1)->isEnabled());  // at once, while still editing
    EXPECT_TRUE(app::menuEntry(w, 3)->isEnabled());
  });

  const std::string now = stored("ADMIN", "TRUSTEE");
  EXPECT_EQ(now, " " + all.substr(1));  // positions 10 to 20 untouched
  EXPECT_EQ(xb::publics().text("cTrustee"), now);
  EXPECT_FALSE(users::granted(1));
}

// ADMIN (user-maintenance right) sets CLERK's password, a first one or a
// forgotten one alike, without an old entry; the audit trail keeps who did it.
TEST_F(UserMaintGui, AnotherUsersPasswordIsSetWithoutTheOldOneAndAudited) {
  {
    xb::WorkAreas login;
    EXPECT_FALSE(users::USERCHK(login, "CLERK", "SECRET"));
  }
  // A failed check empties the logged-in user's variables; ADMIN is back.
  xb::publics().setText("cUser", "ADMIN ");
  xb::publics().setText("cTrustee", all);
  for (const char* pw : {"secret", "forgot"}) {
    editUser("CLERK", [&](QWidget* edit) {
      auto passWatch = testutil::onNextModal([&](QWidget* pass) {
        EXPECT_EQ(pass->windowTitle().toStdString(), "  CLERK - ผู้ใช้ CLERK");
        auto gets = pass->findChildren<kit::Get*>();
        ASSERT_EQ(gets.size(), 2);  // new and again only
        QApplication::setActiveWindow(pass);
        ASSERT_TRUE(QTest::qWaitForWindowActive(pass));
        gets[0]->setFocus();
        settle();
        QTest::keyClick(gets[0], Qt::Key_Tab);  // blank: the focus stays
        settle();
        EXPECT_TRUE(gets[0]->hasFocus());
        typeChars(gets[0], pw);
        QTest::keyClick(gets[0], Qt::Key_Tab);
        settle();
        typeChars(gets[1], pw);
        EXPECT_EQ(gets[1]->echoMode(), QLineEdit::Password);
        buttonOf(pass, "&ตกลง")->click();
      });
      buttonOf(edit, "รหัส&ผ่าน")->click();
      EXPECT_EQ(msgs.last(), "การเปลี่ยนรหัสใหม่เรียบร้อย");
    });
  }
  EXPECT_TRUE(users::isHashedForm(stored("CLERK", "PASS_W")));
  {
    xb::WorkAreas login;
    EXPECT_FALSE(users::USERCHK(login, "clerk", "secret"));
    EXPECT_TRUE(users::USERCHK(login, "clerk", "forgot"));
  }
  xb::WorkAreas check;
  check.select(1);
  ASSERT_TRUE(data::openTable(check, data::Table::AUDIT, false));
  xb::WorkArea& a = check.current();
  ASSERT_EQ(a.recCount(), 2u);
  for (a.goTop(); !a.eof(); a.skip(1)) {
    EXPECT_EQ(xb::alltrim(a.get("STAFF").str()), "ADMIN");
    EXPECT_EQ(xb::alltrim(a.get("NEWDATA").str()), "CLERK");
    EXPECT_EQ(xb::alltrim(a.get("DESCRIP").str()), xb::fromUtf8(audit::kItemPasswordReset));
  }
}

}  // namespace

// "&ตกลง" checks every entry, not only the one being left: a dialog with the
// old password typed and the new ones never entered stays open, and the
// user's empty password can then not log in. One's own password is asked
// with the old one: three entries.
TEST_F(UserMaintGui, PasswordDialogRefusesConfirmationWhileAnEntryIsBlank) {
  editUser("ADMIN", [&](QWidget* edit) {
    auto modal = testutil::onNextModal([&](QWidget* pass) {
      auto gets = pass->findChildren<kit::Get*>();
      ASSERT_EQ(gets.size(), 3);
      QApplication::setActiveWindow(pass);
      ASSERT_TRUE(QTest::qWaitForWindowActive(pass));
      gets[0]->setFocus();
      settle();
      typeChars(gets[0], "x");
      buttonOf(pass, "&ตกลง")->click();
      settle();
      EXPECT_TRUE(pass->isVisible());
      EXPECT_TRUE(gets[1]->hasFocus());
      typeChars(gets[1], "abc");
      buttonOf(pass, "&ตกลง")->click();
      settle();
      EXPECT_TRUE(pass->isVisible());
      EXPECT_TRUE(gets[2]->hasFocus());
      buttonOf(pass, "&ยกเลิก")->click();
    });
    buttonOf(edit, "รหัส&ผ่าน")->click();
  });
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_EQ(xb::alltrim(stored("ADMIN", "PASS_W")), "");
  xb::WorkAreas login;
  EXPECT_FALSE(users::USERCHK(login, "ADMIN", ""));
}
