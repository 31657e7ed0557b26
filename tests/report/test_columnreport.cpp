// The column report: the layout keywords, groups with subtotals, the summary
// form, page ejects, and the CSV and XLSX files read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QToolBar>
#include <QStringList>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "data/origins.h"
#include "kit/prompts.h"
#include "modal.h"
#include "report/columnreport.h"
#include "xbase/os.h"
#include "report_fixture.h"
#include "test_print_pdf.h"

namespace {

class ColumnReport : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    addStandardCodes();
    report::setRangeDefaults(ws());
    xb::publics().set("dDayBeg", xb::Value::date(xb::ctod("01/03/2024")));
    xb::publics().set("dDayEnd", xb::Value::date(xb::ctod("31/03/2024")));
    addWeighings();
  }

  // Seven weighings of C1, two of C2 (one outside the dates).
  void addWeighings() {
    for (int i = 1; i <= 7; ++i)
      addWeighing({xb::padLeft(std::to_string(i), 10, '0'), "02/03/2024", "0" + std::to_string(i) + ":00:00",
                   "C1", "IN", "P1", "S1", 10000.0 + i, 1000});
    addWeighing({"0000000008", "03/03/2024", "10:00:00", "C2", "IN", "P1", "S1", 30000.5, 500});
    addWeighing({"0000000009", "01/04/2024", "10:00:00", "C2", "IN", "P1", "S1", 99999, 0});
    ws().select("WDATA");
  }

  long run(const std::vector<std::string>& layout, bool summary, report::Output::Kind kind) {
    report::Output out;
    out.kind = kind;
    out.path = file(kind);
    out.dpi = 300;
    return report::runColumnReport(ws(), lines(layout), folder() + "R01.txt", summary,
                                   xb::fromUtf8("รายงานน้ำหนัก"), out);
  }
  std::string file(report::Output::Kind k) const {
    return (dir / (k == report::Output::Kind::Csv ? "out.csv" : k == report::Output::Kind::Xlsx ? "out.xlsx" : "out.pdf"))
        .string();
  }
  std::string pdf() const { return file(report::Output::Kind::Pdf); }
  std::string read(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

const std::vector<std::string> kDetail = {
    "INDEX COMPANY+DTOS(DATE)+TIME",
    "GROUP COMPANY",
    "GHEAD 'บริษัท '+COMPANY->NAME",
    "GFOOT Total",
    "CT 01 เลขที่",
    "CD101 TICKET",
    "CT 02 สุทธิ",
    "CD302 GROSS-TARE",
    "CP 02 999,999.999",
    "CSZ02 12",
    "CT 03 ซ้ำ",
    "CD203 GROSS-TARE",
    "CP 03 999,999.999",
    "CT 04 ไม่มี",
    "CD904 TICKET",  // kind 9: left out
};

TEST_F(ColumnReport, DetailFormWithGroupTotalsAndTheGrandTotal) {
  EXPECT_EQ(run(kDetail, false, report::Output::Kind::Pdf), 8);
  const QString t = pdftest::text(pdf());
  // Title lines: company header, report name, the two range lines.
  EXPECT_TRUE(t.contains("01/03/2024,00:00:00 - 31/03/2024,24:00:00")) << t.toStdString();
  EXPECT_TRUE(t.contains(QRegularExpression("C1 - C2 .*P1 - P1"))) << t.toStdString();
  // Group foot: the GFOOT text, two blanks, the count and " รายการ"; the totals
  // of the kind-3 column only (9,028 = 7 x 9,000 + 28).
  EXPECT_TRUE(t.contains(QRegularExpression(QString::fromUtf8("Total\\s+7\\s+รายการ\\s+63,028.000\\s*\\n"))))
      << t.toStdString();
  EXPECT_TRUE(t.contains(QRegularExpression(QString::fromUtf8("Total\\s+1\\s+รายการ\\s+29,500.500\\s*\\n"))));
  EXPECT_TRUE(t.contains("92,528.500"));  // the grand total
  EXPECT_FALSE(t.contains("0000000009"));
  pdftest::keep(pdf(), "column-detail.pdf");
}

// A column size is held to 1..255 characters, also one beyond an int; the
// report runs with it and shows the column whole.
TEST_F(ColumnReport, AColumnSizeOutOfRangeIsHeldToTheBounds) {
  const std::string huge(110, '4');  // 4.4e109
  const std::pair<std::string, int> cases[] = {{"12", 12},   {"0", 1},     {"-5", 1},         {"255", 255},
                                               {"256", 255}, {huge, 255},  {"99999999999", 255}};
  for (const auto& [size, width] : cases) {
    SCOPED_TRACE(size);
    std::vector<std::string> layout = kDetail;
    layout[9] = "CSZ02 " + size;
    const report::ColumnLayout lay = report::readColumnLayout(ws(), lines(layout), folder() + "R01.txt");
    ASSERT_GE(lay.columns.size(), 2u);
    EXPECT_EQ(lay.columns[1].width, width);
  }
  std::vector<std::string> layout = kDetail;
  layout[9] = "CSZ02 " + huge;
  ASSERT_EQ(run(layout, false, report::Output::Kind::Pdf), 8);
  EXPECT_TRUE(pdftest::text(pdf()).contains("92,528.500"));  // the grand total
}

TEST_F(ColumnReport, FootBeforeGroupIsResetToSubtotal) {
  std::vector<std::string> l = kDetail;
  std::swap(l[1], l[3]);  // GFOOT before GROUP
  run(l, false, report::Output::Kind::Pdf);
  const QString t = pdftest::text(pdf());
  EXPECT_FALSE(t.contains("Total"));
  EXPECT_TRUE(t.contains(QRegularExpression(QString::fromUtf8("Subtotal\\s+7\\s+รายการ")))) << t.toStdString();
}

TEST_F(ColumnReport, SummaryFormPrintsOneLinePerGroupAndTwoTitleLines) {
  std::vector<std::string> l = kDetail;
  l[3] = "GFOOT 'Co '+COMPANY";
  run(l, true, report::Output::Kind::Pdf);
  const QString t = pdftest::text(pdf());
  EXPECT_FALSE(t.contains("0000000001"));
  EXPECT_FALSE(t.contains("01/03/2024,00:00:00"));
  EXPECT_TRUE(t.contains(QRegularExpression("Co C1\\s+63,028.000"))) << t.toStdString();
  EXPECT_TRUE(t.contains(QRegularExpression("Co C2\\s+29,500.500"))) << t.toStdString();
  EXPECT_TRUE(t.contains("92,528.500"));
  pdftest::keep(pdf(), "column-summary.pdf");
}

// The summary form names each group on its line even when the first column
// holds a total: in the PDF the label is printed before the total (room
// permitting), in CSV and XLSX it is a column of its own.
TEST_F(ColumnReport, SummaryLabelSurvivesATotalInTheFirstColumn) {
  const std::vector<std::string> l = {"INDEX COMPANY+DTOS(DATE)+TIME", "GROUP COMPANY", "GFOOT 'Co '+COMPANY",
                                      "CT 01 สุทธิ", "CD301 GROSS-TARE", "CP 01 999,999.999", "CSZ01 30",
                                      "CT 02 เลขที่", "CD102 TICKET"};
  run(l, true, report::Output::Kind::Pdf);
  const QString t = pdftest::text(pdf());
  EXPECT_TRUE(t.contains(QRegularExpression("Co C1\\s+63,028.000"))) << t.toStdString();
  EXPECT_TRUE(t.contains(QRegularExpression("Co C2\\s+29,500.500"))) << t.toStdString();
  run(l, true, report::Output::Kind::Csv);
  EXPECT_EQ(read(file(report::Output::Kind::Csv)),
            "\xEF\xBB\xBF,สุทธิ,เลขที่\r\nCo C1,63028.000,\r\nCo C2,29500.500,\r\nยอดรวมทั้งหมด,92528.500,\r\n");
}

// Rules are drawn with pen 1 in printer pixels; the summary form's group lines
// are in the kit's first font (report font 3), the detail rows and the grand
// total's figures in the data font (report font 1).
TEST_F(ColumnReport, PenInPrinterPixelsAndTheSummaryLinesInTheFirstFont) {
  xb::publics().setText("cPen1", "3");
  xb::publics().setText("cHeight1", "-8");
  xb::publics().setText("cHeight3", "-16");
  std::vector<std::string> l = kDetail;
  l[3] = "GFOOT 'Co '+COMPANY";
  run(l, true, report::Output::Kind::Pdf);
  const QImage img = pdftest::picture(pdf(), (dir / "rules").string(), 1, 300);  // the layout's resolution
  ASSERT_FALSE(img.isNull());
  const std::vector<int> rules = pdftest::ruleThicknesses(img, img.width() / 8);
  ASSERT_FALSE(rules.empty());
  for (int r : rules) EXPECT_LE(std::abs(r - 3), 1) << "rule of " << r << " pixels";
  const auto w = pdftest::words(pdf());
  const pdftest::Word *group = pdftest::find(w, "63,028.000"), *grand = pdftest::find(w, "92,528.500");
  ASSERT_TRUE(group && grand);
  EXPECT_GT(group->yMax - group->yMin, 1.5 * (grand->yMax - grand->yMin));
}

// The data table's files of the last run are removed whatever the letter case
// on the disk, with the work folder named by a drive letter as on the
// stations' settings.
TEST_F(ColumnReport, LastRunsFilesGoWhateverTheirCaseAndDrive) {
  ::setenv("KALMO_DRIVE_Q", dir.str().c_str(), 1);
  xb::publics().setText("cDrv4", "Q:\\");
  std::ofstream(dir / "D_ADMIN.NTX") << "stale";
  std::ofstream(dir / "D_ADMIN.DBF") << "stale";
  const long n = run(kDetail, false, report::Output::Kind::Csv);
  ::unsetenv("KALMO_DRIVE_Q");
  EXPECT_EQ(n, 8);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.str()))
    if (xb::upper(e.path().filename().string()).rfind("D_ADMIN.", 0) == 0) {
      left.push_back(e.path().filename().string());
      EXPECT_NE(read(e.path().string()), "stale") << left.back();
    }
  EXPECT_EQ(left.size(), 2u);
  // The removal itself, through the same mapping.
  ::setenv("KALMO_DRIVE_Q", dir.str().c_str(), 1);
  std::ofstream(dir / "OLD.NTX") << "stale";
  xb::removeFile("Q:\\old.ntx");
  ::unsetenv("KALMO_DRIVE_Q");
  EXPECT_FALSE(std::filesystem::exists(dir / "OLD.NTX"));
}

