/*
 * Lines a site table's records up against the list from the last run. recordHash() hashes each
 * record; align() walks the old and new lists in order, matching equal hashes and settling the
 * stretches between them. alignBlocks() runs align() only over blocks whose digests changed.
 * packEntries() and unpackEntries() convert the list to and from its stored bytes, and
 * blockDigest() sums up one block of it for the change check. nextId is passed by reference, so
 * each new identity drawn advances the caller's counter.
 */
#include "hq/align.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hq {

uint64_t recordHash(const char* p, size_t n) {
  // 8 bytes a step, each mixed by a multiply and a rotation; the length
  // seeds it. Fast enough to hash a million records in a fraction of a second.
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ULL, k2 = 0xC2B2AE3D27D4EB4FULL;
  uint64_t h = k1 ^ (uint64_t(n) * k2);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w *= k2;
    w = (w << 31) | (w >> 33);
    h ^= w * k1;
    h = ((h << 27) | (h >> 37)) * 5 + 0x52DCE729;
  }
  // The last n % 8 bytes are packed little-endian into w; with none left w is 0 and the XOR below
  // changes nothing.
  uint64_t w = 0;
  for (size_t s = 0; i < n; ++i, s += 8) w |= uint64_t(static_cast<unsigned char>(p[i])) << s;
  h ^= ((w * k2) << 31 | (w * k2) >> 33) * k1;
  // The closing shifts and multiplies spread every input bit over the whole result.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

std::string packEntries(const std::vector<Entry>& e) {
  // 17 bytes per entry: the id and the hash as 8 little-endian bytes each, then 1 if marked or 0.
  std::string out(e.size() * 17, '\0');
  char* p = out.data();
  for (const Entry& x : e) {
    for (int b = 0; b < 8; ++b) *p++ = char(x.id >> (8 * b));
    for (int b = 0; b < 8; ++b) *p++ = char(x.hash >> (8 * b));
    *p++ = x.marked ? 1 : 0;
  }
  return out;
}

std::vector<Entry> unpackEntries(std::string_view bytes) {
  // Bytes short of a full 17 at the end are ignored; entries start zeroed so the ORs below build
  // the values.
  std::vector<Entry> out(bytes.size() / 17);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (Entry& x : out) {
    for (int b = 0; b < 8; ++b) x.id |= uint64_t(*p++) << (8 * b);
    for (int b = 0; b < 8; ++b) x.hash |= uint64_t(*p++) << (8 * b);
    x.marked = *p++ != 0;
  }
  return out;
}

Alignment align(const std::vector<Entry>& before, const std::vector<Entry>& now, const std::vector<bool>& present,
                uint64_t& nextId) {
  Alignment a;
  a.entries = now;
  // The two sequences without the empty record numbers.
  std::vector<uint32_t> o, n;  // indexes into before / now
  o.reserve(before.size());
  n.reserve(now.size());
  // Old slots with id 0 and new slots not present are left out, so i and j below count real
  // records only, and o and n map them back to list positions.
  for (uint32_t i = 0; i < before.size(); ++i)
    if (before[i].id) o.push_back(i);
  for (uint32_t j = 0; j < now.size(); ++j)
    if (present[j]) n.push_back(j);

  auto same = [&](size_t i, size_t j) {
    a.entries[n[j]].id = before[o[i]].id;
  };
  auto changed = [&](size_t i, size_t j) {
    a.entries[n[j]].id = before[o[i]].id;
    a.changed.push_back(n[j]);
  };
  auto added = [&](size_t j) {
    a.entries[n[j]].id = nextId++;
    a.added.push_back(n[j]);
  };
  auto removed = [&](size_t i) { a.removed.push_back(before[o[i]].id); };

  // A gap between anchors: old [i0, i1) against new [j0, j1).
  auto gap = [&](size_t i0, size_t i1, size_t j0, size_t j1) {
    // Extra old records are dropped, marked ones from the front first, then unmarked ones from the
    // back. Example: 5 old against 3 new with old 1 marked drops old 1 and old 4, pairing 0, 2 and
    // 3 with the three new records.
    size_t drop = i1 - i0 > j1 - j0 ? (i1 - i0) - (j1 - j0) : 0;
    std::vector<bool> gone(i1 - i0, false);
    for (size_t i = i0; i < i1 && drop; ++i)
      if (before[o[i]].marked) gone[i - i0] = true, --drop;
    for (size_t i = i1; i > i0 && drop; --i)
      if (!gone[i - 1 - i0]) gone[i - 1 - i0] = true, --drop;
    size_t j = j0;
    for (size_t i = i0; i < i1; ++i) {
      if (gone[i - i0]) removed(i);
      else changed(i, j++);
    }
    for (; j < j1; ++j) added(j);
  };

  // The old hashes sorted, with their positions: made only when a gap needs
  // an anchor looked up (a run with corrections only in place never does).
  std::vector<std::pair<uint64_t, uint32_t>> sorted;
  auto anchorAfter = [&](size_t i, size_t j, size_t& ai, size_t& aj) {
    if (sorted.empty()) {
      sorted.reserve(o.size());
      for (uint32_t k = 0; k < o.size(); ++k) sorted.emplace_back(before[o[k]].hash, k);
      std::sort(sorted.begin(), sorted.end());
    }
    for (size_t jj = j; jj < n.size(); ++jj) {
      const uint64_t h = now[n[jj]].hash;
      // lower_bound on (h, i) finds the first old record with hash h at position i or later, so an
      // anchor never points back; the first new record from j that has such a match becomes the
      // anchor.
      auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(h, uint32_t(i)));
      if (it != sorted.end() && it->first == h) {
        ai = it->second;
        aj = jj;
        return true;
      }
    }
    return false;
  };

  size_t i = 0, j = 0;
  while (i < o.size() && j < n.size()) {
    if (before[o[i]].hash == now[n[j]].hash) {
      same(i++, j++);
      continue;
    }
    // A record changed in place: the next ones agree again.
    if (i + 1 < o.size() && j + 1 < n.size() && before[o[i + 1]].hash == now[n[j + 1]].hash) {
      changed(i++, j++);
      continue;
    }
    size_t ai, aj;
    // With no later anchor the loop stops, and the closing gap settles everything left on both
    // sides.
    if (!anchorAfter(i, j, ai, aj)) break;
    gap(i, ai, j, aj);
    i = ai;
    j = aj;
  }
  gap(i, o.size(), j, n.size());
  return a;
}

