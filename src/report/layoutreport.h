#pragma once
// The layout-driven report: a report layout file decides what is printed for
// each weighing, at which position, in which section (page head and foot,
// group head and summary, block head and end, detail, report total), which
// accumulators sum what, and which rules are drawn.
//
// Layout line (columns from 1):
//   1      section letter H F G B D E S T, or I for a header line
//   3-4    command  LF NF LO NH LH LV LX SM NA
//   6-10   style    SAYR1..3 SAYL1..3 SAYC1..3 (text) LINE1..3 (rules); the
//                   keyword of a header line (INDEX GROUP BLOCK CONDI LEFTM)
//   12-16, 18-22, 24-28   numbers 1 to 3, each read as value / 100
//   18-200 expression of LF NF SM NA, value of a header line
//   24-200 expression of LO
//
// The report is read once into typed commands per section; expressions are
// compiled the first time their line runs and kept. An expression error, or a
// value of the wrong type for its command, is a run-time error naming the
// layout file and its line.
#include <string>
#include <vector>

#include "report/output.h"
#include "xbase/workarea.h"

namespace report {

// REPSTART2: runs the report of the current REPLIST record (the report code in
// cRepNam when REPLIST is not open) with the range variables. The code tables,
// REPLIST, USERLIST and the weighing table (alias WDATA) are open in `ws`.
// Returns the number of weighings selected, or -1 when the run stopped
// without its output (no layout, layout in use, a run-time error quit).
long REPSTART2(xb::WorkAreas& ws, const Output& out = {});

// The engine over layout lines already loaded (cp874, one per layout line).
// `layoutFile` names the file in error messages; `code` is the trimmed report
// code, which names the temporary index in the work folder. Returns the
// number of records selected, -1 when a run-time error abandoned the run.
long runLayoutReport(xb::WorkAreas& ws, const std::vector<std::string>& lines,
                     const std::string& layoutFile, const std::string& code, const Output& out);

// REPLINE(n) for layout expressions: adds n to nLine, returns "".
void registerReportFunctions();

}  // namespace report
