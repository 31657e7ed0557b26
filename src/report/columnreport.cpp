/*
 * Reads a column layout into a ColumnLayout, copies the weighing table's current selection into a
 * per-user data table opened as RepData, and prints that table through kit::Report or turns it
 * into a Sheet for CSV or XLSX. REPSTART loads the layout for the chosen report code, takes the
 * report's name from the report list and calls runColumnReport. That function copies the records,
 * builds the index once, positions the code tables with CodeLinks and then renders. columnSheet
 * walks RepData on its own and adds up group and grand totals. Expressions are compiled once per
 * run through Exprs and evaluated with the data table current; an Abandoned during layout reading
 * or output ends the run with -1.
 */
#include "report/columnreport.h"

#include <QString>

#include <algorithm>
#include <map>
#include <memory>

#include "data/access.h"
#include "data/tables.h"
#include "errors/trace.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "kit/rpt.h"
#include "layout/layout.h"
#include "report/codelinks.h"
#include "report/evaluate.h"
#include "report/files.h"
#include "report/ranges.h"
#include "xbase/date.h"
#include "xbase/format.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace report {

namespace {

// The highest column number a keyword can name; columnNo turns any other number into 0.
constexpr int kMaxColumns = 20;
constexpr int kMaxColumnWidth = 255;  // characters, a character field's longest
// The grand total's label: the printed report gets it with its trailing spaces, the sheet gets it
// trimmed.
constexpr const char* kGrandTotal = "ยอดรวมทั้งหมด  ";
constexpr const char* kDefaultIndex = "DTOS(DATE)+TIME+TICKET";

// qs turns cp874 text into a QString by way of UTF-8; qu takes text that is UTF-8 already.
QString qs(const std::string& cp874) { return QString::fromStdString(xb::toUtf8(cp874)); }
QString qu(const char* utf8) { return QString::fromUtf8(utf8); }

// A public variable as a number: a numeric value as it is, any other value read from its text with
// readNumber.
double setting(const char* name) {
  const xb::Value v = xb::publics().get(name);
  return v.isNumber() ? v.num() : xb::readNumber(v.str());
}

std::string trimmedVar(const char* name) { return xb::alltrim(xb::publics().text(name)); }

// The default third and fourth title lines, from the range variables.
std::string defaultHead1() {
  const xb::Publics& p = xb::publics();
  // Start date and time, a dash, then end date and time, with each date in dtoc form.
  return xb::fromUtf8("ตั้งแต่ ") + xb::dtoc(p.get("dDayBeg").dateValue()) + "," + p.text("cTimBeg") +
         " - " + xb::dtoc(p.get("dDayEnd").dateValue()) + "," + p.text("cTimEnd");
}

std::string defaultHead2() {
  return xb::fromUtf8("บริษัท ") + trimmedVar("cComBeg") + " - " + trimmedVar("cComEnd") +
         xb::fromUtf8("  สินค้า ") + trimmedVar("cProBeg") + " - " + trimmedVar("cProEnd");
}

// Column number of a column keyword (columns 4-5), 0 when not 1 to 20.
int columnNo(const std::string& line) {
  if (line.size() < 5) return 0;
  // Only digits and spaces are accepted, so a sign or a letter in those two places gives 0. For
  // example, "CD307" gives column 7 and "CSZ12" gives column 12.
  const std::string nn = line.substr(3, 2);
  if (nn.find_first_not_of("0123456789 ") != std::string::npos) return 0;
  const int n = int(xb::readNumber(nn));
  return n >= 1 && n <= kMaxColumns ? n : 0;
}

// Compiled expressions of a run, evaluated with the data table current.
// Per-record callers hold an Expr: its compiled code is found once, not looked
// up by its text at every record.
struct Exprs {
  xb::WorkAreas& ws;
  Where at;
  std::map<std::string, xb::ExprPtr> cache;  // entries stay where they are while the run lasts
  struct Expr {
    Exprs* owner;
    const std::string* text;
    xb::ExprPtr* code;
    xb::Value operator()() const { return evaluate(owner->ws, *text, *code, owner->at, xb::Type::Nil); }
  };
  // try_emplace leaves an entry that already exists in place, so every Expr of one text shares one
  // compiled code. std::map nodes do not move when others are added, so the pointers stay valid
  // while the Exprs lives.
  Expr compiled(const std::string& expr) {
    auto it = cache.try_emplace(expr).first;
    return Expr{this, &it->first, &it->second};
  }
  // Looks the text up in the cache at every call; it is meant for calls made once per group, not
  // once per record.
  xb::Value operator()(const std::string& expr, xb::Type want = xb::Type::Nil) {
    return evaluate(ws, expr, cache[expr], at, want);
  }
};

// A group key, head or label as text (cp874); other types as a cell shows them.
std::string textOf(const xb::Value& v) {
  return v.isText() ? v.str() : xb::fromUtf8(kit::rptCellText(v, {}).toStdString());
}

}  // namespace

