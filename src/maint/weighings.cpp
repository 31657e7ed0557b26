#include "maint/weighings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "data/access.h"
#include "data/origins.h"
#include "data/tables.h"

#include "xbase/dbf.h"
#include "xbase/os.h"
#include "xbase/publics.h"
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

std::string folderOfPath(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

// A folder setting ("C:\\KALMO\\", "/srv/kalmo/") as a folder name of this
// platform, without its last separator.
std::string resolvedFolder(const std::string& setting) {
  std::string f = xb::resolvePath(setting);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f.empty() ? "." : f;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether another open of the file holds a lock on it: the whole-file lock
// stations take, or a byte-range lock anywhere in it.
bool heldByOthers(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool held = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      held = errno == EWOULDBLOCK;
    } else {
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 0;  // to the end and beyond: the lock offsets lie past the data
      held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
      ::flock(fd, LOCK_UN);
    }
  }
  ::close(fd);
  return held;
}

namespace origins = data::origins;

bool originsKept() { return xb::fileExists(origins::tablePath() + ".DBF"); }

// A weighing's key, tare and gross read from its record bytes.
struct RawWeighing {
  uint32_t date, time, ticket, tare, gross;
  uint32_t timeLen, ticketLen, tareLen, grossLen;
  explicit RawWeighing(const xb::WorkArea& w) {
    auto at = [&](const char* f, uint32_t& off, uint32_t* len) {
      const int i = fieldOrThrow(w, f);
      off = w.fieldOffset(i);
      if (len) *len = uint32_t(w.field(i).len);
    };
    at("DATE", date, nullptr);
    at("TIME", time, &timeLen);
    at("TICKET", ticket, &ticketLen);
    at("TARE", tare, &tareLen);
    at("GROSS", gross, &grossLen);
  }
  origins::Key key(const char* r) const {
    return origins::Key{xb::stod(std::string_view(r + date, 8)), xb::Bytes(r + time, timeLen),
                        xb::Bytes(r + ticket, ticketLen)};
  }
  std::pair<double, double> weights(const char* r) const {
    return {xb::readNumber(std::string_view(r + tare, tareLen)), xb::readNumber(std::string_view(r + gross, grossLen))};
  }
};

bool sameWeight(double a, double b) { return a - b < 0.0005 && b - a < 0.0005; }

// Whether the weighing table (with its index on date, time and ticket) holds
// an unmarked weighing of key `k` with the tare or the gross of `e` (an entry
// that still says something about it).
bool entryStillHolds(xb::WorkArea& wdata, const origins::Key& k, const origins::Entry& e) {
  const std::string key = origins::keyText(k);
  if (!wdata.seek(std::string_view(key))) return false;
  for (; !wdata.eof() && wdata.currentKey() == key; wdata.skip(1)) {
    if (wdata.deleted()) continue;
    if (sameWeight(wdata.get("TARE").num(), e.tare) || sameWeight(wdata.get("GROSS").num(), e.gross)) return true;
  }
  return false;
}

// Whether it holds any unmarked weighing of key `k`.
bool weighingThere(xb::WorkArea& wdata, const origins::Key& k) {
  const std::string key = origins::keyText(k);
  if (!wdata.seek(std::string_view(key))) return false;
  for (; !wdata.eof() && wdata.currentKey() == key; wdata.skip(1))
    if (!wdata.deleted()) return true;
  return false;
}

}  // namespace

std::string originsCopyPath(const std::string& backupPath) { return backupPath + ".org"; }

bool packOrigins(xb::WorkArea& wdata, double limit) {
  if (!originsKept()) return true;
  return origins::pack([&](const origins::Key& k, const origins::Entry& e) { return entryStillHolds(wdata, k, e); },
                       limit);
}

