// The browse: the rows on screen follow the table's current record, only the
// visible window is read, keys and clicks move the table.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <random>
#include <tuple>

#include "kit/browse.h"
#include "kit/dialog.h"
#include "testutil.h"
#include "xbase/workarea.h"

namespace {

// An index order held in memory, with xBase cursor rules. Counts the work done.
class MemSource : public kit::BrowseSource {
 public:
  explicit MemSource(uint32_t n) : n_(n) {}
  // Records are numbered 1..n; the order is reversed record numbers, so a
  // test can tell the order from the physical sequence.
  uint32_t recAt(uint32_t pos) const { return n_ - pos; }
  void goTop() override { pos_ = 0; bof_ = n_ == 0; }
  void goBottom() override { pos_ = n_ ? n_ - 1 : 0; bof_ = n_ == 0; }
  void skip(long k) override {
    ++skips;
    bof_ = false;
    if (pos_ >= n_ && k > 0) return;
    long p = long(pos_) + k;
    if (p < 0) { pos_ = 0; bof_ = true; return; }
    pos_ = uint32_t(std::min<long>(p, long(n_)));
  }
  void go(uint32_t recno) override { pos_ = recno >= 1 && recno <= n_ ? n_ - recno : n_; bof_ = false; }
  uint32_t recno() override { return pos_ < n_ ? recAt(pos_) : n_ + 1; }
  bool eof() override { return pos_ >= n_; }
  bool bof() override { return bof_; }
  uint32_t ordKeyNo() override { return pos_ < n_ ? pos_ + 1 : 0; }
  uint32_t ordKeyCount() override { return n_; }
  bool deleted() override { return pos_ < n_ && recno() % 7 == 0; }
  uint32_t keyNo() { return ordKeyNo(); }
  long skips = 0;

 private:
  uint32_t n_;
  uint32_t pos_ = 0;
  bool bof_ = false;
};

std::vector<kit::BrowseColumn> recnoColumn(MemSource& s) {
  return {{"เลขที่", [&s] { return std::to_string(s.recno()); }, 8, true}};
}

// The highlighted row is the source's current record.
void expectInStep(kit::BrowseWindow& w, MemSource& s) {
  ASSERT_GE(w.current(), 0);
  EXPECT_EQ(w.rows()[size_t(w.current())].recno, s.recno());
  EXPECT_EQ(w.rows()[size_t(w.current())].cells[0], std::to_string(s.recno()));
}

}  // namespace

TEST(BrowseWindow, MovesKeepTheHighlightOnTheCurrentRecord) {
  MemSource s(30);
  kit::BrowseWindow w(s, recnoColumn(s));
  w.setRowCount(10);
  s.goTop();
  w.refresh();
  EXPECT_EQ(w.rows().size(), 10u);
  EXPECT_EQ(w.current(), 0);
  EXPECT_EQ(w.rows()[0].recno, 30u);  // the first in the order

  struct Step { void (kit::BrowseWindow::*op)(); int row; uint32_t keyNo; } steps[] = {
      {&kit::BrowseWindow::down, 1, 2},       {&kit::BrowseWindow::down, 2, 3},
      {&kit::BrowseWindow::pageDown, 2, 13},  // a page on, same screen row
      {&kit::BrowseWindow::pageUp, 2, 3},     {&kit::BrowseWindow::pageUp, 0, 1},
      {&kit::BrowseWindow::up, 0, 1},         // before the first: stays
      {&kit::BrowseWindow::bottom, 9, 30},    {&kit::BrowseWindow::down, 9, 30},  // past the last: stays
      {&kit::BrowseWindow::pageDown, 9, 30},  {&kit::BrowseWindow::top, 0, 1},
  };
  for (const auto& st : steps) {
    (w.*st.op)();
    EXPECT_EQ(w.current(), st.row);
    EXPECT_EQ(s.keyNo(), st.keyNo);
    expectInStep(w, s);
  }
}

