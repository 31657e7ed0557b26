// Column reports rendered to PDF: page breaking, page parts on every page,
// groups with heads, feet and totals, the summary form, margins and fitting.
#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

#include "kit/rpt.h"
#include "test_print_pdf.h"
#include "testutil.h"

using kit::Align;
using kit::Report;

namespace {

struct Rec {
  std::string group;
  std::string name;
  double amount;
};

// A report over a vector of records, the current record at `pos`.
struct Fixture {
  std::vector<Rec> recs;
  size_t pos = 0;
  testutil::TempDir dir;
  std::string pdf = (dir / "rpt.pdf").string();

  ~Fixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info) pdftest::keep(pdf, std::string(info->name()) + ".pdf");
  }

  kit::RptOptions options(bool summary = false) {
    kit::RptOptions o;
    o.title = {[] { return QString("STOCK REPORT"); }};
    o.header = {[] { return QString("PRINTED TODAY"); }};
    o.fonts = {{"Arial", 0, -10, false}, {"Arial", 0, -10, true}, {"Arial", 0, -9, false}};
    o.pens = {{0.5}};
    o.summary = summary;
    o.target = kit::PrintTarget::PdfFile;
    o.pdfPath = QString::fromStdString(pdf);
    o.docName = "Test report";
    return o;
  }
  const Rec& cur() const { return recs[pos]; }
  kit::RptColumn nameColumn() {
    kit::RptColumn c;
    c.titles = {[] { return QString("NAME"); }};
    c.data = {[this] { return xb::Value::text(cur().name); }};
    c.width = 12;
    c.grid = true;
    return c;
  }
  kit::RptColumn amountColumn(bool total) {
    kit::RptColumn c;
    c.titles = {[] { return QString("AMOUNT"); }};
    c.data = {[this] { return xb::Value::number(cur().amount); }};
    c.pictures = {"999,999.99"};
    c.width = 10;
    c.total = total;
    c.align = Align::Right;
    c.grid = true;
    c.font = 3;
    return c;
  }
  kit::RptSource source() {
    pos = 0;
    return {[this] { return pos >= recs.size(); }, [this] { ++pos; }, {}};
  }
};

QString pageNo(const Report& r) { return "PAGE " + QString::number(r.nPage()); }

// True when `needles` occur in this order in `hay` (runs of white space count
// as one blank: pdftotext's layout does not keep them).
bool inOrder(const QString& text, const QStringList& needles) {
  const QString hay = text.simplified();
  int at = 0;
  for (const auto& needle : needles) {
    const QString n = needle.simplified();
    at = hay.indexOf(n, at);
    if (at < 0) return false;
    at += n.size();
  }
  return true;
}

}  // namespace

TEST(ColumnReport, PagesCarryHeaderTitleColumnTitlesAndFooter) {
  Fixture fx;
  for (int i = 1; i <= 150; ++i) fx.recs.push_back({"G", "ITEM" + std::to_string(1000 + i), double(i)});
  // Footer evaluated as each page is produced: the page number.
  Report* rp = nullptr;
  {
    auto o = fx.options();
    o.footer = {[&rp] { return pageNo(*rp); }};
    Report rep(o);
    rp = &rep;
    rep.addColumn(fx.nameColumn());
    rep.addColumn(fx.amountColumn(false));
    rep.end();
    rep.setCellView(true);
    ASSERT_TRUE(rep.activate(fx.source()));
    const int pages = rep.pageCount();
    ASSERT_GT(pages, 2);
    EXPECT_EQ(pdftest::pages(fx.pdf), pages);
    QString all;
    for (int p = 1; p <= pages; ++p) {
      SCOPED_TRACE(p);
      QString t = pdftest::text(fx.pdf, p);
      EXPECT_TRUE(inOrder(t, {"PRINTED TODAY", "STOCK REPORT", "NAME", "AMOUNT", "ITEM",
                              "PAGE " + QString::number(p)}))
          << t.toStdString();
      all += t;
    }
    // Every row once, in order, none lost at a page break.
    QStringList items;
    for (int i = 1; i <= 150; ++i) items << QString("ITEM%1").arg(1000 + i);
    EXPECT_TRUE(inOrder(all, items));
    for (const auto& it : items) EXPECT_EQ(all.count(it), 1) << it.toStdString();
  }
}

