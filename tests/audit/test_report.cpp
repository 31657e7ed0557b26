// The audit report rendered to PDF: its page parts, its rows in order, the
// range with both ends included, and the empty range.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "audit/audit.h"
#include "audit/report.h"
#include "audit_fixture.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "test_print_pdf.h"
#include "testutil.h"
#include "xbase/publics.h"

using xb::fromUtf8;

namespace {

// Fixture for the report tests; every record it adds falls in March 2024, so each test picks its
// range by day number alone.
class AuditReportTest : public AuditFixture {
 protected:
  // Gives all three font slots the same face, width and height, one pen and fixed margins, so the
  // page layout (and so the page count that later tests check) does not depend on public values
  // left by an earlier test.
  void SetUp() override {
    AuditFixture::SetUp();
    auto& p = xb::publics();
    for (int n = 1; n <= 3; ++n) {
      p.setText("cFont" + std::to_string(n), "EucrosiaUPC");
      p.setText("cWidth" + std::to_string(n), "0");
      p.setText("cHeight" + std::to_string(n), "-16");
    }
    p.setText("cPen1", "1");
    p.setText("tMargin", "0.2");
    p.setText("bMargin", "1.0");
    p.setText("lMargin", "0.2");
    p.setText("rMargin", "0.2");
  }
  // Every output goes to a PDF file in the fixture's folder; calls that give no name write to and
  // overwrite the same audit.pdf.
  audit::ReportOutput pdf(const char* name = "audit.pdf") {
    return {kit::PrintTarget::PdfFile, QString::fromStdString(folder() + name), 0};
  }
  // Appends one committed and unlocked record on 2024-03-`day`; ASSERT_TRUE returns only from this
  // helper, so a failed append skips the puts while the test itself goes on. OLDDATA and NEWDATA
  // are the numbers after 11 leading spaces, and DESCRIP is converted from UTF-8 so Thai item text
  // can be found again in the PDF.
  void add(int day, const char* time, const std::string& ticket, const std::string& item = "X") {
    ASSERT_TRUE(a().append());
    a().put("DATE", xb::Value::date(xb::dateFromYmd(2024, 3, day)));
    a().put("TIME", xb::Value::text(time));
    a().put("TICKET", xb::Value::text(ticket));
    a().put("STAFF", xb::Value::text("ADM"));
    a().put("OLDDATA", xb::Value::text(std::string(11, ' ') + "1000"));
    a().put("NEWDATA", xb::Value::text(std::string(11, ' ') + "1001"));
    a().put("DESCRIP", xb::Value::text(fromUtf8(item)));
    a().commit();
    a().unlock();
  }
};

// Expected Thai text goes through the same normThai as the extracted text, so indexOf compares
// like with like.
QString n(const char* utf8) { return pdftest::normThai(QString::fromUtf8(utf8)); }

// Positions of the tickets (Latin digits come out of pdftotext exactly).
std::vector<QString> ticketsIn(const QString& text) {
  std::vector<QString> out;
  // Static, so the pattern is compiled once for all calls.
  static const QRegularExpression re("\\b(9\\d{9})\\b");
  for (auto it = re.globalMatch(text); it.hasNext();) out.push_back(it.next().captured(1));
  return out;
}

}  // namespace

// Records are appended out of order; both 1 March records are in range, and 9000000000 (08:00)
// must come before 9000000001 (09:00), so rows sort by date and then by time, not by the order
// they were appended.
TEST_F(AuditReportTest, PrintsThePagePartsAndTheRangeInDateAndTimeOrder) {
  add(5, "08:00:00", "9000000005");
  add(1, "09:00:00", "9000000001", "น้ำหนักรวม");
  add(3, "23:00:00", "9000000004");
  add(3, "07:00:00", "9000000003");
  add(7, "07:00:00", "9000000007");  // after the range
  add(2, "07:00:00", "9000000002");
  add(1, "08:00:00", "9000000000");  // before the range... 1 March is its start
  // Moves the pointer three records past the top before printing, so the check after printing
  // shows that printAudit itself returns to the first record.
  a().goTop();
  const uint32_t first = a().recno();
  a().skip(3);
  ASSERT_NE(a().recno(), first);
  const auto out = pdf();
  ASSERT_TRUE(audit::printAudit(ws(), xb::dateFromYmd(2024, 3, 1), xb::dateFromYmd(2024, 3, 5), out));
  EXPECT_EQ(a().recno(), first);  // left on the first record
  const std::string file = out.pdfPath.toStdString();
  pdftest::keep(file, "audit-report.pdf");
  // Six rows must fit on a single page.
  ASSERT_EQ(pdftest::pages(file), 1);
  const QString text = pdftest::text(file);
  // Rows: both ends of the range included, oldest first, nothing outside.
  EXPECT_EQ(ticketsIn(text), (std::vector<QString>{"9000000000", "9000000001", "9000000002",
                                                   "9000000003", "9000000004", "9000000005"}));
  const QString t = pdftest::normThai(text);
  // Header with today's date and the time of printing, then the title, the
  // column titles in order, then the footer.
  const QString header = n("วันที่") + QString::fromStdString(xb::dtoc(xb::today())) + ",";
  const int h = t.indexOf(header);
  ASSERT_GE(h, 0) << t.toStdString();
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d").match(t.mid(h + header.size())).hasMatch());
  // The title carries both ends of the range as dd/mm/yyyy and must come after the header.
  const int ti = t.indexOf(n("รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ 01/03/2024 ถึง 05/03/2024"));
  EXPECT_GT(ti, h);
  // Each column title is searched from the position of the one before it, and EXPECT_GT requires
  // it to be strictly later, so the seven titles must appear in this order.
  int at = ti;
  for (const char* c : {"วันที่", "เวลา", "ลำดับเข้า", "พนักงาน", "รายการ", "ข้อมูลเดิม", "ข้อมูลใหม่"}) {
    const int i = t.indexOf(n(c), at);
    EXPECT_GT(i, at) << c;
    at = i;
  }
  // The Thai DESCRIP of one row must appear after the column titles.
  EXPECT_GT(t.indexOf(n("น้ำหนักรวม"), at), at);
  // The last page-number label must come after the last ticket in the range, so it sits below the
  // rows as a footer.
  EXPECT_GT(t.lastIndexOf(n("หน้า 1")), t.indexOf("9000000005"));
  EXPECT_TRUE(text.contains("01/03/2024") && text.contains("08:00:00") && text.contains("1001"));
}

