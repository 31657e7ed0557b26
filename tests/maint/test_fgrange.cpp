// Backup, delete and restore of weighings through their dialogs, questions
// and messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "errors/handler.h"
#include "kit/get.h"
#include "maint/fgrange.h"
#include "maint/weighings.h"
#include "maint_fixture.h"
#include "modal.h"

namespace {

using testutil::buttonOf;
using Kind = kit::ScriptedMessages::Kind;

// Accepts the date-range dialog as it opens (both dates today), or types the
// two dates first.
testutil::DialogWatch acceptRange(const char* title, const QString& from = {}, const QString& to = {}) {
  // The watch takes the next modal window that opens, so callers create it before the maintenance
  // call that opens the dialog and hold it in a local until that call returns.
  return testutil::onNextModal([=](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(title));
    // With no dates given, the dialog is accepted with the dates it opened with.
    if (!from.isEmpty()) {
      // Typed keys reach only the focused field of an active window, so the dialog is made active
      // and the test waits for it; a failed ASSERT here returns from the lambda only.
      w->activateWindow();
      QApplication::setActiveWindow(w);
      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
      // The dialog must hold exactly two kit::Get fields; the first in findChildren order gets
      // `from` and the second gets `to`.
      auto gets = w->findChildren<kit::Get*>();
      ASSERT_EQ(gets.size(), 2);
      for (int i = 0; i < 2; ++i) {
        gets[i]->setFocus();
        // Selecting all first makes the typed characters replace the prefilled date; each
        // character is sent as a text key event, e.g. "01012023" as eight clicks.
        gets[i]->selectAll();
        for (QChar ch : (i == 0 ? from : to))
          QTest::sendKeyEvent(QTest::Click, gets[i], Qt::Key_unknown, QString(ch), Qt::NoModifier);
      }
    }
    buttonOf(w, "&ตกลง")->click();
  });
}

// Six weighings: T1 and T2 today (T2 marked), J1 and J2 in January 2023, F1 on 1 Feb 2023, and M1
// in June 2022 (marked), so four are unmarked.
class FgRange : public MaintFixture {
 protected:
  void SetUp() override {
    MaintFixture::SetUp();
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    add(w, xb::today(), "08:00:00", "T1");
    add(w, xb::today(), "09:00:00", "T2", /*marked=*/true);
    add(w, ymd(2023, 1, 10), "08:00:00", "J1");
    add(w, ymd(2023, 1, 31), "08:00:00", "J2");
    add(w, ymd(2023, 2, 1), "08:00:00", "F1");
    add(w, ymd(2022, 6, 1), "08:00:00", "M1", /*marked=*/true);
  }
  // Each call opens the weighing table afresh, so it sees what the maintenance calls committed;
  // marked records are counted too.
  std::vector<std::string> now() {
    xb::WorkAreas ws;
    return tickets(open(ws, wdata(), false));
  }
};

// The dialog's range is today to today and T2 is marked, so only T1 goes into the backup; the
// message counts 1.
TEST_F(FgRange, BackupAsksBeforeOverwritingAndLeavesMarkedWeighingsOut) {
  const std::string chosen = folder() + "backup/WDTODAY";  // no extension: .dbf is added
  auto range = acceptRange("  ส่วนทำสำเนาข้อมูล");
  prompts.answerFile(chosen);
  maint::FGBACKUP();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].filter, "Weighing data|WD*.dbf");
  EXPECT_EQ(prompts.asked()[0].title, "เลือกสร้างแฟ้มสำเนาข้อมูล");
  EXPECT_EQ(prompts.asked()[0].startDir, folder() + "backup/");
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "การทำสำเนาข้อมูลเรียบร้อย\nสำเนาข้อมูลการชั่ง 1 รายการ");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนการทำสำเนาข้อมูล");
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(chosen + ".dbf", "B", false, true));
    ASSERT_EQ(ws.current().recCount(), 1u);
    EXPECT_EQ(xb::rtrim(ws.current().get("TICKET").str()), "T1");
  }
  // The same name again: the question; No writes nothing, Yes replaces it.
  for (bool yes : {false, true}) {
    msgs.clear();
    auto range = acceptRange("  ส่วนทำสำเนาข้อมูล");
    prompts.answerFile(chosen);
    // Queues the reply to the overwrite question.
    msgs.answer(yes);
    {
      xb::WorkAreas ws;  // a weighing more for today, so a new backup differs
      add(open(ws, wdata(), false), xb::today(), "10:00:00", yes ? "T4" : "T3");
    }
    maint::FGBACKUP();
    ASSERT_GE(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].kind, Kind::NoYes);
    EXPECT_EQ(msgs.shown()[0].text, "เขียนทับแฟ้ม " + chosen + " ?");
    EXPECT_EQ(msgs.shown()[0].caption, "ส่วนการทำสำเนาข้อมูล");
    EXPECT_EQ(msgs.shown().size(), yes ? 2u : 1u);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(chosen + ".dbf", "B", false, true));
    EXPECT_EQ(ws.current().recCount(), yes ? 3u : 1u);
  }
  // A table of the site is refused before any question, whatever its case.
  for (const std::string& name : {folder() + "wdata.dbf", folder() + "WDATA"}) {
    msgs.clear();
    auto range = acceptRange("  ส่วนทำสำเนาข้อมูล");
    prompts.answerFile(name);
    maint::FGBACKUP();
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].kind, Kind::Alert);
    EXPECT_EQ(msgs.shown()[0].text, "แฟ้ม " + name + " เป็นแฟ้มข้อมูลของระบบ ใช้เป็นแฟ้มสำเนาไม่ได้");
    // 8 is the six weighings from SetUp plus T3 and T4, so the refused backup changed nothing.
    EXPECT_EQ(now().size(), 8u);
  }
}

