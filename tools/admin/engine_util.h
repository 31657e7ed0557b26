#pragma once
// Shared by the table commands of kalmo-admin: opening a table for a command,
// reporting engine errors, progress on a terminal.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

#include "xbase/dbf.h"
#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/workarea.h"

namespace admin {

inline std::string stemOf(const std::string& path);

// Opens the table in area 1 of ws; prints why and returns false when it cannot.
// The table opens under its own name as alias (so that index keys naming it,
// "dtos(wdata->date)+...", evaluate), or T when the name is no alias.
inline bool openTable(xb::WorkAreas& ws, const std::string& path, bool exclusive, bool readOnly) {
  ws.select(1);
  std::string alias = stemOf(path);
  bool ok = !alias.empty() && alias.size() <= 10 && std::isalpha(static_cast<unsigned char>(alias[0]));
  for (char c : alias) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!ws.use(path, ok ? alias : "T", exclusive, readOnly)) {
    std::fprintf(stderr, "kalmo-admin: %s is in use by another station%s\n", path.c_str(),
                 exclusive ? " (this command needs it alone)" : "");
    return false;
  }
  return true;
}

inline int reportError(const xb::Error& e) {
  std::fprintf(stderr, "kalmo-admin: %s", e.description.c_str());
  if (!e.operation.empty()) std::fprintf(stderr, ": %s", e.operation.c_str());
  if (!e.fileName.empty() && e.fileName != e.operation) std::fprintf(stderr, " (%s)", e.fileName.c_str());
  std::fprintf(stderr, "\n");
  // A table cut short or mis-sized: nothing reads or writes it until mended.
  if (e.genCode == xb::EG_CORRUPTION && e.description.rfind(xb::kSizeMismatch, 0) == 0)
    std::fprintf(stderr, "kalmo-admin: mend it with the table alone, keeping every whole record:\n"
                         "  kalmo-admin repair \"%s\"\n", e.fileName.c_str());
  return 1;
}

inline int usage(const char* text) {
  std::fprintf(stderr, "usage: kalmo-admin %s\n", text);
  return 2;
}

// Runs fn on the table opened in area 1, with the index as its order when one
// is named. Returns fn's exit code; a table in use or an engine error is
// reported and gives 1.
inline int onAreas(const std::string& path, bool exclusive, bool readOnly, const std::string& index,
                   const std::function<int(xb::WorkAreas&)>& fn) {
  try {
    xb::WorkAreas ws;
    if (!openTable(ws, path, exclusive, readOnly)) return 1;
    if (!index.empty()) ws.current().setIndex(index);
    return fn(ws);
  } catch (const xb::Error& e) {
    return reportError(e);
  }
}
inline int onTable(const std::string& path, bool exclusive, bool readOnly, const std::string& index,
                   const std::function<int(xb::WorkArea&)>& fn) {
  return onAreas(path, exclusive, readOnly, index, [&](xb::WorkAreas& ws) { return fn(ws.current()); });
}

// The name of a file without its folder and extension, in capitals.
inline std::string stemOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  return base;
}

// Why the index in use in the current area of ws (opened from indexPath over
// the table at tablePath) belongs to another table; "" when nothing says so.
// Its key must evaluate on this table's record, and an index named after
// another table that lies beside it is that table's.
inline std::string foreignIndex(xb::WorkAreas& ws, const std::string& tablePath, const std::string& indexPath) {
  xb::WorkArea& w = ws.current();
  const std::string key = w.indexKey();
  try {
    ws.eval(key);
  } catch (const xb::Error& e) {
    return "its key " + key + " does not fit this table (" + e.description +
           (e.operation.empty() ? "" : ": " + e.operation) + ")";
  }
  const std::string stem = stemOf(indexPath);
  if (stem != stemOf(tablePath)) {
    const std::string ix = xb::resolvePath(indexPath);
    size_t slash = ix.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : ix.substr(0, slash + 1);
    for (const char* ext : {".DBF", ".dbf"})
      if (xb::fileExists(dir + stem + ext)) return "it carries the name of the table " + dir + stem + ext;
  }
  return {};
}

// A progress callback that redraws one line on a terminal and stays quiet otherwise.
inline std::function<void(uint32_t, uint32_t)> progress(const char* what) {
  if (!::isatty(2)) return {};
  return [what, last = -1](uint32_t done, uint32_t total) mutable {
    int pct = total ? int(uint64_t(done) * 100 / total) : 100;
    if (pct == last) return;
    last = pct;
    std::fprintf(stderr, "\r%s %3d%%", what, pct);
    if (done >= total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  };
}

}  // namespace admin
