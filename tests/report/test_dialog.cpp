// The report dialog: opening, the leave-checks with their pick lists, the
// eject entry and the choice of engine by the report code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "codes/codebrowser.h"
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

TEST_F(Dialog, TheEjectEntryTakesOnlyYOrN) {
  for (const char* ok : {"Y", "N"}) EXPECT_TRUE(report::ejectValid(ok));
  for (const char* bad : {"y", "n", "X", " ", "1"}) EXPECT_FALSE(report::ejectValid(bad)) << bad;
}

TEST_F(Dialog, TheCodesFirstLetterChoosesTheEngine) {
  addStandardCodes();
  addCode("Replist", "R01", "detail");
  report::setRangeDefaults(ws());
  // No layout files: each engine refuses with its own message, which tells
  // which one ran.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {{"D01", "ไม่พบแฟ้มรูปแบบรายงาน D01"}, {"R01", "ไม่พบแฟ้มการทำรายงาน"}};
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
  std::ofstream(dir / "x.txt") << "D LF SAYR1 00050 'X'\r\n";
  report::setRangeDefaults(ws());
  ASSERT_TRUE(area("Replist").seek(xb::padRight("D../x", 10)));
  report::runChosenReport(ws());
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้มรูปแบบรายงาน D../x");
  EXPECT_FALSE(std::filesystem::exists(dir / "D..")) ;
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
    // Buttons left to right: printer set-up, OK, cancel.
    QStringList captions;
    for (QPushButton* b : w->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("การ&พิมพ์"), QString::fromUtf8("&ตกลง"),
                                     QString::fromUtf8("&ยกเลิก")}));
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