// The report fonts go to the kit in the order 3, 2, 1: titles in report font
// 3, group heads and feet in font 2, the weighings in font 1. Three sizes tell
// them apart in the PDF.
TEST_F(ColumnReport, EachPartPrintsInItsReportFont) {
  xb::publics().setText("cHeight1", "-8");
  xb::publics().setText("cHeight2", "-12");
  xb::publics().setText("cHeight3", "-16");
  std::vector<std::string> l = kDetail;
  l[2] = "GHEAD 'HEADC1'";
  run(l, false, report::Output::Kind::Pdf);
  const auto w = pdftest::words(pdf());
  auto height = [&](const char* word) {
    const pdftest::Word* p = pdftest::find(w, word);
    return p ? p->yMax - p->yMin : 0.0;
  };
  const double data = height("0000000001"), group = height("HEADC1"), foot = height("Total"),
               title = height("01/03/2024,00:00:00");
  ASSERT_GT(data, 0);
  EXPECT_NEAR(group / data, 1.5, 0.2);
  EXPECT_NEAR(foot / data, 1.5, 0.2);
  EXPECT_NEAR(title / data, 2.0, 0.25);
}

TEST_F(ColumnReport, PageEjectStartsEachGroupOnANewPage) {
  xb::publics().setText("cEject", "Y");
  run(kDetail, false, report::Output::Kind::Pdf);
  const int pages = pdftest::pages(pdf());
  ASSERT_GE(pages, 2);
  EXPECT_TRUE(pdftest::text(pdf(), pages).contains("0000000008"));
  for (int p = 1; p < pages; ++p) EXPECT_FALSE(pdftest::text(pdf(), p).contains("0000000008"));
  EXPECT_TRUE(pdftest::text(pdf(), pages - 1).contains("0000000007"));
}

