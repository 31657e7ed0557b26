#pragma once
// The code tables following a weighing: CARTYPE, COMPANY, PRODUCT, SUBCON and
// USERLIST positioned on the codes of the current record of a table with the
// weighing fields (the weighing table or the report's data table), so that
// report expressions can print COMPANY->NAME and the like.
//
// Each code is looked up and its record read once per run; a code table moves
// (onto the bytes read then) only when the code differs from the record it
// stands on. A report thus costs no reads per weighing, not five index
// searches, and names one code alike from its first page to its last.
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/workarea.h"

namespace report {

class CodeLinks {
 public:
  // The open code tables of `ws` whose field `from` has.
  CodeLinks(xb::WorkAreas& ws, xb::WorkArea& from);
  // Positions the code tables on the codes of from's current record; at the
  // end of `from` every code table goes to its end.
  void follow();

 private:
  struct Link {
    xb::WorkArea* child;
    int fieldPos;
    size_t offset, len;
    struct Found {
      uint32_t recno = 0;  // 0: no such code
      std::string bytes;   // its record as read at the look-up
    };
    std::unordered_map<std::string, Found> found;  // by code
    std::string code;                              // the code followed last
    const Found* last = nullptr;                   // its entry (nodes stay put)
  };
  xb::WorkArea& from_;
  std::vector<Link> links_;
};

}  // namespace report
