#include "data/access.h"

#include <sys/stat.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "data/origins.h"
#include "kit/messages.h"
#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/trace.h"

namespace data {

namespace {

// The texts the layer shows (UTF-8), in one place.
constexpr const char* kMsgNotFound = "ไม่พบแฟ้ม ";           // + description
constexpr const char* kMsgCannotOpen = "ไม่สามารถเปิดแฟ้ม ";  // + description
constexpr const char* kCaptionOpen = "ส่วนการเปิดแฟ้ม";
constexpr const char* kCauseNoAccess = ": ไม่มีสิทธิ์เข้าถึง ";  // + the file

// Long enough that a station waiting without limit does not spin a core,
// short enough that the holder's release is noticed at once.
constexpr auto kPause = std::chrono::milliseconds(3);

class Deadline {
 public:
  explicit Deadline(double limit) : limit_(limit), start_(std::chrono::steady_clock::now()) {}
  // True while another attempt is due: always without limit, otherwise while
  // the limit minus the elapsed time is greater than 0.
  bool running() const {
    if (limit_ == 0) return true;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    return limit_ - elapsed.count() > 0;
  }

 private:
  double limit_;
  std::chrono::steady_clock::time_point start_;
};

void pause() { std::this_thread::sleep_for(kPause); }

// One attempt at once, then retries until the limit runs out.
template <class Attempt>
bool retry(double limit, Attempt attempt) {
  if (attempt()) return true;
  Deadline d(limit);
  while (d.running()) {
    pause();
    if (attempt()) return true;
  }
  return false;
}

// File names come as the system writes them ("WData"); the file on disk may
// be "WDATA.DBF" or "wdata.dbf".
bool exists(const std::string& path) { return xb::fileExists(xb::resolvePath(path)); }

// True when the file cannot even be looked at: a folder on its way that this
// account may not search. Such a file is not missing; it cannot be opened.
bool hidden(const std::string& path) {
  struct stat st;
  return ::stat(xb::resolvePath(path).c_str(), &st) != 0 && (errno == EACCES || errno == EPERM);
}

// A table or index this user may not open, or an index this user may not
// write. Waiting cannot change that, so OPEN reports it at once as a table
// that cannot be opened, with the cause and the file.
bool accessDenied(const xb::Error& e) {
  constexpr int kOsAccessDenied = 5;
  if (e.genCode == xb::EG_OPEN && e.osCode == kOsAccessDenied) return true;
  return (e.genCode == xb::EG_CREATE || e.genCode == xb::EG_WRITE) &&
         (e.osCode == EACCES || e.osCode == EPERM || e.osCode == EROFS);
}

void tellNoAccess(const std::string& description, const std::string& file) {
  kit::MsgInfo(kMsgCannotOpen + description + kCauseNoAccess + file, kCaptionOpen);
}

std::atomic<bool> gSharedReadOnly{false};

void unlockCurrent(xb::WorkAreas& ws) {
  xb::WorkArea& w = ws.current();
  if (w.used()) w.unlock();
}

}  // namespace

bool NET_USE(xb::WorkAreas& ws, const std::string& file, bool exclusive, double limit,
             std::string_view alias) {
  xb::Trace trace("NET_USE");
  // Every table a layout or settings expression can see was opened here, so
  // this is the latest moment at which the layer's functions must exist.
  registerAccessFunctions();
  // The limit is tested before the first attempt: a negative one makes none.
  Deadline d(limit);
  bool first = true;
  while (d.running()) {
    if (!first) pause();
    first = false;
    ws.setNetErr(false);
    if (ws.use(file, alias, exclusive, !exclusive && gSharedReadOnly) && !ws.netErr()) return true;
  }
  return false;
}

void setSharedOpensReadOnly(bool on) { gSharedReadOnly = on; }
bool sharedOpensReadOnly() { return gSharedReadOnly; }

bool NET_USE(const std::string& file, bool exclusive, double limit, std::string_view alias) {
  return NET_USE(xb::station(), file, exclusive, limit, alias);
}

bool REC_LOCK(xb::WorkAreas& ws, double limit) {
  xb::Trace trace("REC_LOCK");
  xb::WorkArea& w = ws.current();
  // At the end of the table there is no record to lock and waiting cannot
  // bring one: without this, a wait without limit would never return.
  if (w.eof()) return false;
  return retry(limit, [&] { return w.lockRecord(); });
}
bool REC_LOCK(double limit) { return REC_LOCK(xb::station(), limit); }

bool FIL_LOCK(xb::WorkAreas& ws, double limit) {
  xb::Trace trace("FIL_LOCK");
  xb::WorkArea& w = ws.current();
  return retry(limit, [&] { return w.lockFile(); });
}
bool FIL_LOCK(double limit) { return FIL_LOCK(xb::station(), limit); }

bool ADD_REC(xb::WorkAreas& ws, double limit) {
  xb::Trace trace("ADD_REC");
  xb::WorkArea& w = ws.current();
  return retry(limit, [&] {
    ws.setNetErr(false);
    return w.append() && !ws.netErr();
  });
}
bool ADD_REC(double limit) { return ADD_REC(xb::station(), limit); }

bool OPEN(xb::WorkAreas& ws, const std::string& prefix, const std::string& name,
          std::string_view key, bool exclusive, const std::string& description,
          const std::string& indexName, std::string_view alias, double limit) {
  xb::Trace trace("OPEN");
  const std::string table = prefix + name;
  const std::string ntx = prefix + indexName + ".NTX";
  if (hidden(table + ".DBF")) {
    tellNoAccess(description, xb::resolvePath(table + ".DBF"));
    unlockCurrent(ws);
    return false;
  }
  if (!exists(table + ".DBF")) {
    kit::MsgInfo(kMsgNotFound + description, kCaptionOpen);
    unlockCurrent(ws);
    return false;
  }
  // Reopening a table that is already open reuses its work area.
  if (!ws.select(name)) ws.select(0);
  bool opened = false;
  try {
    opened = NET_USE(ws, table, exclusive, limit, alias.empty() ? std::string_view(name) : alias);
  } catch (const xb::Error& e) {
    if (!accessDenied(e)) throw;
    tellNoAccess(description, e.fileName.empty() ? xb::resolvePath(table + ".DBF") : e.fileName);
    unlockCurrent(ws);
    return false;
  }
  if (!opened) {
    kit::MsgInfo(kMsgCannotOpen + description, kCaptionOpen);
    unlockCurrent(ws);
    return false;
  }
  xb::WorkArea& w = ws.current();
  try {
    if (exclusive || !exists(ntx)) {
      w.createIndex(ntx, key);  // replaces any file of that name; becomes the only order
    } else {
      w.clearIndexes();
      w.setIndex(ntx);
    }
  } catch (const xb::Error& e) {
    if (!accessDenied(e)) throw;
    ws.close();  // a table without its order is no use to the caller
    tellNoAccess(description, e.fileName.empty() ? xb::resolvePath(ntx) : e.fileName);
    return false;
  }
  w.unlock();
  return true;
}

bool OPEN(const std::string& prefix, const std::string& name, std::string_view key, bool exclusive,
          const std::string& description, const std::string& indexName, std::string_view alias,
          double limit) {
  return OPEN(xb::station(), prefix, name, key, exclusive, description, indexName, alias, limit);
}

bool E_SEEK(xb::WorkAreas& ws, std::string_view prefix) {
  xb::Trace trace("E_SEEK");
  xb::WorkArea& w = ws.current();
  std::string key(prefix);
  // A last byte of 0xFF has no successor: keys that begin with the shorter
  // prefix and continue with 0xFF are the last of that prefix anyway, so the
  // successor of the shorter prefix is the same place.
  while (!key.empty() && static_cast<unsigned char>(key.back()) == 0xFF) key.pop_back();
  if (key.empty()) {
    w.goBottom();
    w.skip(1);
    return true;
  }
  key.back() = static_cast<char>(static_cast<unsigned char>(key.back()) + 1);
  w.seek(std::string_view(key), /*soft=*/true);
  return true;
}

bool E_SEEK(std::string_view prefix) { return E_SEEK(xb::station(), prefix); }

void registerAccessFunctions() {
  static std::once_flag once;
  origins::registerFunctions();
  std::call_once(once, [] {
    xb::registerFunction("E_SEEK", [](xb::EvalContext&, std::span<xb::Value> a) {
      if (a.empty() || !a[0].isText()) throw xb::Error(xb::EG_ARG, "Argument error", "E_SEEK");
      return xb::Value::logical(E_SEEK(a[0].str()));
    });
    xb::registerFunction("SELCOLOR", [](xb::EvalContext&, std::span<xb::Value> a) {
      if (a.empty() || !a[0].isLogical())
        throw xb::Error(xb::EG_ARG, "Argument error", "SELCOLOR");
      return xb::Value::number(SELCOLOR(a[0].boolean()));
    });
  });
}

}  // namespace data
