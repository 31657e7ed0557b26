#include "report/ranges.h"

#include <algorithm>
#include <map>

#include "xbase/date.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace report {

namespace {

constexpr int kCode = 10;  // width of a code of the code tables

std::function<void(int)>& observer() {
  static std::function<void(int)> fn;
  return fn;
}

// First and last CODE of an open code table in its (code) order; blank when
// the table is empty or not open. The table is left on its first record.
std::pair<std::string, std::string> codeRange(xb::WorkAreas& ws, const char* alias) {
  const std::string blank(kCode, ' ');
  xb::WorkArea* a = ws.find(alias);
  if (!a) return {blank, blank};
  a->goBottom();
  std::string last = a->eof() ? blank : xb::padRight(a->get("CODE").str(), kCode);
  a->goTop();
  std::string first = a->eof() ? blank : xb::padRight(a->get("CODE").str(), kCode);
  return {first, last};
}

size_t offsetOf(const xb::WorkArea& w, const char* name, size_t* len) {
  const int pos = w.fieldPos(name);
  if (pos < 0) throw xb::Error(xb::EG_NOFIELD, "Variable does not exist", name, "BASE");
  size_t off = 1;  // the deletion byte
  for (int i = 0; i < pos; ++i) off += size_t(w.field(i).len);
  if (len) *len = size_t(w.field(pos).len);
  return off;
}

// The code-range ends as setRangeDefaults made them (by variable name). An end
// still holding its default leaves the range open on that side: a weighing
// whose code was deleted from its table, or lies beyond the table's first or
// last code for any other reason, is then still reported.
std::map<std::string, std::string>& defaultEnds() {
  static std::map<std::string, std::string> m;
  return m;
}

// The variable's text as a range end over a field of `len` bytes.
std::string rangeText(const char* var, size_t len) {
  return xb::padRight(xb::publics().text(var), len);
}

}  // namespace

const std::vector<RangeVar>& rangeVars() {
  static const std::vector<RangeVar> v = {
      {"cRepNam", kCode}, {"cEject", 1},     {"cNumBeg", 10},    {"cNumEnd", 10},
      {"dDayBeg", 0},     {"dDayEnd", 0},    {"cTimBeg", 8},     {"cTimEnd", 8},
      {"cTypBeg", kCode}, {"cTypEnd", kCode}, {"cComBeg", kCode}, {"cComEnd", kCode},
      {"cProBeg", kCode}, {"cProEnd", kCode}, {"cTabBeg", kCode}, {"cTabEnd", kCode},
  };
  return v;
}

void setRangeDefaults(xb::WorkAreas& ws) {
  xb::Publics& p = xb::publics();
  p.setText("cRepNam", codeRange(ws, "Replist").first);
  p.setText("cEject", "N");
  p.setText("cNumBeg", "0000000000");
  p.setText("cNumEnd", "9999999999");
  p.set("dDayBeg", xb::Value::date(xb::today()));
  p.set("dDayEnd", xb::Value::date(xb::today()));
  p.setText("cTimBeg", "00:00:00");
  p.setText("cTimEnd", "24:00:00");
  const struct {
    const char* alias;
    const char* beg;
    const char* end;
  } tables[] = {{"Cartype", "cTypBeg", "cTypEnd"},
                {"Company", "cComBeg", "cComEnd"},
                {"Product", "cProBeg", "cProEnd"},
                {"Subcon", "cTabBeg", "cTabEnd"}};
  for (const auto& t : tables) {
    auto [first, last] = codeRange(ws, t.alias);
    p.setText(t.beg, first);
    p.setText(t.end, last);
    defaultEnds()[t.beg] = first;
    defaultEnds()[t.end] = last;
  }
  p.setNumber("nActual", 0);
}

void releaseRangeVars() {
  for (const RangeVar& v : rangeVars()) xb::publics().erase(v.name);
  defaultEnds().clear();
  xb::publics().erase("nActual");
}

Selection::Selection(const xb::WorkArea& w) {
  const struct {
    const char* field;
    const char* beg;
    const char* end;
  } ranges[] = {{"TICKET", "cNumBeg", "cNumEnd"},
                {"CARTYPE", "cTypBeg", "cTypEnd"},
                {"COMPANY", "cComBeg", "cComEnd"},
                {"PRODUCT", "cProBeg", "cProEnd"},
                {"SUBCON", "cTabBeg", "cTabEnd"}};
  for (const auto& r : ranges) {
    Field f;
    f.name = r.field;
    f.offset = offsetOf(w, r.field, &f.len);
    f.beg = rangeText(r.beg, f.len);
    f.end = rangeText(r.end, f.len);
    // An end at its default is no bound (the ticket range's defaults already
    // take every number).
    const auto& d = defaultEnds();
    if (auto it = d.find(r.beg); it != d.end() && rangeText(r.beg, f.len) == xb::padRight(it->second, f.len))
      f.beg.assign(f.len, '\0');
    if (auto it = d.find(r.end); it != d.end() && rangeText(r.end, f.len) == xb::padRight(it->second, f.len))
      f.end.assign(f.len, '\xFF');
    fields_.push_back(std::move(f));
  }
  dateOff_ = offsetOf(w, "DATE", nullptr);
  timeOff_ = offsetOf(w, "TIME", nullptr);
  const xb::Publics& p = xb::publics();
  spanBeg_ = xb::dtos(p.get("dDayBeg").dateValue()) + rangeText("cTimBeg", 8);
  spanEnd_ = xb::dtos(p.get("dDayEnd").dateValue()) + rangeText("cTimEnd", 8);
}

