// The audit record, search, export and purge over a real audit table in a
// temporary data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "audit/audit.h"
#include "audit_fixture.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "testutil.h"
#include "xbase/os.h"
#include "xbase/publics.h"

using xb::Bytes;
using xb::fromUtf8;

namespace {

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Row {
  xb::Date date;
  const char* time;
  const char* ticket;
  const char* staff;
  Bytes oldData, newData, descrip;
};

class AuditTest : public AuditFixture {
 protected:
  void SetUp() override {
    AuditFixture::SetUp();
    xb::publics().setText("cDrv3", folder() + "backup/");
    std::filesystem::create_directories(dir / "backup");
    xb::publics().setText("cUser", "SOMCHAI");
  }

  // Records with chosen dates and times, as another day's stations wrote them.
  void add(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      ASSERT_TRUE(a().append());
      a().put("DATE", xb::Value::date(r.date));
      a().put("TIME", xb::Value::text(r.time));
      a().put("TICKET", xb::Value::text(r.ticket));
      a().put("STAFF", xb::Value::text(r.staff));
      a().put("OLDDATA", xb::Value::text(r.oldData));
      a().put("NEWDATA", xb::Value::text(r.newData));
      a().put("DESCRIP", xb::Value::text(r.descrip));
      a().commit();
      a().unlock();
    }
    a().goTop();
  }
  std::vector<std::string> tickets() {
    std::vector<std::string> t;
    for (a().goTop(); !a().eof(); a().skip(1)) t.push_back(xb::rtrim(a().get("TICKET").str()));
    return t;
  }
  static xb::Date day(int d) { return xb::dateFromYmd(2024, 3, d); }
  void fiveDays() {
    add({{day(3), "10:00:00", "T3", "A", "x", "y", "d"},
         {day(1), "09:00:00", "T1", "A", "x", "y", "d"},
         {day(5), "08:00:00", "T5", "A", "x", "y", "d"},
         {day(2), "23:59:59", "T2b", "A", "x", "y", "d"},
         {day(2), "07:00:00", "T2a", "A", "x", "y", "d"},
         {day(4), "12:00:00", "T4", "A", "x", "y", "d"}});
  }
  void scriptRange(xb::Date from, xb::Date to, bool confirm = true) {
    audit::auditUi().askRange = [=, this](const std::string& title, xb::Date& f, xb::Date& t) {
      titles.push_back(title);
      EXPECT_EQ(f, xb::today());  // both fields start at today
      EXPECT_EQ(t, xb::today());
      f = from;
      t = to;
      return confirm;
    };
  }

  std::vector<std::string> titles;
};

}  // namespace

