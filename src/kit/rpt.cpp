#include "kit/rpt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kit/fonts.h"
#include "xbase/format.h"
#include "xbase/text.h"

namespace kit {

namespace {

// Every cell of a report passes through here: the code page's 256 characters
// are looked up once, then a text converts byte by byte (each is one UTF-16
// unit; a byte without a character becomes U+FFFD, as in the UTF-8 form).
QString fromCp874(const std::string& s) {
  static const std::array<char16_t, 256> unit = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const QString c = QString::fromStdString(xb::toUtf8(std::string(1, char(b))));
      t[size_t(b)] = c.size() == 1 ? c[0].unicode() : char16_t(0xFFFD);
    }
    return t;
  }();
  QString out(qsizetype(s.size()), Qt::Uninitialized);
  QChar* o = out.data();
  for (unsigned char b : s) *o++ = QChar(unit[b]);
  return out;
}

// Group keys compare by type and content.
std::string keyOf(const xb::Value& v) {
  switch (v.type()) {
    case xb::Type::Text: return "C" + v.str();
    case xb::Type::Number: return "N" + xb::shortestNumber(v.num());
    case xb::Type::Date: return "D" + xb::dtos(v.dateValue());
    case xb::Type::Logical: return v.boolean() ? "LT" : "LF";
    default: return "U";
  }
}

}  // namespace

QString rptCellText(const xb::Value& v, const std::string& picture) {
  if (!picture.empty() && !v.isNil()) return fromCp874(xb::transform(v, picture));
  switch (v.type()) {
    case xb::Type::Text: return fromCp874(v.str());
    case xb::Type::Number: {
      int w = 0, dec = 0;
      xb::defaultStrShape(v, w, dec);
      return QString::fromStdString(xb::alltrim(xb::strNumber(v.num(), w, dec)));
    }
    case xb::Type::Date: return QString::fromStdString(xb::dtoc(v.dateValue()));
    case xb::Type::Logical: return v.boolean() ? ".T." : ".F.";
    default: return {};
  }
}

// One line of the table: a text per column (several lines each possible), and
// a label that begins in the first column holding no text. On the rows of
// group heads, feet and totals (spill) a label or a text longer than its
// column runs on over the columns that print nothing, up to what the next
// column prints; the rules it crosses are left out.
struct RptRow {
  std::vector<QStringList> cells;
  std::vector<Align> aligns;
  std::vector<int> fonts;  // per column, 1-based
  QString label;
  int labelFont = 1;
  bool ruleAbove = false;
  bool shaded = false;     // column titles of shadowed columns
  bool isTitles = false;
  bool spill = false;
  // The label begins at the row's start even where the first column holds a
  // text, printed up to where that text's ink begins (room permitting), as a
  // line said into the first column is overprinted by its total.
  bool labelAtStart = false;
};

struct Report::Impl {
  Report& r;
  std::unique_ptr<Printer> prn;
  std::vector<QFont> fonts;
  std::vector<double> fontSpacing;  // line spacing of each font, measured once
  QPen pen;
  bool rules = false;        // any grid column or the cell view
  QRectF content;            // inside the margins, printer pixels
  std::vector<double> slotLeft, slotWidth, pad;
  double tableLeft = 0, tableRight = 0;
  double vpad = 0;
  double y = 0, bottomLimit = 0, footerTop = 0;
  bool rowsOnPage = false;
  bool totals = false;
  std::vector<QStringList> pending;
  std::vector<Align> pendingAlign;
  bool pendingOpen = false;
  std::vector<std::string> groupKey;
  std::vector<int> groupCount;
  std::vector<std::vector<double>> groupTotal;  // [level][column]
  std::vector<double> runTotal;                 // every record so far
  std::vector<double> rowNums;                  // the current record's numbers
  RptRow detail;                                // the current record's row
  std::vector<bool> taken;                      // drawRow: columns a label runs over
  std::vector<std::string> keys;                // the current record's group keys
  int records = 0;

