// kalmo-admin report, and the demo reports that kalmo-admin init installs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report_fixture.h"
#include "test_print_pdf.h"
#include "users/rights.h"

#ifdef KALMO_ADMIN
#include "adminrun.h"

namespace {

// Reads the file as raw bytes, so the BOM and the CRLF line ends of the CSV output compare byte
// for byte.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every test here starts from this site: the standard codes plus R01 and D.., a user BOSS holding
// all rights, and three weighings whose nets are 15000, 25000 and 500.
class AdminReport : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    addStandardCodes();
    addCode("Replist", "R01", "รายการชั่ง");
    // No D...txt layout is ever written, so the refusal case for D.. expects the missing-layout
    // message.
    addCode("Replist", "D..", "escape");
    xb::WorkArea& u = area("Userlist");
    ASSERT_TRUE(u.append());
    u.put("CODE", xb::Value::text("BOSS"));
    u.put("TRUSTEE", xb::Value::text(users::allRights()));
    u.commit();
    u.unlock();
    // Fields in order: ticket, date, time, company, type, product, extra code, gross, tare; net is
    // 15000 here, 25000 for ticket 2 and 500 for ticket 3.
    addWeighing({"0000000001", "01/03/2024", "09:00:00", "C1", "IN", "P1", "S1", 20000, 5000});
    addWeighing({"0000000002", "02/03/2024", "09:00:00", "C2", "IN", "P1", "S1", 30000, 5000});
    addWeighing({"0000000003", "05/03/2024", "09:00:00", "C2", "IN", "P1", "S1", 1000, 500});
    // Detail line: ticket plus cUser, which shows who ran the report; total line: 'T' and cTot[1];
    // the SM line sums nNet. For the first two days that gives T40000 (15000 + 25000).
    std::ofstream(dir / "D01.txt") << "D LF SAYR1 00050 WDATA->TICKET+' '+cUser\r\n"
                                   << "T LF SAYR1 00050 'T'+LTRIM(STR(cTot[1]))\r\n"
                                   << "D SM       00100 nNet\r\n";
    // Column report R01: key order by date and ticket, one group per company with a Sum footer,
    // columns Ticket and Net (GROSS-TARE).
    std::ofstream(dir / "R01.txt") << "INDEX DTOS(DATE)+TICKET\r\nGROUP COMPANY\r\nGFOOT Sum\r\n"
                                   << "CT 01 Ticket\r\nCD101 TICKET\r\nCT 02 Net\r\nCD302 GROSS-TARE\r\n";
    // Every work area is closed once the rows are in; a test that must add more reopens them with
    // openAll.
    xb::station().closeAll();
  }
  // Single-quoted path, and a trailing space so the report code and options can be appended
  // directly.
  std::string ini() const { return "report --ini '" + (dir / "KALMO.INI").string() + "' "; }
  std::string out(const char* name) const { return (dir / name).string(); }
};

