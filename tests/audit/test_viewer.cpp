// The audit viewer driven headless: its browse, buttons, rights, search and
// purge, and its table opened and closed around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>

#include "audit/audit.h"
#include "audit/viewer.h"
#include "data/tables.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/get.h"
#include "kit/messages.h"
#include "modal.h"
#include "testutil.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

using testutil::buttonOf;

// Each test gets a fresh Audit table in a temporary folder holding four records. The table is
// closed again before the test, so AUDITLIST must open it itself.
class AuditViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closes whatever an earlier test left open in the program's work areas.
    xb::station().closeAll();
    for (const char* v : {"cDrv1", "cDrv2", "cDrv4"}) xb::publics().setText(v, folder());
    // All rights, so every button is enabled unless a test clears a position.
    xb::publics().setText("cTrustee", users::allRights());
    data::createEmptyTable(data::Table::AUDIT, folder());
    xb::WorkAreas w;
    ASSERT_TRUE(audit::openAudit(w));
    xb::WorkArea& a = w.current();
    // Later days have earlier times (T4 is on day 4 at 07:00), so an oldest-first order of T1, T2,
    // T3, T4 can only come from sorting by date before time.
    const struct { int day; const char* time; const char* ticket; } rows[] = {
        {3, "10:00:00", "T3"}, {1, "09:00:00", "T1"}, {2, "08:00:00", "T2"}, {4, "07:00:00", "T4"}};
    for (const auto& r : rows) {
      ASSERT_TRUE(a.append());
      a.put("DATE", xb::Value::date(xb::dateFromYmd(2024, 3, r.day)));
      a.put("TIME", xb::Value::text(r.time));
      a.put("TICKET", xb::Value::text(r.ticket));
      a.commit();
      a.unlock();
    }
    w.closeAll();
    // Clears the hooks so an askRange set by one test never reaches the next; TearDown does the
    // same.
    audit::auditUi() = {};
  }
  void TearDown() override {
    audit::auditUi() = {};
    xb::station().closeAll();
  }
  std::string folder() const { return dir.str() + "/"; }
  // Reads the record that the viewer stands on through the "Audit" alias. It returns an empty
  // string when the table is not open or is at eof, otherwise TICKET without trailing spaces.
  static std::string ticket() {
    xb::WorkArea* a = xb::station().find("Audit");
    return a && !a->eof() ? xb::rtrim(a->get("TICKET").str()) : "";
  }

  testutil::TempDir dir;
  kit::ScriptedMessages msgs;
};

}  // namespace

// The callback runs while the viewer is modal; AUDITLIST returns after "&ออก" is clicked, and the
// alias must then be gone. `seen` proves the callback ran at all.
TEST_F(AuditViewerTest, ShowsTheTableOldestFirstAndClosesItAfterwards) {
  bool seen = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    seen = true;
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("บันทึกการแก้ไขข้อมูลการชั่ง"));
    EXPECT_EQ(ticket(), "T1");  // the first record, the oldest
    auto* browse = w->findChild<kit::Browse*>("auditBrowse");
    ASSERT_TRUE(browse);
    const auto& win = browse->window();
    ASSERT_EQ(win.columns().size(), 7u);
    EXPECT_EQ(win.columns()[0].header, "วันที่");
    EXPECT_EQ(win.columns()[6].header, "ข้อมูลใหม่");
    // Row 0 must show the oldest date and row 3 must hold T4 in the ticket column.
    ASSERT_GE(win.rows().size(), 4u);
    EXPECT_EQ(win.rows()[0].cells[0], "01/03/2024");
    EXPECT_EQ(xb::rtrim(win.rows()[3].cells[2]), "T4");
    buttonOf(w, "&ล่างสุด")->click();
    EXPECT_EQ(ticket(), "T4");
    buttonOf(w, "&บนสุด")->click();
    EXPECT_EQ(ticket(), "T1");
    buttonOf(w, "&ออก")->click();
  });
  audit::AUDITLIST();
  EXPECT_TRUE(seen);
  EXPECT_EQ(xb::station().find("Audit"), nullptr);
}

// Without position 3 the first, last and print buttons are disabled; the rest work.
TEST_F(AuditViewerTest, RightThreeGatesTopBottomAndPrint) {
  std::string rights = users::allRights();
  // Index 2 is rights position 3; a space clears it.
  rights[2] = ' ';
  xb::publics().setText("cTrustee", rights);
  auto modal = testutil::onNextModal([&](QWidget* w) {
    for (const char* c : {"&บนสุด", "&ล่างสุด", "&พิมพ์"}) EXPECT_FALSE(buttonOf(w, c)->isEnabled()) << c;
    for (const char* c : {"&สำเนา", "&ลบ", "&ออก", "&ค้นหา"}) EXPECT_TRUE(buttonOf(w, c)->isEnabled()) << c;
  });
  audit::AUDITLIST();
}

