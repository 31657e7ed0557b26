#pragma once
// The report dialog, where every weighing report starts: the report code, the
// page-eject choice and the ranges (ticket number, date, time, weighing type,
// company, product, extra table), then the engine the code's first letter
// chooses: "D" the layout-driven report, anything else the column report.
#include <string>

#include "report/output.h"
#include "xbase/workarea.h"

namespace kit {
class Dialog;
}

namespace report {

// REPORT: opens the tables (closing every table first), sets the ranges to
// their defaults, shows the dialog, runs at most one report, and closes every
// table and releases the range variables on the way out.
void REPORT();

// Opens the seven tables of the dialog, shared, in its order, with the
// dialog's descriptions in the open messages. False at the first that fails.
bool openReportTables(xb::WorkAreas& ws);

// CDPOPUP: the leave-check of the report-code and range entries. `table`: 1
// CARTYPE, 2 COMPANY, 3 PRODUCT, 4 SUBCON, 5 REPLIST. A value that is not a
// code of the table opens its pick list on the typed text (trimmed) and takes
// the code the user leaves it on. Refreshes the dialog's entries, makes the
// weighing table current. Always true.
bool CDPOPUP(int table, const std::string& variable, kit::Dialog* dialog = nullptr);
// The same with `always`: the pick list opens even on a known code (the
// dialog's list button and F2 in the report-code field).
bool pickCode(int table, const std::string& variable, kit::Dialog* dialog, bool always);

// The engine for the chosen report: REPSTART2 for a code beginning with "D",
// REPSTART otherwise. The code is the current REPLIST record's (cRepNam when
// REPLIST stands at its end). Returns the engine's count of weighings, -1
// when the run stopped without its output.
long runChosenReport(xb::WorkAreas& ws, const Output& out = {});

// "&ขึ้นหน้าใหม่" accepts only "Y" or "N".
inline bool ejectValid(const std::string& v) { return v == "Y" || v == "N"; }

}  // namespace report
