#pragma once
// The retrying access layer: every table open, record lock, file lock and
// append of the system goes through these functions, which keep trying for a
// number of seconds while another station holds what they need.
//
// Time limits are whole or fractional seconds on a monotonic clock; 0 means
// no limit (the call returns only once it succeeds) and a negative limit makes
// no attempt at all for NET_USE. Between two attempts the loops pause a few
// milliseconds so that a wait does not spin a core.
//
// Each function works on a station's work areas: the forms without a
// WorkAreas argument use xb::station(), the process-wide set; tests pass a
// second WorkAreas to play another station inside one process.
//
// Writing a shared record follows one pattern everywhere:
//   REC_LOCK(0); assign the fields; commit; unlock.
//   ADD_REC(0);  REC_LOCK(0); assign; commit; unlock.
#include <string>
#include <string_view>

#include "xbase/workarea.h"

namespace data {

// The limit OPEN and the running-number table use.
inline constexpr double kOpenLimit = 10.0;

// Opens `file` (folder prefix + base name; ".DBF" is added by the engine) in
// the current work area, shared unless `exclusive`, under `alias` (default:
// the base name). True once open; false when `limit` ran out while another
// station excluded the open. Any other failure (a missing file, a damaged
// header) is a run-time error: the engine's xb::Error passes through.
bool NET_USE(xb::WorkAreas& ws, const std::string& file, bool exclusive, double limit,
             std::string_view alias = {});

// For an account that may only read the site (a report mailed from a timer
// account): while set, every shared open of this process is read-only, so
// what a command only reads is never opened for writing. Exclusive opens (the
// work tables a run makes for itself) are not affected.
void setSharedOpensReadOnly(bool on);
bool sharedOpensReadOnly();
bool NET_USE(const std::string& file, bool exclusive, double limit, std::string_view alias = {});

// Locks the current record of the current work area (the engine releases the
// area's other record locks). One attempt first, then retries until the limit.
// False at once when the pointer is at the end of the table (no record).
bool REC_LOCK(xb::WorkAreas& ws, double limit);
bool REC_LOCK(double limit);

// Locks the whole table of the current work area.
bool FIL_LOCK(xb::WorkAreas& ws, double limit);
bool FIL_LOCK(double limit);

// Appends a blank record to the table of the current work area; on true it is
// current and locked by this station.
bool ADD_REC(xb::WorkAreas& ws, double limit);
bool ADD_REC(double limit);

// Opens prefix + name with its one index prefix + indexName + ".NTX" as the
// controlling order. The index file is built from `key` when it is missing or
// when the open is exclusive; a shared open uses an existing one unchanged.
// A missing table ("ไม่พบแฟ้ม " + description) and a table that could not be
// opened within `limit` ("ไม่สามารถเปิดแฟ้ม " + description) are reported as
// information messages under the caption "ส่วนการเปิดแฟ้ม" and give false; a
// table or index this user may not open (or an index it may not write) gets
// the second message at once, followed by the cause and the file
// (": ไม่มีสิทธิ์เข้าถึง /srv/kalmo/Userlist.DBF"), and so does a table in a
// folder this user may not enter.
// A missing table is never created. `description` is UTF-8 (it is shown, not
// stored). The opened table's work area is current on return, with no locks.
bool OPEN(xb::WorkAreas& ws, const std::string& prefix, const std::string& name,
          std::string_view key, bool exclusive, const std::string& description,
          const std::string& indexName, std::string_view alias = {}, double limit = kOpenLimit);
bool OPEN(const std::string& prefix, const std::string& name, std::string_view key, bool exclusive,
          const std::string& description, const std::string& indexName,
          std::string_view alias = {}, double limit = kOpenLimit);

// Leaves the record pointer of the current work area just behind the last
// record whose key begins with `prefix` (cp874 bytes); with an empty prefix,
// at the end of the table. Always true.
bool E_SEEK(xb::WorkAreas& ws, std::string_view prefix);
bool E_SEEK(std::string_view prefix);

// The text colour of a browse row: 255 (red in the Windows RGB encoding, red
// in the low byte) for a record marked deleted, 0 (black) otherwise.
constexpr int SELCOLOR(bool deleted) { return deleted ? 255 : 0; }

// Registers E_SEEK and SELCOLOR (and makes sure ZERO and XROUND are there) as
// functions callable from expressions. Safe to call more than once.
void registerAccessFunctions();

}  // namespace data