// The search field's text stays, so a second press finds the next record.
TEST_F(AuditViewerTest, SearchFindsForwardFromTheCurrentRecord) {
  // "/03/2024" matches the date of every record, so starting on T1 each press finds the next one:
  // T2, then T3, then T4. The fourth press, made from T4, finds nothing.
  auto modal = testutil::onNextModal([&](QWidget* w) {
    auto* field = w->findChild<kit::Get*>("auditSearch");
    ASSERT_TRUE(field);
    // Typing reaches a field only in the active window.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    field->setFocus();
    // One key event per character, carrying its text, so the field receives the characters as
    // typed input.
    for (QChar ch : QString("/03/2024"))
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // The field's value is padded to its width, so it is compared after rtrim.
    EXPECT_EQ(xb::rtrim(field->value().str()), "/03/2024");
    QPushButton* find = buttonOf(w, "&ค้นหา");
    find->click();
    EXPECT_EQ(ticket(), "T2");
    find->click();
    EXPECT_EQ(ticket(), "T3");
    find->click();
    find->click();  // past the last: the message, and the position stays
    EXPECT_EQ(ticket(), "T4");
    EXPECT_EQ(msgs.last(), "ไม่พบข้อมูลตามที่ระบุ !");
  });
  audit::AUDITLIST();
}

// The purge range 1–2 March removes T1 and T2, and `msgs.answer(true)` confirms the question. The
// viewer is first moved to the bottom, so landing on T3 shows the purge chose the first remaining
// record.
TEST_F(AuditViewerTest, PurgeLeavesTheViewerOnTheFirstRemainingRecord) {
  audit::auditUi().askRange = [](const std::string&, xb::Date& f, xb::Date& t) {
    f = xb::dateFromYmd(2024, 3, 1);
    t = xb::dateFromYmd(2024, 3, 2);
    return true;
  };
  msgs.answer(true);
  auto modal = testutil::onNextModal([&](QWidget* w) {
    buttonOf(w, "&ล่างสุด")->click();
    buttonOf(w, "&ลบ")->click();
    EXPECT_EQ(ticket(), "T3");
    auto* browse = w->findChild<kit::Browse*>("auditBrowse");
    ASSERT_TRUE(browse);
    // The browse's highlighted row must also be T3, not only the table pointer.
    EXPECT_EQ(xb::rtrim(browse->window().rows()[size_t(browse->window().current())].cells[2]), "T3");
    EXPECT_EQ(msgs.last(), "ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !");
  });
  audit::AUDITLIST();
  xb::WorkAreas w;
  ASSERT_TRUE(audit::openAudit(w));
  EXPECT_EQ(w.current().recCount(), 3u);  // the two left and the purge's own record
}

// Both spellings of the file name are removed, so the table is missing on file systems that are
// case-sensitive as well as on those that are not. failOnModal fails the test if any dialog opens.
TEST_F(AuditViewerTest, MissingTableShowsOpensMessageAndNoViewer) {
  std::filesystem::remove(dir / "Audit.DBF");
  std::filesystem::remove(dir / "Audit.dbf");
  auto none = testutil::failOnModal();
  audit::AUDITLIST();
  EXPECT_EQ(msgs.last(), "ไม่พบแฟ้ม บันทึกการแก้ไข");
}

// "&พิมพ์" shows the report in the print preview; the viewer then stands on
// the first record.
TEST_F(AuditViewerTest, PrintShowsThePreviewAndReturnsToTheFirstRecord) {
  // Gives the report its fonts before the preview renders it.
  for (int n = 1; n <= 3; ++n) {
    xb::publics().setText("cFont" + std::to_string(n), "EucrosiaUPC");
    xb::publics().setText("cHeight" + std::to_string(n), "-16");
  }
  audit::auditUi().askRange = [](const std::string&, xb::Date& f, xb::Date& t) {
    f = xb::dateFromYmd(2024, 3, 1);
    t = xb::dateFromYmd(2024, 3, 4);
    return true;
  };
  bool preview = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    buttonOf(w, "&ล่างสุด")->click();
    EXPECT_EQ(ticket(), "T4");
    // This watch is armed inside the viewer's callback so that it catches the next modal, the
    // preview opened by "&พิมพ์". Its flag is checked only after AUDITLIST returns.
    auto previewWatch = testutil::onNextModal([&](QWidget* p) {
      preview = qobject_cast<QPrintPreviewDialog*>(p) != nullptr;
      EXPECT_EQ(p->windowTitle(), "Audit trail");
    });
    buttonOf(w, "&พิมพ์")->click();
    // Once the preview is closed, the viewer stands on T1 even though it was on T4 before
    // printing.
    EXPECT_EQ(ticket(), "T1");
  });
  audit::AUDITLIST();
  EXPECT_TRUE(preview);
}