  explicit Impl(Report& rep) : r(rep) {}

  const QFont& font(int n) const {
    return (n >= 1 && n <= int(fonts.size())) ? fonts[size_t(n - 1)] : fonts.front();
  }
  double spacing(int n) const {
    return (n >= 1 && n <= int(fontSpacing.size())) ? fontSpacing[size_t(n - 1)] : fontSpacing.front();
  }

  void makeFonts(double scale) {
    fonts.clear();
    const double px = prn->nLogPixelY() / 72.0 * scale;
    for (const ReportFont& s : r.opt_.fonts)
      fonts.push_back(makeFont(s.face, int(std::lround(s.width * px)), int(std::lround(s.height * px)),
                               s.bold));
    if (fonts.empty()) fonts.push_back(makeFont("MS Sans Serif", 0, int(std::lround(-10 * px))));
    fontSpacing.clear();
    for (const QFont& f : fonts) fontSpacing.push_back(prn->lineSpacing(f));
  }

  // Column geometry; the table starts at the left margin. A table wider than
  // the page is shrunk as a whole (fonts too), so nothing is cut off.
  double layoutColumns() {
    const size_t n = r.cols_.size();
    slotLeft.assign(n, 0);
    slotWidth.assign(n, 0);
    pad.assign(n, 0);
    double x = content.left();
    for (size_t i = 0; i < n; ++i) {
      const RptColumn& c = r.cols_[i];
      const QFont& f = font(c.font);
      double w = std::max(1, c.width) * prn->averageCharWidth(f);
      for (const auto& t : c.titles) w = std::max(w, prn->textWidth(font(1), t ? t() : QString()));
      pad[i] = std::ceil(0.5 * prn->averageCharWidth(f));
      slotLeft[i] = x;
      slotWidth[i] = std::ceil(w + 2 * pad[i]);
      x += slotWidth[i] + (i + 1 < n ? r.nSeparator : 0);
    }
    tableLeft = content.left();
    tableRight = x;
    return tableRight - tableLeft;
  }

  double rowHeight(const RptRow& row) const {
    double h = 0;
    for (size_t i = 0; i < row.cells.size(); ++i)
      if (!row.cells[i].isEmpty())
        h = std::max(h, row.cells[i].size() * spacing(row.fonts.empty() ? 1 : row.fonts[i]));
    if (!row.label.isEmpty()) h = std::max(h, spacing(row.labelFont));
    if (h == 0) {  // a blank line is as high as a line of data
      for (const auto& c : r.cols_) h = std::max(h, spacing(c.font));
      if (h == 0) h = spacing(1);
    }
    return std::ceil(h + 2 * vpad);
  }

  double boundary(size_t i) const {  // between column i and i + 1
    return (slotLeft[i] + slotWidth[i] + slotLeft[i + 1]) / 2;
  }

  void hRule(double yy) { prn->Line(int(yy), int(tableLeft), int(yy), int(tableRight), pen); }

  // Vertical rules: the rule of one place that row after row continues
  // without a gap is drawn once, as one line, when it stops (at the latest
  // at the end of the page): a page then holds a few long rules instead of
  // one short rule per row and place. Place 0 is the table's left edge,
  // place i + 1 the boundary after column i, the last place its right edge.
  struct RuleRun {
    int x = 0, top = 0, bottom = 0;
    bool open = false;
  };
  std::vector<RuleRun> ruleRuns;

  void vRule(size_t place, double x, double top, double bottom) {
    if (ruleRuns.size() <= place) ruleRuns.resize(place + 1);
    RuleRun& run = ruleRuns[place];
    if (run.open && run.x == int(x) && run.bottom == int(top)) {
      run.bottom = int(bottom);
      return;
    }
    endRule(run);
    run = {int(x), int(top), int(bottom), true};
  }
  void endRule(RuleRun& run) {
    if (run.open) prn->Line(run.top, run.x, run.bottom, run.x, pen);
    run.open = false;
  }
  void endRules() {
    for (RuleRun& run : ruleRuns) endRule(run);
  }