// Rows stay inside the page: nothing below the footer, nothing past the margins.
TEST(ColumnReport, MarginsAndBottomAreRespected) {
  Fixture fx;
  for (int i = 1; i <= 80; ++i) fx.recs.push_back({"G", "ROW" + std::to_string(100 + i), 1});
  auto o = fx.options();
  o.footer = {[] { return QString("FOOTLINE"); }};
  Report rep(o);
  rep.addColumn(fx.nameColumn());
  rep.end();
  rep.margin(1.0, kit::MarginSide::Left);
  rep.margin(0.5, kit::MarginSide::Top);
  rep.margin(1.5, kit::MarginSide::Bottom);
  ASSERT_TRUE(rep.activate(fx.source()));
  auto ws = pdftest::words(fx.pdf);
  const QSizeF page = pdftest::pageSize(fx.pdf);
  for (const auto& w : ws) {
    EXPECT_GE(w.xMin, 72 - 1) << w.text.toStdString();
    EXPECT_GE(w.yMin, 36 - 1) << w.text.toStdString();
    EXPECT_LE(w.yMax, page.height() - 108 + 1) << w.text.toStdString();
  }
  for (int p = 1; p <= rep.pageCount(); ++p) {
    const auto* foot = pdftest::find(ws, "FOOTLINE", p);
    ASSERT_TRUE(foot);
    for (const auto& w : ws)
      if (w.page == p && w.text.startsWith("ROW")) {
        EXPECT_LT(w.yMax, foot->yMin);
      }
  }
  const auto* head = pdftest::find(ws, "PRINTED", 1);
  ASSERT_TRUE(head);
  EXPECT_NEAR(head->xMin, 72, 2);
}

// Groups: head at the start, foot with the group's count and totals at the end,
// running totals at the foot of a full page, the grand total with its label.
TEST(ColumnReport, GroupsSubtotalsPageTotalsAndGrandTotal) {
  Fixture fx;
  for (int i = 0; i < 7; ++i) fx.recs.push_back({"NORTH", "N" + std::to_string(i), 10.25});
  for (int i = 0; i < 60; ++i) fx.recs.push_back({"SOUTH", "S" + std::to_string(i), 1});
  auto o = fx.options();
  Report rep(o);
  Report* rp = &rep;
  rep.addGroup({[&fx] { return xb::Value::text(fx.cur().group); },
                [&fx] { return QString::fromStdString("GROUP " + fx.cur().group); },
                [rp] { return "Total  " + QString::number(rp->groupCounter(1)) + " ITEMS"; }, 2,
                false});
  rep.addColumn(fx.nameColumn());
  rep.addColumn(fx.amountColumn(true));
  rep.end();
  rep.cGrandTotal = "ALL  ";
  int starts = 0;
  ASSERT_TRUE(rep.activate(fx.source(), [&](Report& r) {
    ++starts;
    r.newLine();
  }));
  EXPECT_EQ(starts, 2);
  const QString t = pdftest::text(fx.pdf);
  EXPECT_TRUE(inOrder(t, {"GROUP NORTH", "N0", "N6", "Total  7 ITEMS", "71.75", "GROUP SOUTH", "S0",
                          "S59", "Total  60 ITEMS", "60.00", "ALL", "131.75"}))
      << t.toStdString();
  // The first page ends with the running total of what it holds.
  ASSERT_GT(rep.pageCount(), 1);
  const QString p1 = pdftest::text(fx.pdf, 1);
  int lastS = -1;
  for (int i = 0; i < 60; ++i)
    if (p1.contains(QString("S%1\n").arg(i)) || p1.contains(QString("S%1 ").arg(i))) lastS = i;
  ASSERT_GE(lastS, 0);
  const QString running = QString::number(71.75 + lastS + 1, 'f', 2);
  EXPECT_TRUE(p1.contains(running)) << running.toStdString();
}

