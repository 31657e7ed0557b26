#include "report/layoutreport.h"

#include <QFont>
#include <QPen>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "errors/trace.h"
#include "kit/fonts.h"
#include "kit/messages.h"
#include "kit/printer.h"
#include "kit/qtext.h"
#include "layout/layout.h"
#include "report/codelinks.h"
#include "report/evaluate.h"
#include "report/files.h"
#include "report/ranges.h"
#include "xbase/date.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace report {

namespace {

constexpr int kAccumulators = 20;
constexpr int kSlots = 10;
constexpr const char* kSections = "HFGBDEST";
constexpr const char* kDocName = "  Weighing Report";
constexpr int kReportDpi = 600;

enum class Op { LF, NF, LO, NH, LH, LV, LX, SM, NA };

struct Cmd {
  Op op = Op::LF;
  int font = 0;  // text styles: 1..3, 0 when the style is not a text style
  kit::Align align = kit::Align::Left;
  int pen = 0;   // rule styles: 1..3, 0 when the style is not a rule style
  double n1 = 0, n2 = 0, n3 = 0;
  std::string expr;            // cp874
  mutable xb::ExprPtr code;    // compiled on first use
  mutable xb::Value value;     // the last value, whose text buffer is reused
  int lineNo = 0;              // 1-based line of the layout
};

struct Header {
  std::string index = "DTOS(WDATA->DATE)+WDATA->TIME";
  std::string group = "DTOS(WDATA->DATE)";
  std::string block = "DTOS(WDATA->DATE)";
  std::string condi;
  double leftm = 0;  // hundredths of an inch
  int indexLine = 0, groupLine = 0, blockLine = 0, condiLine = 0;  // for error messages
};

// Numbers of a report line are written in hundredths.
double number(const std::string& line, int first) { return layout::number(line, first) / 100.0; }

// A position in printer pixels. The left margin and the line counter come
// from the layout and its expressions and may be any size: a position is held
// within what an int holds (far off any page), and a NaN is 0.
int pixels(double v) { return v == v ? int(std::clamp(v, -1e9, 1e9)) : 0; }

int sectionOf(char c) {
  const char* p = std::strchr(kSections, xb::upperChar(c));
  return (p && c) ? int(p - kSections) : -1;
}

// Header lines: the last of each keyword wins; values in upper case.
Header readHeader(const std::vector<std::string>& lines) {
  Header h;
  for (const std::string& l : lines) {
    if (l.empty() || xb::upperChar(l[0]) != 'I') continue;
    const std::string key = xb::alltrim(layout::commandWord(l, 6, 10));
    const std::string value = xb::upper(xb::alltrim(layout::expression(l, 18)));
    const int no = int(&l - lines.data()) + 1;
    if (key == "INDEX") h.index = value, h.indexLine = no;
    else if (key == "GROUP") h.group = value, h.groupLine = no;
    else if (key == "BLOCK") h.block = value, h.blockLine = no;
    else if (key == "CONDI") h.condi = value, h.condiLine = no;
    else if (key == "LEFTM") h.leftm = xb::readNumber(value);
  }
  return h;
}

// Section lines as commands, in file order per section. Unknown commands and
// comment lines are dropped: they do nothing.
std::array<std::vector<Cmd>, 8> readSections(const std::vector<std::string>& lines) {
  static const struct {
    const char* name;
    Op op;
  } ops[] = {{"LF", Op::LF}, {"NF", Op::NF}, {"LO", Op::LO}, {"NH", Op::NH}, {"LH", Op::LH},
             {"LV", Op::LV}, {"LX", Op::LX}, {"SM", Op::SM}, {"NA", Op::NA}};
  std::array<std::vector<Cmd>, 8> s;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const int sec = l.empty() ? -1 : sectionOf(l[0]);
    if (sec < 0) continue;
    const std::string cmd = layout::commandWord(l, 3, 4);
    const auto* op = std::find_if(std::begin(ops), std::end(ops), [&](const auto& o) { return cmd == o.name; });
    if (op == std::end(ops)) continue;
    Cmd c;
    c.op = op->op;
    c.lineNo = int(i + 1);
    const std::string style = layout::commandWord(l, 6, 10);
    if (style.size() == 5 && style[4] >= '1' && style[4] <= '3') {
      const std::string stem = style.substr(0, 4);
      const int n = style[4] - '0';
      if (stem == "SAYR") c.font = n, c.align = kit::Align::Left;
      else if (stem == "SAYL") c.font = n, c.align = kit::Align::Right;
      else if (stem == "SAYC") c.font = n, c.align = kit::Align::Center;
      else if (stem == "LINE") c.pen = n;
    }
    c.n1 = number(l, 12);
    c.n2 = number(l, 18);
    c.n3 = number(l, 24);
    c.expr = layout::expression(l, c.op == Op::LO ? 24 : 18);
    s[size_t(sec)].push_back(std::move(c));
  }
  return s;
}

