// The CSV and XLSX writers of the column report: quoting, texts that would be
// formulas, and sheets that cannot hold every row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "report/export.h"
#include "test_print_pdf.h"
#include "testutil.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Export, CsvQuotesAndNeutralisesTexts) {
  testutil::TempDir dir;
  struct Case {
    std::string text, csv;
  } cases[] = {
      {"plain", "plain"},
      {"A, \"B\"", "\"A, \"\"B\"\"\""},          // a comma and quotes
      {"say \"hi\"", "\"say \"\"hi\"\"\""},      // quotes alone
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1+2", "'+1+2"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"a=b", "a=b"},  // only the first character makes a formula
      {"บริษัท", "บริษัท"},
  };
  for (const Case& c : cases) {
    report::Sheet s;
    s.header = {{std::string("T")}, {std::string("N")}};
    s.rows = {{{c.text}, {-1.5, 2}}};
    const std::string path = (dir / "x.csv").string();
    ASSERT_TRUE(report::writeCsv(s, path));
    // Numbers are no texts: a negative number stays a number.
    EXPECT_EQ(slurp(path), "\xEF\xBB\xBFT,N\r\n" + c.csv + ",-1.50\r\n") << c.text;
  }
}

// Rows beyond what a sheet holds go on in a further sheet with the titles
// again; none is lost (the grand total is the last row).
TEST(Export, XlsxRowsBeyondASheetGoOnInTheNext) {
  testutil::TempDir dir;
  report::Sheet s;
  s.name = "Report";
  s.header = {{std::string("Ticket")}, {std::string("Net")}};
  for (int i = 1; i <= 5; ++i) s.rows.push_back({{std::to_string(i)}, {double(i * 100), 0}});
  s.rows.push_back({{std::string("Total")}, {1500.0, 0}});
  const std::string x = (dir / "x.xlsx").string();
  ASSERT_TRUE(report::writeXlsx(s, x, 4));  // the titles and 3 rows a sheet
  const std::string book = pdftest::run("unzip -p " + pdftest::quote(x) + " xl/workbook.xml");
  EXPECT_NE(book.find("name=\"Report\""), std::string::npos) << book;
  EXPECT_NE(book.find("name=\"Report (2)\""), std::string::npos) << book;
  EXPECT_EQ(book.find("name=\"Report (3)\""), std::string::npos) << book;
  const std::string one = pdftest::run("unzip -p " + pdftest::quote(x) + " xl/worksheets/sheet1.xml");
  const std::string two = pdftest::run("unzip -p " + pdftest::quote(x) + " xl/worksheets/sheet2.xml");
  EXPECT_NE(one.find("<v>300</v>"), std::string::npos);
  EXPECT_EQ(one.find("<c r=\"A5\""), std::string::npos) << one;
  EXPECT_NE(two.find("<c r=\"A1\""), std::string::npos) << two;  // the titles again
  EXPECT_NE(two.find("<v>400</v>"), std::string::npos) << two;
  EXPECT_NE(two.find("<v>1500</v>"), std::string::npos) << two;
  EXPECT_EQ(report::kXlsxMaxRows, 1048576u);
}

}  // namespace