TEST_F(AuditTest, AddWritesOnlyChangesAndLeavesTheRecordLockedForTheCaller) {
  ws().select(0);  // the caller's own table is current
  const int callerArea = ws().currentNumber();
  EXPECT_FALSE(audit::AUDITADD(ws(), "0000000001", "ABC", "ABC", fromUtf8(audit::kItemCompany)));
  EXPECT_TRUE(xb::iequals(ws().current().alias(), "Audit"));  // the audit table is current even so
  EXPECT_EQ(a().recCount(), 0u);

  ws().select(callerArea);
  const std::string longText(40, 'Z');
  EXPECT_TRUE(audit::AUDITADD(ws(), "0000000001", "ABC", longText, fromUtf8(audit::kItemCompany)));
  EXPECT_TRUE(xb::iequals(ws().current().alias(), "Audit"));
  ASSERT_EQ(a().recCount(), 1u);
  EXPECT_EQ(a().get("DATE").dateValue(), xb::today());
  EXPECT_TRUE(std::regex_match(a().get("TIME").str(), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_EQ(a().get("TICKET").str(), "0000000001");
  EXPECT_EQ(a().get("STAFF").str(), "SOMCHA");  // cut to the field's width
  EXPECT_EQ(xb::rtrim(a().get("OLDDATA").str()), "ABC");
  EXPECT_EQ(a().get("NEWDATA").str(), std::string(20, 'Z'));
  EXPECT_EQ(xb::rtrim(a().get("DESCRIP").str()), fromUtf8("รหัสบริษัท"));
  EXPECT_TRUE(a().isLocked(a().recno()));
  ws().unlockAll();
  EXPECT_FALSE(a().isLocked(a().recno()));
}

// Weights compare in whole units; the text is right-aligned in 15 characters.
TEST_F(AuditTest, WeightsCompareInWholeUnits) {
  EXPECT_EQ(audit::weightText(1000.2), audit::weightText(1000.4));
  EXPECT_EQ(audit::weightText(1000.4), std::string(11, ' ') + "1000");
  EXPECT_EQ(audit::weightText(1000.6), std::string(11, ' ') + "1001");
  EXPECT_EQ(audit::weightText(1000.5), std::string(11, ' ') + "1001");
  EXPECT_FALSE(audit::AUDITADD(ws(), "1", audit::weightText(1000.2), audit::weightText(1000.4), "G"));
  EXPECT_TRUE(audit::AUDITADD(ws(), "1", audit::weightText(1000.4), audit::weightText(1000.6), "G"));
  EXPECT_EQ(a().get("OLDDATA").str(), std::string(11, ' ') + "1000     ");
  EXPECT_EQ(audit::reprintText(2), "2 copys");
  EXPECT_EQ(audit::reprintText(99), "99 copys");
}

TEST_F(AuditTest, FindMovesForwardToTheNextMatchAndNeverWraps) {
  add({{day(15), "08:00:00", "0000000012", "ADM", "old", "new", fromUtf8("รหัสสินค้า")},
       {day(16), "09:00:00", "0000000013", "OP1", "abc", "xyz", "X"},
       {day(16), "10:00:00", "0000000014", "OP1", "ABC", "", "Y"},
       {day(17), "11:00:00", "0000000015", "OP2", "", "", "Z"}});
  a().goTop();
  // A date typed as dd/mm/yyyy finds that date's records, since the date is
  // searched in its displayed form.
  EXPECT_TRUE(audit::findNext(a(), "16/03/2024"));
  EXPECT_EQ(a().get("TICKET").str(), "0000000013");
  EXPECT_TRUE(audit::findNext(a(), "16/03/2024"));  // the next press finds the next one
  EXPECT_EQ(a().get("TICKET").str(), "0000000014");
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_FALSE(audit::findNext(a(), "16/03/2024"));  // no wrap to the top
  EXPECT_EQ(a().get("TICKET").str(), "0000000014");  // back where it started
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.last(), "ไม่พบข้อมูลตามที่ระบุ !");
  EXPECT_EQ(msgs.shown()[0].caption, "  ส่วนการค้นหาข้อมูลการแก้ไข");

  a().goTop();
  EXPECT_TRUE(audit::findNext(a(), "  abc  "));  // trimmed, any case
  EXPECT_EQ(a().get("TICKET").str(), "0000000013");
  a().goTop();
  EXPECT_TRUE(audit::findNext(a(), fromUtf8("สินค้า")) == false);  // the search starts after the current record
  a().goTop();
  EXPECT_TRUE(audit::findNext(a(), "00:000000000015OP2"));  // fields joined with nothing between
  msgs.clear();
  a().goTop();
  EXPECT_FALSE(audit::findNext(a(), "   "));  // blank: nothing happens
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_EQ(a().get("TICKET").str(), "0000000012");
}

// The export file byte for byte against a file written by hand.
TEST_F(AuditTest, ExportMatchesTheDelimitedFormatByteForByte) {
  add({{day(15), "08:00:01", "0000000012", "ADM", std::string(11, ' ') + "1000",
        std::string(11, ' ') + "1001", fromUtf8("น้ำหนักรวม")},
       {day(16), "09:30:00", "0000000013", "OP1", "say \"hi\"", "", "X"},
       {xb::Date{}, "10:00:00", "0000000014", "ADM", "", "", "blank date"},
       {day(17), "07:00:00", "0000000015", "ADM", "", "", "out of range"}});
  a().goTop();
  a().skip(2);
  const uint32_t before = a().recno();
  const std::string out = folder() + "out.txt";
  EXPECT_EQ(audit::exportRange(a(), xb::Date{}, day(16), out), 3u);
  EXPECT_EQ(readFile(out), readFile(std::string(KALMO_SOURCE_DIR) + "/tests/audit/data/export.txt"));
  EXPECT_EQ(a().recno(), before);
  // A range whose start lies after its end exports no record.
  EXPECT_EQ(audit::exportRange(a(), day(16), day(15), out), 0u);
  EXPECT_EQ(readFile(out), "\x1A");
}

TEST_F(AuditTest, SaveAsksRangeFileAndOverwriteAndKeepsThePosition) {
  fiveDays();
  a().goTop();
  a().skip(3);
  const uint32_t keep = a().recno();
  const std::string target = folder() + "backup/audit.txt";
  kit::ScriptedPrompts prompts;
  int y, m, d;
  xb::dateToYmd(xb::today(), y, m, d);
  char filter[64];
  std::snprintf(filter, sizeof filter, "Audit trail|%02d%02d%04d.TXT", d, m, y);
  auto checkFileDialog = [&](size_t i) {
    ASSERT_GT(prompts.asked().size(), i);
    EXPECT_EQ(prompts.asked()[i].title, "บันทึกเป็นแฟ้มข้อมูล ?");
    EXPECT_EQ(prompts.asked()[i].filter, filter);
    EXPECT_EQ(prompts.asked()[i].startDir, folder() + "backup/");
  };

  // Cancelling the range writes nothing and asks for no file.
  scriptRange(day(2), day(4), false);
  EXPECT_FALSE(audit::saveRange(ws()));
  EXPECT_TRUE(prompts.asked().empty());
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "  สำเนาบันทึกการแก้ไข");

  // A new file: written without a question, then the message.
  scriptRange(day(2), day(4));
  prompts.answerFile(target);
  EXPECT_TRUE(audit::saveRange(ws()));
  checkFileDialog(0);
  EXPECT_EQ(a().recno(), keep);
  const std::string first = readFile(target);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 4);  // T2a, T2b, T3, T4
  EXPECT_LT(first.find("T2a"), first.find("T2b"));
  EXPECT_EQ(first.find("T1"), std::string::npos);
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.last(), "ทำสำเนาบันทึกการแก้ไขแล้ว !");
  EXPECT_EQ(msgs.shown()[0].caption, "  ส่วนทำสำเนาบันทึกการแก้ไข");

  // An existing file: No leaves it as it was.
  msgs.clear();
  scriptRange(day(1), day(5));
  prompts.answerFile(target);
  msgs.answer(false);
  EXPECT_FALSE(audit::saveRange(ws()));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::NoYes);
  EXPECT_EQ(msgs.shown()[0].text, "บันทึกทับแฟ้ม " + target + " เดิม ?");
  EXPECT_EQ(msgs.shown()[0].caption, "  ส่วนการบันทึกการแก้ไข");
  EXPECT_EQ(readFile(target), first);
  EXPECT_EQ(a().recno(), keep);

  // Yes replaces it.
  msgs.clear();
  prompts.answerFile(target);
  msgs.answer(true);
  EXPECT_TRUE(audit::saveRange(ws()));
  const std::string all = readFile(target);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 6);

  // No file chosen: nothing.
  msgs.clear();
  prompts.answerFile("");
  EXPECT_FALSE(audit::saveRange(ws()));
  checkFileDialog(3);
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_EQ(a().recno(), keep);
}