double setting(const char* name) {
  const xb::Value v = xb::publics().get(name);
  return v.isNumber() ? v.num() : xb::readNumber(v.str());
}

// The text without its leading and trailing blanks.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The xBase comparison of keys: the new key equals the previous one when the
// previous one begins with it.
bool sameKey(const std::string& prev, const std::string& next) {
  return prev.compare(0, next.size(), next) == 0 && prev.size() >= next.size();
}

class Engine {
 public:
  Engine(xb::WorkAreas& ws, const std::vector<std::string>& lines, std::string file, std::string code,
         const Output& out)
      : ws_(ws), lines_(lines), file_(std::move(file)), code_(std::move(code)), out_(out) {}
  ~Engine() { releaseVariables(); }

  long run();

 private:
  // Evaluation with the layout's location on errors, through the handler.
  // A command's value goes into its own buffer.
  const xb::Value& evalCmd(const Cmd& c, xb::Type want) {
    evaluateInto(ws_, c.expr, c.code, Where{file_, c.lineNo}, want, c.value);
    return c.value;
  }
  // A key (INDEX, GROUP, BLOCK) into `out`.
  const std::string& key(const std::string& expr, xb::ExprPtr& code, int lineNo, xb::Value& out) {
    evaluateInto(ws_, expr, code, Where{file_, lineNo}, xb::Type::Text, out);
    return out.str();
  }

  void makeVariables();
  void releaseVariables();
  void makeGeometry();
  void beginPage();
  void endPage();
  void section(char letter);
  void perform(const Cmd& c);
  int px(double inches) const { return pixels(inches * dpiX_ + leftPx_); }

  // The report's own variables, created by makeVariables and held until the
  // run ends (std::map keeps their places), so the loop reaches them without
  // looking their names up; layout expressions read and change them by name.
  static void setVar(xb::Value* v, double d) { v->setNumber(d); }
  static double num(const xb::Value* v) { return v->num(); }
  static void addTo(xb::Value* v, double d) { v->setNumber(v->num() + d); }
  void zeroArray(xb::Value* v, size_t n);
  struct Vars {
    xb::Value *page, *pgNo, *line, *item, *sum, *sub, *net, *cSub, *cSum, *cTot, *cDName;
  } v_{};

  xb::WorkAreas& ws_;
  const std::vector<std::string>& lines_;
  std::string file_, code_;
  Output out_;
  Header head_;
  std::array<std::vector<Cmd>, 8> sec_;
  xb::WorkArea* wdata_ = nullptr;
  std::unique_ptr<kit::Printer> prn_;
  QFont fonts_[3];
  QPen pens_[3];
  int dpiX_ = 0, dpiY_ = 0, vert_ = 0, horz_ = 0;
  double lineH_ = 1, leftPx_ = 0;
  double pageL_ = 45;
  double spanTop_ = 99999, spanBottom_ = 0;
  xb::ExprPtr indexCode_, groupCode_, blockCode_, condCode_;
  xb::Value keyValue_;
  std::unique_ptr<CodeLinks> codes_;
  int repArea_ = 0;  // the layout's work area, current while sections run (0: none)
};

// A fresh array each time: a layout may have kept the old one in a variable.
void Engine::zeroArray(xb::Value* v, size_t n) {
  v->setArray(xb::newArray(n, xb::Value::number(0)));
}