  static bool blankCell(const RptRow& row, size_t i) {
    return i >= row.cells.size() || row.cells[i].join(QString()).trimmed().isEmpty();
  }

  double textWidth(const QStringList& lines, const QFont& f) const {
    double w = 0;
    for (const QString& l : lines) w = std::max(w, prn->textWidth(f, l));
    return w;
  }

  // Where the text of column j begins: a text running in from the left ends
  // there (a gap of the column's padding before it).
  double inkLeft(const RptRow& row, size_t j) const {
    const Align a = row.aligns.empty() ? Align::Left : row.aligns[j];
    if (a == Align::Left) return slotLeft[j];
    const double w = textWidth(row.cells[j], font(row.fonts.empty() ? 1 : row.fonts[j]));
    const double l = slotLeft[j] + pad[j], rgt = slotLeft[j] + slotWidth[j] - pad[j];
    const double start = a == Align::Right ? rgt - w : (l + rgt - w) / 2;
    return std::max(slotLeft[j], start - pad[j]);
  }

  void drawRow(const RptRow& row, double top, double h) {
    const size_t n = r.cols_.size();
    // Stretches of the row that a text runs over: no rule crosses them.
    std::vector<std::pair<double, double>> spans;
    // The right end for a text that may run on from column i over the
    // columns after it that print nothing.
    auto rightLimit = [&](size_t i, const std::vector<bool>& taken) {
      size_t j = i + 1;
      while (j < n && blankCell(row, j) && !taken[j]) ++j;
      if (j >= n) return tableRight;
      return taken[j] ? slotLeft[j] : inkLeft(row, j);
    };
    taken.assign(n, false);
    // The label: from the first column that holds no text.
    if (row.labelAtStart && n > 0 && !blankCell(row, 0) && !row.label.trimmed().isEmpty()) {
      const QFont& f = font(row.labelFont);
      const double left = tableLeft, x = left + pad[0], right = inkLeft(row, 0);
      if (right > x) {
        spans.emplace_back(left, std::min(right, x + prn->textWidth(f, row.label)));
        prn->SayClipped(QRectF(left, top, right - left, h), int(top + vpad), int(x), row.label, f);
      }
    } else if (!row.label.trimmed().isEmpty()) {
      size_t first = 0;
      while (first < n && !blankCell(row, first)) ++first;
      if (first < n) {
        const QFont& f = font(row.labelFont);
        const double left = first == 0 ? tableLeft : slotLeft[first];
        const double x = left + pad[first];
        size_t end = first + 1;
        while (end < n && blankCell(row, end)) ++end;
        double right = end < n ? slotLeft[end] : tableRight;
        if (row.spill && end < n && x + prn->textWidth(f, row.label) > right) right = inkLeft(row, end);
        for (size_t k = first; k < end; ++k) taken[k] = true;
        const double inkRight = std::min(right, x + prn->textWidth(f, row.label));
        const double lastRight = slotLeft[end - 1] + slotWidth[end - 1];
        spans.emplace_back(left, end < n ? std::max(lastRight, inkRight) : tableRight);
        QRectF clip(left, top, right - left, h);
        prn->SayClipped(clip, int(top + vpad), int(x), row.label, f);
      }
    }
    if (row.shaded)
      for (size_t i = 0; i < n; ++i)
        if (r.cols_[i].shadow) prn->FillRect(QRectF(slotLeft[i], top, slotWidth[i], h), QColor(225, 225, 225));
    for (size_t i = 0; i < n && i < row.cells.size(); ++i) {
      const QStringList& lines = row.cells[i];
      if (lines.isEmpty()) continue;
      const int fn = row.fonts.empty() ? 1 : row.fonts[i];
      const QFont& f = font(fn);
      const double ls = spacing(fn);
      const Align a = row.aligns.empty() ? Align::Left : row.aligns[i];
      const double l = slotLeft[i] + pad[i], rgt = slotLeft[i] + slotWidth[i] - pad[i];
      const double x = a == Align::Left ? l : a == Align::Right ? rgt : (l + rgt) / 2;
      QRectF clip(slotLeft[i], top, slotWidth[i], h);
      if (row.spill && !blankCell(row, i)) {
        const double w = textWidth(lines, f);
        if (a == Align::Left && x + w > rgt + pad[i]) {
          const double right = std::max(clip.right(), rightLimit(i, taken));
          clip.setRight(right);
          spans.emplace_back(x, std::min(right, x + w));
        } else if (a == Align::Right && x - w < l - pad[i]) {
          size_t j = i;
          while (j > 0 && blankCell(row, j - 1) && !taken[j - 1]) --j;
          clip.setLeft(slotLeft[j]);
          spans.emplace_back(std::max(clip.left(), x - w), x);
        }
      }
      for (int k = 0; k < lines.size(); ++k)
        prn->SayClipped(clip, int(top + vpad + k * ls), int(x), lines[k], f, a);
    }
    // Rules.
    if (row.isTitles || r.cellView_) {
      if (row.isTitles) hRule(top);
      hRule(top + h);
    } else if (row.ruleAbove) {
      hRule(top);
    }
    if (!rules) return;
    if (n == 0) return;
    if (r.cellView_ || r.cols_.front().grid) vRule(0, tableLeft, top, top + h);
    if (r.cellView_ || r.cols_.back().grid) vRule(n, tableRight, top, top + h);
    for (size_t i = 0; i + 1 < n; ++i) {
      const double b = boundary(i);
      if (std::any_of(spans.begin(), spans.end(), [b](const auto& s) { return b > s.first && b < s.second; }))
        continue;  // a text runs over it
      if (r.cellView_ || r.cols_[i].grid || r.cols_[i + 1].grid) vRule(i + 1, b, top, top + h);
    }
  }

