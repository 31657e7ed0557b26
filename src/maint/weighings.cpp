#include "maint/weighings.h"

#include <cstring>
#include <set>

#include "xbase/dbf.h"
#include "xbase/os.h"
#include "xbase/scan.h"
#include "xbase/text.h"

namespace maint {

namespace {

int fieldOrThrow(const xb::WorkArea& w, const char* name) {
  int i = w.fieldPos(name);
  if (i < 0) throw xb::Error(xb::EG_NOFIELD, "field missing", w.alias() + "->" + name, "MAINT");
  return i;
}

// The identity of a weighing: its date as eight digits, its time and its
// ticket, in the widths of the weighing table.
struct Identity {
  int date, time, ticket;
  uint32_t timeLen, ticketLen;
  explicit Identity(const xb::WorkArea& w)
      : date(fieldOrThrow(w, "DATE")), time(fieldOrThrow(w, "TIME")), ticket(fieldOrThrow(w, "TICKET")),
        timeLen(uint32_t(w.field(time).len)), ticketLen(uint32_t(w.field(ticket).len)) {}
  std::string of(const xb::WorkArea& src) const {
    xb::Date d = src.get("DATE").dateValue();
    return (d.blank() ? std::string(8, ' ') : xb::dtos(d)) + xb::padRight(src.get("TIME").str(), timeLen) +
           xb::padRight(src.get("TICKET").str(), ticketLen);
  }
};

}  // namespace

const std::vector<std::string>& restoredFields() {
  static const std::vector<std::string> f = {"CARTYPE", "COMPANY", "PRODUCT", "SUBCON", "REMARK1",
                                             "REMARK2", "REMARK3", "TICKET",  "DATE",    "TIME",
                                             "GROSS",   "TARE",    "STAFF"};
  return f;
}

uint32_t backupRange(xb::WorkArea& wdata, const std::string& backupPath, xb::Date from, xb::Date to,
                     const Progress& progress) {
  std::string path = xb::resolvePath(backupPath);
  std::vector<xb::FieldDef> defs;
  for (int i = 0; i < wdata.fieldCount(); ++i) defs.push_back(wdata.field(i));
  const std::string tmp = xb::tempBeside(path, ".tmp");
  xb::createTable(tmp, defs);
  uint32_t n = 0;
  try {
    xb::WorkAreas ws;
    if (!ws.use(tmp, "BACKUP", true)) throw xb::Error(xb::EG_OPEN, "backup copy in use", tmp, "MAINT");
    xb::WorkArea& out = ws.current();
    if (from <= to) {
      const std::string last = xb::dtos(to);
      const uint32_t total = wdata.ordKeyCount();
      const uint32_t dateOff = wdata.fieldOffset(fieldOrThrow(wdata, "DATE"));
      std::string copies;  // written a megabyte at a time
      uint32_t seen = 0;
      // Whether the walk ends at this record; copies it when it is in range.
      auto visit = [&](std::string_view rec) {
        if (progress && ++seen % 4096 == 0) progress(seen, total);
        if (xb::isPlaceholder(rec.data(), rec.size())) return false;  // its key is not its own
        std::string_view d = rec.substr(dateOff, 8);  // YYYYMMDD as the key holds it
        if (xb::stod(d).blank() || d > last) return true;
        if (rec[0] != '*') {
          copies += rec;
          ++n;
          if (copies.size() >= (1u << 20)) {
            out.appendRecord(copies);
            copies.clear();
          }
        }
        return false;
      };
      // The walk reads the index ahead (scan.h): a step of skip() on a shared
      // table would take the index lock and read its header every time.
      wdata.seek(xb::dtos(from), true);
      if (!wdata.eof() && !visit(wdata.record())) xb::scanForward(wdata, visit);
      if (!copies.empty()) out.appendRecord(copies);
    }
    out.commit();
    ws.closeAll();
    xb::replaceFile(tmp, path);
  } catch (...) {
    xb::removeFile(tmp);
    throw;
  }
  return n;
}

uint32_t deleteRange(xb::WorkArea& wdata, xb::Date from, xb::Date to, const Progress& progress) {
  const uint32_t off = wdata.fieldOffset(fieldOrThrow(wdata, "DATE"));
  const std::string first = xb::dtos(from), last = xb::dtos(to);
  const uint32_t before = wdata.recCount();
  wdata.rewrite(
      [&](const char* r) {
        if (r[0] == '*') return false;
        std::string_view d(r + off, 8);
        return from > to || d < first || d > last;  // a blank date is below every date
      },
      {}, progress);
  return before - wdata.recCount();
}

uint32_t restoreBackup(xb::WorkArea& wdata, xb::WorkArea& source, const Progress& progress) {
  const Identity id(wdata);
  std::vector<std::pair<int, int>> copy;  // (source field, weighing field)
  for (const std::string& f : restoredFields()) copy.push_back({fieldOrThrow(source, f.c_str()), fieldOrThrow(wdata, f.c_str())});
  // A weighing is there when some record of that identity holds data: an
  // append that never reached its commit does not count.
  auto present = [&](const std::string& key) {
    if (!wdata.seek(key)) return false;
    for (; !wdata.eof(); wdata.skip(1)) {
      std::string_view r = wdata.record();
      if (!xb::isPlaceholder(r.data(), r.size())) return id.of(wdata) == key;
    }
    return false;
  };
  std::vector<std::string> add;
  std::set<std::string> added;
  const uint32_t total = source.recCount();
  for (uint32_t n = 1; n <= total; ++n) {
    source.go(n);
    if (source.eof()) break;
    if (source.deleted()) continue;
    std::string key = id.of(source);
    if (added.count(key) || present(key)) continue;
    std::string rec = wdata.blankRecord();
    for (auto [s, w] : copy) wdata.putField(rec, w, source.get(s));
    add.push_back(std::move(rec));
    added.insert(std::move(key));
    if (progress && n % 4096 == 0) progress(n, total);
  }
  if (add.empty()) return 0;
  wdata.rewrite([](const char*) { return true; },
                [&](const std::function<void(const char*)>& put) {
                  for (const std::string& r : add) put(r.data());
                });
  return uint32_t(add.size());
}

}  // namespace maint