void Engine::makeVariables() {
  xb::Publics& p = xb::publics();
  auto number = [&](const char* n) {
    p.setNumber(n, 0);
    return p.find(n);
  };
  v_.page = number("nPage");
  v_.pgNo = number("nPgNo");
  v_.line = number("nLine");
  v_.item = number("nItem");
  v_.sum = number("nSum");
  v_.sub = number("nSub");
  v_.net = number("nNet");
  v_.cSub = number("cSub");
  v_.cSum = number("cSum");
  v_.cTot = number("cTot");
  for (xb::Value* a : {v_.cSub, v_.cSum, v_.cTot}) zeroArray(a, kAccumulators);
  p.set("cDName", xb::Value::array(xb::newArray(kSlots, xb::Value::text(""))));
  v_.cDName = p.find("cDName");
  p.setNumber("nMaxL", pageL_);
  p.setText("cFCond", head_.condi);
  p.set("oPrn", xb::Value());
}

void Engine::releaseVariables() {
  for (const char* n : {"nPage", "nPgNo", "nLine", "nItem", "nSum", "nSub", "nNet", "cSub", "cSum",
                        "cTot", "cDName", "nMaxL", "nLSpace", "nVGraph", "nHGraph", "nVert", "nHorz",
                        "cOffset", "cFCond", "oPrn"})
    xb::publics().erase(n);
}

void Engine::makeGeometry() {
  dpiX_ = prn_->nLogPixelX();
  dpiY_ = prn_->nLogPixelY();
  vert_ = prn_->nVertRes();
  horz_ = prn_->nHorzRes();
  const double feed = setting("cPLenght");
  lineH_ = std::floor(vert_ / std::max(1.0, pageL_ + feed));
  if (lineH_ < 1) lineH_ = 1;
  leftPx_ = head_.leftm / 100.0 * dpiX_;
  xb::Publics& p = xb::publics();
  p.setNumber("nLSpace", lineH_);
  p.setNumber("nVGraph", dpiY_);
  p.setNumber("nHGraph", dpiX_);
  p.setNumber("nVert", vert_);
  p.setNumber("nHorz", horz_);
  p.setNumber("cOffset", leftPx_);
  const double fac = std::max(1.0, setting("cPrnFac"));
  for (int n = 1; n <= 3; ++n) {
    const std::string k = std::to_string(n);
    const QString face = kit::qs(xb::alltrim(xb::publics().text("cFont" + k)));
    fonts_[n - 1] = kit::makeFont(face, int(std::lround(setting(("cWidth" + k).c_str()) * fac)),
                                  int(std::lround(setting(("cHeight" + k).c_str()) * fac)), n > 1);
    pens_[n - 1] = kit::makePen(int(setting(("cPen" + k).c_str())));
  }
}

void Engine::beginPage() {
  prn_->PageBegin();
  spanTop_ = 99999;
  spanBottom_ = 0;
  addTo(v_.page, 1);
  addTo(v_.pgNo, 1);
  setVar(v_.line, 0);
  section('H');
}

void Engine::endPage() { prn_->PageEnd(); }

void Engine::section(char letter) {
  const auto& cmds = sec_[size_t(sectionOf(letter))];
  if (cmds.empty()) return;
  const int wd = ws_.currentNumber();
  if (repArea_ > 0) ws_.select(repArea_);
  for (const Cmd& c : cmds) perform(c);
  ws_.select(wd);
}