  void say(const QString& text, Align a, double yy) {
    double x = a == Align::Left ? content.left() : a == Align::Right ? content.right()
                                                                     : content.center().x();
    prn->Say(int(yy), int(x), text, font(1), a);
  }

  RptRow titlesRow() const {
    RptRow row;
    row.isTitles = true;
    row.shaded = true;
    for (const auto& c : r.cols_) {
      QStringList t;
      for (const auto& fn : c.titles) t << (fn ? fn() : QString());
      row.cells.push_back(t);
      row.aligns.push_back(c.align.value_or(Align::Left));
      row.fonts.push_back(1);
    }
    return row;
  }

  RptRow totalsRow(const std::vector<double>& sums) const {
    RptRow row;
    for (size_t i = 0; i < r.cols_.size(); ++i) {
      const RptColumn& c = r.cols_[i];
      QStringList t;
      if (c.total) {
        xb::Value v = xb::Value::number(sums[i]);
        t << rptCellText(v, c.pictures.empty() ? std::string() : c.pictures.front());
      }
      row.cells.push_back(t);
      row.aligns.push_back(c.align.value_or(Align::Right));
      row.fonts.push_back(c.font);
    }
    return row;
  }

  bool hasTitles() const {
    return std::any_of(r.cols_.begin(), r.cols_.end(), [](const RptColumn& c) { return !c.titles.empty(); });
  }

  void startPage() {
    prn->PageBegin();
    ++r.page_;
    y = content.top();
    for (const auto& h : r.opt_.header) {
      say(h ? h() : QString(), r.opt_.headerAlign, y);
      y += spacing(1);
    }
    for (const auto& t : r.opt_.title) {
      say(t ? t() : QString(), r.opt_.titleAlign, y);
      y += spacing(1);
    }
    if (!r.opt_.header.empty() || !r.opt_.title.empty()) y += std::ceil(spacing(1) / 2);
    if (hasTitles()) {
      RptRow t = titlesRow();
      double h = rowHeight(t);
      drawRow(t, y, h);
      y += h;
    }
    rowsOnPage = false;
  }