// No message is shown for the cancelled range dialog or for the empty file answers. Each delete
// asks its first question, and the second delete, given Yes, also asks for confirmation, which
// gives three texts in all.
TEST_F(FgRange, CancelledDialogsWriteNothing) {
  auto modal = testutil::onNextModal([](QWidget* w) { buttonOf(w, "&ยกเลิก")->click(); });
  maint::FGBACKUP();
  EXPECT_TRUE(prompts.asked().empty());
  modal = acceptRange("  ส่วนทำสำเนาข้อมูล");
  prompts.answerFile("");
  maint::FGBACKUP();
  // Replies are consumed in queue order: No for the first delete, then Yes and No for the second.
  msgs.answer(false);
  maint::FGDELETE();  // No to the first question: no dialog follows
  msgs.answer(true);
  msgs.answer(false);
  modal = acceptRange("ส่วนการลบข้อมูลการชั่ง");
  maint::FGDELETE();  // No to the confirmation
  prompts.answerFile("");
  maint::FGRESTORE();
  std::vector<std::string> texts;
  for (auto& s : msgs.shown()) texts.push_back(s.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"คุณต้องการลบข้อมูล !", "คุณต้องการลบข้อมูล !",
                                             "คุณยืนยันการสั่งลบข้อมูล !"}));
  EXPECT_EQ(now().size(), 6u);
  // Six weighings remain and no backup file was created.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "backup"));
}

// The range typed as ddmmyyyy covers 1 to 31 January 2023. It removes J1 and J2 plus the marked T2
// and M1, which is 4, and leaves F1 and T1.
TEST_F(FgRange, DeleteOfJanuaryAlsoRemovesEveryMarkedWeighing) {
  // Yes to the first question and Yes to the confirmation.
  msgs.answer(true);
  msgs.answer(true);
  auto range = acceptRange("ส่วนการลบข้อมูลการชั่ง", "01012023", "31012023");
  maint::FGDELETE();
  ASSERT_EQ(msgs.shown().size(), 3u);
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนสั่งลบข้อมูล");
  EXPECT_EQ(msgs.shown()[1].text, "คุณยืนยันการสั่งลบข้อมูล !");
  EXPECT_EQ(msgs.shown()[2].text, "การลบข้อมูลการชั่งเรียบร้อย\nลบข้อมูลการชั่ง 4 รายการ");
  EXPECT_EQ(msgs.shown()[2].caption, "ส่วนการลบข้อมูล");
  EXPECT_EQ(now(), (std::vector<std::string>{"F1", "T1"}));
}