// The summary form: the start of a group says the group's name on the current
// line and the group's totals come on that same line; no record lines.
TEST(ColumnReport, SummaryFormPrintsOneLinePerGroup) {
  Fixture fx;
  for (int i = 0; i < 3; ++i) fx.recs.push_back({"AAA", "a" + std::to_string(i), 2});
  for (int i = 0; i < 4; ++i) fx.recs.push_back({"BBB", "b" + std::to_string(i), 5});
  Report rep(fx.options(true));
  rep.addGroup({[&fx] { return xb::Value::text(fx.cur().group); }, {},
                [] { return QString(" "); }, 2, false});
  rep.addColumn(fx.nameColumn());
  rep.addColumn(fx.amountColumn(true));
  rep.end();
  ASSERT_TRUE(rep.activate(fx.source(), [&fx](Report& r) {
    r.say(1, QString::fromStdString("  " + fx.cur().group));
  }));
  auto ws = pdftest::words(fx.pdf);
  const auto* a = pdftest::find(ws, "AAA");
  const auto* b = pdftest::find(ws, "BBB");
  const auto* sa = pdftest::find(ws, "6.00");
  const auto* sb = pdftest::find(ws, "20.00");
  ASSERT_TRUE(a && b && sa && sb);
  EXPECT_NEAR(a->yMin, sa->yMin, 2);
  EXPECT_NEAR(b->yMin, sb->yMin, 2);
  EXPECT_LT(a->yMin, b->yMin);
  EXPECT_FALSE(pdftest::text(fx.pdf).contains("a0"));
  EXPECT_TRUE(pdftest::text(fx.pdf).contains("26.00"));  // grand total
}

TEST(ColumnReport, NewPageAfterEachGroup) {
  Fixture fx;
  for (const char* g : {"X", "Y", "Z"})
    for (int i = 0; i < 2; ++i) fx.recs.push_back({g, std::string(g) + "-row" + std::to_string(i), 1});
  Report rep(fx.options());
  rep.addGroup({[&fx] { return xb::Value::text(fx.cur().group); },
                [&fx] { return QString::fromStdString("HEAD-" + fx.cur().group); }, {}, 2, true});
  rep.addColumn(fx.nameColumn());
  rep.end();
  ASSERT_TRUE(rep.activate(fx.source()));
  ASSERT_EQ(pdftest::pages(fx.pdf), 3);
  for (int p = 1; p <= 3; ++p) {
    const QString g = QString("XYZ").mid(p - 1, 1);
    const QString t = pdftest::text(fx.pdf, p);
    EXPECT_TRUE(inOrder(t, {"STOCK REPORT", "NAME", "HEAD-" + g, g + "-row0", g + "-row1"})) << t.toStdString();
  }
}

// No record: one page with the page parts and no rows. A condition leaves
// records out without starting groups for them.
TEST(ColumnReport, EmptyReportAndRecordCondition) {
  {
    Fixture fx;
    auto o = fx.options();
    o.footer = {[] { return QString("PAGE 1"); }};
    Report rep(o);
    rep.addColumn(fx.nameColumn());
    rep.addColumn(fx.amountColumn(true));
    rep.end();
    ASSERT_TRUE(rep.activate(fx.source()));
    EXPECT_EQ(pdftest::pages(fx.pdf), 1);
    const QString t = pdftest::text(fx.pdf);
    EXPECT_TRUE(inOrder(t, {"PRINTED TODAY", "STOCK REPORT", "NAME", "AMOUNT", "PAGE 1"}));
    EXPECT_FALSE(t.contains("Grand Total"));
  }
  {
    Fixture fx;
    for (int i = 0; i < 6; ++i) fx.recs.push_back({i % 2 ? "ODD" : "EVEN", "r" + std::to_string(i), double(i)});
    Report rep(fx.options());
    rep.addColumn(fx.nameColumn());
    rep.addColumn(fx.amountColumn(true));
    rep.end();
    auto src = fx.source();
    src.forCond = [&fx] { return fx.cur().group == "ODD"; };
    ASSERT_TRUE(rep.activate(src));
    const QString t = pdftest::text(fx.pdf);
    EXPECT_TRUE(inOrder(t, {"r1", "r3", "r5", "Grand Total", "9.00"})) << t.toStdString();
    EXPECT_FALSE(t.contains("r0") || t.contains("r2") || t.contains("r4"));
  }
}