// Many records: every page carries header, title, column titles and its own
// page number; rows continue in order across pages.
TEST_F(AuditReportTest, PagesEachCarryTheirNumber) {
  // 120 records on 10 March with times 00:00:00 to 01:59:00 (i=75 gives "01:15:00") and tickets
  // 9100000000+i (i=75 gives "9100000075"), so time order and ticket order are the same.
  for (int i = 0; i < 120; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:00", i / 60, i % 60);
    add(10, time, "9" + std::to_string(100000000 + i));
  }
  const auto out = pdf();
  ASSERT_TRUE(audit::printAudit(ws(), xb::dateFromYmd(2024, 3, 10), xb::dateFromYmd(2024, 3, 10), out));
  const std::string file = out.pdfPath.toStdString();
  pdftest::keep(file, "audit-report-pages.pdf");
  const int pages = pdftest::pages(file);
  // With the fixed fonts and margins, 120 rows must fill at least three pages.
  ASSERT_GE(pages, 3);
  std::vector<QString> all;
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    const QString text = pdftest::text(file, p);
    const QString t = pdftest::normThai(text);
    // Each page's text must begin with the header's date label.
    EXPECT_EQ(t.indexOf(n("วันที่")), 0);
    EXPECT_GE(t.indexOf(n("รายงานบันทึกการแก้ไขข้อมูล")), 0);
    // Each page must end with its own page number, compared after normThai.
    EXPECT_TRUE(t.endsWith(n("หน้า") + QString::number(p))) << t.right(20).toStdString();
    auto rows = ticketsIn(text);
    EXPECT_FALSE(rows.empty());
    all.insert(all.end(), rows.begin(), rows.end());
  }
  // Concatenating the pages' tickets must give all 120, with none lost or repeated and in
  // ascending order.
  ASSERT_EQ(all.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(all[size_t(i)], QString::number(9100000000LL + i));
}

// No record in the range (or a start after the end): one page with the page
// parts and no rows.
TEST_F(AuditReportTest, EmptyRangePrintsOnePageWithoutRows) {
  // One record on 3 March; the range 4–9 excludes it, and 3–2 has its start after its end. Both
  // runs overwrite empty.pdf, and printAudit must still succeed.
  add(3, "08:00:00", "9000000003");
  for (auto [from, to] : {std::pair{4, 9}, std::pair{3, 2}}) {
    const auto out = pdf("empty.pdf");
    ASSERT_TRUE(audit::printAudit(ws(), xb::dateFromYmd(2024, 3, from), xb::dateFromYmd(2024, 3, to), out));
    const std::string file = out.pdfPath.toStdString();
    EXPECT_EQ(pdftest::pages(file), 1);
    const QString text = pdftest::text(file);
    EXPECT_TRUE(ticketsIn(text).empty());
    const QString t = pdftest::normThai(text);
    EXPECT_GE(t.indexOf(n("รายงานบันทึกการแก้ไขข้อมูล")), 0);
    EXPECT_GE(t.indexOf(n("ข้อมูลใหม่")), 0);
    EXPECT_TRUE(t.endsWith(n("หน้า1")));
  }
}

// Replacing the askRange hook with one that returns false makes AUDITREP return false and write no
// file. The second hook checks that the start it is offered is today, then narrows both ends to 3
// March. Because the first run left no file, the PDF read at the end can only come from the second
// call.
TEST_F(AuditReportTest, CancellingTheRangePrintsNothing) {
  add(3, "08:00:00", "9000000003");
  std::string asked;
  audit::auditUi().askRange = [&](const std::string& title, xb::Date&, xb::Date&) {
    asked = title;
    return false;
  };
  const auto out = pdf();
  EXPECT_FALSE(audit::AUDITREP(ws(), out));
  EXPECT_EQ(asked, "  พิมพ์บันทึกการแก้ไข");
  EXPECT_FALSE(std::filesystem::exists(out.pdfPath.toStdString()));

  audit::auditUi().askRange = [&](const std::string&, xb::Date& f, xb::Date& t) {
    EXPECT_EQ(f, xb::today());
    f = t = xb::dateFromYmd(2024, 3, 3);
    return true;
  };
  EXPECT_TRUE(audit::AUDITREP(ws(), out));
  EXPECT_EQ(ticketsIn(pdftest::text(out.pdfPath.toStdString())), std::vector<QString>{"9000000003"});
}