// Each line is a five-character keyword in any case, with its value from the seventh character on,
// trailing spaces cut. Unknown keywords are ignored, and a later line of the same keyword replaces
// an earlier one. GROUP also resets GHEAD and GFOOT, so those two count only when they come after
// it.
ColumnLayout readColumnLayout(xb::WorkAreas& ws, const std::vector<std::string>& lines, const std::string& file) {
  ColumnLayout lay;
  lay.head1 = defaultHead1();
  lay.head2 = defaultHead2();
  std::vector<Column> cols(kMaxColumns);
  int highest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::string key = xb::upper(l.substr(0, std::min<size_t>(5, l.size())));
    const std::string value = l.size() > 6 ? xb::rtrim(l.substr(6)) : std::string();
    // HEAD1 and HEAD2 are evaluated once, here, with the line's number for error reports, and
    // their text replaces the default title lines.
    auto head = [&](std::string& into) {
      xb::ExprPtr code;
      into = textOf(evaluate(ws, value, code, Where{file, int(i + 1)}, xb::Type::Nil));
    };
    if (key == "INDEX") {
      lay.index = value;
      lay.hasIndex = true;
    } else if (key == "GROUP") {
      lay.group = lay.ghead = value;
      lay.gfoot = "Subtotal";
      lay.hasGroup = true;
    } else if (key == "GHEAD") {
      lay.ghead = value;
    } else if (key == "GFOOT") {
      lay.gfoot = value;
    } else if (key == "HEAD1") {
      head(lay.head1);
      lay.hasHead1 = true;
    } else if (key == "HEAD2") {
      head(lay.head2);
    } else if (key.rfind("CSZ", 0) == 0) {
      // Held to 1..255 characters before it becomes an int: a size beyond
      // any page (or beyond an int) gives the widest column, not a cut one.
      if (int n = columnNo(key))
        cols[size_t(n - 1)].width = int(std::clamp(xb::readNumber(value), 1.0, double(kMaxColumnWidth)));
    } else if (key.rfind("CT", 0) == 0) {
      if (int n = columnNo(key)) cols[size_t(n - 1)].title = value;
    } else if (key.rfind("CD", 0) == 0) {
      if (int n = columnNo(key)) {
        cols[size_t(n - 1)].data = value;
        // The third character is the column's kind: '1' shows the value as it is, '2' formats it
        // with its picture, '3' formats and totals it. Columns of any other kind are read but
        // neither printed nor exported.
        cols[size_t(n - 1)].kind = key.size() > 2 ? key[2] : ' ';
        // Only CD lines set the column count, so CT, CSZ or CP lines for a column above the
        // highest CD are dropped by the resize.
        highest = std::max(highest, n);
      }
    } else if (key.rfind("CP", 0) == 0) {
      if (int n = columnNo(key)) cols[size_t(n - 1)].picture = value;
    }
  }
  if (!lay.hasIndex) lay.index = kDefaultIndex;  // the copy order: date, time, ticket
  cols.resize(size_t(highest));
  lay.columns = std::move(cols);
  return lay;
}

