// The report dialog: opening, the leave-checks with their pick lists, the
// eject entry and the choice of engine by the report code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "codes/codebrowser.h"
#include "errors/handler.h"
#include "kit/get.h"
#include "modal.h"
#include "report/dialog.h"
#include "report_fixture.h"

namespace {

using Dialog = ReportFixture;

TEST_F(Dialog, AnUnknownCodeOpensThePickListAndTakesThePickedCode) {
  addStandardCodes();
  report::setRangeDefaults(ws());
  // A known code stays, without a pick list.
  xb::publics().setText("cComEnd", xb::padRight("C1", 10));
  {
    auto none = testutil::failOnModal();
    EXPECT_TRUE(report::CDPOPUP(2, "cComEnd"));
  }
  EXPECT_EQ(xb::publics().text("cComEnd"), xb::padRight("C1", 10));
  // "C9" is no company: the pick list opens on it; the user takes the last one.
  xb::publics().setText("cComBeg", xb::padRight("C9", 10));
  auto pick = testutil::onNextModal([](QWidget*) {
    codes::CodeBrowser* b = codes::CodeBrowser::active();
    ASSERT_NE(b, nullptr);
    b->bottom();
    b->choose();
  });
  EXPECT_TRUE(report::CDPOPUP(2, "cComBeg"));
  EXPECT_EQ(xb::publics().text("cComBeg"), xb::padRight("C2", 10));
  EXPECT_EQ(ws().current().alias(), "WDATA");  // the weighing table is current again
}

// The dialog's page-eject entry: typed letters turn upper case; only Y and N
// may leave it.
TEST_F(Dialog, TheEjectEntryTakesOnlyYOrN) {
  addStandardCodes();
  // A known report code, so that leaving the code field opens no report list.
  addCode("Replist", "R01", "detail");
  xb::publics().setText("cRepNam", xb::padRight("R01", 10));
  xb::station().closeAll();
  std::vector<std::pair<std::string, bool>> seen;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    // A field takes typing once it has the focus, which needs the active window.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QList<kit::Get*> gets = w->findChildren<kit::Get*>();
    ASSERT_GE(gets.size(), 2);
    kit::Get* eject = gets[1];  // after the report code
    for (const char* typed : {"x", "1", " ", "y", "n", "Y"}) {
      eject->setFocus();
      QTRY_VERIFY(eject->hasFocus());
      QTest::keyClick(eject, Qt::Key_Home);
      QTest::keyClicks(eject, typed);
      const bool ok = eject->checkValid();
      seen.emplace_back(xb::publics().text("cEject"), ok);
    }
    testutil::buttonOf(w, "&ยกเลิก")->click();
  });
  report::REPORT();
  const std::vector<std::pair<std::string, bool>> want = {{"X", false}, {"1", false}, {" ", false},
                                                          {"Y", true},  {"N", true},  {"Y", true}};
  EXPECT_EQ(seen, want);
}

// The report list opens from the report-code field: with F2, with the button
// beside it, and when Enter leaves an unknown code; the code picked is taken.
TEST_F(Dialog, TheReportListOpensFromTheCodeField) {
  addStandardCodes();
  addCode("Replist", "R01", "detail");
  addCode("Replist", "S01", "summary");
  xb::station().closeAll();
  std::vector<std::string> picked;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    // F2 is a shortcut of the focused field: the dialog must be the active window.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    kit::Get* code = w->findChildren<kit::Get*>()[0];
    auto pickLast = [&](std::function<void()> open) {
      auto list = testutil::onNextModal([](QWidget*) {
        codes::CodeBrowser* b = codes::CodeBrowser::active();
        ASSERT_NE(b, nullptr);
        b->bottom();
        b->choose();
      });
      open();
      picked.push_back(xb::alltrim(xb::publics().text("cRepNam")));
      xb::publics().setText("cRepNam", xb::padRight("D01", 10));
      code->refresh();
    };
    pickLast([&] {
      code->setFocus();
      QTest::keyClick(code, Qt::Key_F2);
    });
    pickLast([&] { w->findChild<QPushButton*>("reportList")->click(); });
    pickLast([&] {
      code->setFocus();
      code->selectAll();
      QTest::keyClicks(code, "X9");
      code->checkValid();
    });
    testutil::buttonOf(w, "&ยกเลิก")->click();
  });
  report::REPORT();
  EXPECT_EQ(picked, (std::vector<std::string>{"S01", "S01", "S01"}));
}

