#pragma once
// Where each weight of a weighing came from, kept in a table of its own
// beside WDATA, in the same data folder:
//
//   WOrigin.DBF, index WOrigin.NTX on "dtos(date)+time+ticket" (WDATA's key)
//     DATE      D 8     the weighing's date   )
//     TIME      C 8     the weighing's time   ) the weighing's key in WDATA
//     TICKET    C 10    the weighing's ticket )
//     TARE      N 10.3  the tare the origin was recorded for
//     TAREORG   C 1     its origin (the letters below)
//     GROSS     N 10.3  the gross the origin was recorded for
//     GROSSORG  C 1     its origin
//     STAFF     C 6     who saved it
//
// Stations that know nothing of this table go on sharing WDATA as before:
// nothing here changes WDATA, its index or its record order. An entry is
// found by the weighing's own key, not by record number (a pack renumbers
// WDATA), and an origin only holds while the weight it was recorded for is
// still the weight in WDATA: a weighing another station changed (or one whose
// date, time or ticket another station corrected without moving its entry)
// shows no origin rather than a wrong one. A correction of date, time or
// ticket moves the entry with rename().
//
// The table is created on first need (a site made before it existed has
// none), with the mode and group of WDATA.DBF and group write added, so every
// operator's account can write it. Reading a site without the table finds
// nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xbase/date.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace data::origins {

// One-letter origin codes as stored.
inline constexpr char kNone = ' ';     // unknown: weighed before origins were kept, or changed since
inline constexpr char kStable = 'S';   // read from the scale at rest
inline constexpr char kMoving = 'M';   // read while moving (a user with right 8 confirmed it)
inline constexpr char kTyped = 'T';    // typed by hand
inline constexpr char kCarried = 'C';  // carried over from the record on display (Misc/Default "1")
inline constexpr char kPreset = 'P';   // set by the Condition/Tare expression (a preset tare)
inline constexpr char kDemo = 'D';     // made up by the demonstration reader (LiveScale N)

// A weighing as WDATA's key names it.
struct Key {
  xb::Date date;
  xb::Bytes time;    // cp874; compared blank-filled to 8
  xb::Bytes ticket;  // cp874; compared blank-filled to 10
  bool operator==(const Key&) const;
};
// The key of the current record of a WDATA work area.
Key keyOf(const xb::WorkArea& wdata);
// The key as WOrigin's index (and WDATA's, "dtos(date)+time+ticket") holds it.
std::string keyText(const Key& key);

struct Entry {
  double tare = 0;
  char tareOrigin = kNone;
  double gross = 0;
  char grossOrigin = kNone;
  xb::Bytes staff;  // cp874
};

// Folder prefix of the table (WDATA's folder, Assign/Data) and its base path.
std::string tablePath();

// Writes (or replaces) the entry of weighing `key`; creates the table when
// the site has none. Waits up to `limit` seconds (0: as long as it takes) for
// a lock another station holds; false when that ran out (nothing written).
// Throws xb::Error when the table cannot be created or opened.
bool record(const Key& key, const Entry& entry, double limit = 0);

// The entry of weighing `key` as stored; nullopt when there is none (or no table).
std::optional<Entry> lookup(const Key& key);

// The origins of the weights `tare` and `gross` of weighing `key`: each
// letter as stored when the stored weight is still that weight, kNone
// otherwise (and when there is no entry).
struct Marks {
  char tare = kNone, gross = kNone;
};
Marks marksFor(const Key& key, double tare, double gross);
// The same for the current record of a WDATA work area.
Marks marksOf(const xb::WorkArea& wdata);

// Moves the entry of `from` to `to` (a correction changed date, time or
// ticket); an entry already under `to` is replaced. True when there was one
// to move. False also when `limit` ran out.
bool rename(const Key& from, const Key& to, double limit = 0);

// Removes the entry of `key` (the weighing itself is gone for good). True
// when there was one.
bool remove(const Key& key, double limit = 0);

// ---- Whole-table work (maintenance, head office) --------------------------------

using Entries = std::vector<std::pair<Key, Entry>>;

// Every entry still under a weighing's key, in key order, with its date in
// from..to (both blank: every entry). Nothing when the site has no table.
void forEachEntry(const std::function<void(const Key&, const Entry&)>& fn, xb::Date from = {},
                  xb::Date to = {});

// Removes the entries of `keys` (weighings gone for good) in one open under
// the table lock. Returns how many went; false-like 0 also when the lock did
// not come within `limit` (the entries stay: they only count while their
// weighing's key and weights are there).
size_t removeAll(const std::vector<Key>& keys, double limit);

// Writes `entries` in one open: an entry replaces the one stored under its
// key unless that one holds the same weights (it is as current). Creates the
// table when missing. Returns how many were written; 0 when the lock did not
// come within `limit`.
size_t recordAll(const Entries& entries, double limit);

// Packs the table with the table alone: the entries for which keep() is
// false are dropped, then every dropped entry leaves the file and the index is
// built afresh. False when stations held the table longer than `limit`
// (nothing changed); true when the site has no table.
bool pack(const std::function<bool(const Key&, const Entry&)>& keep, double limit);

// A copy of some entries in a table of the origins' layout at `path` (no
// index), written beside it and renamed into place.
void writeCopy(const std::string& path, const Entries& entries);
// The entries of such a copy; empty when the file is not there or is not a
// table of that layout. Throws xb::Error when it cannot be read.
Entries readCopy(const std::string& path);

// The short Thai mark the screen shows beside a weight ("" for kNone), UTF-8.
std::string thaiMark(char origin);
// The mark a ticket prints beside a weight: "" for a weight read at rest or
// unknown, "M" moving, "T" typed ("PT" for a typed tare, the trade's mark of
// a preset tare), "C" carried, "PT" preset tare, "DEMO" demonstration.
std::string ticketMark(char origin, bool tare);

// Registers WORIGIN(cWhich [, lThai]) for expressions (ticket layouts,
// reports): the mark of the tare ('T') or the gross ('G') of the weighing in
// the current table's current record when that table has WDATA's DATE, TIME,
// TICKET, TARE and GROSS (a report's work table of copied weighings), else of
// WDATA's current record; ticketMark() (or thaiMark() when lThai is .T.). Called by
// registerAccessFunctions(); safe to call more than once.
void registerFunctions();

}  // namespace data::origins