// Walks RepData from its top with the code tables following. The detail form gets a row per
// record, plus a head row and a subtotal row per group. The summary form gets one totals row per
// group. Both end with a grand total row when some column totals.
Sheet columnSheet(xb::WorkAreas& ws, const ColumnLayout& lay, bool summary, const std::string& file) {
  Exprs ev{ws, Where{file, 0}, {}};
  Sheet s;
  s.name = "Report";
  std::vector<const Column*> cols;
  for (const Column& c : lay.columns)
    if (c.kind == '1' || c.kind == '2' || c.kind == '3') cols.push_back(&c);
  // The summary form's label (a group's GFOOT value, the grand total's
  // words) is a column of its own before the data columns; the detail form's
  // labels go into the first column that carries no total.
  const size_t lead = summary ? 1 : 0;
  if (summary) s.header.push_back({std::string()});
  for (const Column* c : cols) s.header.push_back({xb::toUtf8(xb::rtrim(c->title))});
  size_t labelCol = 0;
  if (!summary) {
    while (labelCol < cols.size() && cols[labelCol]->kind == '3') ++labelCol;
    // When every column carries a total, the labels go into the first column anyway.
    if (labelCol == cols.size()) labelCol = 0;
  }

  // Numbers become numeric cells with the picture's decimals, or -1 for kind '1'. Text goes
  // through the picture except in kind '1', and other types use the report's cell text.
  auto cellOf = [&](const Column& c, const xb::Value& v) -> Cell {
    if (v.isNumber()) return {v.num(), c.kind == '1' ? -1 : pictureDecimals(c.picture)};
    if (v.isText()) return {xb::toUtf8(xb::rtrim(c.kind == '1' ? v.str() : xb::transform(v, c.picture)))};
    return {kit::rptCellText(v, c.kind == '1' ? std::string() : c.picture).toStdString()};
  };
  // Only total columns get values. The label goes into labelCol, which is 0 in the summary form,
  // the lead column. A detail sheet without columns gets an empty row and no label.
  auto totalsRow = [&](const std::vector<double>& t, const std::string& label) {
    Row r(lead + cols.size());
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i]->kind == '3') r[lead + i] = {t[i], pictureDecimals(cols[i]->picture)};
    if (!r.empty() && !label.empty()) r[labelCol] = {label};
    return r;
  };

  ws.select("RepData");
  xb::WorkArea& d = ws.current();
  // A CodeLinks of its own, so the code tables follow this walk; the walk leaves RepData and the
  // code tables at their end.
  CodeLinks codes(ws, d);
  d.goTop();
  codes.follow();
  std::vector<double> groupTot(cols.size(), 0), grand(cols.size(), 0);
  std::string prevKey;
  long count = 0, records = 0;
  std::string footLabel;
  // The detail label is the GFOOT text as written, not evaluated, followed by the group's record
  // count; the summary label is evaluated.
  auto closeGroup = [&] {
    if (summary) {
      s.rows.push_back(totalsRow(groupTot, footLabel));
    } else {
      s.rows.push_back(totalsRow(groupTot, xb::toUtf8(lay.gfoot) + "  " + std::to_string(count) + " รายการ"));
    }
  };
  const Exprs::Expr groupKey = ev.compiled(lay.group);
  std::vector<Exprs::Expr> data;
  for (const Column* c : cols) data.push_back(ev.compiled(c->data));
  for (; !d.eof(); d.skip(1), codes.follow()) {
    const std::string key = lay.hasGroup ? textOf(groupKey()) : std::string();
    // The first record always opens a group. Without GROUP every key is empty, so the whole run is
    // one group.
    if (records == 0 || key != prevKey) {
      if (records > 0) closeGroup();
      prevKey = key;
      count = 0;
      std::fill(groupTot.begin(), groupTot.end(), 0.0);
      if (summary) {
        // The summary label is GFOOT evaluated on the group's first record.
        footLabel = xb::toUtf8(xb::alltrim(textOf(ev(lay.gfoot))));
      } else if (lay.hasGroup) {
        Row head(cols.size());
        // The group head is GHEAD evaluated on the group's first record, placed in the first
        // column.
        if (!cols.empty()) head[0] = {xb::toUtf8(xb::rtrim(textOf(ev(lay.ghead))))};
        s.rows.push_back(std::move(head));
      }
    }
    ++count;
    ++records;
    Row r(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
      const xb::Value v = cols[i]->data.empty() ? xb::Value() : data[i]();
      if (cols[i]->kind == '3') {
        groupTot[i] += v.num();
        grand[i] += v.num();
      }
      if (!summary) r[i] = cellOf(*cols[i], v);
    }
    if (!summary) s.rows.push_back(std::move(r));
  }
  // An empty selection gives only the header row: no subtotal and no grand total.
  if (records > 0) {
    closeGroup();
    if (std::any_of(cols.begin(), cols.end(), [](const Column* c) { return c->kind == '3'; }))
      s.rows.push_back(totalsRow(grand, xb::rtrim(kGrandTotal)));
  }
  return s;
}