bool Selection::inRanges(std::string_view rec) const {
  for (const Field& f : fields_) {
    if (f.offset + f.len > rec.size()) return false;
    const std::string_view v = rec.substr(f.offset, f.len);
    if (v < std::string_view(f.beg) || v > std::string_view(f.end)) return false;
  }
  if (dateOff_ + 8 > rec.size() || timeOff_ + 8 > rec.size()) return false;
  char span[16];
  std::copy_n(rec.data() + dateOff_, 8, span);
  std::copy_n(rec.data() + timeOff_, 8, span + 8);
  const std::string_view s(span, 16);
  return s >= std::string_view(spanBeg_) && s <= std::string_view(spanEnd_);
}

bool Selection::fieldRange(std::string_view field, size_t& len, std::string& beg, std::string& end) const {
  for (const Field& f : fields_)
    if (f.name == field) {
      len = f.len;
      beg = f.beg;
      end = f.end;
      return true;
    }
  return false;
}

namespace {

// The parts of an index key expression, in upper case without blanks and
// without the weighing table's alias.
std::vector<std::string> keyParts(std::string key) {
  key = xb::upper(key);
  std::string plain;
  for (char c : key)
    if (c != ' ') plain += c;
  for (size_t at; (at = plain.find("WDATA->")) != std::string::npos;) plain.erase(at, 7);
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = plain.find('+', from)) != std::string::npos; from = at + 1)
    parts.push_back(plain.substr(from, at - from));
  parts.push_back(plain.substr(from));
  return parts;
}

// The first text above every text that begins with `s`; "" when there is none.
std::string after(std::string s) {
  while (!s.empty() && uint8_t(s.back()) == 0xFF) s.pop_back();
  if (!s.empty()) s.back() = char(uint8_t(s.back()) + 1);
  return s;
}

}  // namespace

SelectionWalk::SelectionWalk(xb::WorkArea& wdata, const Selection& sel)
    : sel_(sel), rd_(std::make_unique<xb::OrderReader>(wdata)) {
  total_ = wdata.recCount();
  if (wdata.hasIndex()) {
    const std::vector<std::string> p = keyParts(wdata.indexKey());
    const auto datedAt = [&](size_t i) {
      return p.size() >= i + 2 && (p[i] == "DTOS(DATE)" && p[i + 1] == "TIME");
    };
    std::string beg, end;
    size_t len = 0;
    if (datedAt(0)) {
      reach_ = true;
    } else if (datedAt(1) && sel.fieldRange(p[0], len, beg, end)) {
      reach_ = true;
      leadLen_ = len;
      leadBeg_ = beg;
      leadEnd_ = end;
    }
    // Keys of the index too short to hold what the expression says: read all.
    if (reach_ && rd_->keySize() < leadLen_ + 16) reach_ = false;
  }
  if (reach_) {
    // Records are read ahead for the entries the walk will not jump over.
    rd_->readAheadWhile([this](std::string_view key) {
      const std::string_view lead = key.substr(0, leadLen_), span = key.substr(leadLen_, 16);
      if (leadLen_ > 0 && (lead < std::string_view(leadBeg_) || lead > std::string_view(leadEnd_))) return false;
      return span >= std::string_view(sel_.spanBegin()) && span <= std::string_view(sel_.spanEnd());
    });
    // Records before the range's first key are a gap like any other.
    const std::string start = leadBeg_ + sel.spanBegin();
    if (rd_->next() && rd_->key() < std::string_view(start)) openGap();
    rd_->from(start);
  }
  setProgress(0, total_);
}

SelectionWalk::~SelectionWalk() = default;

SelectionWalk::Step SelectionWalk::read() {
  const std::string& spanBeg = sel_.spanBegin();
  const std::string& spanEnd = sel_.spanEnd();
  for (;;) {
    if (!rd_->next()) return Step::End;
    if (reach_) {
      const std::string_view key = rd_->key();
      const std::string_view lead = key.substr(0, leadLen_), span = key.substr(leadLen_, 16);
      if (leadLen_ > 0 && lead > std::string_view(leadEnd_)) {
        openGap();
        return Step::End;
      }
      if (span < std::string_view(spanBeg)) {
        openGap();
        rd_->from(std::string(lead) + spanBeg);
        continue;
      }
      if (span > std::string_view(spanEnd)) {
        openGap();
        const std::string next = leadLen_ > 0 ? after(std::string(lead)) : std::string();
        if (next.empty()) return Step::End;
        rd_->from(next);
        continue;
      }
    }
    ++read_;
    const int pct = total_ == 0 ? 0 : int(std::min<uint64_t>(100, read_ * 100 / total_));
    if (pct != pct_) {
      pct_ = pct;
      setProgress(read_, total_);
    }
    if (sel_(rd_->record())) return Step::Record;
    openGap();
  }
}

SelectionWalk::Step SelectionWalk::next() {
  if (held_) {
    held_ = false;
    return Step::Record;
  }
  if (ended_) return Step::End;
  const Step s = read();
  if (s == Step::End) {
    ended_ = true;
    setProgress(total_, total_);
    if (gap_) {
      gap_ = false;
      return Step::Gap;
    }
    return Step::End;
  }
  pending_ = rd_->recno();
  if (gap_) {
    gap_ = false;
    held_ = true;
    return Step::Gap;
  }
  return Step::Record;
}

void setProgress(uint64_t done, uint64_t total) {
  const int pct = total == 0 ? 0 : int(std::min<uint64_t>(100, done * 100 / total));
  xb::Value* v = xb::publics().find("nActual");
  if (v && v->isNumber() && int(v->num()) == pct) return;
  xb::publics().setNumber("nActual", pct);
  if (observer()) observer()(pct);
}

void setProgressObserver(std::function<void(int)> fn) { observer() = std::move(fn); }

}  // namespace report
