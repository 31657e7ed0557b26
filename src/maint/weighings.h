#pragma once
// Moving weighings out of the weighing table and back, without the dialogs:
// backup of a date range into a backup table, removal of a date range, and
// restore of a backup table. Each works on tables its caller has opened and
// throws xb::Error when a file cannot be read or written.
//
// None of them can leave a half-done result behind, whatever moment a crash
// or a kill comes at:
//  - backup writes the backup table beside its final name and renames it into
//    place, so the file of that name is the old one or the complete new one;
//  - delete and restore write the weighing table again beside itself (the
//    weighings to keep, then those restored) and put it in place of the old
//    one in one rename while they hold it exclusively (WorkArea::rewrite): the
//    table is always either untouched or completely done, and a restore run
//    again after a kill adds exactly what the first one did not.
#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "xbase/date.h"
#include "xbase/workarea.h"

namespace maint {

// Weight origins (data/origins.h) follow their weighings through all of this:
//  - a backup writes the origins of the weighings it copies into a companion
//    table, originsCopyPath(backup), and a restore brings back those of the
//    weighings it finds in the table; a backup without one restores as
//    before, without origins;
//  - a range delete removes the entries of the weighings it removes, and the
//    pack of the weighing table (packOrigins) packs the origins too.
// The weighing table always changes first. An origin counts only while its
// weighing's key and weights are in the table, so a stop between the two
// changes can leave an entry of a weighing that is gone (found again only
// by that very weighing, restored: it is its origin) or a restored weighing
// without its origin (it shows none; the restore run again brings it), never
// a wrong origin.
std::string originsCopyPath(const std::string& backupPath);

using Progress = std::function<void(uint32_t done, uint32_t total)>;

// The fields a restore needs in a backup record and copies; the print
// counter (PRINT) is copied too when the backup has it, so that a restored
// ticket counts as printed as often as before. The others start empty.
const std::vector<std::string>& restoredFields();

// Why a file may not receive a backup.
enum class TargetProblem {
  None,
  SiteFile,  // one of the site's tables or indexes (any letter case, through links)
  InUse,     // another process (or another open of this one) holds it
};
// Checks a backup target against the tables and indexes of the site (those
// of data::allTables() in the folders cDrv1 and cDrv2, and the table and index
// of `wdata` when given) and against the locks others hold on it.
TargetProblem backupTargetProblem(const std::string& path, const xb::WorkArea* wdata = nullptr);

// Removes what killed maintenance runs left in the site's folders (cDrv1,
// cDrv2 and the backup folder cDrv3): copies beside their final name whose
// writer no longer runs.
void removeLeftovers();

// Writes `backupPath` (replacing a file of that name) with the fields of the
// weighing table `wdata` (opened with its index on date, time and ticket) and
// a copy of every weighing dated from..to that is not marked deleted, in index
// order. Returns the number copied. A target backupTargetProblem refuses is
// an EG_CREATE error before anything is written; copies that killed backups
// left in the target's folder are removed first, and a failed backup leaves
// nothing of its own.
uint32_t backupRange(xb::WorkArea& wdata, const std::string& backupPath, xb::Date from, xb::Date to,
                     const Progress& progress = {});

// After the weighing table `wdata` (opened exclusively with its index on
// date, time and ticket) was packed: the origins of the weighings no longer in
// it, or whose weights are no longer those the origins were kept for, go, and
// the origins table is packed. Waits up to `limit` seconds for the stations
// that have it open; false when that ran out (nothing changed: the next pack
// does it).
bool packOrigins(xb::WorkArea& wdata, double limit);

// Removes for good, from the weighing table opened exclusively, every weighing
// dated from..to and every weighing marked deleted, whatever its date, and
// rebuilds its index. Returns the number removed.
uint32_t deleteRange(xb::WorkArea& wdata, xb::Date from, xb::Date to, const Progress& progress = {});

// What a restore did with the records of a backup: restored, or skipped (the
// table holds that weighing already, the backup holds it twice, or the backup
// record is marked deleted). Together they are the backup's record count.
struct RestoreCounts {
  uint32_t restored = 0, skipped = 0;
};
// Adds to the weighing table (opened exclusively with its index on date, time
// and ticket) every unmarked record of `source` whose date, time and ticket no
// weighing of the table has, marked or not; copies restoredFields() and PRINT.
// A source without one of the fields restoredFields() names is an EG_NOFIELD
// error before anything is written.
RestoreCounts restoreBackup(xb::WorkArea& wdata, xb::WorkArea& source, const Progress& progress = {});

}  // namespace maint
