// The code-table dialogs headless: pick lists called as the weighing screen
// and the report dialog call them, maintenance mode, rights, adding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "codes/codebrowser.h"
#include "codes/codetable.h"
#include "codes/operations.h"
#include "codes_fixture.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/get.h"
#include "kit/prompts.h"
#include "modal.h"

namespace {

using codes::CodeBrowser;

// QTest::keyClicks aborts on Thai: one key event per character with its text.
void typeChars(QWidget* w, const QString& s) {
  // Key_unknown carries no key code, so the widget gets only the character text.
  for (QChar ch : s) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Runs several rounds of event processing, so events posted while others are handled (focus moves,
// field checks) have run before the next check.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Key events reach a focused widget only in the active window; the EXPECT reports it when the
// window never becomes active.
void activate(QWidget* w) {
  QApplication::setActiveWindow(w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
}

using testutil::buttonOf;
using codestest::rights;

// Pick lists use the program's work areas, so TearDown closes those as well as the fixture's own.
class BrowseTest : public codestest::CodesTest {
 protected:
  void TearDown() override {
    xb::station().closeAll();
    CodesTest::TearDown();
  }

  // The caller's side of a pick list: the table open under its alias in the
  // program's work areas and selected.
  xb::WorkArea& callerOpens(const std::string& fixture, const std::string& alias) {
    // Table and index are copied together, and the index is set, so record order and seeks follow
    // the NTX.
    testutil::copyFixture(dir, fixture + ".DBF");
    testutil::copyFixture(dir, fixture + ".NTX");
    xb::WorkAreas& st = xb::station();
    st.select(0);
    EXPECT_TRUE(st.use(folder + fixture, alias));
    st.current().setIndex(folder + fixture + ".NTX");
    return st.current();
  }

  // Runs `act` on the browse dialog that the next call opens.
  static testutil::DialogWatch onBrowse(std::function<void(CodeBrowser&)> act) {
    // The widget passed in is ignored; the code browser is taken from CodeBrowser::active(), and
    // the test fails when there is none. `act` is captured by value so it outlives this call.
    return testutil::onNextModal([act](QWidget*) {
      CodeBrowser* b = CodeBrowser::active();
      ASSERT_NE(b, nullptr);
      act(*b);
    });
  }
  // The record number that the browse's source stands on, which is the highlighted row.
  static uint32_t highlighted(CodeBrowser& b) { return b.browse()->window().source().recno(); }
};

// Each case pairs the typed start text with the record the list must open on. Text that begins no
// code, and empty text, both open on record 24.
TEST_F(BrowseTest, PickListStartsAtTheTypedTextAndLeavesTheCallerOnTheChoice) {
  xb::WorkArea& wa = callerOpens("COMPANY", "COMPANY");
  const struct { const char* typed; uint32_t opensOn; } cases[] = {
      {"BKK", 9}, {"Bkk", 17}, {"QQQ", 24}, {"", 24}};
  for (const auto& c : cases) {
    // `next` is the record after opensOn in index order. The caller is then moved to the bottom,
    // so its later position is set by the dialog alone.
    wa.go(c.opensOn);
    wa.skip(1);
    const uint32_t next = wa.recno();
    wa.goBottom();
    uint32_t shown = 0;
    auto modal = onBrowse([&](CodeBrowser& b) {
      shown = highlighted(b);
      EXPECT_EQ(b.dialog()->windowTitle().toStdString(), "ตารางข้อมูลรหัสบริษัท");
      EXPECT_FALSE(b.maintenance());
      // Button 0 chooses the highlighted record and closes the dialog.
      b.button(0)->click();
    });
    codes::COMPANY(c.typed, false);
    EXPECT_EQ(shown, c.opensOn) << c.typed;
    EXPECT_EQ(&xb::station().current(), &wa);  // the caller's table, open and selected
    EXPECT_TRUE(wa.used());
    EXPECT_EQ(wa.recno(), c.opensOn) << c.typed;

    // Moving one row down and pressing Escape must leave the caller on `next`.
    modal = onBrowse([&](CodeBrowser& b) {
      b.browse()->keyDown();  // the user moves one row down and presses Escape
      QTest::keyClick(b.dialog(), Qt::Key_Escape);
    });
    codes::COMPANY(c.typed, false);
    EXPECT_EQ(wa.recno(), next) << "Escape leaves the highlighted record";
  }
}

// The select button and Enter each refuse marked record 264 with a message and keep the dialog
// open. Escape adds no message and leaves the caller on 264.
TEST_F(BrowseTest, MarkedRecordIsChosenByEscapeAndDoubleClickButNotBySelectOrEnter) {
  xb::WorkArea& wa = callerOpens("COMPANY", "COMPANY");
  // ABC132 (record 264) is marked; ABC144 (288) follows it.
  auto modal = onBrowse([&](CodeBrowser& b) {
    b.button(0)->click();
    EXPECT_TRUE(b.dialog()->isVisible());
    EXPECT_EQ(msgs.last(), "ข้อมูลถูกทำเครื่องหมายลบ");
    EXPECT_EQ(msgs.shown().back().caption, "ส่วนตารางรหัส");
    QTest::keyClick(b.dialog(), Qt::Key_Return);
    EXPECT_TRUE(b.dialog()->isVisible());
    EXPECT_EQ(msgs.shown().size(), 2u);
    QTest::keyClick(b.dialog(), Qt::Key_Escape);
  });
  codes::COMPANY("ABC132", false);
  EXPECT_EQ(wa.recno(), 264u);
  EXPECT_EQ(msgs.shown().size(), 2u);

  // In a pick list a double-click chooses even a marked record.
  modal = onBrowse([&](CodeBrowser& b) { b.browse()->doubleClickRow(b.browse()->window().current()); });
  codes::COMPANY("ABC132", false);
  EXPECT_EQ(wa.recno(), 264u);

  // Record 288 follows 264, and Enter accepts it because it is not marked.
  modal = onBrowse([&](CodeBrowser& b) {
    b.browse()->keyDown();
    QTest::keyClick(b.dialog(), Qt::Key_Return);  // Enter on an unmarked record chooses
  });
  codes::COMPANY("ABC132", false);
  EXPECT_EQ(wa.recno(), 288u);
  EXPECT_EQ(msgs.shown().size(), 2u);
}

// Without position 3 the search button stays enabled while add, edit and delete are disabled.
// Marked AAA comes first by code, so top() lands on it. "summ" finds "Monthly SUMMARY", record 2,
// regardless of case.
TEST_F(BrowseTest, ReportPickListWithoutRightThreeStillSearches) {
  xb::publics().setText("cTrustee", rights({1, 2}));
  xb::WorkArea& wa = openEmpty(data::Table::REPLIST);
  add(wa, "DAY", "รายงานประจำวัน");
  add(wa, "MONTH", "Monthly SUMMARY");
  add(wa, "AAA", "ยกเลิกแล้ว", /*marked=*/true);
  // Closes the fixture's copy so that only the program's work areas hold REPLIST.
  ws.closeAll();
  // The report dialog opens REPLIST in the program's work areas.
  xb::WorkAreas& st = xb::station();
  st.select(0);
  ASSERT_TRUE(st.use(folder + "Replist", "REPLIST"));
  st.current().setIndex(folder + "Replist.NTX");

  // Supplies the answer to the search prompt that button 1 asks.
  kit::ScriptedPrompts prompts;
  prompts.answerGet(xb::Value::text("summ"));
  auto modal = onBrowse([&](CodeBrowser& b) {
    const char* captions[] = {"เ&ลือก", "&ค้นหา", "เ&พิ่ม", "แ&ก้ไข", "&ลบ", "&บนสุด", "&ล่างสุด"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(b.button(i)->text().toStdString(), captions[i]);
    EXPECT_TRUE(b.button(1)->isEnabled());
    for (int i : {2, 3, 4}) EXPECT_FALSE(b.button(i)->isEnabled());
    // On a marked record Enter and the select button warn, each in its own words.
    b.top();
    QTest::keyClick(b.dialog(), Qt::Key_Return);
    EXPECT_EQ(msgs.shown().back().caption, "ส่วนตารางรหัส");
    b.button(0)->click();
    EXPECT_EQ(msgs.shown().back().caption, "ส่วนจัดการตารางรหัส");
    EXPECT_TRUE(b.dialog()->isVisible());
    b.button(1)->click();
    EXPECT_EQ(highlighted(b), 2u);
    b.button(0)->click();
  });
  codes::REPLIST("D", false);
  EXPECT_EQ(xb::rtrim(st.current().get("CODE").str()), "MONTH");
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].title, "ส่วนการค้นหาข้อมูล");
  EXPECT_EQ(prompts.asked()[0].prompt, "ค้นหาข้อความ");
}

// In maintenance mode the browser opens PRODUCT itself, and with the fixture's rights 1–9 all
// seven buttons are enabled. The table holds one marked record, P1.
TEST_F(BrowseTest, MaintenanceOpensItsOwnTableAndAddsThroughTheEditDialog) {
  xb::WorkArea& wa = openEmpty(data::Table::PRODUCT);
  add(wa, "P1", "ปูนซีเมนต์", /*marked=*/true);
  ws.closeAll();

  auto modal = onBrowse([&](CodeBrowser& b) {
    EXPECT_TRUE(b.maintenance());
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(b.button(i)->isEnabled()) << i;
    // "แ&ก้ไข" on a marked record warns and opens nothing.
    b.button(3)->click();
    EXPECT_EQ(msgs.last(), "ข้อมูลถูกทำเครื่องหมายลบ");
    EXPECT_EQ(msgs.shown().back().caption, "ส่วนแก้ไขข้อมูลในตารางรหัส");
    auto edit = testutil::onNextModal([&](QWidget* w) {
      EXPECT_EQ(w->windowTitle().toStdString(), "เพิ่มข้อมูลใหม่ในตารางรหัส");
      auto gets = w->findChildren<kit::Get*>();
      ASSERT_EQ(gets.size(), 2);
      activate(w);
      gets[0]->setFocus();
      settle();
      // "p1" is taken as P1, the marked record's code; after Backspace leaves "p", typing "2x"
      // gives "p2x", which is stored as "P2X".
      typeChars(gets[0], "p1");
      QTest::keyClick(gets[0], Qt::Key_Tab);  // CODCHK: P1 is taken by the marked record
      settle();
      EXPECT_EQ(msgs.last(), "รหัสนี้มีในตารางข้อมูลแล้ว !");
      EXPECT_TRUE(gets[0]->hasFocus());
      QTest::keyClick(gets[0], Qt::Key_Backspace);
      typeChars(gets[0], "2x");
      QTest::keyClick(gets[0], Qt::Key_Tab);
      settle();
      EXPECT_TRUE(gets[1]->hasFocus());
      typeChars(gets[1], "ทราย");
      QPushButton* ok = buttonOf(w, "&ตกลง");
      ASSERT_NE(ok, nullptr);
      ok->click();
    });
    // The edit-dialog watch is armed before this click, which opens the dialog.
    b.button(2)->click();
    EXPECT_EQ(xb::rtrim(b.table().get("CODE").str()), "P2X");
    // After adding, the browse highlights the new record.
    EXPECT_EQ(highlighted(b), b.table().recno());
    // In maintenance mode a double-click on a marked row closes the dialog.
    b.top();
    EXPECT_TRUE(b.table().deleted());
    b.doubleClick();
    EXPECT_FALSE(b.dialog()->isVisible());
  });
  codes::PRODUCT("", true);
  // The table the maintenance dialog opened is closed again when it ends.
  EXPECT_EQ(xb::station().find("Product"), nullptr);  // closed again

  // Separate work areas read the file back: two records, the second being P2X with its Thai name
  // converted back to UTF-8.
  xb::WorkAreas check;
  check.select(1);
  ASSERT_TRUE(check.use(folder + "Product"));
  ASSERT_EQ(check.current().recCount(), 2u);
  check.current().go(2);
  EXPECT_EQ(xb::rtrim(check.current().get("CODE").str()), "P2X");
  EXPECT_EQ(xb::toUtf8(xb::rtrim(check.current().get("NAME").str())), "ทราย");
}

// CARTYPE's edit dialog has a third field, the counter. The code "in" is stored upper-cased as IN
// and the typed "25" as 25.
TEST_F(BrowseTest, WeighingTypeCounterIsStoredAsTyped) {
  openEmpty(data::Table::CARTYPE);
  ws.closeAll();
  auto modal = onBrowse([&](CodeBrowser& b) {
    auto edit = testutil::onNextModal([&](QWidget* w) {
      auto gets = w->findChildren<kit::Get*>();
      ASSERT_EQ(gets.size(), 3);
      activate(w);
      gets[0]->setFocus();
      settle();
      typeChars(gets[0], "in");
      QTest::keyClick(gets[0], Qt::Key_Tab);
      settle();
      typeChars(gets[1], "ชั่งเข้า");
      QTest::keyClick(gets[1], Qt::Key_Tab);
      settle();
      ASSERT_TRUE(gets[2]->hasFocus());
      typeChars(gets[2], "25");
      buttonOf(w, "&ตกลง")->click();
    });
    b.button(2)->click();
    b.close();
  });
  codes::CARTYPE("", true);
  xb::WorkAreas check;
  check.select(1);
  ASSERT_TRUE(check.use(folder + "Cartype"));
  ASSERT_EQ(check.current().recCount(), 1u);
  check.current().go(1);
  EXPECT_EQ(xb::rtrim(check.current().get("CODE").str()), "IN");
  EXPECT_EQ(check.current().get("QIN").num(), 25);
}

// A missing table shows its message with the opening caption, opens no dialog and creates no file.
TEST_F(BrowseTest, MissingTableIsReportedAndNothingOpens) {
  auto none = testutil::failOnModal();
  codes::CARTYPE("", true);
  EXPECT_EQ(msgs.last(), "ไม่พบแฟ้ม รหัสประเภท");
  EXPECT_EQ(msgs.shown().back().caption, "ส่วนการเปิดแฟ้ม");
  EXPECT_FALSE(std::filesystem::exists(dir / "CarType.DBF"));
}

}  // namespace
