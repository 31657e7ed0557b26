// The layout-driven report: sections, commands, accumulators, page and group
// breaks, rendered to PDF and read back.
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <filesystem>

#include "report/layoutreport.h"
#include "report_fixture.h"
#include "test_print_pdf.h"

namespace {

struct ScriptedErrors : errors::Ui {
  errors::Outcome answer = errors::Outcome::Quit;
  std::vector<errors::DialogContent> shown;
  errors::Outcome choose(const errors::DialogContent& c) override {
    shown.push_back(c);
    return answer;
  }
  void stop(const std::string&) override {}
};

class LayoutReport : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    errors::setUi(&errs);
    errors::setLogFile((dir / "Error.log").string());
    errors::setExit([](int) {});
    addStandardCodes();
    report::setRangeDefaults(ws());
    xb::publics().set("dDayBeg", xb::Value::date(xb::ctod("01/03/2024")));
    xb::publics().set("dDayEnd", xb::Value::date(xb::ctod("31/03/2024")));
    ws().select("WDATA");
  }
  void TearDown() override {
    errors::setUi(nullptr);
    errors::setLogFile({});
    errors::setExit({});
    ReportFixture::TearDown();
  }

  // Runs the layout into a PDF; returns the records selected.
  long run(const std::vector<std::string>& layout) {
    report::Output out;
    out.kind = report::Output::Kind::Pdf;
    out.path = pdf();
    out.dpi = 600;
    return report::runLayoutReport(ws(), lines(layout), folder() + "D01.txt", "D01", out);
  }
  std::string pdf() const { return (dir / "out.pdf").string(); }
  // The words of a page, in reading order.
  QStringList page(int n) const { return pdftest::text(pdf(), n).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts); }

  ScriptedErrors errs;
};

TEST_F(LayoutReport, CompanyListingWithSubtotalsAndATotal) {
  addWeighing({"0000000001", "01/03/2024", "08:00:00", "C2", "IN", "P1", "S1", 30000, 10000});
  addWeighing({"0000000002", "01/03/2024", "09:00:00", "C1", "IN", "P1", "S1", 25000, 5000});
  addWeighing({"0000000003", "02/03/2024", "10:00:00", "C1", "IN", "P1", "S1", 12000, 11000});
  addWeighing({"0000000004", "02/03/2024", "11:00:00", "C2", "IN", "P1", "S1", 5000, 8000});
  const long n = run({
      "I    INDEX       WDATA->COMPANY+DTOS(WDATA->DATE)+WDATA->TIME",
      "I    GROUP       WDATA->COMPANY",
      "I    BLOCK       WDATA->COMPANY",
      "H LF SAYC3 00400 chLine",
      "G NA       00100 COMPANY->NAME",
      "D LF SAYR1 00050 WDATA->TICKET",
      "D NF SAYL1 00700 STR(nNet,10,3)",
      "D SM       00100 nNet",
      "S LF SAYR2 00050 cDName[1]",
      "S NF SAYL2 00700 STR(cSum[1],12,3)",
      "S NF SAYR2 00300 'next:'+COMPANY->NAME",
      "T LH LINE2 00050 00700",
      "T LF SAYL3 00700 STR(cTot[1],12,3)",
  });
  EXPECT_EQ(n, 4);
  EXPECT_EQ(pdftest::pages(pdf()), 1);
  const QString t = pdftest::text(pdf(), 1);
  // Company C1 first (index order), its weighings in date order, then C2.
  const QStringList w = page(1);
  ASSERT_GE(w.size(), 8);
  EXPECT_GE(w.indexOf("0000000002"), 0);
  EXPECT_LT(w.indexOf("0000000002"), w.indexOf("0000000003"));
  EXPECT_LT(w.indexOf("0000000003"), w.indexOf("21000.000"));  // C1's subtotal after its lines
  EXPECT_LT(w.indexOf("21000.000"), w.indexOf("0000000001"));
  EXPECT_LT(w.indexOf("0000000004"), w.indexOf("23000.000"));  // C2: 20000 + |5000-8000|
  EXPECT_LT(w.indexOf("23000.000"), w.indexOf("44000.000"));   // report total last
  // The summary of C1 names C1 from the slot, while the next record (C2) is current.
  const QString norm = pdftest::normThai(t);
  EXPECT_TRUE(norm.contains(pdftest::normThai(QString::fromUtf8("บริษัทหนึ่งnext:บริษัทสอง21000.000"))))
      << t.toStdString();
  // At the end no record is current: the code tables show nothing.
  EXPECT_TRUE(norm.contains(pdftest::normThai(QString::fromUtf8("บริษัทสองnext:23000.000")))) << t.toStdString();
  // The page head prints the company header.
  EXPECT_TRUE(norm.contains(pdftest::normThai(QString::fromUtf8("จำกัด"))));
}

