#include "weighing/screen.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "audit/audit.h"
#include "codes/operations.h"
#include "data/access.h"
#include "data/tables.h"
#include "data/tickets.h"
#include "errors/handler.h"
#include "errors/trace.h"
#include "kit/messages.h"
#include "layout/serialticket.h"
#include "layout/ticket.h"
#include "sound/sound.h"
#include "users/rights.h"
#include "weighing/consec.h"
#include "xbase/format.h"
#include "xbase/publics.h"

namespace weighing {

namespace {

using data::Table;

xb::Publics& vars() { return xb::publics(); }

// One code table of the screen: its table, the WDATA field holding its code,
// and the screen values of code and name.
struct CodeSlot {
  Table table;
  const char* wdataField;
  const char* codeVar;
  const char* nameVar;
  Field codeField;
};
const CodeSlot kCodes[4] = {
    {Table::CARTYPE, "CARTYPE", "cCarType", "cCarName", Field::CarType},
    {Table::COMPANY, "COMPANY", "cCompany", "cComName", Field::Company},
    {Table::PRODUCT, "PRODUCT", "cProduct", "cProName", Field::Product},
    {Table::SUBCON, "SUBCON", "cSubcon", "cSubName", Field::Subcon},
};
const char* const kRemarkVars[3] = {"cRemark1", "cRemark2", "cRemark3"};
const char* const kRemarkFields[3] = {"REMARK1", "REMARK2", "REMARK3"};

// Every screen value, released when the screen closes.
const char* const kScreenVars[] = {
    "cTicket", "cDate",    "cTime",    "cCarType", "cCarName", "cCompany", "cComName",
    "cProduct", "cProName", "cSubcon", "cSubName", "cRemark1", "cRemark2", "cRemark3",
    "cTare",   "cGross",   "cNet",     "nStep",    "nPos",     "lExit",    "cRecStat",
    "cDisStat", "cVar1",   "cVar2",    "cVar3"};

// The settings behind the [Condition] expressions, for error messages.
struct SettingName {
  const char* var;
  const char* name;
};
const SettingName kSettings[] = {
    {"cPVar1", "Condition/Value1"},   {"cPVar2", "Condition/Value2"},
    {"cPVar3", "Condition/Value3"},   {"cCond1", "Condition/Remark1"},
    {"cCond2", "Condition/Remark2"},  {"cCond3", "Condition/Remark3"},
    {"cCond7", "Condition/Checker"},  {"cCond8", "Condition/Minimum"},
    {"cCond9", "Condition/Maximum"},  {"cMTare", "Condition/Tare"},
};
std::string settingName(const char* var) {
  for (const SettingName& s : kSettings)
    if (std::string_view(s.var) == var) return s.name;
  return var;
}

bool startsWith(const char* var, char c) {
  const xb::Bytes t = vars().text(var);
  return !t.empty() && t[0] == c;
}

// Remark n (1..3) may be typed when the digit n occurs in Condition/Valid.
bool remarkTypeable(int n) {
  return vars().text("cCondV").find(char('0' + n)) != xb::Bytes::npos;
}

xb::Value weight(double w) { return xb::Value::number(w, 10, 3); }

// An expression's value as the text of a remark.
xb::Bytes asText(const xb::Value& v) {
  switch (v.type()) {
    case xb::Type::Text: return v.str();
    case xb::Type::Number: {
      int w, d;
      xb::defaultStrShape(v, w, d);
      return xb::alltrim(xb::strNumber(v.num(), w, d));
    }
    case xb::Type::Date: return xb::dtoc(v.dateValue());
    case xb::Type::Logical: return v.boolean() ? "T" : "F";
    default: return {};
  }
}

// Width of a text screen value as it stands (its field's width).
size_t widthOf(const char* var) { return vars().text(var).size(); }

void setText(const char* var, const xb::Bytes& s, size_t width) {
  vars().setText(var, xb::padRight(s, width));
}

xb::Bytes cp(const char* utf8) { return xb::fromUtf8(utf8); }

int compare(const xb::Value& a, const xb::Value& b) {
  if (a.isNumber() && b.isNumber()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
  if (a.isDate() && b.isDate()) return a.dateValue() < b.dateValue() ? -1 : a.dateValue() > b.dateValue() ? 1 : 0;
  if (a.isText() && b.isText()) return a.str().compare(b.str()) < 0 ? -1 : a.str() == b.str() ? 0 : 1;
  xb::Error e(xb::EG_DATATYPE, "Checker, Minimum and Maximum give values of different types",
              "Condition/Checker");
  throw e;
}

}  // namespace

Screen::Screen(xb::WorkAreas& ws, Hooks hooks) : ws_(ws), hooks_(std::move(hooks)) {
  if (!hooks_.pickList) {
    hooks_.pickList = [](int n, const xb::Bytes& start) {
      switch (n) {
        case 1: codes::CARTYPE(start, false); break;
        case 2: codes::COMPANY(start, false); break;
        case 3: codes::PRODUCT(start, false); break;
        default: codes::SUBCON(start, false); break;
      }
    };
  }
  if (!hooks_.readWeight)
    hooks_.readWeight = [](int which, scale::ReadEffects* e) {
      scale::readWeight(which, e, QApplication::activeModalWidget());  // over the screen
    };
  if (!hooks_.printTicket)
    hooks_.printTicket = [](int port) { port == 0 ? layout::PROPRN() : layout::BARPRN(); };
  if (!hooks_.sound) hooks_.sound = [](int n) { sound::TSOUND(n); };
  if (!hooks_.tone) hooks_.tone = [](double hz, double ticks) { sound::TONE(hz, ticks); };
}

Screen::~Screen() {
  if (open_) close();
}

xb::WorkArea& Screen::wdata() {
  if (!ws_.select(data::tableDef(Table::WDATA).alias))
    throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", "WDATA");
  return ws_.current();
}

bool Screen::browsing() const { return vars().get("lExit").boolean(); }
int Screen::step() const { return int(vars().number("nStep")); }

void Screen::redraw() {
  if (view_) view_->redraw();
}
void Screen::focus(Field f) {
  if (view_) view_->focus(f);
}
void Screen::sound(int n) { hooks_.sound(n); }
void Screen::beep() { hooks_.tone(900, 1); }

// ---- Opening and closing ----------------------------------------------------

bool Screen::open() {
  errors::Trace trace("PROCESS");
  ws_.closeAll();
  ws_.select(1);
  vars().set("lExit", xb::Value::logical(true));
  // Each table is described by its own name in OPEN's messages.
  const std::pair<Table, const char*> order[] = {
      {Table::AUDIT, "Audit"},     {Table::COMPANY, "Company"},   {Table::PRODUCT, "Product"},
      {Table::CARTYPE, "Cartype"}, {Table::SUBCON, "Subcon"},     {Table::USERLIST, "Userlist"},
      {Table::WDATA, "WData"}};
  for (auto [t, name] : order) {
    ws_.select(0);
    if (!data::openTable(ws_, t, false, name)) {
      ws_.closeAll();
      ws_.select(1);
      return false;
    }
  }
  open_ = true;
  xb::WorkArea& w = wdata();
  w.goBottom();

  // The values take the widths of the fields they show.
  auto width = [](xb::WorkArea& a, const char* f) { return size_t(a.field(a.fieldPos(f)).len); };
  for (const CodeSlot& c : kCodes) {
    xb::WorkArea* t = ws_.find(data::tableDef(c.table).alias);
    setText(c.codeVar, "", width(w, c.wdataField));
    setText(c.nameVar, "", width(*t, "NAME"));
  }
  for (int i = 0; i < 3; ++i) setText(kRemarkVars[i], "", width(w, kRemarkFields[i]));
  setText("cTicket", "", width(w, "TICKET"));
  setText("cTime", "", width(w, "TIME"));
  vars().set("cDate", xb::Value::date({}));
  for (const char* v : {"cTare", "cGross", "cNet"}) vars().set(v, weight(0));
  vars().setNumber("nStep", 0);
  vars().setNumber("nPos", 0);
  vars().setText("cRecStat", "");
  vars().setText("cDisStat", "");
  for (const char* v : {"cVar1", "cVar2", "cVar3"}) vars().setNumber(v, 0);

  setFields(false);
  push_.fill(false);
  images_ = true;
  weighing::setTicketRedraw([this] { redraw(); });
  ws_.select(data::tableDef(Table::WDATA).alias);
  return true;
}

void Screen::close() {
  weighing::setTicketRedraw({});
  ws_.closeAll();
  ws_.select(1);
  for (const char* v : kScreenVars) vars().erase(v);
  open_ = false;
}

void Screen::setFields(bool on) { field_.fill(on); }

void Screen::enableImages(bool on) { images_ = on; }

// ---- Display ------------------------------------------------------------------

void Screen::positionRelated() {
  xb::WorkArea& w = wdata();
  struct Rel {
    Table table;
    const char* field;
  };
  const Rel rels[] = {{Table::USERLIST, "STAFF"},
                      {Table::COMPANY, "COMPANY"},
                      {Table::PRODUCT, "PRODUCT"},
                      {Table::CARTYPE, "CARTYPE"},
                      {Table::SUBCON, "SUBCON"}};
  for (const Rel& r : rels) {
    const xb::Bytes code = w.get(r.field).str();
    xb::WorkArea* t = ws_.find(data::tableDef(r.table).alias);
    if (!t) continue;
    const int cw = t->field(t->fieldPos("CODE")).len;
    // The code whole, at the code table's width: "T1" never finds "T10".
    t->seek(xb::padRight(code, size_t(cw)));
  }
}

xb::Bytes Screen::nameOf(data::Table table) {
  // A code table that is not open (a failed reopening elsewhere) reads blank
  // instead of taking the screen down.
  xb::WorkArea* t = ws_.find(data::tableDef(table).alias);
  return t ? t->get("NAME").str() : xb::Bytes();
}

void Screen::PRODISP() {
  errors::Trace trace("PRODISP");
  xb::WorkArea& w = wdata();
  // Another station may have changed or marked the record since it was read.
  if (!w.eof()) w.skip(0);
  positionRelated();
  xb::WorkArea& wd = wdata();
  for (const CodeSlot& c : kCodes) {
    setText(c.codeVar, wd.get(c.wdataField).str(), widthOf(c.codeVar));
    setText(c.nameVar, nameOf(c.table), widthOf(c.nameVar));
  }
  for (int i = 0; i < 3; ++i)
    setText(kRemarkVars[i], wd.get(kRemarkFields[i]).str(), widthOf(kRemarkVars[i]));
  const uint32_t pos = wd.eof() ? 0 : wd.ordKeyNo();
  const uint32_t count = wd.recCount();
  vars().setText("cRecStat", cp("ข้อมูล ") + std::to_string(pos) + "/" + std::to_string(count));
  setText("cTicket", wd.get("TICKET").str(), widthOf("cTicket"));
  vars().set("cDate", xb::Value::date(wd.get("DATE").dateValue()));
  setText("cTime", wd.get("TIME").str(), widthOf("cTime"));
  const double gross = wd.get("GROSS").num(), tare = wd.get("TARE").num();
  vars().set("cGross", weight(gross));
  vars().set("cTare", weight(tare));
  vars().set("cNet", weight(gross - tare));
  vars().setText("cDisStat", !wd.eof() && wd.deleted() ? cp(kMarkedStatus) : xb::Bytes());
  originsFromDisplay();
  VARDEFINE();
  redraw();
}

// ---- Paging -----------------------------------------------------------------------

void Screen::PRONEXT() {
  xb::WorkArea& w = wdata();
  w.skip(1);
  if (w.eof()) {
    w.skip(-1);
    beep();
  }
  PRODISP();
}

void Screen::PROPREV() {
  xb::WorkArea& w = wdata();
  if (w.bof()) {
    beep();
  } else {
    w.skip(-1);
    if (w.bof()) beep();
  }
  PRODISP();
}

void Screen::PROTOP() {
  wdata().goTop();
  PRODISP();
}

void Screen::PROBOTTOM() {
  wdata().goBottom();
  PRODISP();
}

// ---- Entries --------------------------------------------------------------------

void Screen::enableEntryFields(bool correction) {
  setFields(false);
  for (const CodeSlot& c : kCodes) field_[size_t(c.codeField)] = true;
  for (int n = 1; n <= 3; ++n)
    field_[size_t(Field::Remark1) + size_t(n - 1)] = remarkTypeable(n);
  if (correction) {
    field_[size_t(Field::Ticket)] = field_[size_t(Field::Date)] = field_[size_t(Field::Time)] = true;
    if (users::granted(8)) {
      field_[size_t(Field::Tare)] = true;
      field_[size_t(Field::Gross)] = users::granted(9);
    }
  } else {
    field_[size_t(Field::Tare)] = startsWith("cMethod", '1');
  }
}

void Screen::PROADD() {
  errors::Trace trace("PROADD");
  vars().set("lExit", xb::Value::logical(false));
  enableImages(false);
  enableEntryFields(false);
  CONSEC(ws_, "R");
  vars().set("cDate", xb::Value::date(xb::today()));
  setText("cTime", xb::timeNow(), widthOf("cTime"));
  if (!startsWith("cDefault", '1'))
    for (const char* v : {"cGross", "cTare", "cNet"}) vars().set(v, weight(0));
  // The weights of the record on display start the new weighing: carried
  // over, unless (and until) the scale or the operator gives others.
  for (int which : {1, 2})
    setOrigin(which, vars().number(which == 1 ? "cTare" : "cGross") != 0 ? data::origins::kCarried
                                                                          : data::origins::kNone);
  xb::WorkArea& w = wdata();
  vars().setNumber("nPos", w.recno());
  vars().setNumber("nStep", 1);
  appended_ = 0;
  push_[size_t(Push::Cancel)] = push_[size_t(Push::ReadTare)] = push_[size_t(Push::ReadGross)] = true;
  push_[size_t(Push::Save)] = false;
  redraw();
  focus(Field::CarType);
}

void Screen::PROEDIT() {
  errors::Trace trace("PROEDIT");
  xb::WorkArea& w = wdata();
  if (!w.eof()) w.skip(0);  // the mark as it stands now, not as it was read
  if (!w.eof() && w.deleted()) {
    PRODISP();
    kit::MsgAlert("ข้อมูลถูกทำเครื่องหมายลบ", "ส่วนแก้ไขปรับปรุงข้อมูล");
    return;
  }
  if (w.eof()) return;  // nothing on display to correct
  vars().set("lExit", xb::Value::logical(false));
  vars().setNumber("nStep", 3);
  vars().setNumber("nPos", w.recno());
  enableImages(false);
  enableEntryFields(true);
  // A read button changes a stored weight as its field does: the same rights.
  push_[size_t(Push::Save)] = push_[size_t(Push::Cancel)] = true;
  push_[size_t(Push::ReadTare)] = enabled(Field::Tare);
  push_[size_t(Push::ReadGross)] = enabled(Field::Gross);
  redraw();
  focus(Field::Ticket);
}

bool Screen::CDPOP(int n) {
  errors::Trace trace("CDPOP");
  const CodeSlot& c = kCodes[n - 1];
  const char* alias = data::tableDef(c.table).alias;
  if (!ws_.select(alias)) throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", alias);
  xb::WorkArea& t = ws_.current();
  const int cw = t.field(t.fieldPos("CODE")).len;
  const xb::Bytes typed = vars().text(c.codeVar);
  if (!t.seek(xb::padRight(typed, size_t(cw)))) {
    hooks_.pickList(n, xb::alltrim(typed));
    ws_.select(alias);
  }
  VAR_EQ(n);
  wdata();
  return true;
}

void Screen::VAR_EQ(int n) {
  const CodeSlot& c = kCodes[n - 1];
  setText(c.nameVar, nameOf(c.table), widthOf(c.nameVar));
  // The table's own form of the code, at its full stored width.
  xb::WorkArea* t = ws_.find(data::tableDef(c.table).alias);
  const xb::Bytes code = t ? t->get("CODE").str() : vars().text(c.codeVar);
  vars().setText(c.codeVar, xb::padRight(code, std::max(code.size(), widthOf(c.codeVar))));
  redraw();
}

bool Screen::validCode(int n) {
  CDPOP(n);
  static const Field next[4] = {Field::Company, Field::Product, Field::Subcon, Field::Remark1};
  focus(next[n - 1]);
  // Only a new weighing shows the type's next number: a correction keeps the
  // number its ticket was issued with (saving the next one would hand it out
  // twice, as the next new weighing takes it too).
  if (n == 1 && step() == 1 && !CONSEC(ws_, "R")) return false;
  return PCOND(0);
}

bool Screen::validRemark(int n) { return PCOND(n); }

bool Screen::validWeight() {
  SHOWNET();
  return PCOND(3);
}

bool Screen::PCOND(int n) {
  errors::Trace trace("PCOND");
  VARDEFINE();
  for (int i = 1; i <= 3; ++i) {
    const std::string var = "cCond" + std::to_string(i);
    if (xb::alltrim(vars().text(var)).empty()) continue;
    if (!(n < i || !remarkTypeable(i))) continue;
    if (auto v = evalSetting(var.c_str()))
      setText(kRemarkVars[i - 1], asText(*v), widthOf(kRemarkVars[i - 1]));
  }
  redraw();
  return true;
}

void Screen::VARDEFINE() {
  for (int i = 1; i <= 3; ++i) vars().setNumber("cVar" + std::to_string(i), 0);
  for (int i = 1; i <= 3; ++i) {
    const std::string p = "cPVar" + std::to_string(i);
    if (xb::alltrim(vars().text(p)).empty()) continue;
    if (auto v = evalSetting(p.c_str())) vars().set("cVar" + std::to_string(i), *v);
  }
}

bool Screen::SHOWNET() {
  vars().set("cNet", weight(vars().number("cGross") - vars().number("cTare")));
  redraw();
  return true;
}

void Screen::MACTARE() {
  if (xb::alltrim(vars().text("cMTare")).empty()) return;
  if (auto v = evalSetting("cMTare", 'N')) {
    vars().set("cTare", weight(v->num()));
    setOrigin(1, data::origins::kPreset);
    redraw();
  }
}

bool Screen::COMPCHK() {
  for (const char* v : {"cCond7", "cCond8", "cCond9", "cCond10"})
    if (xb::alltrim(vars().text(v)).empty()) return true;
  auto v = evalSetting("cCond7");
  auto lo = v ? evalSetting("cCond8") : std::nullopt;
  auto hi = lo ? evalSetting("cCond9") : std::nullopt;
  // A check that could not be made never lets a weighing through unchecked.
  if (!hi) return false;
  bool outside = false;
  const bool compared = errors::attempt(
      [&] {
        outside = compare(*v, *lo) < 0 || compare(*v, *hi) > 0;
        return true;
      },
      false);
  if (!compared) return false;
  if (outside) {
    kit::MsgInfo(xb::toUtf8(vars().text("cCond10")), " ส่วนกำหนดเงื่อนไขการบันทึก");
    return false;
  }
  return true;
}

std::optional<xb::Value> Screen::evalSetting(const char* var, char type) {
  const xb::Bytes text = vars().text(var);
  for (;;) {
    try {
      xb::Value v = ws_.eval(text);
      if (type && v.typeLetter() != type)
        throw xb::Error(xb::EG_DATATYPE, std::string("the expression must give the type ") + type,
                        xb::toUtf8(text));
      return v;
    } catch (const xb::Error& e) {
      // The message names the setting, so the administrator knows what to mend.
      xb::Error named = e;
      named.operation = settingName(var) + (e.operation.empty() ? "" : " (" + e.operation + ")");
      named.canRetry = true;
      named.canDefault = true;
      if (errors::handle(named) != errors::Outcome::Retry) return std::nullopt;
    }
  }
}

// ---- The read buttons ----------------------------------------------------------------

void Screen::readTare() {
  if (!enabled(Push::ReadTare)) return;
  hooks_.readWeight(1, this);
  SHOWNET();
}

void Screen::readGross() {
  if (!enabled(Push::ReadGross)) return;
  hooks_.readWeight(2, this);
  MACTARE();
  SHOWNET();
}

namespace {

// The origin of a weight a reader has just given.
char readerOrigin(int which) {
  if (!scale::liveReaderChosen()) return data::origins::kDemo;
  return scale::movingWeightTaken(which) ? data::origins::kMoving : data::origins::kStable;
}

bool sameWeight(double a, double b) { return std::fabs(a - b) < 0.0005; }

}  // namespace

void Screen::tareTaken() {
  setOrigin(1, readerOrigin(1));
  push_[size_t(Push::ReadTare)] = false;
  redraw();
}

void Screen::grossTaken() {
  setOrigin(2, readerOrigin(2));
  push_[size_t(Push::ReadGross)] = false;
  push_[size_t(Push::Save)] = true;
  redraw();
}

// ---- Saving and ending an entry --------------------------------------------------------

std::vector<Screen::Change> Screen::corrections() {
  xb::WorkArea& w = wdata();
  std::vector<Change> items;
  auto text = [&](const char* field, const char* var, xb::Bytes desc) {
    items.push_back({w.get(field).str(), vars().text(var), std::move(desc)});
  };
  text("CARTYPE", "cCarType", cp(audit::kItemCarType));
  text("COMPANY", "cCompany", cp(audit::kItemCompany));
  text("PRODUCT", "cProduct", cp(audit::kItemProduct));
  text("SUBCON", "cSubcon", vars().text("cTable"));
  text("REMARK1", "cRemark1", vars().text("cRmk1"));
  text("REMARK2", "cRemark2", vars().text("cRmk2"));
  text("REMARK3", "cRemark3", vars().text("cRmk3"));
  text("TICKET", "cTicket", cp(audit::kItemTicket));
  items.push_back({xb::dtoc(w.get("DATE").dateValue()), xb::dtoc(vars().get("cDate").dateValue()),
                   cp(audit::kItemDate)});
  text("TIME", "cTime", cp(audit::kItemTime));
  items.push_back({audit::weightText(w.get("GROSS").num()), audit::weightText(vars().number("cGross")),
                   cp(audit::kItemGross)});
  items.push_back({audit::weightText(w.get("TARE").num()), audit::weightText(vars().number("cTare")),
                   cp(audit::kItemTare)});
  std::vector<Change> changed;
  for (Change& it : items) {
    // Compared as the table holds them: a screen text blank-filled to the field.
    it.screen = xb::padRight(it.screen, it.stored.size());
    if (xb::rtrim(it.stored) != xb::rtrim(it.screen)) changed.push_back(std::move(it));
  }
  return changed;
}

bool Screen::acquire(const char* what, const std::function<bool()>& attempt) {
  for (;;) {
    if (attempt()) return true;
    xb::Error e(xb::EG_LOCK, "Lock failure", what, "WEIGHING");
    e.canRetry = true;
    e.canDefault = true;
    if (errors::handle(e) != errors::Outcome::Retry) {
      wdata();
      redraw();
      return false;
    }
  }
}

bool Screen::lockCurrent() {
  return acquire("WDATA", [this] {
    wdata();
    return data::REC_LOCK(ws_, hooks_.lockWait);
  });
}

void Screen::saveRecord() {
  xb::WorkArea& w = wdata();
  for (const CodeSlot& c : kCodes) w.put(c.wdataField, xb::Value::text(vars().text(c.codeVar)));
  for (int i = 0; i < 3; ++i) w.put(kRemarkFields[i], xb::Value::text(vars().text(kRemarkVars[i])));
  w.put("TICKET", xb::Value::text(vars().text("cTicket")));
  w.put("DATE", xb::Value::date(vars().get("cDate").dateValue()));
  w.put("TIME", xb::Value::text(vars().text("cTime")));
  w.put("GROSS", xb::Value::number(vars().number("cGross")));
  w.put("TARE", xb::Value::number(vars().number("cTare")));
}

void Screen::PROGETU() {
  errors::Trace trace("PROGETU");
  wdata();
  if (!COMPCHK()) {
    sound(11);
    PROGETC();
    return;
  }
  // Whatever is refused on the way leaves the entry open as it was, to be
  // saved again or cancelled: nothing is written before everything is held.
  std::vector<Change> changes;
  xb::Bytes storedTicket;  // a correction's entries name the ticket as it was
  std::optional<data::origins::Key> storedKey;  // a correction's weighing as it was
  if (step() == 1) {
    // The record comes first, so an append refused while another station
    // holds the table costs no ticket number. Number, fields and the creator
    // then reach the table in one commit: no other station ever sees the new
    // record half written. Record and number stay with this entry: should the
    // write fail and be tried again, the retry fills in the same record under
    // the same number instead of appending a second one. The number waits
    // for the running-number table as long as it takes (like the append and
    // the record lock): storing the number shown before would give two
    // weighings one ticket.
    if (appended_ == 0) {
      if (!acquire("WDATA", [this] {
            wdata();
            return data::ADD_REC(ws_, hooks_.lockWait);
          }))
        return;
      appended_ = wdata().recno();
      ticket_.reset();
    }
    if (!ticket_) {
      if (!acquire("CONSEC", [this] { return CONSEC(ws_, "A", 0); })) return;
      ticket_ = vars().text("cTicket");
    }
    vars().setText("cTicket", *ticket_);
    xb::WorkArea& w = wdata();
    if (w.recno() != appended_) w.go(appended_);
    if (!lockCurrent()) return;
    w.put("STAFF", xb::Value::text(vars().text("cUser")));
  } else {
    xb::WorkArea& w = wdata();
    // A correction is saved onto the record it started from, compared for the
    // audit with the record as it stands under the lock.
    const uint32_t pos = uint32_t(vars().number("nPos"));
    if (w.recno() != pos) w.go(pos);
    if (!lockCurrent()) return;
    storedTicket = w.get("TICKET").str();
    storedKey = data::origins::keyOf(w);
    // A ticket number belongs to one weighing: a correction may not give its
    // weighing the number another one carries.
    const xb::Bytes ticket = vars().text("cTicket");
    if (xb::rtrim(ticket) != xb::rtrim(storedTicket) && data::ticketInUse(ticket, w.recno())) {
      ws_.unlockAll();
      kit::MsgAlert(kTicketInUse + xb::toUtf8(xb::alltrim(ticket)), "ส่วนแก้ไขปรับปรุงข้อมูล");
      wdata();
      redraw();
      focus(Field::Ticket);
      return;
    }
    if (startsWith("cAuditR", 'Y')) changes = corrections();
  }
  // A typed or carried weight is always traced, with its origin: that entry
  // stands for the audit switch's entry of the same weight.
  const std::vector<OriginAudit> originEntries = originAudits();
  std::erase_if(changes, [&](const Change& c) {
    for (const OriginAudit& o : originEntries)
      if (o.description.starts_with(c.description + " ")) return true;
    return false;
  });
  saveRecord();
  xb::WorkArea& w = wdata();
  w.commit();
  ws_.unlockAll();
  if (step() == 1) vars().setNumber("nPos", appended_);
  appended_ = 0;
  ticket_.reset();
  errors::attempt([&] {
    recordOrigins(storedKey.value_or(data::origins::keyOf(wdata())));
    return true;
  }, false);
  // The trail tells of saves that happened: written once the weighing is in.
  for (const Change& c : changes) audit::AUDITADD(ws_, storedTicket, c.stored, c.screen, c.description);
  const xb::Bytes savedTicket = wdata().get("TICKET").str();
  for (const OriginAudit& o : originEntries)
    audit::AUDITADD(ws_, step() == 1 ? savedTicket : storedTicket, o.oldValue, o.newValue,
                    o.description);
  auditMovingWeights();
  ws_.unlockAll();
  sound(10);
  PROGETC();
}

void Screen::PROGETC() {
  errors::Trace trace("PROGETC");
  scale::forgetMovingWeights();  // they belonged to the weighing that ends here
  enableImages(true);
  setFields(false);
  xb::WorkArea& w = wdata();
  // An entry given up after its record was appended leaves the placeholder
  // unwritten (as a station stopped before its commit would), never a blank
  // weighing.
  if (appended_ != 0) w.discardAppend();
  ws_.unlockAll();
  w.go(uint32_t(vars().number("nPos")));
  push_.fill(false);
  appended_ = 0;
  ticket_.reset();
  vars().set("lExit", xb::Value::logical(true));
  PRODISP();
}

void Screen::auditMovingWeights() {
  // Written whatever the audit switch: a weight taken in motion is always traced.
  const xb::Bytes ticket = wdata().get("TICKET").str();
  for (int which : {1, 2})
    if (auto w = scale::movingWeightTaken(which))
      audit::AUDITADD(ws_, ticket, xb::Bytes(), audit::weightText(*w),
                      cp(which == 1 ? "น้ำหนักภาชนะขณะไม่นิ่ง" : "น้ำหนักรวมขณะไม่นิ่ง"));
  scale::forgetMovingWeights();
}

// ---- Weight origins --------------------------------------------------------------

void Screen::setOrigin(int which, char o) {
  origin_[size_t(which - 1)] = o;
  originWeight_[size_t(which - 1)] = vars().number(which == 1 ? "cTare" : "cGross");
}

char Screen::origin(int which) const {
  const xb::Value* v = vars().find(which == 1 ? "cTare" : "cGross");
  if (!v) return data::origins::kNone;
  const size_t i = size_t(which - 1);
  const double now = v->num();
  if (sameWeight(now, originWeight_[i])) {
    // The confirmed moving weight is known however the reading came.
    if (auto m = scale::movingWeightTaken(which); m && sameWeight(*m, now) && !browsing())
      return data::origins::kMoving;
    return origin_[i];
  }
  return data::origins::kTyped;
}

void Screen::originsFromDisplay() {
  xb::WorkArea& w = wdata();
  data::origins::Marks m;
  try {
    m = data::origins::marksOf(w);
  } catch (const xb::Error&) {
    // The store could not be read: the weights show no origin, the screen goes on.
  }
  setOrigin(1, m.tare);
  setOrigin(2, m.gross);
}

std::vector<Screen::OriginAudit> Screen::originAudits() const {
  std::vector<OriginAudit> out;
  for (int which : {1, 2}) {
    const char o = origin(which);
    const size_t i = size_t(which - 1);
    const double now = vars().number(which == 1 ? "cTare" : "cGross");
    const xb::Bytes item = cp(which == 1 ? audit::kItemTare : audit::kItemGross);
    const xb::Bytes description = item + " (" + xb::fromUtf8(data::origins::thaiMark(o)) + ")";
    if (o == data::origins::kTyped) {
      const bool nothingBefore = origin_[i] == data::origins::kNone && originWeight_[i] == 0;
      out.push_back({nothingBefore ? xb::Bytes() : audit::weightText(originWeight_[i]),
                     audit::weightText(now), description});
    } else if (o == data::origins::kCarried && step() == 1) {
      out.push_back({xb::Bytes(), audit::weightText(now), description});
    }
  }
  return out;
}

void Screen::recordOrigins(const data::origins::Key& before) {
  namespace o = data::origins;
  xb::WorkArea& w = wdata();
  const o::Key now = o::keyOf(w);
  const char tare = origin(1), gross = origin(2);
  if (!(before == now)) o::rename(before, now, hooks_.lockWait);
  if (tare == o::kNone && gross == o::kNone) {
    o::remove(now, hooks_.lockWait);
  } else {
    o::record(now,
              o::Entry{w.get("TARE").num(), tare, w.get("GROSS").num(), gross,
                       xb::rtrim(vars().text("cUser"))},
              hooks_.lockWait);
  }
  wdata();
}

void Screen::cancel() {
  sound(11);
  PROGETC();
}

void Screen::edit() {
  if (users::refuseUnless(7)) PROEDIT();
}

void Screen::remove() {
  if (users::refuseUnless(8)) PRODEL();
}

void Screen::print() {
  const xb::Value* v = vars().find("cBarcode");
  const double port = !v ? 0 : v->isNumber() ? v->num() : xb::readNumber(v->str());
  hooks_.printTicket(int(port));
  PRODISP();  // the printers leave WDATA current; show the record as it stands
}

// ---- Deletion mark -------------------------------------------------------------------------

void Screen::PRODEL() {
  errors::Trace trace("PRODEL");
  hooks_.tone(900, 1);
  hooks_.tone(800, 1);
  sound(8);
  xb::WorkArea& w = wdata();
  if (w.eof()) {  // nothing on display
    PRODISP();
    return;
  }
  const bool marked = w.deleted();  // as the question names it
  const bool yes = kit::MsgNoYes(marked ? "ยกเลิกการสั่งลบข้อมูลนี้" : "สั่งทำเครื่องหมายลบข้อมูลนี้",
                                 "กรุณายืนยันการทำงาน");
  if (yes) {
    if (!lockCurrent()) {  // nothing changed
      PRODISP();
      return;
    }
    // Decided under the lock from the record as it stands now: another station
    // may have set or cleared the mark while the question was open. The
    // operator asked for the opposite of what the question showed; when the
    // record already is so, nothing is written and nothing is traced.
    w.skip(0);
    const bool want = !marked;
    if (w.deleted() != want) {
      if (want) w.markDeleted();
      else w.recall();
      w.commit();
      w.unlock();
      if (startsWith("cAuditR", 'Y')) {
        const xb::Bytes ticket = w.get("TICKET").str();
        const xb::Bytes blanks(20, ' ');
        if (!want) audit::AUDITADD(ws_, ticket, blanks, ticket, cp(audit::kItemUnmarkDeleted));
        else audit::AUDITADD(ws_, ticket, ticket, blanks, cp(audit::kItemMarkDeleted));
        ws_.unlockAll();
      }
    } else {
      w.unlock();
    }
    wdata();
  }
  PRODISP();
}

}  // namespace weighing