TEST(BrowseWindow, FillsTheScreenNearTheEndAndSurvivesEmptyAndEof) {
  MemSource s(30);
  kit::BrowseWindow w(s, recnoColumn(s));
  w.setRowCount(10);
  s.go(s.recAt(28));  // second to last, moved by code (a seek)
  w.refresh();
  EXPECT_EQ(w.rows().size(), 10u);
  EXPECT_EQ(w.current(), 8);
  expectInStep(w, s);

  s.go(999);  // the end of the table: the browse takes the last record
  w.refresh();
  EXPECT_EQ(s.keyNo(), 30u);
  expectInStep(w, s);

  MemSource few(3);  // fewer records than rows
  kit::BrowseWindow w3(few, recnoColumn(few));
  w3.setRowCount(10);
  few.goBottom();
  w3.refresh();
  EXPECT_EQ(w3.rows().size(), 3u);
  EXPECT_EQ(w3.current(), 2);

  MemSource none(0);
  kit::BrowseWindow w0(none, recnoColumn(none));
  w0.refresh();
  w0.down();
  w0.pageDown();
  w0.jumpTo(5);
  EXPECT_EQ(w0.current(), -1);
  EXPECT_TRUE(w0.rows().empty());
}

TEST(BrowseWindow, RandomWalkStaysInStep) {
  MemSource s(200);
  kit::BrowseWindow w(s, recnoColumn(s));
  w.setRowCount(7);
  s.goTop();
  w.refresh();
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    switch (rng() % 8) {
      case 0: w.down(); break;
      case 1: w.up(); break;
      case 2: w.pageDown(); break;
      case 3: w.pageUp(); break;
      case 4: w.select(int(rng() % 7)); break;
      case 5: w.jumpTo(uint32_t(rng() % 220)); break;
      case 6: s.go(uint32_t(rng() % 210)); w.refresh(); break;
      default: w.setRowCount(int(rng() % 12)); break;
    }
    ASSERT_NO_FATAL_FAILURE(expectInStep(w, s));
    // rows are consecutive records of the order
    for (size_t r = 1; r < w.rows().size(); ++r) ASSERT_EQ(w.rows()[r].recno + 1, w.rows()[r - 1].recno);
    ASSERT_EQ(w.rows().size(), size_t(std::min(w.rowCount(), 200)));
  }
}