TargetProblem backupTargetProblem(const std::string& path, const xb::WorkArea* wdata) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string target = xb::resolvePath(path);
  // The site's files: every table and index in both table folders.
  std::vector<std::string> folders;
  for (const char* v : {"cDrv1", "cDrv2"}) {
    std::string f = xb::alltrim(xb::publics().text(v));
    if (!f.empty()) folders.push_back(resolvedFolder(f) + "/");
  }
  std::vector<std::string> siteFiles;
  if (wdata && wdata->used()) {
    siteFiles.push_back(wdata->fileName());
    if (!wdata->indexFile().empty()) siteFiles.push_back(wdata->indexFile());
    folders.push_back(folderOfPath(wdata->fileName()) + "/");
  }
  std::set<std::string> names;  // upper-case file names
  for (const data::TableDef& d : data::allTables()) {
    names.insert(upper(std::string(d.name) + ".DBF"));
    if (*d.indexName) names.insert(upper(std::string(d.indexName) + ".NTX"));
  }
  names.insert("WORIGIN.DBF");
  names.insert("WORIGIN.NTX");
  const fs::path targetDir = fs::weakly_canonical(fs::path(folderOfPath(target)), ec);
  const std::string targetName = upper(fs::path(target).filename().string());
  for (const std::string& f : folders) {
    // By name: the same folder (through links) and a site file's name in any case.
    if (fs::equivalent(fs::path(f), targetDir, ec) && names.count(targetName)) return TargetProblem::SiteFile;
    for (const std::string& n : names) siteFiles.push_back(xb::resolvePath(f + n));
  }
  // By file: a link or another name of one of them.
  if (fs::exists(target, ec))
    for (const std::string& s : siteFiles)
      if (fs::exists(s, ec) && fs::equivalent(fs::path(s), fs::path(target), ec)) return TargetProblem::SiteFile;
  if (heldByOthers(target)) return TargetProblem::InUse;
  return TargetProblem::None;
}

void removeLeftovers() {
  std::set<std::string> done;
  for (const char* v : {"cDrv1", "cDrv2", "cDrv3"}) {
    std::string f = xb::alltrim(xb::publics().text(v));
    if (f.empty()) continue;
    std::string dir = resolvedFolder(f);
    if (done.insert(dir).second) xb::removeStaleTempsIn(dir);
  }
}

const std::vector<std::string>& restoredFields() {
  static const std::vector<std::string> f = {"CARTYPE", "COMPANY", "PRODUCT", "SUBCON", "REMARK1",
                                             "REMARK2", "REMARK3", "TICKET",  "DATE",    "TIME",
                                             "GROSS",   "TARE",    "STAFF"};
  return f;
}