uint64_t blockDigest(const Entry* e, size_t n) {
  std::string bytes(n * 9, '\0');
  char* p = bytes.data();
  for (size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 8; ++b) *p++ = char(e[i].hash >> (8 * b));
    *p++ = e[i].marked ? 1 : 0;
  }
  const uint64_t d = recordHash(bytes.data(), bytes.size());
  // 0 is reserved for an unknown digest, so a zero result becomes 1.
  return d ? d : 1;
}

BlockAlignment alignBlocks(const std::vector<uint64_t>& oldDigests,
                           const std::function<std::vector<Entry>(const std::vector<uint32_t>&)>& load,
                           const std::vector<Entry>& now, const std::vector<bool>& present, uint64_t& nextId,
                           uint32_t block) {
  BlockAlignment out;
  out.entries.resize(now.size());
  // The new block count rounds up: 10000 records in blocks of 4096 make 3 blocks, the last holding
  // 1808 entries.
  const size_t oldBlocks = oldDigests.size(), nowBlocks = (now.size() + block - 1) / block;
  const size_t blocks = std::max(oldBlocks, nowBlocks);
  for (size_t b = 0; b < nowBlocks; ++b)
    out.digests.push_back(blockDigest(now.data() + b * block, std::min<size_t>(block, now.size() - b * block)));
  // A block past the end of either list never counts as the same, so a table that grew or shrank
  // always reaches the fallback at the end of the loop.
  auto same = [&](size_t b) { return b < oldBlocks && b < nowBlocks && oldDigests[b] == out.digests[b]; };
  // Old blocks [b0, b1) against the records of new blocks [b0, n1).
  auto alignFrom = [&](size_t b0, size_t b1, size_t n1, uint64_t& next) {
    std::vector<uint32_t> want;
    for (size_t b = b0; b < b1; ++b) want.push_back(uint32_t(b));
    const std::vector<Entry> before = want.empty() ? std::vector<Entry>{} : load(want);
    // The last new block may be partial, so the slice is clipped at now.size().
    const size_t from = b0 * block, to = std::min(now.size(), n1 * block);
    const std::vector<Entry> mine(now.begin() + long(from), now.begin() + long(to));
    const std::vector<bool> here(present.begin() + long(from), present.begin() + long(to));
    return align(before, mine, here, next);
  };
  auto take = [&](const Alignment& a, size_t b0, size_t n1) {
    const uint32_t from = uint32_t(b0 * block);
    // Indexes from align() are local to the slice and are shifted here by the slice's first record
    // number.
    std::copy(a.entries.begin(), a.entries.end(), out.entries.begin() + from);
    for (uint32_t i : a.added) out.added.push_back(from + i);
    for (uint32_t i : a.changed) out.changed.push_back(from + i);
    out.removed.insert(out.removed.end(), a.removed.begin(), a.removed.end());
    for (size_t b = b0; b < n1; ++b) out.write.push_back(uint32_t(b));
  };
  for (size_t b = 0; b < blocks;) {
    if (same(b)) {
      ++b;
      continue;
    }
    // The stretch [b, e) of changed blocks ends at the next unchanged block. When it runs to the
    // end, no unchanged block follows it, and the whole rest is lined up at once.
    size_t e = b + 1;
    while (e < blocks && !same(e)) ++e;
    if (e < blocks) {
      // Full blocks on both sides: corrections and marks stay where they are.
      uint64_t next = nextId;
      // This attempt draws from a copy of nextId, so identities given out by a rejected attempt
      // are not consumed; an accepted attempt added none.
      const Alignment a = alignFrom(b, e, e, next);
      // Accepted only if every record stayed in place, with no additions and no removals in the
      // stretch.
      if (a.added.empty() && a.removed.empty()) {
        take(a, b, e);
        b = e;
        continue;
      }
    }
    // Otherwise the rest of both lists from block b is lined up with the real counter, every new
    // block from b is written, and the loop ends.
    take(alignFrom(b, oldBlocks, nowBlocks, nextId), b, nowBlocks);
    break;
  }
  return out;
}

}  // namespace hq
