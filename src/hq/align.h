#pragma once
// Which record of a site's table is which weighing (or audit entry) of the
// head office.
//
// A site's records have no stable identity of their own: the key (date, time
// and ticket) changes with a correction, the record number with a pack or a
// range delete. What does hold is the order: a station only rewrites records
// in place, appends at the end, and a pack or range delete keeps the order of
// the records it leaves. So the head office keeps, per site table, the list it
// saw on the last run: for each record number the identity given to that
// record and a hash of its bytes. The next run lines the table's records up
// against that list in order: equal hashes are the same record (moved or
// not); between two such anchors, old records that no longer match are
// corrections of the new records standing in their place, pairwise in order,
// except that when fewer new records stand there, marked old records are the
// ones taken to have gone first (a pack removes only marked records). What is
// left over is new (appended, restored) or removed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hq {

// One record number's entry of the list kept in the database.
struct Entry {
  uint64_t id = 0;    // 0: no record here (an append never committed)
  uint64_t hash = 0;  // of the record's bytes, deletion byte included
  bool marked = false;
  bool operator==(const Entry&) const = default;
};

// The hash of a record's bytes (the program's own; stored, so it never changes).
uint64_t recordHash(const char* p, size_t n);

// The list as stored: 17 bytes per record number, little-endian.
std::string packEntries(const std::vector<Entry>& e);
std::vector<Entry> unpackEntries(std::string_view bytes);

struct Alignment {
  std::vector<Entry> entries;     // the new list, by record number (index = recno - 1)
  std::vector<uint32_t> added;    // record indexes that got a new identity
  std::vector<uint32_t> changed;  // record indexes whose identity holds other bytes now
  std::vector<uint64_t> removed;  // identities no longer at the site
};

// Lines `now` (the table's entries by record number, ids not yet known) up
// against the list of the last run; record numbers whose `present` is false
// (appends never committed) take no part and keep id 0. New identities are
// taken from nextId on.
Alignment align(const std::vector<Entry>& before, const std::vector<Entry>& now,
                const std::vector<bool>& present, uint64_t& nextId);

// The list is stored in blocks of kStateBlock record numbers, each with a
// digest of its hashes and marks, so that a run reads and writes only the
// blocks where the table changed. Fixed: stored databases hold it.
inline constexpr uint32_t kStateBlock = 4096;

// The digest of a block's entries (their hashes and marks, not their ids);
// never 0, which stands for a block whose digest is not known.
uint64_t blockDigest(const Entry* e, size_t n);

struct BlockAlignment : Alignment {
  // entries: the ids are those of the blocks in `write` (elsewhere 0).
  std::vector<uint32_t> write;     // blocks to store again, ascending
  std::vector<uint64_t> digests;  // of every block of `now`
};

// align() over the blocks that changed. `oldDigests` are the stored blocks'
// digests by block number; `load` gives the stored entries of the blocks it
// is asked for (ascending), block after block. Blocks whose digest is
// unchanged hold the same records at the same numbers and are left alone. A
// stretch of changed blocks is lined up on its own when its records all stay
// in place; otherwise (a pack, a range delete, appends at the end) the whole
// rest of the table from that stretch on is lined up against the rest of the
// list. The list keeps as many blocks as `now` fills.
BlockAlignment alignBlocks(const std::vector<uint64_t>& oldDigests,
                           const std::function<std::vector<Entry>(const std::vector<uint32_t>&)>& load,
                           const std::vector<Entry>& now, const std::vector<bool>& present, uint64_t& nextId,
                           uint32_t block = kStateBlock);

}  // namespace hq
