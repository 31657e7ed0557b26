#pragma once
// A forward walk over every record of an order, for searches that look at
// each record in turn (the weighing screen's search list).
//
// On a shared table a walk through skip() takes the index read lock and reads
// the index header at every step. This walk instead reads the index ahead: a
// run of entries under one read lock, then trusts them while the index's
// change stamp (its change counter and root) stays where the run saw it. The
// stamp is looked at before each entry is visited, through a shared mapping
// of the header page, so it costs no call into the system; when it has moved,
// the rest of the run is dropped and the walk reads again, under the lock,
// from the last entry it visited. So every key that another station committed
// before the walk reached its place is seen: a writer changes the header's
// counter before it releases the index lock, and its commit is complete only
// then. Records are read through a shared mapping of the table as well.
// (A file system whose shared mappings do not follow other machines' writes
// between two locks, as some network file systems, weakens this to what
// their page cache guarantees for plain reads.)
#include <functional>
#include <string_view>

#include "xbase/workarea.h"

namespace xb {

// From the record after the current one, in the order of the controlling
// index (physical order without one), calls match with each record's bytes
// (the deletion byte first, then the fields at their offsets) until it
// returns true: that record becomes current and true is returned. At the end
// of the order the pointer stays where it was and false is returned. Marked
// records are visited too. From the end of the table nothing is visited.
bool scanForward(WorkArea& w, const std::function<bool(std::string_view record)>& match);

}  // namespace xb
