/*
 * Shows a table as rows on screen, reading only the records that fit. BrowseWindow keeps the
 * visible rows and which one is current, filling them by moving a BrowseSource cursor around the
 * current record and then putting the cursor back on it. Browse wraps a QTableView whose model
 * reads those rows directly. Keys, clicks, the wheel and a separate scroll bar all call Browse's
 * key methods: each moves the window, then moved() resets the model, sets the bar from the order
 * position and calls onChange_.
 */
#include "kit/browse.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>

#include "kit/fonts.h"
#include "kit/picture.h"
#include "kit/qtext.h"
#include "xbase/workarea.h"

namespace kit {

// The int packs red in its low byte, then green, then blue, so 0x0000FF gives pure red.
QColor winColor(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// ---------------------------------------------------------------------------
// Work area source

void WorkAreaSource::goTop() { wa_.goTop(); }
void WorkAreaSource::goBottom() { wa_.goBottom(); }
void WorkAreaSource::skip(long n) { wa_.skip(n); }
void WorkAreaSource::go(uint32_t recno) { wa_.go(recno); }
uint32_t WorkAreaSource::recno() { return wa_.recno(); }
bool WorkAreaSource::eof() { return wa_.eof(); }
bool WorkAreaSource::bof() { return wa_.bof(); }
uint32_t WorkAreaSource::ordKeyNo() { return wa_.ordKeyNo(); }
uint32_t WorkAreaSource::ordKeyCount() { return wa_.ordKeyCount(); }
bool WorkAreaSource::deleted() { return wa_.deleted(); }
// Jumps straight to the key number through the work area's order and ignores the count, instead of
// the skipping the base class does.
void WorkAreaSource::goPosition(uint32_t keyNo, uint32_t) { wa_.ordKeyGoto(keyNo); }

// Starts from whichever of the top, the bottom or the current record is nearest, then skips. With
// count 1000, the cursor on 500 and keyNo 900, the distance from now is 400 and 899 is not less,
// but 1000 - 900 = 100 is. So it goes to the bottom and skips -100. A cursor at eof counts as
// standing on the last key. keyNo is taken to lie in 1..count.
void BrowseSource::goPosition(uint32_t keyNo, uint32_t count) {
  const uint32_t now = eof() ? count : ordKeyNo();
  const uint32_t fromNow = keyNo > now ? keyNo - now : now - keyNo;
  if (keyNo - 1 < fromNow && keyNo - 1 <= count - keyNo) {
    goTop();
    skip(long(keyNo) - 1);
  } else if (count - keyNo < fromNow) {
    goBottom();
    skip(long(keyNo) - long(count));
  } else {
    skip(long(keyNo) - long(now));
  }
}

// The lambda keeps a reference to the work area, so that area must outlive the column. A field the
// table lacks gives empty cells and the default width.
BrowseColumn fieldColumn(xb::WorkArea& wa, const std::string& field, const std::string& header) {
  BrowseColumn c;
  c.header = header;
  const int pos = wa.fieldPos(field);
  if (pos >= 0) {
    const xb::FieldDef& f = wa.field(pos);
    c.width = f.type == 'D' ? 10 : f.len;
    c.right = f.type == 'N';
  }
  c.text = [&wa, pos] { return pos < 0 ? xb::Bytes{} : Picture().display(wa.get(pos)); };
  return c;
}

// ---------------------------------------------------------------------------
// The window of rows

BrowseWindow::BrowseWindow(BrowseSource& src, std::vector<BrowseColumn> columns)
    : src_(src), cols_(std::move(columns)) {}

// Refills while keeping the current row on screen, clamped to the new last row when the window
// shrinks.
void BrowseWindow::setRowCount(int n) {
  n = std::max(1, n);
  if (n == n_) return;
  n_ = n;
  fill(std::min(cur_, n_ - 1));
}

// Reads the record the cursor is on, so the text colour callback sees that same record.
BrowseRow BrowseWindow::read() {
  BrowseRow r;
  r.recno = src_.recno();
  r.deleted = src_.deleted();
  r.cells.reserve(cols_.size());
  for (const auto& c : cols_) r.cells.push_back(c.text ? c.text() : xb::Bytes{});
  r.textColor = textColor_ ? textColor_() : 0;
  return r;
}

// Puts the current record on screen row wantRow where the table allows it. If the table is empty,
// rows_ stays empty and cur_ stays -1.
void BrowseWindow::fill(int wantRow) {
  rows_.clear();
  cur_ = -1;
  if (src_.eof()) src_.goBottom();
  if (src_.eof()) return;  // no records
  const uint32_t current = src_.recno();
  wantRow = std::clamp(wantRow, 0, n_ - 1);

  // Back up to the record that goes on the top row.
  int back = 0;
  // Example: with wantRow 3 and the cursor on the second record, the second step back hits bof, so
  // back is 1 and the record lands on row 1.
  while (back < wantRow) {
    src_.skip(-1);
    if (src_.bof()) break;
    ++back;
  }
  // (a skip before the first record leaves the cursor on it: the top row)
  for (int i = 0; i < n_ && !src_.eof(); ++i) {
    rows_.push_back(read());
    src_.skip(1);
  }
  cur_ = back;
  // Near the end: pull earlier records in so the screen stays full.
  if (int(rows_.size()) < n_ && !rows_.empty()) {
    // Example: 5 rows with only 2 records left to the end. It steps back from the top row and
    // prepends up to 3 earlier records, and the current row moves down with each one.
    src_.go(rows_.front().recno);
    while (int(rows_.size()) < n_) {
      src_.skip(-1);
      if (src_.bof()) break;
      rows_.insert(rows_.begin(), read());
      ++cur_;
    }
  }
  // Every move leaves the cursor on the selected record, because other callers and syncBar read it
  // there.
  src_.go(current);
}

void BrowseWindow::refresh() { fill(cur_ < 0 ? 0 : cur_); }

// On the last record the skip reaches eof; going back to the old record leaves both the cursor and
// the screen unchanged.
void BrowseWindow::down() {
  if (cur_ < 0) return fill(0);
  const uint32_t was = src_.recno();
  src_.skip(1);
  if (src_.eof()) {
    src_.go(was);
    return;
  }
  fill(cur_ + 1);
}

// A skip that reaches bof leaves the cursor on the first record, where it already was, so the
// screen stays as it is.
void BrowseWindow::up() {
  if (cur_ < 0) return fill(0);
  src_.skip(-1);
  if (src_.bof()) return;  // already on the first record
  fill(cur_ - 1);
}

// Keeps the same screen row, so the whole page scrolls. Going past the end lands on the last
// record, shown on the bottom row.
void BrowseWindow::pageDown() {
  if (cur_ < 0) return fill(0);
  src_.skip(n_);
  if (src_.eof()) {
    src_.goBottom();
    return fill(n_ - 1);
  }
  fill(cur_);
}

void BrowseWindow::pageUp() {
  if (cur_ < 0) return fill(0);
  src_.skip(-n_);
  if (src_.bof()) return fill(0);
  fill(cur_);
}

void BrowseWindow::top() {
  src_.goTop();
  fill(0);
}

void BrowseWindow::bottom() {
  src_.goBottom();
  fill(n_ - 1);
}

// A row below the last filled one is ignored. Only the cursor and cur_ change, with no reread.
void BrowseWindow::select(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  src_.go(rows_[size_t(row)].recno);
  cur_ = row;
}

// Key numbers at or past either end go through top() and bottom(), so goPosition only sees 1 <
// keyNo < count.
void BrowseWindow::jumpTo(uint32_t keyNo) {
  const uint32_t count = src_.ordKeyCount();
  if (count == 0) return fill(0);
  if (keyNo <= 1) return top();
  if (keyNo >= count) return bottom();
  src_.goPosition(keyNo, count);
  if (src_.eof()) src_.goBottom();
  fill(cur_ < 0 ? 0 : cur_);
}

// ---------------------------------------------------------------------------
// Widgets

class BrowseModel : public QAbstractTableModel {
 public:
  // Holds no data of its own: every call reads the window, and reset() is called after each move
  // because the rows are replaced as a whole.
  explicit BrowseModel(Browse* b) : QAbstractTableModel(b), b_(b) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(b_->window().rows().size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(b_->window().columns().size());
  }
  QVariant data(const QModelIndex& i, int role) const override {
    const auto& rows = b_->window().rows();
    if (!i.isValid() || i.row() >= int(rows.size())) return {};
    const BrowseRow& r = rows[size_t(i.row())];
    switch (role) {
      case Qt::DisplayRole: return qs(xb::rtrim(r.cells[size_t(i.column())]));
      case Qt::ForegroundRole: return winColor(r.textColor);
      case Qt::BackgroundRole:
        // The current row takes the focus colour. There is no selection model.
        return winColor(i.row() == b_->window().current() ? focusPane : pane);
      case Qt::TextAlignmentRole:
        return int((b_->window().columns()[size_t(i.column())].right ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole &&
        section < int(b_->window().columns().size()))
      return qu(b_->window().columns()[size_t(section)].header);
    return {};
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Defaults in winColor's packed form; setColors overwrites both.
  int pane = 12632256, focusPane = 65280;

 private:
  Browse* b_;
};

namespace {
// The header drawn in the browse's own colours, each section a raised box.
class BrowseHeader : public QHeaderView {
 public:
  explicit BrowseHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  QColor text = Qt::white, pane = Qt::red;

 protected:
  // Fills the section, then draws a raised edge, then the centred caption inset 4 pixels on each
  // side.
  void paintSection(QPainter* p, const QRect& rect, int section) const override {
    if (!rect.isValid()) return;
    p->save();
    p->fillRect(rect, pane);
    qDrawShadePanel(p, rect, palette(), false, 1);
    p->setPen(text);
    p->setFont(font());
    const QString t = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
    p->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignCenter, t);
    p->restore();
  }
};

class RaisedDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool raised = true;
  // Draws the background, then the elided text, then the raised edge last so it lies over both.
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override {
    p->save();
    p->fillRect(opt.rect, i.data(Qt::BackgroundRole).value<QColor>());
    p->setPen(i.data(Qt::ForegroundRole).value<QColor>());
    p->setFont(opt.font);
    QRect r = opt.rect.adjusted(4, 0, -4, 0);
    const QString t = opt.fontMetrics.elidedText(i.data().toString(), Qt::ElideRight, r.width());
    p->drawText(r, i.data(Qt::TextAlignmentRole).toInt(), t);
    if (raised) qDrawShadePanel(p, opt.rect, opt.palette, false, 1);
    p->restore();
  }
};
}  // namespace

class BrowseView : public QTableView {
 public:
  // The view's own vertical bar stays off because it only knows the rows on screen. Browse's
  // separate bar stands for the whole table.
  explicit BrowseView(Browse* b) : QTableView(b), b_(b) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setShowGrid(false);  // the raised cells draw their own edges
    verticalHeader()->hide();
    setHorizontalHeader(new BrowseHeader(this));
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Down: b_->keyDown(); return;
      case Qt::Key_Up: b_->keyUp(); return;
      case Qt::Key_PageDown: b_->keyPageDown(); return;
      case Qt::Key_PageUp: b_->keyPageUp(); return;
      case Qt::Key_Home: b_->keyHome(); return;
      case Qt::Key_End: b_->keyEnd(); return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (b_->onEnter_) {
          b_->enter();
          return;
        }
        break;
      default: break;
    }
    // Unhandled keys are left to the parent. Enter is passed on too when no onEnter_ handler is
    // set.
    e->ignore();  // Escape, Tab and the rest belong to the dialog
  }
  // The base press handler is not called, so Qt never starts a selection or a drag. The click only
  // moves the browse.
  void mousePressEvent(QMouseEvent* e) override {
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(e->position().toPoint().y());
    if (row >= 0) b_->clickRow(row);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    const int row = rowAt(e->position().toPoint().y());
    if (row >= 0) b_->doubleClickRow(row);
  }
  void mouseMoveEvent(QMouseEvent*) override {}
  void wheelEvent(QWheelEvent* e) override {
    // A common notch of 120 gives 3 steps. A delta under 40 moves nothing.
    const int steps = e->angleDelta().y() / 40;  // three rows a notch
    for (int i = 0; i < std::abs(steps); ++i) steps > 0 ? b_->keyUp() : b_->keyDown();
  }
  // Example: a 250-pixel viewport with 24-pixel rows shows 10 rows. The window refills to that
  // count before the model and bar are updated.
  void resizeEvent(QResizeEvent* e) override {
    QTableView::resizeEvent(e);
    const int rowH = std::max(1, verticalHeader()->defaultSectionSize());
    b_->win_.setRowCount(std::max(1, viewport()->height() / rowH));
    b_->model_->reset();
    b_->syncBar();
  }

 private:
  Browse* b_;
};

// The order matters: the widgets must exist before fitColumns and setColors use them, and the
// window is filled before the first reset and syncBar.
Browse::Browse(BrowseSource& src, std::vector<BrowseColumn> columns, QWidget* parent)
    : QWidget(parent), win_(src, std::move(columns)) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  view_ = new BrowseView(this);
  model_ = new BrowseModel(this);
  view_->setModel(model_);
  auto* delegate = new RaisedDelegate(view_);
  view_->setItemDelegate(delegate);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setTracking(false);  // a drag jumps once, on release
  h->addWidget(view_);
  h->addWidget(bar_);
  setFocusProxy(view_);

