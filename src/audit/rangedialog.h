#pragma once
// The date-range dialog of the audit export, purge and report: "เ&ริ่มต้น" and
// "&จนถึง", both required, with "&ตกลง" and "&ยกเลิก".
#include <string>

#include "xbase/date.h"

namespace audit {

// Shows the dialog titled `title` (UTF-8) with the two dates as they come in.
// True on "&ตกลง", with the dates chosen; false otherwise (dates unchanged).
bool rangeDialog(const std::string& title, xb::Date& from, xb::Date& to);

}  // namespace audit
