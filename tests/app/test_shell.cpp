// The desktop shell: picture placement, click areas and menu under the rights
// guards, the main window's contents, the exit question and the error dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "app/menu.h"
#include "app/startup.h"
#include "errors/errordialog.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "modal.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace {

// Tests for the desktop shell: where the main picture and its caption go for a screen size, which
// click areas and menu entries run under the rights, what the main window shows, the exit question
// and the error dialog's buttons. Rights live in the public text cTrustee. Here that text is 20
// blanks with byte 0x02 at each granted position, right 1 being the first byte, so rights({1, 3})
// marks bytes 0 and 2; granted numbers must be 1..20. The Shell fixture fills the publics the
// shell reads before each test and clears them after, and msgs records every message shown.
std::string rights(std::initializer_list<int> granted) {
  std::string t(20, ' ');
  for (int p : granted) t[p - 1] = '\x02';
  return t;
}

// Replaces the whole rights text, so any right not listed here is revoked.
void setRights(std::initializer_list<int> granted) {
  xb::publics().setText("cTrustee", rights(granted));
}

using testutil::buttonOf;

// Searches the bar's top entries and one level of their submenus, comparing the full caption
// including its & mnemonic; deeper submenus are not searched, and a miss gives nullptr.
QAction* entryOf(QMenuBar* bar, const char* utf8) {
  for (QAction* a : bar->actions()) {
    if (a->text() == QString::fromUtf8(utf8)) return a;
    if (a->menu())
      for (QAction* s : a->menu()->actions())
        if (s->text() == QString::fromUtf8(utf8)) return s;
  }
  return nullptr;
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data drive is the per-test temporary directory, with a trailing slash.
    xb::publics().setText("cDrv1", dir.str() + "/");
    xb::publics().setText("cSound", "N");
    xb::publics().setText("cTable", "Group");
    // The company line is converted from UTF-8 with xb::fromUtf8; the main window title test
    // expects it after the program name.
    xb::publics().setText("chLine", xb::fromUtf8("บริษัท ทดสอบ จำกัด"));
    xb::publics().setText("cWriter", xb::fromUtf8(app::kWriter));
    // Each test starts with no right granted.
    setRights({});
  }
  // Clearing the publics keeps one test's settings from reaching the next.
  void TearDown() override { xb::publics().clear(); }
  testutil::TempDir dir;
  kit::ScriptedMessages msgs;
};

}  // namespace

TEST(Placement, MainPictureAndCaptionFollowTheScreen) {
  struct Case {
    int w, h, picTop, picLeft, capTop, capLeft;
  } cases[] = {
      {1024, 768, 122, 212, 532, 346},
      {800, 600, 66, 100, 476, 234},
      {1366, 768, 122, 383, 532, 517},  // (1366-600)/2 = 383, (1366-332)/2 = 517
      {1280, 1023, 207, 340, 617, 474},  // fractions dropped
  };
  // In every case the caption sits 410 rows below and 134 columns right of the picture's corner.
  // The picture is centred across, as in (1024-600)/2 = 212, while its top moves by a third of any
  // extra height: 768 to 1023 adds 255 rows and moves the top from 122 to 207.
  for (const Case& c : cases) {
    const app::Placement p = app::placeMainPicture(c.w, c.h);
    EXPECT_EQ(p.pictureTop, c.picTop) << c.w << "x" << c.h;
    EXPECT_EQ(p.pictureLeft, c.picLeft) << c.w << "x" << c.h;
    EXPECT_EQ(p.captionTop, c.capTop) << c.w << "x" << c.h;
    EXPECT_EQ(p.captionLeft, c.capLeft) << c.w << "x" << c.h;
  }
}

TEST_F(Shell, PictureAreasRunOrRefuseByRights) {
  std::string opened;
  // Each area is left column, top row, right column, bottom row, its action and the right it
  // needs; the first covers columns 76..218 and rows 169..318, edges included.
  const std::vector<app::PictureArea> areas = {
      {76, 169, 218, 318, [&] { opened = "PROCESS"; }, 1},
      {479, 323, 572, 384, [&] { opened = "REPORT"; }, 2},
  };
  struct Case {
    int row, col;
    std::initializer_list<int> granted;
    const char* opens;  // "" for nothing
    bool refused;
  } cases[] = {
      {250, 100, {1}, "PROCESS", false}, {250, 100, {2, 3}, "", true},
      {100, 100, {1, 2}, "", false},     {169, 76, {1}, "PROCESS", false},  // bounds included
      {318, 218, {1}, "PROCESS", false}, {319, 218, {1}, "", false},
      {250, 75, {1}, "", false},         {350, 500, {2}, "REPORT", false},
      {384, 572, {1}, "", true},
  };
  // A click outside every area runs nothing and shows nothing. A click inside an area without its
  // right shows the refusal and runs nothing, as row 250, column 100 does with rights 2 and 3.
  for (const Case& c : cases) {
    opened.clear();
    msgs.clear();
    setRights(c.granted);
    app::MAPSEL(areas, c.row, c.col);
    EXPECT_EQ(opened, c.opens) << c.row << "," << c.col;
    EXPECT_EQ(!msgs.shown().empty(), c.refused) << c.row << "," << c.col;
    if (c.refused) {
      EXPECT_EQ(msgs.last(), "คุณไม่มีอำนาจในหัวข้อนี้");
    }
  }
}

