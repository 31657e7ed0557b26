#pragma once
// The files of a report run: its layout, loaded through the layout work table,
// and the files it leaves in the work folder. Report and user codes come from
// tables, so every name built from one is checked with layout::safeStem.
#include <string>
#include <vector>

#include "xbase/workarea.h"

namespace report {

// A file in the work folder (Path/Work); `name` is cp874 (built from codes).
std::string workFile(const std::string& name);

// The report code of the run: cRepNam with blanks trimmed (cp874).
std::string reportCode();

// Failed: the layout could not be read, which the error handler has shown.
enum class Loaded { Ok, NoFile, InUse, Failed };
// "ไม่พบ..." messages name the file looked for after the report code.
std::string missingFile(const std::string& file);

// Finds the layout of `code` in the table folder (a code that is no safe file
// stem has none), loads it into the user's work table RepPrn (LoadLayout) and
// returns its lines. `file` receives the layout's path (UTF-8), also the one
// looked for when there is none ("" for a code that names no file).
Loaded loadReportLayout(xb::WorkAreas& ws, const std::string& code, std::vector<std::string>& lines,
                        std::string& file);

}  // namespace report