  void endPage(bool last) {
    if (totals && records > 0 && !last) {
      RptRow t = totalsRow(runTotal);
      t.ruleAbove = true;
      double h = rowHeight(t);
      drawRow(t, y, h);
      if (!r.cellView_) hRule(y + h);
      y += h;
    } else if (rowsOnPage && !r.cellView_ && rules) {
      hRule(y);  // close the table
    }
    endRules();
    double fy = footerTop;
    for (const auto& f : r.opt_.footer) {
      say(f ? f() : QString(), r.opt_.footerAlign, fy);
      fy += spacing(1);
    }
    prn->PageEnd();
  }

  void breakPage() {
    endPage(false);
    startPage();
  }

  void emitRow(const RptRow& row, double keepWith = 0, bool addsTotals = false) {
    const double h = rowHeight(row);
    if (rowsOnPage && y + h + keepWith > bottomLimit) breakPage();
    if (addsTotals) addTotals();
    drawRow(row, y, h);
    y += h;
    rowsOnPage = true;
  }

  void flushPending() {
    if (!pendingOpen) return;
    RptRow row;
    row.cells = pending;
    row.aligns = pendingAlign;
    for (const auto& c : r.cols_) row.fonts.push_back(c.font);
    pendingOpen = false;
    pending.assign(r.cols_.size(), {});
    emitRow(row);
  }

  // The record's row; its numbers wait in rowNums until addTotals(), so that a
  // page broken before the row carries totals without it. One row is filled
  // again for every record. Without `texts` (the summary form prints no
  // records) only the numbers are taken.
  const RptRow& detailRow(bool texts = true) {
    const size_t n = r.cols_.size();
    rowNums.assign(n, 0.0);
    RptRow& row = detail;
    row.cells.resize(n);
    row.aligns.resize(n);
    row.fonts.resize(n);
    static const std::string noPicture;
    for (size_t i = 0; i < n; ++i) {
      const RptColumn& c = r.cols_[i];
      QStringList& lines = row.cells[i];
      if (lines.size() != qsizetype(c.data.size())) lines = QStringList(qsizetype(c.data.size()));
      Align a = c.align.value_or(Align::Left);
      for (size_t k = 0; k < c.data.size(); ++k) {
        xb::Value v = c.data[k] ? c.data[k]() : xb::Value();
        if (k == 0 && !c.align) a = v.isNumber() ? Align::Right : Align::Left;
        if (k == 0) rowNums[i] = v.num();
        if (texts) lines[qsizetype(k)] = rptCellText(v, k < c.pictures.size() ? c.pictures[k] : noPicture);
      }
      row.aligns[i] = a;
      row.fonts[i] = c.font;
    }
    return row;
  }

  void addTotals() {
    for (size_t i = 0; i < r.cols_.size(); ++i) {
      if (!r.cols_[i].total) continue;
      for (auto& g : groupTotal) g[i] += rowNums[i];
      runTotal[i] += rowNums[i];
    }
  }

  void startGroup(size_t level, const std::function<void(Report&)>& cb, const std::string& key) {
    groupKey[level] = key;
    groupCount[level] = 0;
    std::fill(groupTotal[level].begin(), groupTotal[level].end(), 0.0);
    if (cb) cb(r);
    const RptGroup& g = r.groups_[level];
    if (g.head && !r.opt_.summary) {
      flushPending();
      RptRow row;
      row.label = g.head();
      row.labelFont = g.font;
      row.spill = true;
      row.cells.assign(r.cols_.size(), {});
      emitRow(row, detailHeight());  // a group head never ends a page alone
    }
  }

