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
// then. Records are read through a shared mapping of the table as well;
// those of a run are brought in in the order they lie in the file before
// the run is visited, so a table not stored in index order is not read all
// over the file one record at a time.
// (A file system whose shared mappings do not follow other machines' writes
// between two locks, as some network file systems, weakens this to what
// their page cache guarantees for plain reads.)
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/workarea.h"

namespace xb {

// From the record after the current one, in the order of the controlling
// index (physical order without one), calls match with each record's bytes
// (the deletion byte first, then the fields at their offsets) until it
// returns true: that record becomes current and true is returned. At the end
// of the order the pointer stays where it was and false is returned. Marked
// records are visited too. From the end of the table nothing is visited.
bool scanForward(WorkArea& w, const std::function<bool(std::string_view record)>& match);

// The same read-ahead for walks that look at far more records than they
// keep (reports): each entry of the order in turn with its key and its
// record's bytes, without moving the work area's record pointer (go() to the
// entries worth keeping). The walk can be sent forward to a key at any time,
// so a walk over a range of the order reads only that range.
//
// A walk that goes on without being sent reads ever longer runs of entries
// (up to 65,536, each part of 512 under its own read lock, a run ending where
// the change stamp moves), and a shared table's records are read a window at
// a time, with plain reads in file order: records lying close together in
// one read, the others one by one. So a table not stored in the order's
// order costs a few passes over the file instead of a call per record, and
// the walk holds one window (of at most 65,536 records, 16 MB), not the table. A
// record's bytes are those read with its window, before the walk reaches it;
// keys are fresh as above.
class OrderReader {
 public:
  // Before the first entry of the order (physical order without an index).
  explicit OrderReader(WorkArea& w);
  ~OrderReader();
  // The next call of next() finds the first entry whose key is at least `key`
  // (a shorter key compares as a prefix). Needs an index.
  void from(std::string_view key);
  // Records are read ahead only for the entries that follow one another for
  // which wanted(key) holds: a walk that will skip some entries says which,
  // so that their records are not read. Without it every entry is wanted.
  void readAheadWhile(std::function<bool(std::string_view key)> wanted) { wanted_ = std::move(wanted); }
  // The next entry; false at the end of the order.
  bool next();
  uint32_t recno() const { return rec_; }
  std::string_view key() const { return key_; }
  size_t keySize() const;  // of the index's keys; 0 without an index
  // The current entry's record, deletion byte first; empty when the entry
  // names a record the table does not hold.
  std::string_view record();

 private:
  WorkArea& w_;
  std::string keys_;
  std::vector<uint32_t> recs_;
  size_t at_ = 0;        // entry of the run that is current
  size_t run_ = 0;       // entries asked of the next read-ahead
  uint64_t stamp_ = 0;   // the index's change stamp the run was read under
  bool fresh_ = true;    // the next read starts at key_ itself (rec 0): from() or the top
  bool ended_ = false;
  std::string key_;
  uint32_t rec_ = 0;
  std::string buf_;
  const char* cur_ = nullptr;  // the current entry's record
  bool bufValid_ = false, missing_ = false;
  bool runAtEnd_ = false;  // the run reached the end of the order
  std::function<bool(std::string_view)> wanted_;
  // The window: records of entries [winFrom_, winTo_) of the run (without an
  // index: records winFrom_.. winTo_ - 1), recLen bytes each; an empty
  // record where the table holds none.
  void fill();
  std::string win_;
  std::vector<uint8_t> winHave_;
  size_t winFrom_ = 0, winTo_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> order_;  // (record, slot), for a window's reads
  std::string span_;                                  // one read of neighbouring records
};

}  // namespace xb
