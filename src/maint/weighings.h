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
#include <string>

#include "xbase/date.h"
#include "xbase/workarea.h"

namespace maint {

using Progress = std::function<void(uint32_t done, uint32_t total)>;

// The fields a restore copies from a backup record; the others of a restored
// weighing (the print counter among them) start empty.
const std::vector<std::string>& restoredFields();

// Writes `backupPath` (replacing a file of that name) with the fields of the
// weighing table `wdata` (opened with its index on date, time and ticket) and
// a copy of every weighing dated from..to that is not marked deleted, in index
// order. Returns the number copied.
uint32_t backupRange(xb::WorkArea& wdata, const std::string& backupPath, xb::Date from, xb::Date to,
                     const Progress& progress = {});

// Removes for good, from the weighing table opened exclusively, every weighing
// dated from..to and every weighing marked deleted, whatever its date, and
// rebuilds its index. Returns the number removed.
uint32_t deleteRange(xb::WorkArea& wdata, xb::Date from, xb::Date to, const Progress& progress = {});

// Adds to the weighing table (opened exclusively with its index on date, time
// and ticket) every unmarked record of `source` whose date, time and ticket no
// weighing of the table has, marked or not; copies restoredFields(). Returns
// the number added. A source without one of those fields is an EG_NOFIELD
// error before anything is written.
uint32_t restoreBackup(xb::WorkArea& wdata, xb::WorkArea& source, const Progress& progress = {});

}  // namespace maint