// Sections by name: each line prints its section letter and a counter.
const std::vector<std::string> kSectionTrace = {
    "I    INDEX       WDATA->COMPANY+DTOS(WDATA->DATE)+WDATA->TIME",
    "I    GROUP       WDATA->COMPANY",
    "I    BLOCK       WDATA->COMPANY",
    "H LF SAYR1 00050 'H'+LTRIM(STR(nPage))+'/'+LTRIM(STR(nPgNo))",
    "F LF SAYR1 00050 'F'+LTRIM(STR(nPage))",
    "G LF SAYR1 00050 'G'+WDATA->COMPANY",
    "D LF SAYR1 00050 WDATA->TICKET",
    "E LF SAYR1 00050 'E'+LTRIM(STR(nSub))",
    "S LF SAYR1 00050 'S'+LTRIM(STR(nSum))",
    "T LF SAYR1 00050 'T'+LTRIM(STR(nItem))",
};

TEST_F(LayoutReport, PageAndGroupBreaks) {
  xb::publics().setText("cPageL", "5");
  xb::publics().setText("cPLenght", "5");
  for (int i = 1; i <= 8; ++i) {
    W w{xb::padLeft(std::to_string(i), 10, '0'), "01/03/2024", "0" + std::to_string(i) + ":00:00"};
    w.company = i <= 6 ? "C1" : "C2";
    addWeighing(w);
  }
  auto t = [](int i) { return QString::fromStdString(xb::padLeft(std::to_string(i), 10, '0')); };
  struct Case {
    const char* eject;
    std::vector<QStringList> pages;
  } cases[] = {
      // Full pages end with F; nPgNo counts on within a group; the last page
      // gets E, S and T, no F.
      {"N",
       {{"H1/1", "GC1", t(1), t(2), t(3), "F1"},
        {"H2/2", t(4), t(5), t(6), "E6", "S6", "GC2", t(7), "F2"},
        {"H3/2", t(8), "E2", "S2", "T8"}}},
      // A new group starts a new page with its head, no F at that break.
      {"Y",
       {{"H1/1", "GC1", t(1), t(2), t(3), "F1"},
        {"H2/2", t(4), t(5), t(6), "E6", "S6"},
        {"H3/1", "GC2", t(7), t(8), "E2", "S2", "T8"}}},
  };
  for (const Case& c : cases) {
    xb::publics().setText("cEject", c.eject);
    EXPECT_EQ(run(kSectionTrace), 8);
    ASSERT_EQ(pdftest::pages(pdf()), int(c.pages.size())) << c.eject;
    for (size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(page(int(p + 1)), c.pages[p]) << c.eject << p;
  }
}

// A page's head and foot see the record the walk stands on, with the code
// tables on its codes: on the first page the first record in the order
// (selected or not), at a page break the record after the last one printed.
TEST_F(LayoutReport, PageHeadAndFootSeeTheNextRecordAndItsCodes) {
  xb::publics().setText("cPageL", "3");
  xb::publics().setText("cPLenght", "5");
  auto t = [](int i) { return xb::padLeft(std::to_string(i), 10, '0'); };
  // 0: before the date range; 3: deleted; companies alternate at the breaks.
  const char* company[] = {"C2", "C1", "C1", "C2", "C1", "C1", "C2"};
  for (int i = 0; i <= 6; ++i) {
    W w{t(i), i == 0 ? "29/02/2024" : "01/03/2024", "0" + std::to_string(i) + ":00:00"};
    w.company = company[i];
    w.deleted = i == 3;
    addWeighing(w);
  }
  auto q = [&](const char* s, int i) { return QString(s) + QString::fromStdString(t(i)) + company[i] + "=" + company[i]; };
  const std::vector<QStringList> want = {
      {q("H", 0), QString::fromStdString(t(1)), QString::fromStdString(t(2)), q("F", 3)},
      {q("H", 3), QString::fromStdString(t(4)), QString::fromStdString(t(5)), q("F", 6)},
      {q("H", 6), QString::fromStdString(t(6))},
  };
  // The walk that reads every record, and the one that jumps to the date range.
  for (const char* index : {"WDATA->TICKET", "DTOS(WDATA->DATE)+WDATA->TIME"}) {
    const long n = run({std::string("I    INDEX       ") + index,
                        "H LF SAYR1 00050 'H'+WDATA->TICKET+TRIM(WDATA->COMPANY)+'='+TRIM(COMPANY->CODE)",
                        "F LF SAYR1 00050 'F'+WDATA->TICKET+TRIM(WDATA->COMPANY)+'='+TRIM(COMPANY->CODE)",
                        "D LF SAYR1 00050 WDATA->TICKET"});
    EXPECT_EQ(n, 5) << index;
    ASSERT_EQ(pdftest::pages(pdf()), 3) << index;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(page(p + 1), want[size_t(p)]) << index << " page " << p + 1;
  }
}

// Each text style prints in its report font, in every section: sizes of 1, 2
// and 3 units tell them apart in the PDF.
TEST_F(LayoutReport, TextStylesPrintInTheirFontsInEverySection) {
  xb::publics().setText("cHeight1", "-50");
  xb::publics().setText("cHeight2", "-100");
  xb::publics().setText("cHeight3", "-150");
  addWeighing({"0000000001", "01/03/2024", "09:00:00"});
  run({"H LF SAYR1 00050 'HA'", "H NF SAYR2 00200 'HB'", "H NF SAYR3 00400 'HC'",
       "D LF SAYR3 00050 'DC'", "D NF SAYL2 00400 'DB'", "D NF SAYC1 00600 'DA'",
       "T LF SAYR2 00050 'TB'", "T NF SAYR1 00200 'TA'", "T NF SAYR3 00400 'TC'"});
  const auto w = pdftest::words(pdf());
  auto height = [&](const char* word) {
    const pdftest::Word* p = pdftest::find(w, word);
    return p ? p->yMax - p->yMin : 0.0;
  };
  const double unit = height("HA");
  ASSERT_GT(unit, 0);
  for (const char* s : {"HA", "DA", "TA"}) EXPECT_NEAR(height(s) / unit, 1, 0.15) << s;
  for (const char* s : {"HB", "DB", "TB"}) EXPECT_NEAR(height(s) / unit, 2, 0.25) << s;
  for (const char* s : {"HC", "DC", "TC"}) EXPECT_NEAR(height(s) / unit, 3, 0.35) << s;
}

TEST_F(LayoutReport, WithoutHeaderLinesOneGroupPerDayInDateAndTimeOrder) {
  addWeighing({"0000000003", "02/03/2024", "07:00:00"});
  addWeighing({"0000000002", "01/03/2024", "10:00:00"});
  addWeighing({"0000000001", "01/03/2024", "09:00:00"});
  run({"G LF SAYR1 00050 'G'+DTOS(WDATA->DATE)", "B LF SAYR1 00050 'B'", "D LF SAYR1 00050 WDATA->TICKET",
       "S LF SAYR1 00050 'S'+LTRIM(STR(nSum))"});
  EXPECT_EQ(page(1), (QStringList{"G20240301", "B", "0000000001", "0000000002", "S2", "G20240302", "B",
                                  "0000000003", "S1"}));
}

TEST_F(LayoutReport, AccumulatorAndSlotNumbersOutsideTheirRangeDoNothing) {
  addWeighing({"0000000001", "01/03/2024", "09:00:00", "C1", "IN", "P1", "S1", 3000, 1000});
  addWeighing({"0000000002", "01/03/2024", "10:00:00", "C1", "IN", "P1", "S1", 1000, 3000});
  run({
      "D SM       00100 nNet",
      "D SM       02000 1",
      "D SM       00050 NOSUCHNAME",  // 0.5: no accumulator, expression not evaluated
      "D SM       02100 NOSUCHNAME",  // 21
      "D NA       01100 NOSUCHNAME",  // slot 11
      "D NA       01000 'slot'",
      "T LF SAYR1 00050 'A'+LTRIM(STR(cTot[1]))+'/'+LTRIM(STR(cTot[20]))+'/'+cDName[10]",
  });
  EXPECT_TRUE(errs.shown.empty());
  EXPECT_EQ(page(1), QStringList{"A4000/2/slot"});
}

TEST_F(LayoutReport, ReplineMovesTheFollowingOutputDown) {
  addWeighing({"0000000001", "01/03/2024", "09:00:00"});
  run({"H LF SAYR1 00050 'A'", "H LF SAYR1 00050 'B'", "D LF SAYR1 00050 REPLINE(2)",
       "D LF SAYR1 00050 'X'+WDATA->TICKET"});
  const auto w = pdftest::words(pdf());
  const auto *a = pdftest::find(w, "A"), *b = pdftest::find(w, "B"), *x = pdftest::find(w, "X0000000001");
  ASSERT_TRUE(a && b && x);
  const double line = b->yMin - a->yMin;
  EXPECT_GT(line, 0);
  EXPECT_NEAR(x->yMin - b->yMin, 4 * line, 0.5);  // REPLINE's 2, its LF's 1, X's LF 1
  EXPECT_NEAR(x->xMin - a->xMin, 0, 0.5);
}

TEST_F(LayoutReport, ConditionLeavesRecordsOutButTheProgressRunsOverAll) {
  addWeighing({"0000000001", "01/03/2024", "09:00:00", "C1", "IN", "P1", "S1", 10000, 0});
  addWeighing({"0000000002", "01/03/2024", "10:00:00", "C1", "IN", "P1", "S1", 10000.5, 0});
  addWeighing({"0000000003", "01/03/2024", "11:00:00", "C1", "IN", "P1", "S1", 9000, 0});
  std::vector<int> progress;
  report::setProgressObserver([&](int v) { progress.push_back(v); });
  EXPECT_EQ(run({"I    CONDI       wdata->gross>10000", "D LF SAYR1 00050 WDATA->TICKET"}), 1);
  EXPECT_EQ(page(1), QStringList{"0000000002"});
  // A third, two thirds, all: every record read counts, selected or not.
  std::erase(progress, 0);
  EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
}

TEST_F(LayoutReport, NoRecordInTheRangesGivesThePageHeadAndTheMessage) {
  addWeighing({"0000000001", "01/04/2024", "09:00:00"});
  EXPECT_EQ(run({"H LF SAYR1 00050 'HEAD'", "D LF SAYR1 00050 WDATA->TICKET"}), 0);
  EXPECT_EQ(pdftest::pages(pdf()), 1);
  EXPECT_EQ(page(1), QStringList{"HEAD"});
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่มีข้อมูลตามรายการที่ระบุ");
  EXPECT_EQ(msgs.shown()[0].caption, "  ส่วนจัดทำรายงาน");
}

TEST_F(LayoutReport, AnEmptyWeighingTableGivesOnlyTheMessage) {
  EXPECT_EQ(run({"H LF SAYR1 00050 'HEAD'"}), 0);
  EXPECT_FALSE(std::filesystem::exists(pdf()));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่มีข้อมูลตามรายการที่ระบุ");
}

TEST_F(LayoutReport, ExpressionErrorsNameTheLayoutAndLine) {
  addWeighing({"0000000001", "01/03/2024", "09:00:00"});
  struct Case {
    const char* line;
    const char* what;
  } cases[] = {
      {"D LF SAYR1 00050 NOSUCHNAME", "NOSUCHNAME"},
      {"D LF SAYR1 00050 WDATA->GROSS", "wrong type"},  // a number where a text is printed
      {"D SM       00100 WDATA->TICKET", "wrong type"},  // a text where a number is summed
  };
  for (const Case& c : cases) {
    errs.shown.clear();
    errs.answer = errors::Outcome::Quit;
    std::filesystem::remove(pdf());
    run({"H LF SAYR1 00050 'HEAD'", c.line});
    ASSERT_EQ(errs.shown.size(), 1u) << c.line;
    EXPECT_FALSE(std::filesystem::exists(pdf())) << "quitting prints nothing";
    const std::string& d = errs.shown[0].descriptionLine;
    EXPECT_NE(d.find("D01.txt, line 2"), std::string::npos) << d;
    EXPECT_NE(d.find(c.what), std::string::npos) << d;
  }
}

TEST_F(LayoutReport, VerticalRuleWithoutASpanCoversThePage) {
  addWeighing({"0000000001", "01/03/2024", "09:00:00"});
  run({"H LV LINE3 00300"});
  const QImage img = pdftest::picture(pdf(), (dir / "page").string(), 1, 50);
  ASSERT_FALSE(img.isNull());
  int best = 0;
  for (int x = 0; x < img.width(); ++x) {
    int dark = 0;
    for (int y = 0; y < img.height(); ++y) dark += qGray(img.pixel(x, y)) < 128;
    best = std::max(best, dark);
  }
  EXPECT_GT(best, img.height() * 9 / 10);
}

}  // namespace