// The backup over 2000 to 2099 holds the four unmarked weighings: T1, J1, J2 and F1. The delete
// over 2023 leaves only T1. The first restore then adds 3 and skips T1, and the second skips all
// 4.
TEST_F(FgRange, RestoreMergesABackupOnceAndNamesATableInUse) {
  const std::string b = folder() + "backup/WDALL.dbf";
  {
    xb::WorkAreas ws;
    maint::backupRange(open(ws, wdata(), false), b, ymd(2000, 1, 1), ymd(2099, 1, 1));
  }
  msgs.answer(true);
  msgs.answer(true);
  auto range = acceptRange("ส่วนการลบข้อมูลการชั่ง", "01012023", "31122023");
  maint::FGDELETE();
  ASSERT_EQ(now(), (std::vector<std::string>{"T1"}));
  msgs.clear();
  for (int round = 0; round < 2; ++round) {  // the second time adds nothing
    prompts.answerFile(b);
    maint::FGRESTORE();
    // msgs is not cleared between rounds, so the count grows by one each round.
    ASSERT_EQ(msgs.shown().size(), size_t(round + 1));
    EXPECT_EQ(msgs.shown().back().text, round == 0 ? "การอ่านข้อมูลเสร็จเรียบร้อย\nอ่านข้อมูลการชั่งเข้า 3 รายการ"
                                                     "\nข้าม (มีอยู่แล้วหรือถูกสั่งลบ) 1 รายการ"
                                                   : "การอ่านข้อมูลเสร็จเรียบร้อย\nอ่านข้อมูลการชั่งเข้า 0 รายการ"
                                                     "\nข้าม (มีอยู่แล้วหรือถูกสั่งลบ) 4 รายการ");
    EXPECT_EQ(msgs.shown().back().caption, "ส่วนการอ่านแฟ้มสำเนาข้อมูล");
    EXPECT_EQ(now(), (std::vector<std::string>{"J1", "J2", "F1", "T1"}));
  }
  EXPECT_EQ(prompts.asked()[0].title, "เลือกแฟ้มสำเนาข้อมูลการชั่ง");
  msgs.clear();
  {
    // While another WorkAreas holds the backup open, the restore reports it in use; the scope
    // closes it afterwards.
    xb::WorkAreas other;  // another station holds the backup
    ASSERT_TRUE(other.use(b));
    prompts.answerFile(b);
    maint::FGRESTORE();
  }
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "แฟ้ม " + b + " กำลังถูกใช้งาน");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนการอ่านแฟ้นสำเนาข้อมูล");
  msgs.clear();
  {
    // Here the weighing table itself is held open elsewhere.
    xb::WorkAreas other;  // another station has the weighing table open
    ASSERT_TRUE(other.use(wdata()));
    prompts.answerFile(b);
    maint::FGRESTORE();
  }
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนอ่านแฟ้มสำเนาข้อมูล");
  // The refused restore left no work area holding WDATA open.
  EXPECT_FALSE(xb::station().find("WDATA"));  // all closed again
}

// A name typed into the file dialog that names no file: said in a message,
// nothing opened or changed.
TEST_F(FgRange, RestoreOfATypedNameThatNamesNoFileSaysSo) {
  // Counts every call to the error UI; choose increments the count through the comma operator and
  // returns Quit.
  struct NoErrorDialog : errors::Ui {
    int shown = 0;
    errors::Outcome choose(const errors::DialogContent&) override { return ++shown, errors::Outcome::Quit; }
    void stop(const std::string&) override {}
  } errs;
  errors::setUi(&errs);
  // A no-op exit keeps the error path from ending the test process.
  errors::setExit([](int) {});
  errors::setLogFile((dir / "Error.log").string());
  const std::vector<std::string> before = now();
  // The name is tried with and without its extension, and the message must repeat exactly what was
  // typed.
  for (const std::string& name : {folder() + "backup/WD1999.dbf", folder() + "backup/WD1999"}) {
    msgs.clear();
    prompts.answerFile(name);
    maint::FGRESTORE();
    ASSERT_EQ(msgs.shown().size(), 1u) << name;
    EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้ม " + name);
    EXPECT_EQ(msgs.shown()[0].caption, "ส่วนอ่านแฟ้มสำเนาข้อมูล");
    EXPECT_EQ(now(), before);
    EXPECT_FALSE(xb::station().find("WDATA"));
  }
  // A missing file is reported by the message alone and never reaches the error UI.
  EXPECT_EQ(errs.shown, 0);  // not the error dialog
  // Resets the error hooks so later tests do not use this local object.
  errors::setUi(nullptr);
  errors::setExit({});
  errors::setLogFile({});
}

}  // namespace
