/*
 * Builds work-folder paths from cDrv4 and loads a report layout. reportLayoutFile maps the code to
 * a path. LoadLayout puts the layout into the work table, and its records are then read top to
 * bottom, first field only, into lines.
 */
#include "report/files.h"

#include "layout/layout.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace report {

std::string workFile(const std::string& name) {
  // Settings hold cp874 bytes; file names are UTF-8.
  return xb::toUtf8(xb::alltrim(xb::publics().text("cDrv4")) + name);
}

// "a.lay" gives " (a.lay)"; an empty name adds nothing.
std::string missingFile(const std::string& file) { return file.empty() ? std::string() : " (" + file + ")"; }

std::string reportCode() { return xb::alltrim(xb::publics().text("cRepNam")); }

Loaded loadReportLayout(xb::WorkAreas& ws, const std::string& code, std::vector<std::string>& lines,
                        std::string& file) {
  file = code.empty() ? std::string() : layout::reportLayoutFile(code);
  if (file.empty() || !xb::fileExists(file)) return Loaded::NoFile;
  bool reported = false;
  if (!layout::LoadLayout(ws, file, layout::kReportPrefix, layout::kReportAlias, &reported))
    return reported ? Loaded::Failed : Loaded::InUse;
  xb::WorkArea& w = ws.current();
  lines.clear();
  for (w.goTop(); !w.eof(); w.skip(1)) lines.push_back(w.get(0).str());
  // The table is left at its top for the run.
  w.goTop();
  return Loaded::Ok;
}

}  // namespace report