  double detailHeight() const {
    double h = 0;
    for (const auto& c : r.cols_) h = std::max(h, std::max<size_t>(1, c.data.size()) * spacing(c.font));
    return std::ceil(h + 2 * vpad);
  }

  void endGroup(size_t level) {
    const RptGroup& g = r.groups_[level];
    RptRow row = totalsRow(groupTotal[level]);
    row.label = g.foot ? g.foot() : QString();
    row.labelFont = r.opt_.summary ? 1 : g.font;
    row.spill = true;
    if (r.opt_.summary) {
      // The summary form's group lines are in the first font, totals included.
      row.fonts.assign(row.fonts.size(), 1);
      row.labelAtStart = true;
    }
    if (pendingOpen) {  // what the start of the group said stays on its line
      for (size_t i = 0; i < row.cells.size(); ++i)
        if (row.cells[i].isEmpty() || row.cells[i].join("").trimmed().isEmpty()) {
          row.cells[i] = pending[i];
          if (!pending[i].isEmpty()) row.aligns[i] = pendingAlign[i];
        }
      pendingOpen = false;
      pending.assign(r.cols_.size(), {});
    }
    if (!totals && row.label.trimmed().isEmpty() &&
        std::all_of(row.cells.begin(), row.cells.end(), [](const QStringList& l) { return l.isEmpty(); }))
      return;  // nothing to show
    row.ruleAbove = !r.opt_.summary;
    emitRow(row);
  }
};

Report::Report(RptOptions opt) : opt_(std::move(opt)) {}
Report::~Report() = default;

void Report::addGroup(RptGroup g) {
  if (!ended_) groups_.push_back(std::move(g));
}

void Report::addColumn(RptColumn c) {
  if (!ended_) cols_.push_back(std::move(c));
}

void Report::end() { ended_ = true; }

void Report::margin(double inches, MarginSide side) {
  const double v = std::max(0.0, inches);
  switch (side) {
    case MarginSide::Left: margins_[0] = v; break;
    case MarginSide::Right: margins_[1] = v; break;
    case MarginSide::Top: margins_[2] = v; break;
    case MarginSide::Bottom: margins_[3] = v; break;
  }
}

int Report::groupCounter(int group) const {
  if (!d_ || group < 1 || group > int(d_->groupCount.size())) return 0;
  return d_->groupCount[size_t(group - 1)];
}

int Report::pageCount() const { return page_; }

void Report::newLine() {
  if (!d_) return;
  if (d_->pendingOpen) {
    d_->flushPending();
  } else {
    RptRow blank;
    blank.cells.assign(cols_.size(), {});
    d_->emitRow(blank);
  }
}

void Report::say(int column, const QString& text) {
  if (!d_ || column < 1 || column > int(cols_.size())) return;
  d_->pending[size_t(column - 1)] = QStringList{text};
  d_->pendingAlign[size_t(column - 1)] = cols_[size_t(column - 1)].align.value_or(Align::Left);
  d_->pendingOpen = true;
}

