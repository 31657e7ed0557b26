#pragma once
// Finding weighings in the search list: the line a weighing is searched in,
// and PROCSEEKS, the next record after the current one whose line holds a text.
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace weighing {

// The absolute net weight as a whole number right-aligned in 6 characters,
// as the search list shows and searches it.
xb::Bytes netText(double gross, double tare);

// TICKET,DATE as dd/mm/yyyy,TIME,COMPANY,PRODUCT,net (fields at their full
// width, blanks included) of the current record.
xb::Bytes searchLine(xb::WorkArea& wdata);

// PROCSEEKS: from the record after the current one forward in index order
// (no wrap-around, marked records included), to the first whose search line
// contains `text` (exact, case-sensitive; cp874). Found: that record is
// current. Not found (an empty text never is): back to the record it started
// on and the message "ไม่พบข้อมูลที่ระบุ". Returns whether it was found.
bool PROCSEEKS(xb::WorkArea& wdata, const xb::Bytes& text);

}  // namespace weighing