TEST_F(Dialog, TheCodesFirstLetterChoosesTheEngine) {
  addStandardCodes();
  addCode("Replist", "R01", "detail");
  report::setRangeDefaults(ws());
  // No layout files: each engine refuses with its own message, which tells
  // which one ran, naming the file looked for.
  struct Case {
    const char* code;
    std::string message;
  } cases[] = {{"D01", "ไม่พบแฟ้มรูปแบบรายงาน D01 (" + folder() + "D01.txt)"},
               {"R01", "ไม่พบแฟ้มการทำรายงาน (" + folder() + "R01.txt)"}};
  for (const Case& c : cases) {
    msgs.clear();
    ASSERT_TRUE(area("Replist").seek(xb::padRight(c.code, 10)));
    report::runChosenReport(ws());
    ASSERT_EQ(msgs.shown().size(), 1u) << c.code;
    EXPECT_EQ(msgs.shown()[0].text, c.message);
  }
}

TEST_F(Dialog, AReportCodeThatLeadsOutOfItsFolderIsRefused) {
  addStandardCodes();
  addCode("Replist", "D../x", "escape");
  // The file the code would name exists: only the refusal keeps it unread.
  std::filesystem::create_directory(dir / "D..");
  std::ofstream(dir / "D.." / "x.txt") << "D LF SAYR1 00050 'X'\r\n";
  addWeighing({"0000000001", xb::dtoc(xb::today()), "09:00:00"});
  report::setRangeDefaults(ws());
  ASSERT_TRUE(area("Replist").seek(xb::padRight("D../x", 10)));
  auto none = testutil::failOnModal();  // no preview
  EXPECT_EQ(report::runChosenReport(ws()), -1);
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้มรูปแบบรายงาน D../x");
}

// A layout that cannot be read is the error handler's message alone; the run
// stops without an "in use" message after it.
TEST_F(Dialog, AnUnreadableLayoutGivesOneMessage) {
  struct Errors : errors::Ui {
    int shown = 0;
    errors::Outcome choose(const errors::DialogContent&) override {
      ++shown;
      return errors::Outcome::Quit;
    }
    void stop(const std::string&) override {}
  } errs;
  errors::setUi(&errs);
  errors::setExit([](int) {});
  addStandardCodes();
  report::setRangeDefaults(ws());
  // Too large to be read as a layout (what a permission refusal also gives,
  // which a test running as root cannot make).
  std::ofstream(dir / "D01.txt") << std::string((1 << 20) + 1, 'x');
  ASSERT_TRUE(area("Replist").seek(xb::padRight("D01", 10)));
  EXPECT_EQ(report::runChosenReport(ws()), -1);
  EXPECT_EQ(errs.shown, 1);
  EXPECT_TRUE(msgs.shown().empty()) << msgs.last();
  errors::setUi(nullptr);
  errors::setExit({});
}

TEST_F(Dialog, ReportOpensTheTablesShowsTheDialogAndClosesEverything) {
  addStandardCodes();
  xb::station().closeAll();
  bool checked = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    // The ranges exist while the dialog is open.
    EXPECT_EQ(xb::publics().text("cRepNam"), xb::padRight("D01", 10));
    EXPECT_NE(xb::station().find("WDATA"), nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ส่วนการจัดทำรายงาน"));
    // Buttons: the report list beside the code, then left to right printer
    // set-up, OK, cancel.
    QStringList captions;
    for (QPushButton* b : w->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("รายการรายงาน (F2)"), QString::fromUtf8("การ&พิมพ์"),
                                     QString::fromUtf8("&ตกลง"), QString::fromUtf8("&ยกเลิก")}));
    QPushButton* cancel = testutil::buttonOf(w, "&ยกเลิก");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    checked = true;
  });
  report::REPORT();
  EXPECT_TRUE(checked);
  EXPECT_EQ(xb::publics().find("cRepNam"), nullptr);
  EXPECT_EQ(xb::station().find("WDATA"), nullptr);
}

}  // namespace
