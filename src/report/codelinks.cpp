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
        links_.push_back({child, pos, from.fieldOffset(pos), size_t(from.field(pos).len), {}});
}

void CodeLinks::follow() {
  if (from_.eof()) {
    for (Link& l : links_)
      if (!l.child->eof()) l.child->go(0);
    return;
  }
  const std::string_view rec = from_.record();
  for (Link& l : links_) {
    if (l.offset + l.len > rec.size()) continue;
    const std::string code(rec.substr(l.offset, l.len));
    auto it = l.recnoOf.find(code);
    if (it == l.recnoOf.end()) {
      l.child->seek(from_.get(l.fieldPos));
      l.recnoOf.emplace(code, l.child->found() ? l.child->recno() : 0);
      continue;
    }
    if (it->second == 0) {
      if (!l.child->eof()) l.child->go(0);
    } else if (l.child->eof() || l.child->recno() != it->second) {
      l.child->go(it->second);
    }
  }
}

}  // namespace report