TEST_F(Shell, MenuEntriesFollowTheRights) {
  // A menu in the main window's shape: six entries enabled by rights 1 to 6,
  // one entry refusing without right 9, one always open.
  int audit = 0, printer = 0;
  auto noop = [] {};
  std::vector<kit::MenuItem> table = {
      app::enabledWith(1, {.caption = "&บันทึกการชั่ง", .action = noop}),
      app::enabledWith(2, {.caption = "&รายงาน",
                           .items = {{.caption = "ราย&งาน", .action = noop},
                                     {.caption = "&บันทึกการแก้ไข",
                                      .action = app::guarded([&] { ++audit; }, 9)}}}),
      app::enabledWith(3, {.caption = "ตารางร&หัส", .items = {{.caption = "&บริษัท", .action = noop}}}),
      app::enabledWith(4, {.caption = "แ&ฟ้มข้อมูล", .items = {{.caption = "&บำรุงรักษา", .action = noop}}}),
      {.caption = "&กำหนดค่า",
       .items = {app::enabledWith(5, {.caption = "&วันที่/เวลา", .action = noop}),
                 app::enabledWith(6, {.caption = "กำหนด&ค่าระบบ", .action = noop}),
                 {.caption = "เครื่อง&พิมพ์", .action = [&] { ++printer; }}}},
  };
  kit::MainWindow w;
  setRights({1, 3});
  // The menu is built under rights 1 and 3, so only entries 1 and 3 are enabled; the settings menu
  // has no right of its own and stays enabled.
  app::BUILDMENU(w, table);
  const bool expected[] = {true, false, true, false, false, false};
  for (int n = 1; n <= 6; ++n) {
    ASSERT_NE(app::menuEntry(w, n), nullptr) << n;
    EXPECT_EQ(app::menuEntry(w, n)->isEnabled(), expected[n - 1]) << "oMenu0" << n;
  }
  EXPECT_TRUE(entryOf(w.menuBar(), "&กำหนดค่า")->isEnabled());
  entryOf(w.menuBar(), "เครื่อง&พิมพ์")->trigger();
  EXPECT_EQ(printer, 1);

  // Right 2 without 9: the reports menu opens, the audit entry refuses.
  setRights({2});
  // Changing the rights alone leaves the enabled states as they were; applyMenuGuards applies the
  // new rights.
  w.applyMenuGuards();
  EXPECT_TRUE(app::menuEntry(w, 2)->isEnabled());
  EXPECT_FALSE(app::menuEntry(w, 1)->isEnabled());
  entryOf(w.menuBar(), "&บันทึกการแก้ไข")->trigger();
  EXPECT_EQ(audit, 0);
  EXPECT_EQ(msgs.last(), "คุณไม่มีอำนาจในหัวข้อนี้");
  // The guarded audit entry checks right 9 when it is triggered, so here it runs without a call to
  // applyMenuGuards.
  setRights({2, 9});
  entryOf(w.menuBar(), "&บันทึกการแก้ไข")->trigger();
  EXPECT_EQ(audit, 1);
}