TEST(BrowseWindow, AMillionRecordsCostOnlyTheVisibleRows) {
  MemSource s(1'000'000);
  kit::BrowseWindow w(s, recnoColumn(s));
  w.setRowCount(20);
  s.goTop();
  w.refresh();
  auto cost = [&](auto&& op) {
    s.skips = 0;
    op();
    return s.skips;
  };
  EXPECT_LE(cost([&] { w.bottom(); }), 60);
  EXPECT_EQ(s.keyNo(), 1'000'000u);
  EXPECT_LE(cost([&] { w.jumpTo(500'000); }), 60);
  EXPECT_EQ(s.keyNo(), 500'000u);
  EXPECT_LE(cost([&] { w.pageUp(); }), 60);
  EXPECT_LE(cost([&] { w.down(); }), 60);
  expectInStep(w, s);
}

TEST(BrowseWindow, TextColourIsAskedOnEachRowsRecord) {
  MemSource s(30);
  kit::BrowseWindow w(s, recnoColumn(s));
  w.setTextColor([&s] { return s.deleted() ? 255 : 0; });  // SELCOLOR(DELETED())
  w.setRowCount(30);
  s.goTop();
  w.refresh();
  for (const auto& r : w.rows()) EXPECT_EQ(r.textColor, r.recno % 7 == 0 ? 255 : 0) << r.recno;
}

TEST(Browse, KeysClicksAndScrollBarMoveTheTable) {
  MemSource s(1000);
  s.goTop();
  QDialog dlg;
  auto* lay = new QVBoxLayout(&dlg);
  auto* b = new kit::Browse(s, recnoColumn(s), &dlg);
  lay->addWidget(b);
  int enters = 0, doubles = 0;
  uint32_t doubleOn = 0;
  b->onEnter([&] { ++enters; });
  b->onDoubleClick([&] { ++doubles; doubleOn = s.recno(); });
  dlg.resize(300, 300);
  dlg.show();
  dlg.activateWindow();
  QApplication::setActiveWindow(&dlg);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* view = b->findChild<QTableView*>();
  view->setFocus();

  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(s.keyNo(), 3u);
  EXPECT_EQ(b->scrollBar()->value(), 3);
  EXPECT_EQ(b->scrollBar()->maximum(), 1000);
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(s.keyNo(), 1000u);
  EXPECT_EQ(b->scrollBar()->value(), 1000);
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(s.keyNo(), 1u);
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(s.keyNo(), uint32_t(1 + b->window().rowCount()));
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(enters, 1);

  const QRect third = view->visualRect(view->model()->index(2, 0));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(doubleOn, b->window().rows()[2].recno);
  EXPECT_EQ(s.recno(), doubleOn);

  // The rows drawn are the window's rows, the focused one in green.
  EXPECT_EQ(view->model()->data(view->model()->index(2, 0), Qt::BackgroundRole).value<QColor>(),
            QColor(0, 255, 0));
  EXPECT_EQ(view->model()->data(view->model()->index(0, 0), Qt::BackgroundRole).value<QColor>(),
            QColor(192, 192, 192));

  // Escape is the dialog's: it closes.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
}

TEST(Browse, OverATableInIndexOrder) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "COMPANY.DBF");
  testutil::copyFixture(dir, "COMPANY.NTX");
  xb::WorkAreas ws;
  ws.select(0);
  ASSERT_TRUE(ws.use((dir / "COMPANY.DBF").string(), "COMPANY"));
  xb::WorkArea& wa = ws.current();
  wa.setIndex((dir / "COMPANY.NTX").string());
  kit::WorkAreaSource src(wa);
  kit::BrowseWindow w(src, {kit::fieldColumn(wa, "CODE", "รหัสบริษัท"),
                            kit::fieldColumn(wa, "NAME", "ชื่อบริษัท")});
  w.setTextColor([&wa] { return wa.deleted() ? 255 : 0; });
  w.setRowCount(12);
  wa.goTop();
  w.refresh();
  // The first rows of the index order, as the fixture lists them.
  const uint32_t first[] = {24, 48, 72, 96, 120, 144, 168, 192, 216, 240, 264};
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(w.rows()[i].recno, first[i]);
  EXPECT_EQ(w.rows()[0].cells[0], "ABC012    ");
  EXPECT_TRUE(w.rows()[10].deleted);
  EXPECT_EQ(w.rows()[10].textColor, 255);
  w.down();
  EXPECT_EQ(wa.recno(), 48u);
  w.bottom();
  EXPECT_EQ(wa.ordKeyNo(), 300u);
  EXPECT_EQ(w.rows().size(), 12u);
  w.jumpTo(150);
  EXPECT_EQ(wa.ordKeyNo(), 150u);
  EXPECT_EQ(w.rows()[size_t(w.current())].recno, wa.recno());
}

// Columns are as wide as their characters really are in the dialog font:
// digits and Thai consonants fit, and a column is not twice as wide as its
// text (the average width a Thai face declares is far larger than its glyphs).
TEST(Browse, ColumnsAreSizedFromTheFontsRealWidths) {
  MemSource s(3);
  s.goTop();
  const QString date = "01/03/2024", thai = QString::fromUtf8("กขคงจฉชซญด");
  std::vector<kit::BrowseColumn> cols = {{"D", [] { return xb::Bytes("01/03/2024"); }, 10, false}};
  for (const auto& [face, width, height] : {std::tuple{"MS Sans Serif", 7, 10},
                                            std::tuple{"Tahoma", 0, -16}}) {
    QDialog dlg;
    dlg.setFont(kit::buildDialogFont(face, width, height));
    auto* lay = new QVBoxLayout(&dlg);
    auto* b = new kit::Browse(s, cols, &dlg);
    lay->addWidget(b);
    const QFontMetrics fm(dlg.font());
    const int col = b->findChild<QTableView*>()->columnWidth(0);
    EXPECT_GE(col, fm.horizontalAdvance(date)) << face;
    EXPECT_GE(col, fm.horizontalAdvance(thai)) << face;
    EXPECT_LE(col, 1.5 * std::max(fm.horizontalAdvance(date), fm.horizontalAdvance(thai)) + 14)
        << face;
  }
}

// The settings' dialog font (7 wide, 10 high) is raised to the smallest size
// Thai reads at and keeps its average of 7 pixels a character there, instead
// of carrying a stretch fitted at the smaller size (every dialog twice as wide).
TEST(DialogFont, WidthIsFittedAtTheSizeUsed) {
  const QFont f = kit::buildDialogFont("MS Sans Serif", 7, 10);
  EXPECT_GE(f.pixelSize(), 12);
  EXPECT_NEAR(QFontMetricsF(f).averageCharWidth(), 7, 1);
}
