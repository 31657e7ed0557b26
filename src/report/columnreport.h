#pragma once
// The column report: the selected weighings are copied into the user's data
// table (alias RepData, "D_" + user code in the work folder), indexed on the
// layout's key, and printed as a ruled table through the kit's column-report
// facility: groups with subtotals, page totals and a grand total. A report
// code beginning with "S" prints one line per group (the summary form).
//
// Column layout line (columns from 1): keyword in 1-5 (upper case), value
// from 7 to 200 with trailing blanks removed.
//   INDEX  sort key over the data table          GROUP  group key
//   GHEAD  group head expression                 GFOOT  group foot label
//                                                       (summary: expression)
//   HEAD1  HEAD2  third and fourth title lines, evaluated once
//   CTxnn  title of column nn                    CDknn  data of column nn, kind k
//   CPxnn  picture of column nn                  CSZnn  width of column nn
// Kinds: "1" the value as text (numbers right-aligned), "2" with the picture,
// right-aligned, "3" the same with group, page and grand totals.
#include <string>
#include <vector>

#include "report/export.h"
#include "report/output.h"
#include "xbase/workarea.h"

namespace report {

struct Column {
  std::string title;                        // cp874
  std::string data;                         // expression, cp874
  char kind = '1';
  std::string picture = "999,999,999.999";
  int width = 10;
};

struct ColumnLayout {
  std::string index, group, ghead, gfoot = "Subtotal";
  std::string head1, head2;  // evaluated title lines (cp874)
  std::vector<Column> columns;  // 1 up to the highest CD number
  bool hasIndex = false, hasGroup = false;
  bool hasHead1 = false;  // a HEAD1 line: the summary form prints it too
};

// Reads the layout lines in order (HEAD1 and HEAD2 are evaluated here; the
// default title lines come from the range variables). `file` names the layout
// in error messages.
ColumnLayout readColumnLayout(xb::WorkAreas& ws, const std::vector<std::string>& lines,
                              const std::string& file);

// REPSTART: the column report of the current REPLIST record (cRepNam when
// REPLIST is not open) with the range variables, into the preview or a file.
// Returns the weighings copied, -1 when the run stopped without its output.
long REPSTART(xb::WorkAreas& ws, const Output& out = {});

// The steps after the layout is loaded, for callers that hold the lines:
// copies the selection into RepData, then prints or exports. `summary`: the
// report code begins with "S". `name`: the report's name (cp874). Returns the
// number of weighings copied, or -1 when the data table could not be opened
// or a run-time error abandoned the run.
long runColumnReport(xb::WorkAreas& ws, const std::vector<std::string>& lines, const std::string& file,
                     bool summary, const std::string& name, const Output& out);

// The report as rows for CSV and XLSX, walked over the open RepData table.
Sheet columnSheet(xb::WorkAreas& ws, const ColumnLayout& lay, bool summary, const std::string& file);

}  // namespace report