uint32_t backupRange(xb::WorkArea& wdata, const std::string& backupPath, xb::Date from, xb::Date to,
                     const Progress& progress) {
  std::string path = xb::resolvePath(backupPath);
  const std::string originsPath = xb::resolvePath(originsCopyPath(path));
  for (const std::string& p : {path, originsPath}) switch (backupTargetProblem(p, &wdata)) {
    case TargetProblem::SiteFile:
      throw xb::Error(xb::EG_CREATE, "the backup would replace a table or index of the site", p, "MAINT");
    case TargetProblem::InUse:
      throw xb::Error(xb::EG_CREATE, "the backup file is in use", p, "MAINT");
    case TargetProblem::None:
      break;
  }
  xb::removeStaleTempsIn(folderOfPath(path));  // what killed backups left here
  // The origins a backup of this name had go first: a stop before the new
  // ones are written leaves a backup without origins, never one beside the
  // origins of another.
  xb::removeFileDurably(originsPath);
  // The weighings copied, with their weights, when the site keeps origins.
  const bool withOrigins = originsKept();
  const RawWeighing raw(wdata);
  std::unordered_map<std::string, std::pair<double, double>> copied;
  std::vector<xb::FieldDef> defs;
  for (int i = 0; i < wdata.fieldCount(); ++i) defs.push_back(wdata.field(i));
  const std::string tmp = xb::tempBeside(path, ".tmp");
  uint32_t n = 0;
  try {
    xb::WorkAreas ws;
    // The copy is locked from its open on (see removeStaleTemps); should
    // another run's clean-up take it in the moment before, it is made again.
    for (int tries = 0;; ++tries) {
      xb::createTable(tmp, defs);
      try {
        if (!ws.use(tmp, "BACKUP", true)) throw xb::Error(xb::EG_OPEN, "backup copy in use", tmp, "MAINT");
        break;
      } catch (const xb::Error& e) {
        if (e.osCode != 2 || tries == 2) throw;
      }
    }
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
          if (withOrigins) copied.emplace(origins::keyText(raw.key(rec.data())), raw.weights(rec.data()));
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
  if (!copied.empty()) {
    origins::Entries kept;
    origins::forEachEntry(
        [&](const origins::Key& k, const origins::Entry& e) {
          auto it = copied.find(origins::keyText(k));
          if (it != copied.end() && (sameWeight(it->second.first, e.tare) || sameWeight(it->second.second, e.gross)))
            kept.emplace_back(k, e);
        },
        from, to);
    if (!kept.empty()) origins::writeCopy(originsPath, kept);
  }
  return n;
}

uint32_t deleteRange(xb::WorkArea& wdata, xb::Date from, xb::Date to, const Progress& progress) {
  const uint32_t off = wdata.fieldOffset(fieldOrThrow(wdata, "DATE"));
  const std::string first = xb::dtos(from), last = xb::dtos(to);
  const uint32_t before = wdata.recCount();
  const bool withOrigins = originsKept();
  const RawWeighing raw(wdata);
  std::vector<origins::Key> gone;
  wdata.rewrite(
      [&](const char* r) {
        std::string_view d(r + off, 8);
        const bool keep = r[0] != '*' && (from > to || d < first || d > last);  // a blank date is below every date
        if (!keep && withOrigins) gone.push_back(raw.key(r));
        return keep;
      },
      {}, progress);
  const uint32_t removed = before - wdata.recCount();
  // Their origins go after them (see originsCopyPath), except where a
  // weighing of the same key stays (a marked copy of a live one went).
  std::erase_if(gone, [&](const origins::Key& k) { return k.date.blank() || weighingThere(wdata, k); });
  if (!gone.empty()) {
    try {
      origins::removeAll(gone, data::kOpenLimit);
    } catch (const xb::Error&) {
      // Held by a station past the limit: the entries stay without their
      // weighings, which no weighing shows; the next pack removes them.
    }
  }
  return removed;
}

RestoreCounts restoreBackup(xb::WorkArea& wdata, xb::WorkArea& source, const Progress& progress) {
  const Identity id(wdata);
  std::vector<std::pair<int, int>> copy;  // (source field, weighing field)
  for (const std::string& f : restoredFields()) copy.push_back({fieldOrThrow(source, f.c_str()), fieldOrThrow(wdata, f.c_str())});
  // The print counter as the backup has it: a restored ticket is no new one.
  if (source.fieldPos("PRINT") >= 0 && wdata.fieldPos("PRINT") >= 0)
    copy.push_back({source.fieldPos("PRINT"), wdata.fieldPos("PRINT")});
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
  RestoreCounts counts;
  for (uint32_t n = 1; n <= total; ++n) {
    source.go(n);
    if (source.eof()) break;
    ++counts.skipped;  // until it is taken
    if (source.deleted()) continue;
    std::string key = id.of(source);
    if (added.count(key) || present(key)) continue;
    --counts.skipped;
    std::string rec = wdata.blankRecord();
    for (auto [s, w] : copy) wdata.putField(rec, w, source.get(s));
    add.push_back(std::move(rec));
    added.insert(std::move(key));
    if (progress && n % 4096 == 0) progress(n, total);
  }
  counts.restored = uint32_t(add.size());
  if (!add.empty())
    wdata.rewrite([](const char*) { return true; },
                  [&](const std::function<void(const char*)>& put) {
                    for (const std::string& r : add) put(r.data());
                  });
  // The origins of the backup's weighings that the table now holds with the
  // weights they were kept for; taken whether this run restored them or an
  // earlier one stopped before this step.
  origins::Entries back = origins::readCopy(originsCopyPath(source.fileName()));
  std::erase_if(back, [&](const auto& ke) { return !entryStillHolds(wdata, ke.first, ke.second); });
  if (!back.empty()) origins::recordAll(back, data::kOpenLimit);
  return counts;
}

}  // namespace maint
