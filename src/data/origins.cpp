#include "data/origins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>

#include "data/access.h"
#include "data/tables.h"
#include "xbase/expr.h"
#include "xbase/os.h"

namespace data::origins {

std::string keyText(const Key& k) {
  return xb::dtos(k.date) + xb::padRight(xb::rtrim(k.time), 8).substr(0, 8) +
         xb::padRight(xb::rtrim(k.ticket), 10).substr(0, 10);
}

namespace {

constexpr const char* kName = "WOrigin";
constexpr const char* kAlias = "WORIGIN";
constexpr const char* kKey = "dtos(date)+time+ticket";

const std::vector<xb::FieldDef>& fields() {
  static const std::vector<xb::FieldDef> f = {
      {"DATE", 'D', 8, 0},  {"TIME", 'C', 8, 0},     {"TICKET", 'C', 10, 0},
      {"TARE", 'N', 10, 3}, {"TAREORG", 'C', 1, 0},  {"GROSS", 'N', 10, 3},
      {"GROSSORG", 'C', 1, 0}, {"STAFF", 'C', 6, 0}};
  return f;
}

std::string folder() { return folderOf(tableDef(Table::WDATA)); }
std::string ntxPath() { return folder() + kName + ".NTX"; }

bool sameWeight(double a, double b) { return std::fabs(a - b) < 0.0005; }

bool tableExists() { return xb::fileExists(tablePath() + ".DBF"); }

// The mode and group a new site file takes: those of WDATA.DBF when it is
// there, with group read and write added whatever the umask.
void shareLikeWdata(const std::string& file) {
  struct stat wd;
  const std::string wdata = xb::resolvePath(tablePath(tableDef(Table::WDATA)) + ".DBF");
  mode_t mode;
  if (::stat(wdata.c_str(), &wd) == 0) {
    mode = wd.st_mode & 0666;
    if (::chown(file.c_str(), uid_t(-1), wd.st_gid) != 0) {
      // Not a member of WDATA's group: the folder's group stays.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::chmod(file.c_str(), mode | 0660);
}

// Creates the empty table and its index in a private folder beside the
// table, then links them into place: another station either finds no table
// or a whole one, and when two create it at once the first one's stays.
void create() {
  const std::string dir = xb::resolvePath(folder().empty() ? std::string(".") : folder());
  std::string tmpl = (std::filesystem::path(dir) / ".worigin-XXXXXX").string();
  if (!::mkdtemp(tmpl.data()))
    throw xb::Error(xb::EG_CREATE, "cannot create table", tablePath() + ".DBF", "DBFNTX", 0, errno);
  const std::filesystem::path tmp(tmpl);
  auto cleanup = [&] {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  };
  try {
    const std::string dbf = (tmp / (std::string(kName) + ".DBF")).string();
    const std::string ntx = (tmp / (std::string(kName) + ".NTX")).string();
    xb::createTable(dbf, fields());
    {
      xb::WorkAreas ws;
      ws.select(1);
      if (!ws.use(dbf, kAlias, /*exclusive=*/true))
        throw xb::Error(xb::EG_CREATE, "cannot create table", dbf, "DBFNTX");
      ws.current().createIndex(ntx, kKey);
      ws.closeAll();
    }
    shareLikeWdata(dbf);
    shareLikeWdata(ntx);
    const std::string finalDbf = xb::resolvePath(tablePath() + ".DBF");
    const std::string finalNtx = xb::resolvePath(ntxPath());
    // The index first: a table is there only once both are.
    if (!xb::fileExists(finalDbf)) {
      if (::link(ntx.c_str(), finalNtx.c_str()) != 0 && errno == EEXIST &&
          !xb::fileExists(finalDbf))
        std::filesystem::rename(ntx, finalNtx);  // one left by a creation that stopped half way
      if (::link(dbf.c_str(), finalDbf.c_str()) != 0 && errno != EEXIST)
        throw xb::Error(xb::EG_CREATE, "cannot create table", finalDbf, "DBFNTX", 0, errno);
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

// Opens the table shared in a private set of work areas with its index as
// the order, then runs `fn` on it. `make`: create the table when missing;
// without it a missing table gives false and `fn` is not run.
bool withTable(bool make, double limit, const std::function<bool(xb::WorkAreas&, xb::WorkArea&)>& fn) {
  if (!tableExists()) {
    if (!make) return false;
    create();
  }
  xb::WorkAreas ws;
  ws.select(1);
  if (!NET_USE(ws, tablePath(), /*exclusive=*/false, limit == 0 ? kOpenLimit : limit, kAlias))
    throw xb::Error(xb::EG_OPEN, "Open error", tablePath() + ".DBF", "DBFNTX");
  xb::WorkArea& w = ws.current();
  if (!xb::fileExists(ntxPath())) {
    // The index went missing: read in file order rather than not at all.
    w.clearIndexes();
  } else {
    w.setIndex(ntxPath());
  }
  bool r = false;
  try {
    r = fn(ws, w);
  } catch (...) {
    ws.unlockAll();
    ws.closeAll();
    throw;
  }
  ws.unlockAll();
  ws.closeAll();
  return r;
}

bool find(xb::WorkArea& w, const Key& k) {
  const std::string key = keyText(k);
  if (w.hasIndex()) return w.seek(std::string_view(key));
  for (w.goTop(); !w.eof(); w.skip(1))
    if (keyText(Key{w.get("DATE").dateValue(), w.get("TIME").str(), w.get("TICKET").str()}) == key)
      return true;
  return false;
}

void putKey(xb::WorkArea& w, const Key& k) {
  w.put("DATE", xb::Value::date(k.date));
  w.put("TIME", xb::Value::text(k.time));
  w.put("TICKET", xb::Value::text(k.ticket));
}

// Takes the current entry out of every search: its key is blanked (no
// weighing has a blank date) and it is marked for the next pack.
void drop(xb::WorkArea& w) {
  putKey(w, Key{});
  w.markDeleted();
  w.commit();
}

char letter(const xb::Value& v) {
  const xb::Bytes s = v.str();
  return s.empty() ? kNone : s[0];
}

}  // namespace

bool Key::operator==(const Key& o) const { return keyText(*this) == keyText(o); }

Key keyOf(const xb::WorkArea& w) {
  return Key{w.get("DATE").dateValue(), w.get("TIME").str(), w.get("TICKET").str()};
}

std::string tablePath() { return folder() + kName; }

bool record(const Key& key, const Entry& e, double limit) {
  return withTable(true, limit, [&](xb::WorkAreas& ws, xb::WorkArea& w) {
    if (find(w, key)) {
      if (!REC_LOCK(ws, limit)) return false;
    } else {
      // Under the table lock, so that two stations never add the same weighing twice.
      if (!FIL_LOCK(ws, limit)) return false;
      if (find(w, key)) {
        if (!w.lockRecord()) return false;
      } else {
        if (!w.append()) return false;
        putKey(w, key);
      }
    }
    w.put("TARE", xb::Value::number(e.tare, 10, 3));
    w.put("TAREORG", xb::Value::text(xb::Bytes(1, e.tareOrigin)));
    w.put("GROSS", xb::Value::number(e.gross, 10, 3));
    w.put("GROSSORG", xb::Value::text(xb::Bytes(1, e.grossOrigin)));
    w.put("STAFF", xb::Value::text(e.staff));
    w.commit();
    return true;
  });
}

std::optional<Entry> lookup(const Key& key) {
  std::optional<Entry> out;
  if (key.date.blank()) return out;  // no weighing (the end of WDATA); dropped entries have this key
  withTable(false, 0, [&](xb::WorkAreas&, xb::WorkArea& w) {
    if (!find(w, key)) return false;
    out = Entry{w.get("TARE").num(), letter(w.get("TAREORG")), w.get("GROSS").num(),
                letter(w.get("GROSSORG")), xb::rtrim(w.get("STAFF").str())};
    return true;
  });
  return out;
}

Marks marksFor(const Key& key, double tare, double gross) {
  Marks m;
  if (auto e = lookup(key)) {
    if (sameWeight(e->tare, tare)) m.tare = e->tareOrigin;
    if (sameWeight(e->gross, gross)) m.gross = e->grossOrigin;
  }
  return m;
}

Marks marksOf(const xb::WorkArea& w) {
  if (w.eof()) return {};
  return marksFor(keyOf(w), w.get("TARE").num(), w.get("GROSS").num());
}

bool rename(const Key& from, const Key& to, double limit) {
  if (from == to) return lookup(from).has_value();
  return withTable(false, limit, [&](xb::WorkAreas& ws, xb::WorkArea& w) {
    if (!find(w, from)) return false;
    if (!FIL_LOCK(ws, limit)) return false;
    // An entry left under the new key (a weighing of that key removed while
    // its entry stayed) would be found first: it goes.
    while (find(w, to)) drop(w);
    if (!find(w, from)) return false;
    putKey(w, to);
    w.commit();
    return true;
  });
}

bool remove(const Key& key, double limit) {
  return withTable(false, limit, [&](xb::WorkAreas& ws, xb::WorkArea& w) {
    if (!find(w, key)) return false;
    if (!FIL_LOCK(ws, limit)) return false;
    bool any = false;
    while (find(w, key)) {
      drop(w);
      any = true;
    }
    return any;
  });
}

namespace {

Entry entryOf(const xb::WorkArea& w) {
  return Entry{w.get("TARE").num(), letter(w.get("TAREORG")), w.get("GROSS").num(), letter(w.get("GROSSORG")),
               xb::rtrim(w.get("STAFF").str())};
}

void putEntry(xb::WorkArea& w, const Entry& e) {
  w.put("TARE", xb::Value::number(e.tare, 10, 3));
  w.put("TAREORG", xb::Value::text(xb::Bytes(1, e.tareOrigin)));
  w.put("GROSS", xb::Value::number(e.gross, 10, 3));
  w.put("GROSSORG", xb::Value::text(xb::Bytes(1, e.grossOrigin)));
  w.put("STAFF", xb::Value::text(e.staff));
}

bool hasLayout(const xb::WorkArea& w) {
  for (const xb::FieldDef& f : fields())
    if (w.fieldPos(f.name) < 0) return false;
  return true;
}

// Every entry of `w` not marked deleted, in record order (no index), with the
// table on its record: fn(key, entry).
template <class Fn>
void eachRecord(xb::WorkArea& w, Fn fn) {
  const uint32_t count = w.recCount();
  for (uint32_t r = 1; r <= count; ++r) {
    w.go(r);
    if (w.eof()) break;
    if (!w.deleted()) fn(keyOf(w), entryOf(w));
  }
}

}  // namespace

void forEachEntry(const std::function<void(const Key&, const Entry&)>& fn, xb::Date from, xb::Date to) {
  withTable(false, 0, [&](xb::WorkAreas&, xb::WorkArea& w) {
    const bool all = from.blank() && to.blank();
    const std::string last = all ? std::string() : xb::dtos(to);
    if (all || !w.hasIndex()) {
      w.goTop();
    } else {
      w.seek(std::string_view(xb::dtos(from)), /*soft=*/true);
    }
    for (; !w.eof(); w.skip(1)) {
      if (w.deleted()) continue;
      const Key k = keyOf(w);
      if (k.date.blank()) continue;
      if (!all) {
        const std::string d = xb::dtos(k.date);
        if (d < xb::dtos(from)) continue;
        if (d > last) {
          if (w.hasIndex()) break;
          continue;
        }
      }
      fn(k, entryOf(w));
    }
    return true;
  });
}

size_t removeAll(const std::vector<Key>& keys, double limit) {
  if (keys.empty()) return 0;
  size_t n = 0;
  withTable(false, limit, [&](xb::WorkAreas& ws, xb::WorkArea& w) {
    if (!FIL_LOCK(ws, limit)) return false;
    for (const Key& k : keys)
      while (!k.date.blank() && find(w, k)) {
        drop(w);
        ++n;
      }
    return true;
  });
  return n;
}

size_t recordAll(const Entries& entries, double limit) {
  if (entries.empty()) return 0;
  size_t n = 0;
  withTable(true, limit, [&](xb::WorkAreas& ws, xb::WorkArea& w) {
    if (!FIL_LOCK(ws, limit)) return false;
    for (const auto& [k, e] : entries) {
      if (k.date.blank()) continue;
      if (find(w, k)) {
        const Entry was = entryOf(w);
        if (sameWeight(was.tare, e.tare) && sameWeight(was.gross, e.gross)) continue;
      } else {
        if (!w.append()) return false;
        putKey(w, k);
      }
      putEntry(w, e);
      w.commit();
      ++n;
    }
    return true;
  });
  return n;
}

bool pack(const std::function<bool(const Key&, const Entry&)>& keep, double limit) {
  if (!tableExists()) return true;
  xb::WorkAreas ws;
  ws.select(1);
  if (!NET_USE(ws, tablePath(), /*exclusive=*/true, limit, kAlias)) return false;
  xb::WorkArea& w = ws.current();
  try {
    // Each entry to go is dropped first (its own commit): a stop before the
    // pack below leaves entries that are either kept whole or out of every search.
    w.clearIndexes();
    eachRecord(w, [&](const Key& k, const Entry& e) {
      if (k.date.blank() || !keep(k, e)) drop(w);
    });
    w.commit();
    if (xb::fileExists(ntxPath())) {
      const std::string ip = xb::resolvePath(ntxPath());
      xb::markIndexUnfinished(ip);
      w.pack();
      w.createIndex(ip, kKey);
    } else {
      w.pack();
      w.createIndex(xb::resolvePath(ntxPath()), kKey);
    }
    w.commit();
  } catch (...) {
    ws.closeAll();
    throw;
  }
  ws.closeAll();
  return true;
}

void writeCopy(const std::string& path, const Entries& entries) {
  const std::string target = xb::resolvePath(path);
  const std::string tmp = xb::tempBeside(target, ".tmp");
  try {
    xb::createTable(tmp, fields());
    {
      xb::WorkAreas ws;
      ws.select(1);
      if (!ws.use(tmp, "ORIGCOPY", /*exclusive=*/true))
        throw xb::Error(xb::EG_CREATE, "cannot create table", tmp, "DBFNTX");
      xb::WorkArea& w = ws.current();
      std::string rec;
      for (const auto& [k, e] : entries) {
        rec = w.blankRecord();
        w.putField(rec, w.fieldPos("DATE"), xb::Value::date(k.date));
        w.putField(rec, w.fieldPos("TIME"), xb::Value::text(k.time));
        w.putField(rec, w.fieldPos("TICKET"), xb::Value::text(k.ticket));
        w.putField(rec, w.fieldPos("TARE"), xb::Value::number(e.tare, 10, 3));
        w.putField(rec, w.fieldPos("TAREORG"), xb::Value::text(xb::Bytes(1, e.tareOrigin)));
        w.putField(rec, w.fieldPos("GROSS"), xb::Value::number(e.gross, 10, 3));
        w.putField(rec, w.fieldPos("GROSSORG"), xb::Value::text(xb::Bytes(1, e.grossOrigin)));
        w.putField(rec, w.fieldPos("STAFF"), xb::Value::text(e.staff));
        w.appendRecord(rec);
      }
      w.commit();
      ws.closeAll();
    }
    xb::replaceFile(tmp, target);
  } catch (...) {
    xb::removeFile(tmp);
    throw;
  }
}

Entries readCopy(const std::string& path) {
  Entries out;
  if (!xb::fileExists(path)) return out;
  xb::WorkAreas ws;
  ws.select(1);
  if (!NET_USE(ws, path, /*exclusive=*/false, kOpenLimit, "ORIGCOPY"))
    throw xb::Error(xb::EG_OPEN, "Open error", path, "DBFNTX");
  xb::WorkArea& w = ws.current();
  if (hasLayout(w)) {
    eachRecord(w, [&](const Key& k, const Entry& e) {
      if (!k.date.blank()) out.emplace_back(k, e);
    });
  }
  ws.closeAll();
  return out;
}

std::string thaiMark(char origin) {
  switch (origin) {
    case kStable: return "ชั่ง";
    case kMoving: return "ไม่นิ่ง";
    case kTyped: return "พิมพ์";
    case kCarried: return "ยกมา";
    case kPreset: return "ตั้งไว้";
    case kDemo: return "สาธิต";
    default: return "";
  }
}

std::string ticketMark(char origin, bool tare) {
  switch (origin) {
    case kMoving: return "M";
    case kTyped: return tare ? "PT" : "MAN";
    case kCarried: return tare ? "PT" : "C";
    case kPreset: return "PT";
    case kDemo: return "DEMO";
    default: return "";
  }
}

void registerFunctions() {
  static std::once_flag once;
  std::call_once(once, [] {
    xb::registerFunction("WORIGIN", [](xb::EvalContext& ctx, std::span<xb::Value> a) {
      if (a.empty() || !a[0].isText() || a[0].str().empty() ||
          (a.size() > 1 && !a[1].isLogical()))
        throw xb::Error(xb::EG_ARG, "Argument error", "WORIGIN");
      const char which = char(std::toupper(static_cast<unsigned char>(a[0].str()[0])));
      if (which != 'T' && which != 'G') throw xb::Error(xb::EG_ARG, "Argument error", "WORIGIN");
      const bool thai = a.size() > 1 && a[1].boolean();
      // The weighing is the current record of whichever table holds one (a
      // report's work table holds copies of WDATA's records, found by their
      // key just the same), else WDATA's current record.
      xb::Value date, time, ticket, tare, gross;
      auto weighingOf = [&](std::string_view alias) {
        return ctx.getField(alias, "DATE", date) && ctx.getField(alias, "TIME", time) &&
               ctx.getField(alias, "TICKET", ticket) && ctx.getField(alias, "TARE", tare) &&
               ctx.getField(alias, "GROSS", gross) && date.isDate();
      };
      if (!weighingOf("") && !weighingOf("WDATA"))
        throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", "WDATA");
      const Marks m = marksFor(Key{date.dateValue(), time.str(), ticket.str()}, tare.num(), gross.num());
      const char o = which == 'T' ? m.tare : m.gross;
      return xb::Value::text(thai ? xb::fromUtf8(thaiMark(o)) : xb::Bytes(ticketMark(o, which == 'T')));
    });
  });
}

}  // namespace data::origins
