#pragma once
// Shared by the table commands of kalmo-admin: opening a table for a command,
// reporting engine errors, progress on a terminal.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "xbase/error.h"
#include "xbase/workarea.h"

namespace admin {

// Opens the table in area 1 of ws; prints why and returns false when it cannot.
inline bool openTable(xb::WorkAreas& ws, const std::string& path, bool exclusive, bool readOnly) {
  ws.select(1);
  if (!ws.use(path, "T", exclusive, readOnly)) {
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
  return 1;
}

inline int usage(const char* text) {
  std::fprintf(stderr, "usage: kalmo-admin %s\n", text);
  return 2;
}

// Runs fn on the table opened in area 1, with the index as its order when one
// is named. Returns fn's exit code; a table in use or an engine error is
// reported and gives 1.
inline int onTable(const std::string& path, bool exclusive, bool readOnly, const std::string& index,
                   const std::function<int(xb::WorkArea&)>& fn) {
  try {
    xb::WorkAreas ws;
    if (!openTable(ws, path, exclusive, readOnly)) return 1;
    xb::WorkArea& w = ws.current();
    if (!index.empty()) w.setIndex(index);
    return fn(w);
  } catch (const xb::Error& e) {
    return reportError(e);
  }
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