bool Report::activate(RptSource src, std::function<void(Report&)> startOfGroup) {
  end();
  d_ = std::make_unique<Impl>(*this);
  Impl& d = *d_;
  Printer::Options po;
  po.docName = opt_.docName;
  po.target = opt_.target;
  po.pdfPath = opt_.pdfPath;
  po.dpi = opt_.dpi;
  po.fullPage = opt_.fullPage;
  po.previewActions = opt_.previewActions;
  d.prn = std::make_unique<Printer>(po);
  if (!d.prn->ok()) {
    d_.reset();
    return false;
  }
  page_ = 0;
  const double dpi = d.prn->nLogPixelX();
  const ReportPen ps = opt_.pens.empty() ? ReportPen{} : opt_.pens.front();
  d.pen = makePen(int(std::lround(ps.width)), ps.color);
  d.rules = cellView_ || std::any_of(cols_.begin(), cols_.end(), [](const RptColumn& c) { return c.grid; });

  // The margins are measured from the paper's edges; the printable area may
  // already be narrower.
  const QRect paper = d.prn->paperRect();
  QRectF area(0, 0, d.prn->nHorzRes(), d.prn->nVertRes());
  QRectF inside(paper.left() + margins_[0] * dpi, paper.top() + margins_[2] * dpi,
                paper.width() - (margins_[0] + margins_[1]) * dpi,
                paper.height() - (margins_[2] + margins_[3]) * dpi);
  d.content = inside.intersected(area);
  if (d.content.width() <= 0 || d.content.height() <= 0) d.content = area;

  d.makeFonts(1.0);
  double need = d.layoutColumns();
  for (int i = 0; i < 3 && need > d.content.width() && need > 0; ++i) {
    d.makeFonts(d.content.width() / need * (i == 0 ? 1.0 : 0.98));
    need = d.layoutColumns();
  }
  d.vpad = std::ceil(0.12 * d.spacing(1));
  d.totals = std::any_of(cols_.begin(), cols_.end(), [](const RptColumn& c) { return c.total; });
  d.footerTop = d.content.bottom() - opt_.footer.size() * d.spacing(1);
  d.bottomLimit = d.footerTop - std::ceil(d.spacing(1) / 2);
  if (d.totals) d.bottomLimit -= d.rowHeight(d.totalsRow(std::vector<double>(cols_.size(), 0.0)));

  d.pending.assign(cols_.size(), {});
  d.pendingAlign.assign(cols_.size(), Align::Left);
  d.groupKey.assign(groups_.size(), {});
  d.groupCount.assign(groups_.size(), 0);
  d.groupTotal.assign(groups_.size(), std::vector<double>(cols_.size(), 0.0));
  d.runTotal.assign(cols_.size(), 0.0);

  d.startPage();
  while (src.eof && !src.eof()) {
    if (src.forCond && !src.forCond()) {
      src.skip();
      continue;
    }
    std::vector<std::string>& keys = d.keys;
    keys.resize(groups_.size());
    for (size_t l = 0; l < groups_.size(); ++l) keys[l] = keyOf(groups_[l].key ? groups_[l].key() : xb::Value());
    size_t changed = groups_.size();  // outermost level whose key changed
    if (d.records == 0) {
      changed = 0;
    } else {
      for (size_t l = 0; l < groups_.size(); ++l)
        if (keys[l] != d.groupKey[l]) {
          changed = l;
          break;
        }
    }
    if (d.records > 0 && changed < groups_.size()) {
      for (size_t l = groups_.size(); l-- > changed;) d.endGroup(l);
      bool eject = false;
      for (size_t l = changed; l < groups_.size(); ++l) eject = eject || groups_[l].newPageAfter;
      if (eject) d.breakPage();
    }
    for (size_t l = changed; l < groups_.size(); ++l) d.startGroup(l, startOfGroup, keys[l]);
    for (auto& c : d.groupCount) ++c;
    ++d.records;
    if (opt_.summary) {
      d.detailRow(false);  // totals only
      d.addTotals();
    } else {
      d.flushPending();
      d.emitRow(d.detailRow(), 0, true);
    }
    src.skip();
  }
  if (d.records > 0) {
    for (size_t l = groups_.size(); l-- > 0;) d.endGroup(l);
    d.flushPending();
    if (d.totals) {
      RptRow g = d.totalsRow(d.runTotal);
      g.label = cGrandTotal;
      g.labelFont = 1;
      g.spill = true;
      g.ruleAbove = true;
      d.emitRow(g);
      if (!cellView_) d.hRule(d.y);
    }
  }
  d.flushPending();
  d.endPage(true);
  const bool ok = d.prn->PrintEnd();
  d_.reset();
  return ok;
}

}  // namespace kit