// A table wider than the page is shrunk as a whole: every column stays on it.
TEST(ColumnReport, WideTableFitsThePage) {
  Fixture fx;
  fx.recs.push_back({"G", "WIDE", 1});
  Report rep(fx.options());
  for (int i = 0; i < 6; ++i) {
    auto c = fx.nameColumn();
    c.titles = {[i] { return QString("COL%1").arg(i); }};
    c.width = 30;
    rep.addColumn(c);
  }
  rep.end();
  ASSERT_TRUE(rep.activate(fx.source()));
  auto ws = pdftest::words(fx.pdf);
  const QSizeF page = pdftest::pageSize(fx.pdf);
  const auto* last = pdftest::find(ws, "COL5");
  ASSERT_TRUE(last);
  EXPECT_LT(last->xMax, page.width());
  EXPECT_EQ(std::count_if(ws.begin(), ws.end(), [](const auto& w) { return w.text == "WIDE"; }), 6);
}

TEST(ColumnReport, CellTexts) {
  EXPECT_EQ(kit::rptCellText(xb::Value::number(1234.5), "999,999.99"), "  1,234.50");
  EXPECT_EQ(kit::rptCellText(xb::Value::date(xb::dateFromYmd(2024, 3, 9)), ""), "09/03/2024");
  EXPECT_EQ(kit::rptCellText(xb::Value::text(xb::fromUtf8("สินค้า")), ""), QString::fromUtf8("สินค้า"));
  EXPECT_EQ(kit::rptCellText(xb::Value::number(42), ""), "42");
  std::string every;  // the whole code page, unmapped bytes included
  for (int b = 1; b < 256; ++b) every += char(b);
  EXPECT_EQ(kit::rptCellText(xb::Value::text(every), ""), QString::fromStdString(xb::toUtf8(every)));
}