TEST_F(Shell, MainWindowContents) {
  std::unique_ptr<kit::MainWindow> w(app::buildMainWindow());
  EXPECT_EQ(w->windowTitle(),
            QString::fromUtf8(" โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : บริษัท ทดสอบ จำกัด"));
  EXPECT_FALSE(w->windowIcon().isNull());
  ASSERT_NE(entryOf(w->menuBar(), "&ออกจากโปรแกรม"), nullptr);
  ASSERT_NE(entryOf(w->menuBar(), "&NotePad"), nullptr);

  QStringList tips;
  for (QToolButton* b : w->barButtons()) tips << b->toolTip();
  EXPECT_TRUE(tips.contains(QString::fromUtf8("ออกจากโปรแกรม")));
  EXPECT_TRUE(tips.contains(QString::fromUtf8("เครื่องคิดเลข")));

  // The expected places come from the same placement function for the real screen, so the test
  // holds at any screen size; 600x400 and 332x19 are the picture and caption sizes.
  const QSize screen = kit::screenSize();
  const app::Placement at = app::placeMainPicture(screen.width(), screen.height());
  bool creditFound = false, pictureFound = false;
  for (QLabel* l : w->clientArea()->findChildren<QLabel*>()) {
    if (l->text() == QString::fromUtf8(" ออกแบบและพัฒนาโดย     สมชาย ใจดี ")) {
      creditFound = true;
      EXPECT_EQ(l->geometry(), QRect(at.captionLeft, at.captionTop, 332, 19));
    }
    if (l->geometry() == QRect(at.pictureLeft, at.pictureTop, 600, 400)) pictureFound = true;
  }
  EXPECT_TRUE(creditFound);
  EXPECT_TRUE(pictureFound);  // the place stays even when the file is missing
  EXPECT_EQ(w->messageText(), QString::fromUtf8(app::kSupplierText));
}

TEST_F(Shell, ExitQuestionCancelKeepsTheWindow) {
  std::unique_ptr<kit::MainWindow> w(app::buildMainWindow());
  w->show();
  QString title;
  bool hasText = false;
  // Answers the exit question that close() opens by pressing cancel.
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    title = dlg->windowTitle();
    for (QLabel* l : dlg->findChildren<QLabel*>())
      hasText |= l->text() == QString::fromUtf8("คุณต้องการออกจากโปรแกรม");
    buttonOf(dlg, "&ยกเลิก")->click();
  });
  w->close();  // the close box asks the same question
  EXPECT_EQ(title, QString::fromUtf8("  ออกจากโปรแกรม"));
  EXPECT_TRUE(hasText);
  EXPECT_TRUE(w->isVisible());

  // Escape cancels just as the cancel button does.
  modal = testutil::onNextModal([](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
  w->close();
  EXPECT_TRUE(w->isVisible());

  // The exit entry of the menu asks too; "&ตกลง" closes at once (no sound to wait for).
  modal = testutil::onNextModal([](QWidget* dlg) { buttonOf(dlg, "&ตกลง")->click(); });
  entryOf(w->menuBar(), "&ออกจากโปรแกรม")->trigger();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(Shell, ErrorDialogOffersWhatTheOperationAllows) {
  struct Case {
    bool retry, dflt;
    QStringList buttons;
    QString defaultButton;  // "&Quit" alone or with both; else the other one
  } cases[] = {
      {false, false, {"&Quit"}, "&Quit"},
      {true, true, {"&Quit", "&Retry", "&Default"}, "&Quit"},
      {false, true, {"&Quit", "&Default"}, "&Default"},
      {true, false, {"&Quit", "&Retry"}, "&Retry"},
  };
  for (const Case& c : cases) {
    errors::DialogContent content{errors::kDialogTitle,
                                  "   Error description: Error BASE/1003  Variable does not exist",
                                  {"   Called from: process.cpp => PROGETU(12)",
                                   "   Called from: process.cpp => PROCESS(3)"},
                                  c.retry,
                                  c.dflt,
                                  "Error.log"};
    // Starts at Default, so the check below shows that makeErrorDialog itself sets Quit before any
    // button is pressed.
    errors::Outcome answer = errors::Outcome::Default;
    std::unique_ptr<QDialog> dlg(errors::makeErrorDialog(content, &answer));
    EXPECT_EQ(answer, errors::Outcome::Quit);  // closing it otherwise quits
    QStringList shown;
    QPushButton* def = nullptr;
    for (auto* b : dlg->findChildren<QPushButton*>()) {
      // Only the choice buttons start with &; the log button is checked on its own below.
      if (b->text().startsWith("&")) shown << b->text();
      if (b->isDefault()) def = b;
    }
    EXPECT_EQ(shown, c.buttons);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->text(), c.defaultButton);
    EXPECT_NE(buttonOf(dlg.get(), "See Error.log file"), nullptr);
    auto* list = dlg->findChild<QListWidget*>("stack");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(errors::kDialogTitle));
    // Retry is clicked only where the dialog offers it; the answer pointer receives the choice.
    if (c.retry) {
      buttonOf(dlg.get(), "&Retry")->click();
      EXPECT_EQ(answer, errors::Outcome::Retry);
    }
  }
}