// Returns the number of records copied into the data table. It returns -1 when the layout or the
// output is abandoned, the user name cannot be used, or the data table cannot be opened.
long runColumnReport(xb::WorkAreas& ws, const std::vector<std::string>& lines, const std::string& file,
                     bool summary, const std::string& name, const Output& out) {
  errors::Trace trace("REPSTART");
  xb::WorkArea* wdata = ws.find("WDATA");
  if (!wdata) throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", "WDATA", "BASE");
  const int wdataNo = wdata->number();
  ColumnLayout lay;
  try {
    lay = readColumnLayout(ws, lines, file);
  } catch (const Abandoned&) {
    // The weighing table is made current again before this early return.
    ws.select(wdataNo);
    return -1;
  }

  // The data table, rebuilt for every run.
  const std::string user = xb::alltrim(xb::publics().text("cUser"));
  const std::string folder = workFile("");
  // The data table is D_ plus the user name in the work folder, so each user has one of their own;
  // for user AB that is D_AB.dbf and D_AB.ntx. Names that safeStem refuses never become a file
  // name.
  const std::string base = "D_" + user;
  if (user.empty() || !layout::safeStem(user)) {
    ws.select(wdataNo);
    kit::MsgInfo(txt::kDataInUse, txt::kDialogTitle);
    return -1;
  }
  // A RepData left open by an earlier run is closed so its files can be removed and made again.
  if (xb::WorkArea* old = ws.find("RepData")) {
    ws.select(old->number());
    ws.close();
  }
  xb::removeFile(folder + base + ".dbf");
  xb::removeFile(folder + base + ".ntx");
  // It is created with the weighing fields but without the print counter.
  xb::createTable(folder + base + ".dbf", data::weighingFieldsWithoutPrint());
  if (!data::OPEN(ws, folder, base, lay.index, true, "รายงาน", base, "RepData")) {
    ws.select(wdataNo);
    kit::MsgInfo(txt::kDataInUse, txt::kDialogTitle);
    return -1;
  }
  xb::WorkArea& d = ws.current();
  // The index file's name is kept before clearIndexes, so createIndex can write that same file
  // after the copy.
  const std::string ntx = d.indexFile();
  d.clearIndexes();  // appended without an order; the index is built once after the copy

  // Copy the selection, in date, time and ticket order.
  static const char* const kFields[] = {"CARTYPE", "COMPANY", "PRODUCT", "SUBCON", "REMARK1",
                                        "REMARK2", "REMARK3", "STAFF",   "TICKET",  "DATE",
                                        "TIME",    "GROSS",   "TARE"};
  struct Copy {
    int from, to;
    uint32_t fromOff, toOff, len;
  };
  std::vector<Copy> copies;
  // With every copied field alike in type, length and decimals, the loop copies raw bytes at the
  // fields' offsets. If one field differs, each field goes through get and putField instead.
  bool sameLayout = true;  // every field alike in both tables: records copy byte for byte
  for (const char* f : kFields) {
    const int from = wdata->fieldPos(f), to = d.fieldPos(f);
    if (from < 0 || to < 0) continue;
    const xb::FieldDef &a = wdata->field(from), &b = d.field(to);
    sameLayout = sameLayout && a.type == b.type && a.len == b.len && a.dec == b.dec;
    copies.push_back({from, to, wdata->fieldOffset(from), d.fieldOffset(to), uint32_t(a.len)});
  }
  const Selection sel(*wdata);
  SelectionWalk walk(*wdata, sel);
  long copied = 0;
  const std::string blank = d.blankRecord();
  // Records are appended a block at a time: one write per block, not per record.
  const size_t perBlock = std::max<size_t>(1, (size_t(1) << 16) / blank.size());
  std::string block;
  block.reserve(perBlock * blank.size());
  for (auto step = walk.next(); step != SelectionWalk::Step::End; step = walk.next()) {
    if (step != SelectionWalk::Step::Record) continue;
    const std::string_view from = walk.record();
    const size_t at = block.size();
    block += blank;
    char* rec = block.data() + at;
    if (sameLayout) {
      for (const Copy& c : copies) std::copy_n(from.data() + c.fromOff, c.len, rec + c.toOff);
    } else {
      // The slow path positions the weighing table on the walked record so that get reads that
      // record's fields.
      wdata->go(walk.recno());
      std::string one = blank;
      for (const Copy& c : copies) d.putField(one, c.to, wdata->get(c.from));
      block.replace(at, one.size(), one);
    }
    ++copied;
    // A full block is appended at once; the part left after the loop is appended below.
    if (block.size() >= perBlock * blank.size()) {
      d.appendRecord(block);
      block.clear();
    }
  }
  if (!block.empty()) d.appendRecord(block);
  wdata->go(0);  // read to its end
  // The index on the layout's INDEX expression, or date, time and ticket by default, is built once
  // over all the appended records.
  d.createIndex(ntx, lay.index);

  // The code tables follow the data table's records; the report starts at
  // its first record.
  ws.select(d.number());
  // Relations are dropped; CodeLinks positions the code tables instead.
  d.clearRelations();
  CodeLinks codes(ws, d);
  d.goTop();
  codes.follow();

  try {
    // CSV and XLSX outputs skip printing and go through columnSheet; a failed write is an EG_WRITE
    // error.
    if (out.kind == Output::Kind::Csv || out.kind == Output::Kind::Xlsx) {
      const Sheet sheet = columnSheet(ws, lay, summary, file);
      const bool ok = out.kind == Output::Kind::Csv ? writeCsv(sheet, out.path) : writeXlsx(sheet, out.path);
      if (!ok) throw xb::Error(xb::EG_WRITE, "cannot write", out.path, "BASE");
      return copied;
    }

    Exprs ev{ws, Where{file, 0}, {}};
    // Font n is built from the public variables cFontn, cWidthn and cHeightn.
    auto font = [](int n, bool bold) {
      const std::string k = std::to_string(n);
      return kit::ReportFont{qs(xb::alltrim(xb::publics().text("cFont" + k))),
                             setting(("cWidth" + k).c_str()), setting(("cHeight" + k).c_str()), bold};
    };
    kit::RptOptions o;
    const QString chLine = qs(xb::alltrim(xb::publics().text("chLine")));
    const QString title = qs(xb::alltrim(name));
    // The title lines are chLine and the report's name, then both head lines in the detail form,
    // or HEAD1 alone in a summary whose layout gives one.
    o.title = {[chLine] { return chLine; }, [title] { return title; }};
    if (!summary) {
      const QString h1 = qs(lay.head1), h2 = qs(lay.head2);
      o.title.push_back([h1] { return h1; });
      o.title.push_back([h2] { return h2; });
    } else if (lay.hasHead1) {
      // A summary states what it sums up when its layout says so (its dates).
      const QString h1 = qs(lay.head1);
      o.title.push_back([h1] { return h1; });
    }
    o.header = {[] { return qu("วันที่ ") + qs(xb::dtoc(xb::today())); },
                [] { return qu("เวลา ") + qs(xb::timeNow()); }};
    o.fonts = {font(3, true), font(2, true), font(1, false)};
    o.pens = {{setting("cPen1")}};
    o.summary = summary;
    o.target = out.kind == Output::Kind::Pdf ? kit::PrintTarget::PdfFile : kit::PrintTarget::Preview;
    o.pdfPath = QString::fromStdString(out.path);
    o.dpi = out.dpi;
    o.fullPage = out.fullPage;
    // The preview also saves the report for spreadsheet programs.
    auto exportTo = [&ws, &lay, summary, &file](bool csv) {
      const char* title = csv ? "บันทึกเป็น CSV" : "บันทึกเป็น XLSX";
      const std::string path = kit::cPutFile(csv ? "CSV (*.csv)|*.csv" : "Excel (*.xlsx)|*.xlsx", title);
      // An empty path means the file dialog was cancelled. Only a failed write, not an abandoned
      // evaluation, shows the alert.
      if (path.empty()) return;
      try {
        const Sheet sheet = columnSheet(ws, lay, summary, file);
        if (csv ? writeCsv(sheet, path) : writeXlsx(sheet, path)) return;
      } catch (const Abandoned&) {
        return;
      }
      kit::MsgAlert("ไม่สามารถบันทึกแฟ้ม " + path, title);
    };
    o.previewActions = {{qu("บันทึกเป็น CSV"), [exportTo] { exportTo(true); }},
                        {qu("บันทึกเป็น XLSX"), [exportTo] { exportTo(false); }}};
    o.docName = "Weighing report";
    o.titleAlign = kit::Align::Center;
    o.headerAlign = kit::Align::Left;
    o.footerAlign = kit::Align::Left;
    // The footer needs the report built from these options, so it reads it through a shared
    // pointer that is filled in once rep exists.
    auto self = std::make_shared<kit::Report*>(nullptr);
    o.footer = {[self] { return qu("หน้า ") + QString::number((*self)->nPage()); }};
    kit::Report rep(o);
    *self = &rep;

    // The summary form's label of the group (GFOOT, evaluated on its first
    // record), printed on the group's line.
    auto summaryLabel = std::make_shared<QString>();
    kit::RptGroup g;
    // Without GROUP the key is always empty text, which makes the whole report one group.
    g.key = [groupKey = ev.compiled(lay.group), &lay] {
      return lay.hasGroup ? groupKey() : xb::Value::text("");
    };
    g.font = 2;
    if (summary) {
      g.foot = [summaryLabel] { return *summaryLabel; };
    } else {
      g.head = [&ev, &lay] { return qs(textOf(ev(lay.ghead))); };
      // The detail foot is the GFOOT text as written, with the count from the report's first group
      // counter.
      g.foot = [self, &lay] {
        return qs(lay.gfoot) + "  " + QString::number((*self)->groupCounter(1)) + qu(" รายการ");
      };
      // A cEject value starting with Y or y puts a page break after each group.
      g.newPageAfter = xb::upperChar(xb::publics().text("cEject").c_str()[0]) == 'Y';
    }
    rep.addGroup(std::move(g));
    for (const Column& c : lay.columns) {
      if (c.kind != '1' && c.kind != '2' && c.kind != '3') continue;
      kit::RptColumn col;
      const QString t = qs(xb::rtrim(c.title));
      col.titles = {[t] { return t; }};
      // A column with an empty data expression prints empty text.
      col.data = {[data = ev.compiled(c.data)] { return data.text->empty() ? xb::Value::text("") : data(); }};
      col.width = c.width;
      if (c.kind != '1') {
        col.pictures = {c.picture};
        col.align = kit::Align::Right;
      }
      col.total = c.kind == '3';
      col.font = 3;
      col.grid = true;
      col.shadow = false;
      rep.addColumn(std::move(col));
    }
    rep.end();
    // After the columns are closed with end(), the separator, the grand total label and the four
    // margins from the public settings are set.
    rep.nSeparator = 4;
    rep.cGrandTotal = qu(kGrandTotal);
    rep.margin(setting("lMargin"), kit::MarginSide::Left);
    rep.margin(setting("rMargin"), kit::MarginSide::Right);
    rep.margin(setting("tMargin"), kit::MarginSide::Top);
    rep.margin(setting("bMargin"), kit::MarginSide::Bottom);

    // GROUPN: the start of each group.
    auto groupn = [&ev, &lay, summary, summaryLabel](kit::Report& r) {
      if (!summary) {
        r.newLine();
        return;
      }
      // On the group's line even where the first column holds a total.
      *summaryLabel = qu("  ") + qs(textOf(ev(lay.gfoot)));
    };
    kit::RptSource src;
    src.eof = [&d] { return d.eof(); };
    // Every move of the data table also moves the code tables, as the positioning before the
    // report did.
    src.skip = [&d, &codes] {
      d.skip(1);
      codes.follow();
    };
    // A report that does not complete is an error only for PDF output; a preview still returns the
    // count.
    if (!rep.activate(src, groupn) && out.kind == Output::Kind::Pdf)
      throw xb::Error(xb::EG_WRITE, "cannot write", out.path, "BASE");
  } catch (const Abandoned&) {
    return -1;
  }
  return copied;
}