TEST_F(AdminReport, WritesTheReportAsTheDialogWouldWithTheRangesGiven) {
  // Covers 01/03 and 02/03 only, which leaves ticket 0000000003 of 05/03 out.
  const AdminRun r = admin(ini() + "D01 --from 01/03/2024 --to 02/03/2024 --pdf '" + out("d.pdf") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const QString t = pdftest::text(out("d.pdf"));
  // The first user holding every right runs it; only the two days given.
  EXPECT_TRUE(t.contains("0000000001 BOSS")) << t.toStdString();
  EXPECT_TRUE(t.contains("0000000002 BOSS"));
  EXPECT_FALSE(t.contains("0000000003"));
  EXPECT_TRUE(t.contains("T40000"));
  // The whole sheet is printable: a position of 0.5 inch lands 36 points from the edge.
  const auto w = pdftest::words(out("d.pdf"));
  const pdftest::Word* first = pdftest::find(w, "0000000001");
  ASSERT_NE(first, nullptr);
  // 0.5 inch at 72 points per inch is 36 points; 1.5 points of slack allows for glyph placement.
  EXPECT_NEAR(first->xMin, 36, 1.5);
}

TEST_F(AdminReport, ColumnReportsAsCsvAndXlsxWithSetRanges) {
  // The lower-case code r01 is accepted. cComBeg=C2 keeps only company C2: 25000 + 500 = 25500,
  // shown in the group footer and in the grand total.
  AdminRun r = admin(ini() + "r01 --from 01/03/2024 --to 31/03/2024 --set cComBeg=C2 --csv '" + out("r.csv") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(slurp(out("r.csv")),
            "\xEF\xBB\xBFTicket,Net\r\n"
            "C2,\r\n0000000002,25000.000\r\n0000000003,500.000\r\nSum  2 รายการ,25500.000\r\n"
            "ยอดรวมทั้งหมด,25500.000\r\n");
  r = admin(ini() + "R01 --from 01/03/2024 --to 31/03/2024 --xlsx '" + out("r.xlsx") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  // The first worksheet's XML is pulled out of the xlsx; with no company range the total is 15000
  // + 25000 + 500 = 40500.
  const std::string sheet = pdftest::run("unzip -p '" + out("r.xlsx") + "' xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<v>40500</v>"), std::string::npos) << sheet;
}

// Statuses: 2 for bad arguments, 1 for a failed run, 3 when the ranges hold no weighing.
TEST_F(AdminReport, RefusalsAndUsage) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"D01 --csv x.csv", 2, "layout-driven report"},
      {"R01", 2, "name one output"},
      {"R01 --pdf a.pdf --csv b.csv", 2, "name one output"},
      {"R01 --set cNope=1 --pdf a.pdf", 2, "cNope is not a range"},
      {"R01 --set cEject=X --pdf a.pdf", 2, "cEject takes Y or N"},
      {"R01 --from 1/3/24x --pdf a.pdf", 2, "--from needs a date"},
      {"X99 --pdf a.pdf", 1, "no report X99"},
      {"R01 --user NOBODY --pdf a.pdf", 1, "no user NOBODY"},
      {"D.. --pdf a.pdf", 1, "ไม่พบแฟ้มรูปแบบรายงาน D.."},
      // No weighing in the ranges: a status of its own.
      {"D01 --from 01/01/2020 --to 01/01/2020 --pdf '" + out("empty.pdf") + "'", 3, "ไม่มีข้อมูลตามรายการที่ระบุ"},
      {"R01 --from 01/01/2020 --to 01/01/2020 --csv '" + out("empty.csv") + "'", 3, ""},
  };
  for (const Case& c : cases) {
    const AdminRun r = admin(ini() + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    // An empty expected text is found at position 0, so for the last case only the status is
    // checked.
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// The output is written beside OUT and renamed over it when whole: a run
// that fails (here a run-time error on the second page) leaves OUT as it was
// and no temporary file; only a regular file or nothing is replaced.
TEST_F(AdminReport, FailedRunsLeaveTheTargetAsItWasAndOnlyFilesAreReplaced) {
  // SetUp closed the tables; they are reopened to add the D02 code, then closed again.
  openAll();
  addCode("Replist", "D02", "fails late");
  xb::station().closeAll();
  // IIF reaches NOSUCHNAME only on ticket 0000000002's row, so the first row prints before the
  // error.
  std::ofstream(dir / "D02.txt") << "H LF SAYR1 00050 'HEAD'+REPLINE(60)\r\n"
                                 << "D LF SAYR1 00050 IIF(WDATA->TICKET='0000000002',NOSUCHNAME,WDATA->TICKET)\r\n";
  const std::string range = "--from 01/03/2024 --to 31/03/2024 ";
  // Counts every name starting with a dot anywhere under the temporary folder; rfind(".", 0) == 0
  // is a starts-with test.
  auto leftovers = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.str()))
      n += e.path().filename().string().rfind(".", 0) == 0;
    return n;
  };
  std::ofstream(dir / "keep.pdf") << "old";
  AdminRun r = admin(ini() + "D02 " + range + "--pdf '" + out("keep.pdf") + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("NOSUCHNAME"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(out("keep.pdf")), "old");
  EXPECT_EQ(leftovers(), 0);
  // Success replaces a regular file.
  r = admin(ini() + "D01 " + range + "--pdf '" + out("keep.pdf") + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  // The replaced file now begins with the PDF signature.
  EXPECT_EQ(slurp(out("keep.pdf")).rfind("%PDF", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(out("keep.pdf")));

  std::filesystem::create_directory(out("empty-folder"));
  std::filesystem::create_directory(out("full-folder"));
  std::ofstream(dir / "full-folder" / "a.txt") << "a";
  ASSERT_EQ(::mkfifo(out("pipe").c_str(), 0600), 0);
  struct Case {
    std::string target, says;
  } cases[] = {{out("empty-folder"), "a folder"}, {out("full-folder"), "a folder"}, {out("pipe"), "a pipe"},
               {"/dev/null", "a device"}};
  // Each of the four targets is tried with all three output kinds, twelve runs, and each one must
  // fail with status 1 and name the kind of target.
  for (const Case& c : cases)
    for (const char* kind : {"--pdf", "--csv", "--xlsx"}) {
      r = admin(ini() + "R01 " + range + kind + " '" + c.target + "'");
      EXPECT_EQ(r.status, 1) << c.target << kind << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << c.target << kind << r.out;
    }
  // None of the targets is changed by the refused runs.
  EXPECT_TRUE(std::filesystem::is_directory(out("empty-folder")));
  EXPECT_EQ(slurp(dir / "full-folder" / "a.txt"), "a");
  EXPECT_TRUE(std::filesystem::is_fifo(out("pipe")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(leftovers(), 0);
}

// The demo installation's reports run and agree on the total net weight.
TEST(AdminInit, DemoReportsRenderAndAgreeOnTheTotals) {
  testutil::TempDir dir;
  const std::string d = (dir / "site").string();
  // The S01 check below expects 40 in the grand total row, the number given to --demo.
  AdminRun r = admin("init '" + d + "' --demo 40");
  ASSERT_EQ(r.status, 0) << r.out;
  // The net weight of every demo weighing, straight from the table.
  double net = 0;
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(d + "/WData", "W"));
    // Absolute value, so a weighing whose tare exceeds its gross still adds a positive net.
    for (ws.current().go(1); !ws.current().eof(); ws.current().skip(1))
      net += std::fabs(ws.current().get("GROSS").num() - ws.current().get("TARE").num());
  }
  // Weights in the scale's divisions of 10 kg, printed without decimals.
  EXPECT_EQ(std::fmod(net, 10), 0);
  char total[32];
  // Plain total, as the CSV writes it; the R01 CSV above shows totals without thousands
  // separators.
  std::snprintf(total, sizeof total, "%.0f", net);
  QString grouped = QString::number(net, 'f', 0);
  // Inserts a comma every three digits from the right; 1234560 becomes 1234,560 and then
  // 1,234,560.
  for (int i = grouped.size() - 3; i > 0; i -= 3) grouped.insert(i, ',');
  // Wide enough to hold every demo date.
  const std::string range = "--from 01/01/2000 --to 31/12/2099 ";
  const std::string settings = "report --ini '" + d + "/KALMO.INI' ";
  for (const char* code : {"D01", "R01", "S01"}) {
    const std::string pdf = (dir / (std::string(code) + ".pdf")).string();
    r = admin(settings + code + " " + range + "--pdf '" + pdf + "'");
    ASSERT_EQ(r.status, 0) << code << r.out;
    const QString text = pdftest::text(pdf);
    EXPECT_TRUE(text.contains(grouped)) << code << " " << grouped.toStdString();
    // Every heading states the dates it covers.
    EXPECT_TRUE(text.contains("01/01/2000") && text.contains("31/12/2099")) << code << text.toStdString();
    pdftest::keep(pdf, std::string("demo-") + code + ".pdf");
  }
  // A day's weighings fill the daily report's page (demo days of a station's
  // few dozen trucks, not one truck a day under a head and a total each).
  const QString firstPage = pdftest::text((dir / "R01.pdf").string(), 1);
  // Matches ten-digit tickets with eight leading zeros, 0000000000 to 0000000099; at least 25 must
  // be on the first page.
  EXPECT_GE(firstPage.count(QRegularExpression("\\b00000000\\d\\d\\b")), 25) << firstPage.toStdString();
  // The daily report's rows carry their date.
  const std::string daily = (dir / "r.csv").string();
  r = admin(settings + "R01 " + range + "--csv '" + daily + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  // The row of ticket 0000000001 starts a line and has a dd/mm/yyyy date in its second column.
  EXPECT_TRUE(QString::fromStdString(slurp(daily)).contains(QRegularExpression("\n0000000001,\\d\\d/\\d\\d/\\d{4},")))
      << slurp(daily).substr(0, 300);
  const std::string csv = (dir / "s.csv").string();
  r = admin(settings + "S01 " + range + "--csv '" + csv + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  // The S01 grand total row must count 40 weighings and hold the net computed from the table.
  EXPECT_NE(slurp(csv).find(std::string("ยอดรวมทั้งหมด,40,") ), std::string::npos) << slurp(csv);
  EXPECT_NE(slurp(csv).find(total), std::string::npos) << slurp(csv);
}

}  // namespace

#endif