namespace {

// Dark pixels of a page picture inside a box given in points.
int inkIn(const QImage& img, double x0, double y0, double x1, double y1, int dpi) {
  const double k = dpi / 72.0;
  int n = 0;
  for (int y = int(y0 * k); y < int(y1 * k) && y < img.height(); ++y)
    for (int x = int(x0 * k); x < int(x1 * k) && x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}

}  // namespace

// A group's text longer than its column runs on over the columns that print
// nothing and into the blank part of the next column that prints a value; a
// group foot label begins in the first column without text, also when the
// first column holds a total.
TEST(ColumnReport, GroupTextsRunOverEmptyColumns) {
  constexpr int kDpi = 150;
  {  // summary form: the group's name said into a narrow first column
    Fixture fx;
    for (int i = 0; i < 3; ++i) fx.recs.push_back({"LONGGROUPNAME", "a", 2});
    Report rep(fx.options(true));
    rep.addGroup({[&fx] { return xb::Value::text(fx.cur().group); }, {}, [] { return QString(" "); }, 2, false});
    kit::RptColumn name = fx.nameColumn();
    name.width = 3;
    kit::RptColumn amount = fx.amountColumn(true);
    amount.width = 24;
    rep.addColumn(name);
    rep.addColumn(amount);
    rep.end();
    ASSERT_TRUE(rep.activate(fx.source(), [&fx](Report& r) { r.say(1, QString::fromStdString("  " + fx.cur().group)); }));
    const auto ws = pdftest::words(fx.pdf);
    const auto* g = pdftest::find(ws, "LONGGROUPNAME");
    const auto* t = pdftest::find(ws, "6.00");
    ASSERT_TRUE(g && t);
    EXPECT_LT(g->xMax, t->xMin);  // clear of the total
    const QImage img = pdftest::picture(fx.pdf, (fx.dir / "s").string(), 1, kDpi);
    // The last third of the name shows (it lies past the first column).
    EXPECT_GT(inkIn(img, g->xMax - (g->xMax - g->xMin) / 3, g->yMin, g->xMax, g->yMax, kDpi), 20);
  }
  {  // detail form: the total first, the foot label over the empty columns after it
    Fixture fx;
    for (int i = 0; i < 2; ++i) fx.recs.push_back({"G", "n" + std::to_string(i), 4});
    Report rep(fx.options());
    rep.addGroup({[&fx] { return xb::Value::text(fx.cur().group); }, {},
                  [] { return QString("FOOTLABELWIDERTHANITSCOLUMN"); }, 2, false});
    kit::RptColumn name = fx.nameColumn(), note = fx.nameColumn();
    name.width = 4;
    note.width = 30;
    note.data = {[] { return xb::Value::text(""); }};
    rep.addColumn(fx.amountColumn(true));
    rep.addColumn(name);
    rep.addColumn(note);
    rep.end();
    ASSERT_TRUE(rep.activate(fx.source()));
    const auto ws = pdftest::words(fx.pdf);
    const auto* label = pdftest::find(ws, "FOOTLABELWIDERTHANITSCOLUMN");
    ASSERT_TRUE(label);
    const QImage img = pdftest::picture(fx.pdf, (fx.dir / "d").string(), 1, kDpi);
    EXPECT_GT(inkIn(img, label->xMax - (label->xMax - label->xMin) / 3, label->yMin, label->xMax, label->yMax, kDpi),
              20);
  }
}

// The rule between two gridded columns runs down every record line from the
// column titles to the foot of the table on each page, and leaves out the
// group heads that run over it.
TEST(ColumnReport, RulesRunDownTheTableAndStopAtGroupHeads) {
  constexpr int kDpi = 100;
  Fixture fx;
  for (int i = 0; i < 7; ++i) fx.recs.push_back({"N", "N" + std::to_string(i), 10.25});
  for (int i = 0; i < 60; ++i) fx.recs.push_back({"S", "S" + std::to_string(i), 1});
  Report rep(fx.options());
  rep.addGroup({[&fx] { return xb::Value::text(fx.cur().group); },
                [&fx] { return QString::fromStdString("GROUP " + fx.cur().group); }, {}, 2, false});
  rep.addColumn(fx.nameColumn());
  rep.addColumn(fx.amountColumn(true));
  rep.end();
  ASSERT_TRUE(rep.activate(fx.source()));
  ASSERT_EQ(rep.pageCount(), 2);
  const auto ws = pdftest::words(fx.pdf);
  const auto* n1 = pdftest::find(ws, "N1");
  const auto* amount = pdftest::find(ws, "10.25");
  ASSERT_TRUE(n1 && amount);
  const double k = kDpi / 72.0;
  auto dark = [](const QImage& img, int x, int y) {
    for (int dx = -1; dx <= 1; ++dx)
      if (qGray(img.pixel(x + dx, y)) < 128) return true;
    return false;
  };
  // The rule: the ink between the name and the amount on the line of N1.
  const QImage p1 = pdftest::picture(fx.pdf, (fx.dir / "p1").string(), 1, kDpi);
  const QImage p2 = pdftest::picture(fx.pdf, (fx.dir / "p2").string(), 2, kDpi);
  const int mid1 = int((n1->yMin + n1->yMax) / 2 * k);
  int ruleX = -1;
  for (int x = int(n1->xMax * k) + 2; x < int(amount->xMin * k) - 2 && ruleX < 0; ++x)
    if (qGray(p1.pixel(x, mid1)) < 128) ruleX = x + 1;
  ASSERT_GT(ruleX, 0);
  const QImage* pages[] = {&p1, &p2};
  int lines = 0;
  for (const auto& w : ws) {
    const QImage& img = *pages[w.page - 1];
    const int y = int((w.yMin + w.yMax) / 2 * k);
    if (w.text == "NAME" || (w.text.size() > 1 && (w.text[0] == 'N' || w.text[0] == 'S') && w.text[1].isDigit())) {
      EXPECT_TRUE(dark(img, ruleX, y)) << w.text.toStdString() << " on page " << w.page;
      ++lines;
    } else if (w.text == "GROUP") {
      EXPECT_FALSE(dark(img, ruleX, y)) << "group head on page " << w.page;
    }
  }
  EXPECT_EQ(lines, 2 + 67);  // the titles of both pages and every record
  // Nothing below the foot of the table: the grand total's line on the last
  // page, the page's running total on the first.
  for (const QImage* img : pages) {
    int last = 0;
    for (int y = 0; y < img->height(); ++y)
      if (dark(*img, ruleX, y)) last = y;
    int bottom = 0;
    for (const auto& w : ws)
      if (pages[w.page - 1] == img)
        bottom = std::max(bottom, int(w.yMax * k));
    EXPECT_LT(last, bottom + int(0.15 * kDpi));
  }
}
