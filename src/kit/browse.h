#pragma once
// A browse over a table in its index order. The highlighted row IS the table's
// current record: every move of the browse moves the table, and after moving
// the table in code, refresh() shows it. Only the rows on screen are read,
// by skipping from the current record, so a table of a million records
// browses as smoothly as one of ten; the scroll bar shows the ordinal position
// of the record in the order (ordKeyNo / ordKeyCount).
//
//   kit::WorkAreaSource src(xb::station().current());
//   auto* b = new kit::Browse(src, {kit::fieldColumn(wa, "CODE", "รหัสบริษัท"),
//                                   kit::fieldColumn(wa, "NAME", "ชื่อบริษัท")}, dlg);
//   b->setTextColor([&] { return SELCOLOR(wa.deleted()); });   // red for marked rows
//   b->onEnter([&] { ... });  b->onDoubleClick([&] { ... });
//
// Colours are Windows colour values (red in the low byte), as the settings and
// the colour callbacks give them.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xbase/text.h"

class QScrollBar;

namespace xb {
class WorkArea;
}

namespace kit {

// The cursor a browse moves, with xBase semantics: skipping before the first
// record stays on it with bof() true; skipping past the last gives eof() with
// recno() = record count + 1.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual void goTop() = 0;
  virtual void goBottom() = 0;
  virtual void skip(long n) = 0;
  virtual void go(uint32_t recno) = 0;
  virtual uint32_t recno() = 0;
  virtual bool eof() = 0;
  virtual bool bof() = 0;
  virtual uint32_t ordKeyNo() = 0;  // 1-based position in the order; 0 at eof
  virtual uint32_t ordKeyCount() = 0;
  virtual bool deleted() = 0;
  // Moves to the keyNo-th record of the order (1 <= keyNo <= count). This
  // form skips from the nearest of the top, the current record and the
  // bottom; a source whose order knows a cheaper way overrides it.
  virtual void goPosition(uint32_t keyNo, uint32_t count);
};

// A work area of the table engine as a browse source.
class WorkAreaSource : public BrowseSource {
 public:
  explicit WorkAreaSource(xb::WorkArea& wa) : wa_(wa) {}
  void goTop() override;
  void goBottom() override;
  void skip(long n) override;
  void go(uint32_t recno) override;
  uint32_t recno() override;
  bool eof() override;
  bool bof() override;
  uint32_t ordKeyNo() override;
  uint32_t ordKeyCount() override;
  bool deleted() override;
  void goPosition(uint32_t keyNo, uint32_t count) override;  // by the index's key counts

 private:
  xb::WorkArea& wa_;
};

struct BrowseColumn {
  std::string header;               // UTF-8
  std::function<xb::Bytes()> text;  // cp874, read with the source on the row's record
  int width = 0;                    // in characters; 0: the header's width
  bool right = false;               // right-aligned (numbers)
};

// A column showing a field of a work area (texts as stored, numbers, dates dd/mm/yyyy).
BrowseColumn fieldColumn(xb::WorkArea& wa, const std::string& field, const std::string& header);

// One row on screen, read from its record.
struct BrowseRow {
  uint32_t recno = 0;
  bool deleted = false;
  std::vector<xb::Bytes> cells;
  int textColor = 0;  // Windows colour value
};

// The rows on screen as pure logic: which records, which one is current.
class BrowseWindow {
 public:
  BrowseWindow(BrowseSource& src, std::vector<BrowseColumn> columns);

  void setRowCount(int n);  // rows that fit on screen (at least 1)
  int rowCount() const { return n_; }
  void setTextColor(std::function<int()> fn) { textColor_ = std::move(fn); }

  // Re-reads the rows around the source's current record, keeping its screen
  // row where the records before it allow. At the end of the table the last
  // record becomes current.
  void refresh();
  void down();
  void up();
  void pageDown();
  void pageUp();
  void top();
  void bottom();
  void select(int row);          // a click on a row
  void jumpTo(uint32_t keyNo);   // the scroll bar dragged to an ordinal position

  int current() const { return cur_; }  // screen row of the current record, -1 when empty
  const std::vector<BrowseRow>& rows() const { return rows_; }
  const std::vector<BrowseColumn>& columns() const { return cols_; }
  BrowseSource& source() { return src_; }

 private:
  void fill(int wantRow);
  BrowseRow read();

  BrowseSource& src_;
  std::vector<BrowseColumn> cols_;
  std::function<int()> textColor_;
  std::vector<BrowseRow> rows_;
  int n_ = 10;
  int cur_ = -1;
};

class BrowseView;
class BrowseModel;

class Browse : public QWidget {
 public:
  struct Colors {
    int pane = 12632256;        // silver
    int headerText = 16777215;  // white
    int headerPane = 255;       // red
    int focusPane = 65280;      // green
    bool raised = true;         // cells drawn as raised boxes
  };

  Browse(BrowseSource& src, std::vector<BrowseColumn> columns, QWidget* parent = nullptr);

  void setColors(const Colors& c);
  // The text colour of a row, called with the source on the row's record
  // (for focused and other rows alike). Default black.
  void setTextColor(std::function<int()> fn);
  void onEnter(std::function<void()> fn) { onEnter_ = std::move(fn); }
  void onDoubleClick(std::function<void()> fn) { onDoubleClick_ = std::move(fn); }
  void onChange(std::function<void()> fn) { onChange_ = std::move(fn); }  // after every move

  // Shows the source's current record (after code moved the table).
  void refresh();
  BrowseWindow& window() { return win_; }
  QScrollBar* scrollBar() const { return bar_; }

  // For the view and tests: the keys and clicks of the browse.
  void keyDown();
  void keyUp();
  void keyPageDown();
  void keyPageUp();
  void keyHome();
  void keyEnd();
  void clickRow(int row);
  void doubleClickRow(int row);
  void enter();

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void fitColumns();
  friend class BrowseView;
  void moved();  // after a move: redraw, scroll bar, onChange
  void syncBar();

  BrowseWindow win_;
  Colors colors_;
  BrowseView* view_;
  BrowseModel* model_;
  QScrollBar* bar_;
  std::function<void()> onEnter_, onDoubleClick_, onChange_;
  bool syncing_ = false;
};

// A Windows colour value (0x00BBGGRR) as a QColor.
QColor winColor(int bgr);

}  // namespace kit