TEST_F(ColumnReport, CsvHasTheTitlesTheRowsSubtotalsAndTheGrandTotal) {
  run(kDetail, false, report::Output::Kind::Csv);
  const std::string csv = read(file(report::Output::Kind::Csv));
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  std::vector<std::string> rows;
  std::istringstream in(csv.substr(3));
  for (std::string line; std::getline(in, line);) rows.push_back(line.substr(0, line.size() - 1));  // CR
  ASSERT_EQ(rows.size(), 1u + 2 + 7 + 1 + 1 + 1 + 1);
  EXPECT_EQ(rows[0], "เลขที่,สุทธิ,ซ้ำ");
  EXPECT_EQ(rows[1], "บริษัท บริษัท หนึ่ง,,");
  EXPECT_EQ(rows[2], "0000000001,9001.000,9001.000");
  EXPECT_EQ(rows[9], "Total  7 รายการ,63028.000,");
  EXPECT_EQ(rows[10], "บริษัท บริษัท สอง,,");
  EXPECT_EQ(rows[11], "0000000008,29500.500,29500.500");
  EXPECT_EQ(rows[12], "Total  1 รายการ,29500.500,");
  EXPECT_EQ(rows[13], "ยอดรวมทั้งหมด,92528.500,");
}

// WORIGIN() in a column reads the origins of the weighing each row of the
// work table copies (WDATA itself stands at its end by then); a weight
// changed since its origin was recorded shows none.
TEST_F(ColumnReport, AColumnShowsWhereEachWeightCameFrom) {
  namespace o = data::origins;
  o::registerFunctions();
  auto key = [](const char* ticket, const char* time) {
    return o::Key{xb::ctod("02/03/2024"), time, ticket};
  };
  ASSERT_TRUE(o::record(key("0000000001", "01:00:00"), {1000, o::kTyped, 10001, o::kMoving, "ADMIN"}));
  ASSERT_TRUE(o::record(key("0000000002", "02:00:00"), {999, o::kCarried, 10002, o::kCarried, "ADMIN"}));
  ASSERT_TRUE(o::record(o::Key{xb::ctod("03/03/2024"), "10:00:00", "0000000008"},
                        {500, o::kDemo, 30000.5, o::kStable, "ADMIN"}));
  const std::vector<std::string> layout = {
      "INDEX COMPANY+DTOS(DATE)+TIME", "GROUP COMPANY", "GFOOT Total",
      "CT 01 เลขที่", "CD101 TICKET",
      "CT 02 ภาชนะ", "CD102 WORIGIN('T')",
      "CT 03 รวม", "CD103 WORIGIN('G')",
      "CT 04 ที่มา", "CD104 WORIGIN('T', .T.)",
  };
  run(layout, false, report::Output::Kind::Csv);
  std::map<std::string, std::string> byTicket;
  std::istringstream in(read(file(report::Output::Kind::Csv)).substr(3));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("00000000")) byTicket[line.substr(0, 10)] = line.substr(11, line.size() - 12);
  ASSERT_EQ(byTicket.size(), 8u);
  EXPECT_EQ(byTicket["0000000001"], "PT,M,พิมพ์");
  EXPECT_EQ(byTicket["0000000002"], ",C,");  // the tare is 1000 now, not the 999 carried
  EXPECT_EQ(byTicket["0000000003"], ",,");   // no origin kept
  EXPECT_EQ(byTicket["0000000008"], "DEMO,,สาธิต");

  run(layout, false, report::Output::Kind::Pdf);  // the printed form evaluates it the same way
  if (const char* keep = std::getenv("KALMO_REPORT_PDF")) std::filesystem::copy_file(pdf(), keep,
      std::filesystem::copy_options::overwrite_existing);
}

