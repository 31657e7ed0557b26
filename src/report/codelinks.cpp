/*
 * Builds the links declared in the header. The constructor keeps, for each of the five code tables
 * that is open under its alias and whose code field `from` has, where that code sits in from's raw
 * record. follow() then reads each code straight from the record bytes, looks it up once, and
 * moves the code table only when it stands elsewhere.
 */
#include "report/codelinks.h"

namespace report {

CodeLinks::CodeLinks(xb::WorkAreas& ws, xb::WorkArea& from) : from_(from) {
  static const struct {
    const char* alias;
    const char* field;
  } rel[] = {{"CARTYPE", "CARTYPE"}, {"COMPANY", "COMPANY"}, {"PRODUCT", "PRODUCT"},
             {"SUBCON", "SUBCON"},   {"USERLIST", "STAFF"}};
  for (const auto& r : rel)
    if (xb::WorkArea* child = ws.find(r.alias))
      if (const int pos = from.fieldPos(r.field); pos >= 0)
        links_.push_back({child, pos, from.fieldOffset(pos), size_t(from.field(pos).len), {}, {}, nullptr});
}

void CodeLinks::follow() {
  if (from_.eof()) {
    for (Link& l : links_)
      if (!l.child->eof()) l.child->go(0);
    return;
  }
  const std::string_view rec = from_.record();
  for (Link& l : links_) {
    // A record shorter than the field's end (offset plus length) leaves that code table where it
    // stood.
    if (l.offset + l.len > rec.size()) continue;
    const std::string_view code = rec.substr(l.offset, l.len);
    if (!l.last || code != l.code) {  // most weighings in a row share most codes
      l.code.assign(code);
      auto it = l.found.find(l.code);
      // The first meeting of a code seeks it with the field's value and leaves the code table
      // where that seek put it; later meetings move it from this cache.
      if (it == l.found.end()) {
        l.child->seek(from_.get(l.fieldPos));
        Link::Found f;
        if (l.child->found()) f.recno = l.child->recno(), f.bytes = l.child->record();
        l.last = &l.found.emplace(l.code, std::move(f)).first->second;
        continue;
      }
      l.last = &it->second;
    }
    const Link::Found& f = *l.last;
    // Recno 0 marks a code the seek did not find, and that code table is sent to its end.
    if (f.recno == 0) {
      if (!l.child->eof()) l.child->go(0);
    } else if (l.child->eof() || l.child->recno() != f.recno) {
      l.child->go(f.recno, f.bytes);
    }
  }
}

}  // namespace report