// Loads the layout for reportCode(). Every failed load makes the weighing table current and
// returns -1, with a message for a missing or busy layout.
long REPSTART(xb::WorkAreas& ws, const Output& out) {
  errors::Trace trace("REPSTART");
  const std::string code = reportCode();
  std::vector<std::string> lines;
  std::string file;
  switch (loadReportLayout(ws, code, lines, file)) {
    case Loaded::NoFile:
      ws.select("WDATA");
      kit::MsgInfo(txt::kNoColumnLayout + missingFile(file), txt::kDialogTitle);
      return -1;
    case Loaded::Failed:
      ws.select("WDATA");
      return -1;
    case Loaded::InUse:
      ws.select("WDATA");
      kit::MsgInfo(layout::workTableMessage(txt::kLayoutInUse), txt::kDialogTitle);
      return -1;
    case Loaded::Ok: break;
  }
  // The report's name from the report list, on the chosen code.
  std::string name;
  if (xb::WorkArea* list = ws.find("Replist")) {
    // The code is first padded to the width of the list's first field for the seek; when that
    // fails, it is sought as it is.
    if (list->seek(xb::padRight(code, size_t(list->field(0).len))) || list->seek(code))
      name = list->get("NAME").str();
  }
  // A report code starting with S or s gives the summary form.
  const bool summary = !code.empty() && xb::upperChar(code[0]) == 'S';
  // The work table stays open, like the data table, until the dialog closes.
  return runColumnReport(ws, lines, file, summary, name, out);
}

}  // namespace report