  fitColumns();

  connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: keyDown(); break;
      case QAbstractSlider::SliderSingleStepSub: keyUp(); break;
      case QAbstractSlider::SliderPageStepAdd: keyPageDown(); break;
      case QAbstractSlider::SliderPageStepSub: keyPageUp(); break;
      case QAbstractSlider::SliderToMinimum: keyHome(); break;
      case QAbstractSlider::SliderToMaximum: keyEnd(); break;
      default: return;  // a drag is handled on release
    }
    syncBar();
  });
  connect(bar_, &QScrollBar::sliderReleased, this, [this] {
    // Kept at 1 or more because an empty table's bar starts at 0.
    win_.jumpTo(uint32_t(std::max(1, bar_->sliderPosition())));
    moved();
  });
  setColors(colors_);
  win_.refresh();
  model_->reset();
  syncBar();
}

// Example: 10 characters of 7 pixels against a 50-pixel header give max(70, 50) + 14 = 84 pixels.
void Browse::fitColumns() {
  // Column widths from the characters they show, in the font the browse has
  // now (a dialog sets its font after the browse is made).
  QFontMetrics fm(view_->font());
  const int cw = charWidth(view_->font());
  for (size_t i = 0; i < win_.columns().size(); ++i) {
    const auto& c = win_.columns()[i];
    int w = std::max(c.width * cw, fm.horizontalAdvance(qu(c.header))) + 14;
    view_->setColumnWidth(int(i), w);
  }
  view_->horizontalHeader()->setFont(view_->font());
  const int rowH = fm.height() + 8;
  view_->verticalHeader()->setDefaultSectionSize(rowH);
  view_->verticalHeader()->setMinimumSectionSize(rowH);
}