void Engine::perform(const Cmd& c) {
  switch (c.op) {
    case Op::LF:
    case Op::NF:
    case Op::LO: {
      const std::string_view text = trimmed(evalCmd(c, xb::Type::Text).str());
      int row = 0, col = 0;
      if (c.op == Op::LO) {
        row = pixels(c.n1 * dpiY_);
        col = px(c.n2);
      } else {
        if (c.op == Op::LF) addTo(v_.line, 1);
        row = pixels(num(v_.line) * lineH_);
        col = px(c.n1);
      }
      if (c.font > 0 && !text.empty()) prn_->Say(row, col, kit::qs(text), fonts_[c.font - 1], c.align);
      break;
    }
    case Op::NH:
      spanTop_ = (num(v_.line) + 0.5) * lineH_;
      break;
    case Op::LH: {
      addTo(v_.line, 1);
      const double y = (num(v_.line) + 0.5) * lineH_;
      if (c.pen > 0) prn_->Line(pixels(y), px(c.n1), pixels(y), px(c.n2), pens_[c.pen - 1]);
      spanTop_ = std::min(spanTop_, y);
      spanBottom_ = std::max(spanBottom_, y);
      break;
    }
    case Op::LV:
      if (c.pen > 0) {
        // An empty span (no NH, no LH on the page) covers the whole page.
        const double top = std::min<double>(spanTop_, vert_), bottom = std::max(0.0, spanBottom_);
        prn_->Line(pixels(top), px(c.n1), pixels(bottom), px(c.n1), pens_[c.pen - 1]);
      }
      break;
    case Op::LX:
      if (c.pen > 0)
        prn_->Line(pixels((c.n2 + 0.5) * lineH_), px(c.n1), pixels((c.n3 + 0.5) * lineH_), px(c.n1),
                   pens_[c.pen - 1]);
      break;
    case Op::SM: {
      const int k = int(c.n1);
      if (k < 1 || k > kAccumulators) break;
      const double v = evalCmd(c, xb::Type::Number).num();
      for (xb::Value* a : {v_.cSub, v_.cSum, v_.cTot}) {
        if (a->isArray() && a->arr()->size() >= size_t(k))
          addTo(&(*a->arr())[size_t(k - 1)], v);
      }
      break;
    }
    case Op::NA: {
      const int k = int(c.n1);
      if (k < 1 || k > kSlots) break;
      const xb::Value& v = evalCmd(c, xb::Type::Nil);
      xb::Value* a = v_.cDName;
      if (a->isArray() && a->arr()->size() >= size_t(k)) (*a->arr())[size_t(k - 1)] = v;
      break;
    }
  }
}

long Engine::run() {
  wdata_ = ws_.find("WDATA");
  if (!wdata_) throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", "WDATA", "BASE");
  head_ = readHeader(lines_);
  sec_ = readSections(lines_);
  pageL_ = setting("cPageL");
  if (pageL_ <= 0) pageL_ = 45;

  // The sort: a real index over every record, built afresh for this run.
  ws_.select(wdata_->number());
  const std::string ntx = workFile(code_ + ".ntx");
  wdata_->goTop();
  if (!wdata_->eof()) key(head_.index, indexCode_, head_.indexLine, keyValue_);  // a key that is no text is refused here
  xb::removeFile(ntx);
  wdata_->createIndex(ntx, head_.index, false, [](uint32_t, uint32_t) {});

  // The code tables follow the weighing that stands current whenever a
  // section runs: the selected one for the record's sections, the next one
  // in the order for a page's head and foot.
  codes_ = std::make_unique<CodeLinks>(ws_, *wdata_);

  wdata_->goTop();
  codes_->follow();
  kit::Printer::Options po;
  po.docName = kDocName;
  po.target = out_.kind == Output::Kind::Pdf ? kit::PrintTarget::PdfFile : kit::PrintTarget::Preview;
  po.pdfPath = QString::fromStdString(out_.path);
  // Laid out at one resolution whatever the device, so that the font sizes
  // of the settings (printer pixels, times PrnFac) print alike everywhere.
  po.dpi = out_.dpi > 0 ? out_.dpi : kReportDpi;
  po.fullPage = out_.fullPage;
  prn_ = std::make_unique<kit::Printer>(po);
  makeVariables();
  makeGeometry();
  if (xb::WorkArea* w = ws_.find(layout::kReportAlias)) repArea_ = w->number();

  const Selection sel(*wdata_);
  const int grossPos = wdata_->fieldPos("GROSS"), tarePos = wdata_->fieldPos("TARE");
  const std::string never(20, '\xF9');  // twenty Thai digit nines: no real key equals it
  std::string prevGroup = never, prevBlock = never;
  // The walk hands out the selected records and, between them, the runs of
  // records that are not selected as one step each: such a run does nothing
  // but be read, so it matters only as "more records follow" (a full page
  // then gets its foot and a new page begins).
  SelectionWalk walk(*wdata_, sel);
  using Step = SelectionWalk::Step;
  Step step = walk.next();
  if (step == Step::End && !wdata_->eof()) step = Step::Gap;  // records, none selected
  xb::Value blockKey, groupKey, cond;
  bool firstPage = true;
  try {
    while (step != Step::End) {
      // A page's foot and the next page's head see the record the walk
      // stands on: the next one in the order, selected or not (the first
      // page: the first record, where goTop left the table).
      if (!firstPage) {
        if (const uint32_t at = walk.stepRecno(step); at != 0 && at != wdata_->recno()) {
          if (step == Step::Record) wdata_->go(at, walk.record());
          else wdata_->go(at);
          codes_->follow();
        }
      }
      if (num(v_.item) > 0) {
        section('F');
        endPage();
      }
      if (!prn_->pageOpen()) beginPage();
      firstPage = false;
      // A page head that fills the page by itself still lets one step onto
      // each page, so the report always ends.
      bool first = true;
      while ((first || num(v_.line) < pageL_) && step != Step::End) {
        first = false;
        bool selected = step == Step::Record;
        if (selected) {
          wdata_->go(walk.recno(), walk.record());  // the walk has just read it
          codes_->follow();
          if (!head_.condi.empty()) {
            evaluateInto(ws_, head_.condi, condCode_, Where{file_, head_.condiLine}, xb::Type::Logical, cond);
            selected = cond.boolean();
          }
        }
        if (selected) {
          const std::string& block = key(head_.block, blockCode_, head_.blockLine, blockKey);
          if (!sameKey(prevBlock, block)) {
            if (num(v_.sub) > 0) section('E');
            const std::string& group = key(head_.group, groupCode_, head_.groupLine, groupKey);
            if (!sameKey(prevGroup, group)) {
              setVar(v_.pgNo, 1);
              if (num(v_.sum) > 0) {
                section('S');
                if (xb::upperChar(xb::publics().text("cEject").c_str()[0]) == 'Y') {
                  endPage();
                  prn_->PageBegin();
                  spanTop_ = 99999;
                  spanBottom_ = 0;
                  addTo(v_.page, 1);
                  setVar(v_.pgNo, 1);
                  setVar(v_.line, 0);
                  section('H');
                }
              }
              prevGroup = group;
              setVar(v_.sum, 0);
              zeroArray(v_.cSum, kAccumulators);
              section('G');
            }
            prevBlock = block;
            setVar(v_.sub, 0);
            zeroArray(v_.cSub, kAccumulators);
            section('B');
          }
          setVar(v_.net, std::fabs(wdata_->get(grossPos).num() - wdata_->get(tarePos).num()));
          addTo(v_.sub, 1);
          addTo(v_.sum, 1);
          addTo(v_.item, 1);
          section('D');
        }
        step = walk.next();
      }
    }
    // No record is current for the closing sections: the code tables neither.
    wdata_->go(0);
    codes_->follow();
    if (num(v_.sub) > 0) section('E');
    if (num(v_.sum) > 0) section('S');
    if (num(v_.item) > 0) section('T');
  } catch (const Abandoned&) {
    return -1;  // nothing is shown
  }
  endPage();
  const long items = long(num(v_.item));
  if (!prn_->PrintEnd() && out_.kind == Output::Kind::Pdf)
    throw xb::Error(xb::EG_WRITE, "cannot write", out_.path, "BASE");
  prn_.reset();
  if (items == 0) kit::MsgInfo(txt::kNoData, txt::kEngineTitle);
  return items;
}

}  // namespace