// A weighing table of an older layout (wider fields than the data table's)
// is copied field by field: the report reads the same as from today's table.
TEST_F(ColumnReport, WeighingsOfAnotherLayoutAreCopiedFieldByField) {
  run(kDetail, false, report::Output::Kind::Csv);
  const std::string want = read(file(report::Output::Kind::Csv));
  xb::station().closeAll();
  const data::TableDef& d = data::tableDef(data::Table::WDATA);
  std::vector<xb::FieldDef> fields = d.fields;
  for (xb::FieldDef& f : fields)
    if (std::string(f.name) == "COMPANY" || std::string(f.name) == "GROSS") f.len += 2;
  std::filesystem::remove(folder() + d.indexName + ".NTX");
  xb::createTable(folder() + d.name + ".DBF", fields);
  openAll();
  addWeighings();
  std::filesystem::remove(file(report::Output::Kind::Csv));
  EXPECT_EQ(run(kDetail, false, report::Output::Kind::Csv), 8);
  EXPECT_EQ(read(file(report::Output::Kind::Csv)), want);
}

TEST_F(ColumnReport, XlsxHoldsNumbersAsNumbers) {
  std::vector<std::string> l = kDetail;
  l[3] = "GFOOT 'Co '+COMPANY";
  run(l, true, report::Output::Kind::Xlsx);
  const std::string x = file(report::Output::Kind::Xlsx);
  const std::string sheet = pdftest::run("unzip -p " + pdftest::quote(x) + " xl/worksheets/sheet1.xml");
  const std::string strings = pdftest::run("unzip -p " + pdftest::quote(x) + " xl/sharedStrings.xml");
  // Summary: header, one line per group, the grand total.
  EXPECT_NE(strings.find("สุทธิ"), std::string::npos);
  EXPECT_NE(strings.find("ยอดรวมทั้งหมด"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"C2\" s=\"2\"><v>63028</v></c>"), std::string::npos) << sheet;  // A: the label
  EXPECT_NE(sheet.find("<v>29500.5</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>92528.5</v>"), std::string::npos);
  EXPECT_EQ(sheet.find("<c r=\"A5\""), std::string::npos);  // four rows only
}