void Browse::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange) fitColumns();
}

// The casts rely on the constructor having installed a RaisedDelegate and a BrowseHeader.
void Browse::setColors(const Colors& c) {
  colors_ = c;
  model_->pane = c.pane;
  model_->focusPane = c.focusPane;
  static_cast<RaisedDelegate*>(view_->itemDelegate())->raised = c.raised;
  const QColor ht = winColor(c.headerText), hp = winColor(c.headerPane), pane = winColor(c.pane);
  auto* header = static_cast<BrowseHeader*>(view_->horizontalHeader());
  header->text = ht;
  header->pane = hp;
  header->viewport()->update();
  QPalette p = view_->palette();
  p.setColor(QPalette::Base, pane);
  view_->setPalette(p);
  view_->viewport()->update();
}

void Browse::setTextColor(std::function<int()> fn) {
  win_.setTextColor(std::move(fn));
  win_.refresh();
  model_->reset();
}

void Browse::refresh() {
  win_.refresh();
  model_->reset();
  syncBar();
}

void Browse::moved() {
  model_->reset();
  syncBar();
  if (onChange_) onChange_();
}

// The range runs from 1 to the key count, or from 0 to 1 when empty. Blocking signals keeps the
// repositioning from firing actionTriggered and moving the browse again.
void Browse::syncBar() {
  BrowseSource& s = win_.source();
  const uint32_t count = s.ordKeyCount();
  const uint32_t pos = s.eof() ? count : s.ordKeyNo();
  bar_->blockSignals(true);
  bar_->setRange(count > 0 ? 1 : 0, int(std::max<uint32_t>(count, 1)));
  bar_->setPageStep(win_.rowCount());
  bar_->setSliderPosition(int(pos));
  bar_->setValue(int(pos));
  bar_->blockSignals(false);
}

void Browse::keyDown() { win_.down(); moved(); }
void Browse::keyUp() { win_.up(); moved(); }
void Browse::keyPageDown() { win_.pageDown(); moved(); }
void Browse::keyPageUp() { win_.pageUp(); moved(); }
void Browse::keyHome() { win_.top(); moved(); }
void Browse::keyEnd() { win_.bottom(); moved(); }

void Browse::clickRow(int row) {
  win_.select(row);
  moved();
}

void Browse::doubleClickRow(int row) {
  clickRow(row);
  if (onDoubleClick_) onDoubleClick_();
}

void Browse::enter() {
  if (onEnter_) onEnter_();
}

QSize Browse::sizeHint() const {
  int w = bar_->sizeHint().width() + 4;
  for (int i = 0; i < model_->columnCount(); ++i) w += view_->columnWidth(i);
  const int rowH = view_->verticalHeader()->defaultSectionSize();
  // Room for 12 rows below the header.
  return {w, view_->horizontalHeader()->sizeHint().height() + rowH * 12 + 4};
}

void Browse::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

}  // namespace kit