long runLayoutReport(xb::WorkAreas& ws, const std::vector<std::string>& lines, const std::string& layoutFile,
                     const std::string& code, const Output& out) {
  registerReportFunctions();
  Engine e(ws, lines, layoutFile, code, out);
  try {
    return e.run();
  } catch (const Abandoned&) {
    return -1;
  }
}

long REPSTART2(xb::WorkAreas& ws, const Output& out) {
  errors::Trace trace("REPSTART2");
  const std::string code = reportCode();
  std::vector<std::string> lines;
  std::string file;
  switch (loadReportLayout(ws, code, lines, file)) {
    case Loaded::NoFile:
      kit::MsgInfo(txt::kNoLayout + xb::toUtf8(code) + missingFile(file), txt::kEngineTitle);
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
  ws.select("WDATA");
  const long n = runLayoutReport(ws, lines, file, code, out);
  if (ws.select(layout::kReportAlias)) ws.close();  // the work table ends with the run
  ws.select("WDATA");
  return n;
}

void registerReportFunctions() {
  static bool done = false;
  if (done) return;
  done = true;
  xb::registerFunction("REPLINE", [](xb::EvalContext& ctx, std::span<xb::Value> args) {
    const double n = args.empty() ? 0 : args[0].num();
    if (xb::Value* v = ctx.vars().find("nLine"); v && v->isNumber())
      ctx.vars().setNumber("nLine", v->num() + n);
    return xb::Value::text("");
  });
}

}  // namespace report