TEST_F(ColumnReport, ThePreviewSavesPdfCsvAndXlsx) {
  kit::ScriptedPrompts prompts;
  const std::string saved[] = {(dir / "p.pdf").string(), (dir / "p.csv").string(), (dir / "p.xlsx").string()};
  for (const std::string& f : saved) prompts.answerFile(f);
  QStringList texts;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(w);
    ASSERT_NE(preview, nullptr);
    for (QAction* a : preview->findChild<QToolBar*>()->actions()) texts << a->text();
    for (const char* caption : {"บันทึกเป็น PDF", "บันทึกเป็น CSV", "บันทึกเป็น XLSX"})
      for (QAction* a : preview->findChild<QToolBar*>()->actions())
        if (a->text() == QString::fromUtf8(caption)) a->trigger();
    preview->reject();
  });
  run(kDetail, false, report::Output::Kind::Preview);
  ASSERT_TRUE(texts.contains(QString::fromUtf8("บันทึกเป็น CSV"))) << texts.join(",").toStdString();
  EXPECT_TRUE(pdftest::text(saved[0]).contains("63,028.000"));
  EXPECT_NE(read(saved[1]).find("Total  7 รายการ,63028.000,"), std::string::npos);
  EXPECT_TRUE(std::filesystem::file_size(saved[2]) > 0);
}

}  // namespace
