#pragma once
// Column reports: a ruled table of records with title, header and footer lines,
// groups with head and foot lines and subtotals, page totals, a grand total and
// page numbers, laid out on the kit's printer object.
//
//   RptBegin   -> Report(RptOptions)
//   RptAddGroup-> addGroup(RptGroup)
//   RptAddColumn -> addColumn(RptColumn)
//   RptEnd     -> end()
//   Activate   -> activate(source, startOfGroup)
//
// The page, top to bottom: the header lines, the title lines, the column titles;
// the rows; at the foot of the table the running totals of the total columns;
// at the bottom margin the footer lines. Header, title and footer texts are
// callbacks evaluated when their page is produced, so they can show the page
// number and the time of printing.
//
// Data callbacks return xBase values (texts in Windows-874); titles, header,
// footer and group lines are Unicode texts.
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/printer.h"
#include "xbase/value.h"

namespace kit {

// A font as the settings hold it: a Windows face name, width and height read as
// points (a negative height is the character height, a positive one the cell).
struct ReportFont {
  QString face;
  double width = 0;
  double height = -10;
  bool bold = false;
};

// A solid pen; width in printer pixels (0: the thinnest line the printer draws).
struct ReportPen {
  double width = 0;
  QColor color = Qt::black;
};

using TextFn = std::function<QString()>;
using ValueFn = std::function<xb::Value()>;

struct RptOptions {
  std::vector<TextFn> title;   // centred by default
  std::vector<TextFn> header;  // above the title
  std::vector<TextFn> footer;  // at the bottom margin
  // Font 1: header, title and footer lines, column titles, the grand-total label
  // and the group lines of the summary form. Others are named by columns and
  // groups (1-based). At least one font; a missing font number uses font 1.
  std::vector<ReportFont> fonts;
  std::vector<ReportPen> pens;   // pen 1 draws the rules
  bool summary = false;        // one line per group instead of one per record
  PrintTarget target = PrintTarget::Preview;
  QString pdfPath;             // for PdfFile
  int dpi = 0;                 // PdfFile resolution; 0 = 1200
  bool fullPage = false;       // PdfFile: the whole sheet is printable (no edge)
  std::vector<PreviewAction> previewActions;  // further buttons of the preview
  QString docName;
  Align titleAlign = Align::Center;
  Align headerAlign = Align::Left;
  Align footerAlign = Align::Left;
};

struct RptGroup {
  ValueFn key;                 // a change of its value starts a new group
  TextFn head;                 // printed at the start of a group (none: no head line)
  TextFn foot;                 // label of the group's foot line (none: "")
  int font = 1;
  bool newPageAfter = false;   // a new page after each group but the last
};

struct RptColumn {
  std::vector<TextFn> titles;          // one line each
  std::vector<ValueFn> data;           // one line each per record
  int width = 10;                      // in characters of the data font
  std::vector<std::string> pictures;   // per data line; empty: the value as text
  int font = 1;                        // data font
  bool total = false;                  // group, page and grand totals of data line 1
  std::optional<Align> align;          // none: right for numbers, left otherwise
  bool shadow = false;                 // shaded title cell
  bool grid = false;                   // vertical rules at both sides of the column
};

enum class MarginSide { Left = 1, Right = 2, Top = 4, Bottom = 5 };

// Where the report's records come from: the current record is the one the
// data callbacks read. `forCond` (optional) leaves records out.
struct RptSource {
  std::function<bool()> eof;
  std::function<void()> skip;
  std::function<bool()> forCond;
};

class Report {
 public:
  explicit Report(RptOptions opt);  // RptBegin
  ~Report();

  void addGroup(RptGroup g);     // RptAddGroup (groups nest in the order added)
  void addColumn(RptColumn c);   // RptAddColumn
  void end();                    // RptEnd: no further groups or columns

  // Settings made after end():
  int nSeparator = 0;                    // extra space between columns, printer pixels
  QString cGrandTotal = "Grand Total";   // label of the grand-total line
  void margin(double inches, MarginSide side);
  void setCellView(bool on) { cellView_ = on; }  // rules between all rows

  // Activate: walks the source from its current record to its end and prints.
  // startOfGroup (optional) runs when a group begins, its first record current,
  // before the group's head line; it may call newLine() and say(). Returns
  // false when the destination could not be written.
  bool activate(RptSource src, std::function<void(Report&)> startOfGroup = {});

  // While active:
  void newLine();                            // ends the current line (blank if nothing said)
  void say(int column, const QString& text); // text in a column (1-based) of the current line
  int nPage() const { return page_; }
  // Records so far in the current group of level `group` (1-based).
  int groupCounter(int group) const;
  int pageCount() const;  // after activate: pages produced

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  RptOptions opt_;
  std::vector<RptGroup> groups_;
  std::vector<RptColumn> cols_;
  bool ended_ = false;
  bool cellView_ = false;
  double margins_[4] = {0.2, 0.2, 0.2, 0.2};  // left, right, top, bottom, inches
  int page_ = 0;
};

// The text of a value as a report cell shows it: texts as stored (Windows-874
// read as Thai), numbers in their STR form trimmed, dates dd/mm/yyyy; with a
// picture, TRANSFORM of the value.
QString rptCellText(const xb::Value& v, const std::string& picture);

}  // namespace kit