TEST_F(AuditTest, PurgeRemovesExactlyTheRangeAndStandsOnTheFirstRemainingRecord) {
  fiveDays();
  scriptRange(day(1), day(2));
  msgs.answer(true);
  EXPECT_TRUE(audit::purgeRange(ws()));
  EXPECT_EQ(titles.at(0), "  ลบบันทึกการแก้ไข");
  ASSERT_GE(msgs.shown().size(), 2u);
  EXPECT_EQ(msgs.shown()[0].text, "คุณยืนยันการสั่งลบข้อมูลการแก้ไข ?");
  EXPECT_EQ(msgs.shown()[0].caption, "  คำเตือน !");
  EXPECT_EQ(msgs.last(), "ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !");
  EXPECT_EQ(msgs.shown().back().caption, "  ส่วนลบบันทึกการแก้ไข");
  // Reopened shared, on the first remaining record.
  ASSERT_NE(ws().find("Audit"), nullptr);
  EXPECT_FALSE(a().isExclusive());
  EXPECT_EQ(xb::rtrim(a().get("TICKET").str()), "T3");
  // The purge's own record: who, which range, how many.
  EXPECT_EQ(tickets(), (std::vector<std::string>{"T3", "T4", "T5", ""}));
  EXPECT_EQ(a().recCount(), 4u);
  a().goBottom();
  EXPECT_EQ(a().get("DATE").dateValue().jd, xb::today().jd);
  EXPECT_EQ(xb::rtrim(a().get("STAFF").str()), "SOMCHA");  // cUser in the field's six characters
  EXPECT_EQ(xb::toUtf8(xb::rtrim(a().get("DESCRIP").str())), "ลบบันทึก 01/03/2024-02/03/2024");
  EXPECT_EQ(xb::toUtf8(xb::rtrim(a().get("OLDDATA").str())), "3 รายการ");
  EXPECT_TRUE(a().checkIndex().empty());
}

TEST_F(AuditTest, PurgeCancelledOrEmptyRangeChangesNothing) {
  fiveDays();
  scriptRange(day(1), day(5), false);  // range dialog cancelled
  EXPECT_FALSE(audit::purgeRange(ws()));
  scriptRange(day(1), day(5));
  msgs.answer(false);  // the question answered No
  EXPECT_FALSE(audit::purgeRange(ws()));
  EXPECT_EQ(a().recCount(), 6u);
  scriptRange(day(4), day(2));  // start after end: nothing purged, which is recorded
  msgs.answer(true);
  EXPECT_TRUE(audit::purgeRange(ws()));
  EXPECT_EQ(tickets().size(), 7u);
  a().goBottom();
  EXPECT_EQ(xb::toUtf8(xb::rtrim(a().get("OLDDATA").str())), "0 รายการ");
}

// Another station with the table open (its weighing screen) keeps the purge
// from its exclusive open: OPEN's message, nothing removed, the table shared again.
TEST_F(AuditTest, PurgeRefusedWhileAnotherStationHoldsTheTable) {
  fiveDays();
  xb::WorkAreas other;
  ASSERT_TRUE(audit::openAudit(other));
  scriptRange(day(1), day(5));
  msgs.answer(true);
  EXPECT_FALSE(audit::purgeRange(ws(), 0.3));
  EXPECT_EQ(msgs.shown().back().text, "ไม่สามารถเปิดแฟ้ม บันทึกการแก้ไข");
  EXPECT_EQ(msgs.shown().back().caption, "ส่วนการเปิดแฟ้ม");
  ASSERT_NE(ws().find("Audit"), nullptr);
  EXPECT_FALSE(a().isExclusive());
  EXPECT_EQ(a().recCount(), 6u);
  EXPECT_EQ(xb::rtrim(a().get("TICKET").str()), "T1");
  other.closeAll();
}
