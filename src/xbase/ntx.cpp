// NTX indexes (the classic xBase B-tree index format).
//
// Header, page 0 (1,024 bytes; integers little-endian):
//
//   offset  size  content
//   0x00    2     signature 6 (7 when a FOR condition is stored)
//   0x02    2     change counter: 1 at creation, +1 for every update made in
//                 shared mode; other stations drop their cached pages when it moves
//   0x04    4     file offset of the root page
//   0x08    4     file offset of the first free page, 0 when none
//   0x0C    2     item size = key size + 8
//   0x0E    2     key size
//   0x10    2     key decimals (numeric keys)
//   0x12    2     maximum keys per page m = floor(1022 / (key size + 10)) - 1,
//                 less one when odd
//   0x14    2     half page = m / 2 (the fewest keys a page other than the root keeps)
//   0x16    256   the key expression as given, NUL-terminated
//   0x116   1     unique flag
//   0x118   1     descending flag (always 0 here)
//   0x11A   ...   FOR condition, NUL-terminated (unused); the rest is zero
//
// Page (1,024 bytes at a multiple of 1,024):
//
//   0       2          n, the number of keys in the page
//   2       2*(m+1)    offsets[0..m]: the byte offset inside the page of the
//                      item in each logical slot. An insert shifts these
//                      entries, not the item bytes, so after inserts the table
//                      is a permutation; unused slots keep free item areas.
//   ...     items      u32 left child page (0 in a leaf), u32 record number,
//                      then the key bytes
//
// A classic B-tree: branch pages hold real keys that appear nowhere else. A
// branch with n keys has n + 1 items; item n carries only the rightmost child.
// In order: for each i < n, the subtree of item i's child, then item i; then
// the subtree of item n's child. Equal keys are kept in ascending record order.
//
// Free pages have n = 0; the child field of the item at offsets[0] links to the
// next free page, 0 ending the list.
//
// A bulk build fills every page to m keys except the last one or two of each
// level, writes the levels bottom up and the root last.
//
// Keys: C raw bytes; D "YYYYMMDD" (blank date: 8 blanks); L "T"/"F"; N the
// number zero-filled in the key size with its decimals, and for a negative
// number every digit d replaced by 0x5C - d, so that negatives sort first.
//
// Locks, shared mode (byte ranges beyond the data, as the established engines):
//   1,000,000,000 length 1: read lock (waiting) around every read through the
//   index, write lock (waiting) around every update. Under it the header is
//   read, and the cached pages are dropped when the change counter moved.
#include "xbase/ntx.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <set>

#include "xbase/dbf.h"
#include "xbase/error.h"

namespace xb {

namespace {

constexpr int kMaxDepth = 48;

uint16_t rd16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void wr16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void wr32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

Error ntxError(int code, const std::string& what, const std::string& path, int os = 0) {
  Error e(code, what, path, "DBFNTX", 0, os);
  e.fileName = path;
  return e;
}

uint32_t childOf(const unsigned char* it) { return rd32(it); }
uint32_t recOf(const unsigned char* it) { return rd32(it + 4); }

}  // namespace

int ntxMaxKeys(int keySize) {
  int m = 1022 / (keySize + 10) - 1;
  if (m & 1) --m;
  return m;
}

// Holds the index lock for the length of one operation (shared mode) and
// brings the view of the header up to date when the outermost scope starts.
struct Index::Scope {
  Index& x;
  bool outer;
  int exc;
  Scope(Index& ix, bool write) : x(ix), outer(ix.lockDepth_ == 0), exc(std::uncaught_exceptions()) {
    if (outer) {
      if (!x.excl_) x.f_.lockRange(kLockBase, 1, write && !x.ro_, true);
      x.writing_ = write;
      try {
        x.refresh();
      } catch (...) {
        if (!x.excl_) x.f_.unlockRange(kLockBase, 1);
        throw;
      }
    }
    ++x.lockDepth_;
  }
  ~Scope() {
    --x.lockDepth_;
    if (std::uncaught_exceptions() > exc) {
      // Half-done work must not stay in the cache as if it were on disk.
      x.cache_.clear();
      x.counts_.clear(), x.leafDepth_ = -1;
      x.dirty_.clear();
      x.pathStale_ = true;
      x.counter_ = uint16_t(x.counter_ - 1);  // forces a fresh header next time
      if (x.excl_) {
        try {
          x.readHeader(false);  // root and free list as they are on disk
        } catch (...) {
        }
      }
    }
    if (outer) {
      x.writing_ = false;
      if (!x.excl_) x.f_.unlockRange(kLockBase, 1);
    }
  }
};

std::unique_ptr<Index> Index::open(const std::string& path, bool exclusive, bool readOnly,
                                   bool& shareFail) {
  shareFail = false;
  auto x = std::make_unique<Index>();
  x->excl_ = exclusive;
  x->ro_ = readOnly;
  int err = x->f_.open(path, !readOnly);
  if (err) {
    if (err == ENOENT || err == ENOTDIR) throw ntxError(EG_OPEN, "index file not found", path, 2);
    if (err == EACCES || err == EPERM || err == EROFS)
      throw ntxError(EG_OPEN, "access denied", path, 5);
    throw ntxError(EG_OPEN, "cannot open index", path, err);
  }
  if (!x->f_.shareLock(exclusive)) {
    shareFail = true;
    return nullptr;
  }
  if (exclusive && !readOnly) removeStaleTemps(x->f_.path());
  if (!exclusive) x->f_.lockRange(kLockBase, 1, false, true);
  try {
    x->readHeader(true);
  } catch (...) {
    if (!exclusive) x->f_.unlockRange(kLockBase, 1);
    throw;
  }
  if (!exclusive) x->f_.unlockRange(kLockBase, 1);
  if (exclusive) {
    x->map_.map(x->f_);
    x->valid_.assign(x->map_.size() / kNtxPage, 0);
  }
  return x;
}

void Index::readHeader(bool full) {
  unsigned char h[kNtxPage];
  const std::string& p = f_.path();
  uint64_t size = f_.size();
  if (size < 2 * kNtxPage || f_.read(0, h, kNtxPage) != kNtxPage)
    throw ntxError(EG_CORRUPTION, "index file too short", p);
  sig_ = rd16(h);
  unfinished_ = sig_ == kNtxUnfinished + 6 || sig_ == kNtxUnfinished + 7;
  if (unfinished_) sig_ = uint16_t(sig_ - kNtxUnfinished);
  counter_ = rd16(h + 2);
  root_ = rd32(h + 4);
  free_ = rd32(h + 8);
  fileEnd_ = size / kNtxPage * kNtxPage;
  if (!full) return;
  itemSize_ = rd16(h + 0x0C);
  keySize_ = rd16(h + 0x0E);
  keyDec_ = rd16(h + 0x10);
  maxKeys_ = rd16(h + 0x12);
  half_ = rd16(h + 0x14);
  if ((sig_ != 6 && sig_ != 7) || keySize_ < 1 || keySize_ > 256 || itemSize_ != keySize_ + 8 ||
      maxKeys_ < 2 || 2 + 2 * (maxKeys_ + 1) + (maxKeys_ + 1) * itemSize_ > int(kNtxPage) ||
      half_ < 1 || half_ > maxKeys_ || keyDec_ > keySize_)
    throw ntxError(EG_CORRUPTION, "damaged index header", p);
  size_t el = 0;
  while (el < 256 && h[0x16 + el]) ++el;
  if (el == 0 || el == 256) throw ntxError(EG_CORRUPTION, "damaged index key expression", p);
  keyText_.assign(reinterpret_cast<const char*>(h + 0x16), el);
  unique_ = h[0x116] != 0;
  checkPageOff(root_);
}

void Index::refresh() {
  if (excl_) return;
  unsigned char h[12];
  if (f_.read(0, h, 12) != 12) throw ntxError(EG_CORRUPTION, "index file too short", f_.path());
  uint16_t c = rd16(h + 2);
  uint32_t r = rd32(h + 4), fr = rd32(h + 8);
  if (c != counter_ || r != root_ || fr != free_) {
    cache_.clear();
    counts_.clear(), leafDepth_ = -1;
    pathStale_ = true;
  }
  counter_ = c;
  root_ = r;
  free_ = fr;
  if (writing_) fileEnd_ = 0;  // learnt when a page must be added
  checkPageOff(root_);
}

void Index::checkPageOff(uint32_t off) const {
  if (off < kNtxPage || off % kNtxPage != 0)
    throw ntxError(EG_CORRUPTION, "index page offset out of range", f_.path());
}

// Checks what the readers rely on: the key count and the item offsets.
static bool pageSound(const unsigned char* p, int maxKeys, int itemSize) {
  int n = rd16(p);
  if (n > maxKeys) return false;
  for (int i = 0; i <= n; ++i) {
    int o = rd16(p + 2 + 2 * i);
    if (o < 2 || o + itemSize > int(kNtxPage)) return false;
  }
  return true;
}

const unsigned char* Index::page(uint32_t off) {
  if (!writing_ && map_.data()) {
    // Between updates the mapping shows what the file holds; during one, the
    // pages being changed live in the cache.
    if (const char* m = map_.at(off, kNtxPage)) {
      checkPageOff(off);
      const unsigned char* p = reinterpret_cast<const unsigned char*>(m);
      uint8_t& v = valid_[off / kNtxPage];
      if (!v) {
        if (!pageSound(p, maxKeys_, itemSize_))
          throw ntxError(EG_CORRUPTION, "damaged index page", f_.path());
        v = 1;
      }
      return p;
    }
  }
  auto it = cache_.find(off);
  if (it != cache_.end()) return it->second->data();
  checkPageOff(off);
  auto b = std::make_unique<PageBuf>();
  if (f_.read(off, b->data(), kNtxPage) != kNtxPage)
    throw ntxError(EG_CORRUPTION, "index page beyond the end of the file", f_.path());
  const unsigned char* p = b->data();
  int n = rd16(p);
  if (n > maxKeys_) throw ntxError(EG_CORRUPTION, "index page with too many keys", f_.path());
  for (int i = 0; i <= n; ++i) {
    int o = rd16(p + 2 + 2 * i);
    if (o < 2 || o + itemSize_ > int(kNtxPage))
      throw ntxError(EG_CORRUPTION, "index page item out of range", f_.path());
  }
  const unsigned char* res = b->data();
  cache_.emplace(off, std::move(b));
  return res;
}

unsigned char* Index::pageForWrite(uint32_t off) {
  page(off);
  if (std::find(dirty_.begin(), dirty_.end(), off) == dirty_.end()) dirty_.push_back(off);
  return cache_[off]->data();
}

int Index::pn(const unsigned char* p) const { return rd16(p); }

const unsigned char* Index::item(const unsigned char* p, int i) const {
  return p + rd16(p + 2 + 2 * i);
}

// First slot whose entry is >= (key, rec). A key shorter than the key size is
// a prefix: every entry beginning with it counts as >=. rec 0 is below every
// record number.
int Index::lowerBound(const unsigned char* p, std::string_view key, uint32_t rec) const {
  int lo = 0, hi = pn(p);
  bool full = int(key.size()) >= keySize_;
  size_t kl = std::min(key.size(), size_t(keySize_));
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const unsigned char* it = item(p, mid);
    int c = std::memcmp(it + 8, key.data(), kl);
    bool ge = c > 0 || (c == 0 && (!full || rec == 0 || recOf(it) >= rec));
    if (ge)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

bool Index::settle() {
  auto [o, s] = path_.back();
  const unsigned char* it = item(page(o), s);
  curKey_.assign(reinterpret_cast<const char*>(it + 8), size_t(keySize_));
  curRec_ = recOf(it);
  positioned_ = true;
  return true;
}

bool Index::advanceUp() {
  path_.pop_back();
  while (!path_.empty()) {
    auto [o, s] = path_.back();
    if (s < pn(page(o))) return settle();
    path_.pop_back();
  }
  positioned_ = false;
  return false;
}

bool Index::retreatUp() {
  path_.pop_back();
  while (!path_.empty()) {
    auto& [o, s] = path_.back();
    if (s > 0) {
      --s;
      return settle();
    }
    path_.pop_back();
  }
  positioned_ = false;
  return false;
}

// A new path from the root to the leaf slot of the first entry >= (key, rec).
void Index::pathToLower(std::string_view key, uint32_t rec) {
  path_.clear();
  uint32_t off = root_;
  for (;;) {
    if (path_.size() > size_t(kMaxDepth))
      throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
    const unsigned char* p = page(off);
    int i = lowerBound(p, key, rec);
    path_.push_back({off, i});
    if (childOf(item(p, 0)) == 0) return;
    off = childOf(item(p, i));
  }
}

bool Index::descendLower(std::string_view key, uint32_t rec) {
  positioned_ = false;
  pathStale_ = false;
  pathToLower(key, rec);
  auto [o, s] = path_.back();
  if (s < pn(page(o))) return settle();
  return advanceUp();
}

bool Index::descendLeft(uint32_t off) {
  for (;;) {
    if (path_.size() > size_t(kMaxDepth))
      throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
    const unsigned char* p = page(off);
    path_.push_back({off, 0});
    if (childOf(item(p, 0)) == 0) break;
    off = childOf(item(p, 0));
  }
  if (pn(page(path_.back().first)) > 0) return settle();
  return advanceUp();
}

// Extends the path down the rightmost branches under off to the last slot of
// a leaf (-1 when that leaf is empty).
void Index::pathToRightmost(uint32_t off) {
  for (;;) {
    if (path_.size() > size_t(kMaxDepth))
      throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
    const unsigned char* p = page(off);
    int n = pn(p);
    if (childOf(item(p, 0)) == 0) {
      path_.push_back({off, n - 1});
      return;
    }
    path_.push_back({off, n});
    off = childOf(item(p, n));
  }
}

bool Index::descendRight(uint32_t off) {
  pathToRightmost(off);
  if (path_.back().second >= 0) return settle();
  return retreatUp();
}

void Index::relocate() {
  std::string k = curKey_;
  uint32_t r = curRec_;
  descendLower(k, r);
  (void)r;
}

bool Index::top() {
  Scope s(*this, false);
  path_.clear();
  pathStale_ = false;
  return descendLeft(root_);
}

bool Index::bottom() {
  Scope s(*this, false);
  path_.clear();
  pathStale_ = false;
  return descendRight(root_);
}

bool Index::next() {
  Scope sc(*this, false);
  if (!positioned_) return false;
  if (pathStale_) {
    std::string k = curKey_;
    uint32_t r = curRec_;
    descendLower(k, r);
    if (!positioned_) return false;
    if (curRec_ != r || curKey_ != k) return true;  // ours is gone: this is the next one
  }
  auto [o, s] = path_.back();
  const unsigned char* p = page(o);
  if (childOf(item(p, 0)) != 0) {
    path_.back().second = s + 1;
    return descendLeft(childOf(item(p, s + 1)));
  }
  if (s + 1 < pn(p)) {
    path_.back().second = s + 1;
    return settle();
  }
  return advanceUp();
}

bool Index::prev() {
  Scope sc(*this, false);
  if (!positioned_) return false;
  if (pathStale_) {
    std::string k = curKey_;
    uint32_t r = curRec_;
    descendLower(k, r);
    if (!positioned_) {
      path_.clear();
      return descendRight(root_);
    }
  }
  auto [o, s] = path_.back();
  const unsigned char* p = page(o);
  if (childOf(item(p, 0)) != 0) return descendRight(childOf(item(p, s)));
  if (s > 0) {
    path_.back().second = s - 1;
    return settle();
  }
  return retreatUp();
}

bool Index::seek(std::string_view key, bool& exact) {
  Scope sc(*this, false);
  if (key.size() > size_t(keySize_)) key = key.substr(0, size_t(keySize_));
  descendLower(key, 0);
  exact = positioned_ && std::memcmp(curKey_.data(), key.data(), key.size()) == 0;
  return positioned_;
}

bool Index::locate(std::string_view key, uint32_t rec) {
  Scope sc(*this, false);
  descendLower(key, rec);
  if (positioned_ && curRec_ == rec && curKey_ == key) return true;
  // Files from elsewhere may keep equal keys out of record order.
  descendLower(key, 0);
  while (positioned_ && curKey_ == key) {
    if (curRec_ == rec) return true;
    auto [o, s] = path_.back();
    const unsigned char* p = page(o);
    if (childOf(item(p, 0)) != 0) {
      path_.back().second = s + 1;
      descendLeft(childOf(item(p, s + 1)));
    } else if (s + 1 < pn(p)) {
      path_.back().second = s + 1;
      settle();
    } else {
      advanceUp();
    }
  }
  descendLower(key, rec);
  return false;
}

// All leaves of a B-tree lie at one depth: a page there is counted from its
// first two bytes, without reading the rest of it.
int Index::leafDepth() {
  if (leafDepth_ >= 0) return leafDepth_;
  uint32_t off = root_;
  int d = 0;
  for (;; ++d) {
    if (d > kMaxDepth) throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
    const unsigned char* p = page(off);
    if (childOf(item(p, 0)) == 0) break;
    off = childOf(item(p, 0));
  }
  return leafDepth_ = d;
}

uint32_t Index::leafCount(uint32_t off) {
  if (!writing_ && map_.data()) {
    if (const char* m = map_.at(off, kNtxPage)) {
      checkPageOff(off);
      int n = rd16(reinterpret_cast<const unsigned char*>(m));
      if (n > maxKeys_) throw ntxError(EG_CORRUPTION, "index page with too many keys", f_.path());
      return uint32_t(n);
    }
  }
  return uint32_t(pn(page(off)));
}

uint32_t Index::subtreeCount(uint32_t off, int depth) {
  std::vector<uint32_t> one{off}, c;
  countUnder(one, depth, c);
  return c[0];
}

// Hands each page of `offs` to fn, reading pages not at hand in runs of
// neighbouring pages with one read each: a count over half a million keys
// takes some hundreds of reads, not tens of thousands. Pages read this way
// are not kept (most are leaves, needed for their count word only).
void Index::visitPages(const std::vector<uint32_t>& offs,
                       const std::function<void(size_t, const unsigned char*)>& fn) {
  std::vector<size_t> order(offs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offs[a] < offs[b]; });
  constexpr uint32_t kRunPages = 128, kGapPages = 4;
  std::vector<unsigned char> buf;
  size_t i = 0;
  while (i < order.size()) {
    uint32_t off = offs[order[i]];
    checkPageOff(off);
    bool mapped = !writing_ && map_.data() && map_.at(off, kNtxPage);
    if (mapped || cache_.count(off)) {
      fn(order[i], page(off));
      ++i;
      continue;
    }
    // A run: the following requested pages not in the cache, close enough.
    size_t j = i + 1;
    uint32_t last = off;
    while (j < order.size()) {
      uint32_t o = offs[order[j]];
      if (o != last && (o - last) / kNtxPage > kGapPages) break;
      if ((o - off) / kNtxPage >= kRunPages || cache_.count(o)) break;
      checkPageOff(o);
      last = o;
      ++j;
    }
    size_t len = size_t(last - off) + kNtxPage;
    buf.resize(len);
    if (f_.read(off, buf.data(), len) != len)
      throw ntxError(EG_CORRUPTION, "index page beyond the end of the file", f_.path());
    for (size_t k = i; k < j; ++k) {
      const unsigned char* p = buf.data() + (offs[order[k]] - off);
      if (!pageSound(p, maxKeys_, itemSize_)) throw ntxError(EG_CORRUPTION, "damaged index page", f_.path());
      fn(order[k], p);
    }
    i = j;
  }
}

// The key counts under pages all at one depth, one level at a time, so that
// each level's pages are read together in runs.
void Index::countUnder(const std::vector<uint32_t>& offs, int depth, std::vector<uint32_t>& out) {
  if (depth > kMaxDepth) throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
  out.assign(offs.size(), 0);
  if (offs.empty()) return;
  if (depth == leafDepth()) {
    if (!writing_ && map_.data()) {
      for (size_t i = 0; i < offs.size(); ++i) out[i] = leafCount(offs[i]);
      return;
    }
    visitPages(offs, [&](size_t i, const unsigned char* p) { out[i] = uint32_t(pn(p)); });
    return;
  }
  std::vector<uint32_t> need;  // indexes into offs of branches not yet counted
  for (size_t i = 0; i < offs.size(); ++i) {
    size_t slot = offs[i] / kNtxPage;
    if (slot < counts_.size() && counts_[slot] != ~0u)
      out[i] = counts_[slot];
    else
      need.push_back(uint32_t(i));
  }
  if (need.empty()) return;
  std::vector<uint32_t> needOffs, kids, owner;
  for (uint32_t i : need) needOffs.push_back(offs[i]);
  std::vector<uint8_t> isLeaf(need.size(), 0);
  visitPages(needOffs, [&](size_t k, const unsigned char* p) {
    int n = pn(p);
    out[need[k]] = uint32_t(n);
    if (childOf(item(p, 0)) == 0) {  // a leaf above the leaf depth: its count is at hand
      isLeaf[k] = 1;
      return;
    }
    for (int i = 0; i <= n; ++i) {
      kids.push_back(childOf(item(p, i)));
      owner.push_back(uint32_t(k));
    }
  });
  std::vector<uint32_t> kc;
  countUnder(kids, depth + 1, kc);
  for (size_t i = 0; i < kids.size(); ++i) out[need[owner[i]]] += kc[i];
  size_t want = size_t(fileEnd_ / kNtxPage) + 1;
  for (size_t k = 0; k < need.size(); ++k) {
    if (isLeaf[k]) continue;
    size_t slot = needOffs[k] / kNtxPage;
    if (slot >= counts_.size()) counts_.resize(std::max(slot + 1, want), ~0u);
    counts_[slot] = out[need[k]];
  }
}

uint32_t Index::position() {
  Scope sc(*this, false);
  if (!positioned_) return 0;
  if (pathStale_) relocate();
  if (!positioned_) return 0;
  uint32_t c = 0;
  // The subtrees left of the path, gathered per depth and counted together.
  std::vector<std::vector<uint32_t>> left(path_.size() + 1);
  for (size_t k = 0; k < path_.size(); ++k) {
    auto [o, s] = path_[k];
    const unsigned char* p = page(o);
    bool leaf = childOf(item(p, 0)) == 0;
    int upto = k + 1 == path_.size() ? s + 1 : s;
    c += uint32_t(upto);
    if (!leaf)
      for (int j = 0; j < upto; ++j) left[k + 1].push_back(childOf(item(p, j)));
  }
  std::vector<uint32_t> cnt;
  for (size_t d = 1; d < left.size(); ++d) {
    countUnder(left[d], int(d), cnt);
    for (uint32_t x : cnt) c += x;
  }
  return c;
}

uint32_t Index::keyCount() {
  Scope sc(*this, false);
  return subtreeCount(root_, 0);
}

bool Index::gotoPosition(uint32_t n) {
  Scope sc(*this, false);
  path_.clear();
  positioned_ = false;
  pathStale_ = false;
  if (n == 0) return false;
  uint32_t off = root_;
  std::vector<uint32_t> kids, cnt;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
    const unsigned char* p = page(off);
    int keys = pn(p);
    if (childOf(item(p, 0)) == 0) {
      if (n > uint32_t(keys)) break;
      path_.push_back({off, int(n - 1)});
      return settle();
    }
    kids.clear();
    for (int i = 0; i <= keys; ++i) kids.push_back(childOf(item(p, i)));
    countUnder(kids, depth + 1, cnt);
    p = page(off);  // counting may have read other pages into the cache
    int i = 0;
    for (; i < keys; ++i) {
      if (n <= cnt[size_t(i)]) break;
      n -= cnt[size_t(i)];
      if (n == 1) {  // the branch's own entry
        path_.push_back({off, i});
        return settle();
      }
      --n;
    }
    if (i == keys && n > cnt[size_t(keys)]) break;
    path_.push_back({off, i});
    off = kids[size_t(i)];
  }
  path_.clear();
  return false;
}

Index::LPage Index::load(uint32_t off) {
  const unsigned char* p = page(off);
  LPage lp;
  int n = pn(p);
  lp.leaf = childOf(item(p, 0)) == 0;
  int cnt = lp.leaf ? n : n + 1;
  for (int i = 0; i < cnt; ++i) {
    const unsigned char* it = item(p, i);
    LItem li{childOf(it), recOf(it), std::string(reinterpret_cast<const char*>(it + 8), size_t(keySize_))};
    if (!lp.leaf && i == n) li.rec = 0, li.key.assign(size_t(keySize_), '\0');
    lp.items.push_back(std::move(li));
  }
  return lp;
}

void Index::store(const LPage& lp, uint32_t off) {
  unsigned char* w = pageForWrite(off);
  std::memset(w, 0, kNtxPage);
  wr16(w, uint32_t(lp.nkeys()));
  int base = 2 + 2 * (maxKeys_ + 1);
  for (int i = 0; i <= maxKeys_; ++i) wr16(w + 2 + 2 * i, uint32_t(base + i * itemSize_));
  for (size_t i = 0; i < lp.items.size(); ++i) {
    unsigned char* it = w + base + int(i) * itemSize_;
    wr32(it, lp.items[i].child);
    wr32(it + 4, lp.items[i].rec);
    std::memcpy(it + 8, lp.items[i].key.data(), std::min(lp.items[i].key.size(), size_t(keySize_)));
  }
}

uint32_t Index::allocPage() {
  if (free_ != 0) {
    uint32_t off = free_;
    const unsigned char* p = nullptr;
    try {
      p = page(off);
    } catch (const Error&) {
      p = nullptr;
    }
    if (p && pn(p) == 0) {
      uint32_t next = childOf(item(p, 0));
      free_ = (next != 0 && next % kNtxPage == 0 && next >= kNtxPage) ? next : 0;
      return off;
    }
    free_ = 0;  // a damaged free list is dropped, not followed
  }
  if (fileEnd_ == 0) fileEnd_ = (f_.size() + kNtxPage - 1) / kNtxPage * kNtxPage;
  uint32_t off = uint32_t(fileEnd_);
  fileEnd_ += kNtxPage;
  auto b = std::make_unique<PageBuf>();
  b->fill(0);
  cache_[off] = std::move(b);
  return off;
}

void Index::freePage(uint32_t off) {
  LPage empty;
  store(empty, off);
  unsigned char* w = pageForWrite(off);
  wr32(w + rd16(w + 2), free_);
  free_ = off;
}

void Index::writeBack() {
  std::sort(dirty_.begin(), dirty_.end());
  for (uint32_t off : dirty_) f_.write(off, cache_[off]->data(), kNtxPage);
  dirty_.clear();
  unsigned char h[12];
  if (!excl_) counter_ = uint16_t(counter_ + 1);
  wr16(h, sig_);
  wr16(h + 2, counter_);
  wr32(h + 4, root_);
  wr32(h + 8, free_);
  f_.write(0, h, 12);
}

// Whether the item area that slot n + 1 names lies inside the page's item
// space and clear of the n + 1 live items, so an insert may take it.
bool Index::freeItemUsable(uint32_t off) {
  const unsigned char* p = page(off);
  const int n = pn(p), base = 2 + 2 * (maxKeys_ + 1);
  const int f = rd16(p + 2 + 2 * (n + 1));
  if (f < base || f + itemSize_ > int(kNtxPage)) return false;
  for (int j = 0; j <= n; ++j) {
    int o = rd16(p + 2 + 2 * j);
    if (o < f + itemSize_ && f < o + itemSize_) return false;
  }
  return true;
}

// Inserts `it` at the slot path_[idx] names; in a branch the entry after it
// then points to rightAfter (the right half of a split child).
void Index::insertAt(size_t idx, const LItem& it, uint32_t rightAfter) {
  auto [o, i] = path_[idx];
  const unsigned char* p = page(o);
  int n = pn(p);
  bool leaf = childOf(item(p, 0)) == 0 && idx + 1 == path_.size();
  if (n < maxKeys_) {
    // A page with n keys has n + 1 live items, in a leaf too (item n then
    // carries a zero child), so the free item is the one of slot n + 1. Its
    // bytes may be anything another writer left there: every field is written.
    if (!freeItemUsable(o)) store(load(o), o);
    unsigned char* w = pageForWrite(o);
    uint16_t freeOff = rd16(w + 2 + 2 * (n + 1));
    std::memmove(w + 2 + 2 * (i + 1), w + 2 + 2 * i, size_t(2 * (n + 1 - i)));
    wr16(w + 2 + 2 * i, freeOff);
    unsigned char* d = w + freeOff;
    wr32(d, it.child);
    wr32(d + 4, it.rec);
    std::memcpy(d + 8, it.key.data(), size_t(keySize_));
    wr16(w, uint32_t(n + 1));
    // Readers that follow every slot's child must find none in a leaf.
    if (leaf) wr32(w + rd16(w + 2 + 2 * (n + 1)), 0);
    if (!leaf) wr32(w + rd16(w + 2 + 2 * (i + 1)), rightAfter);
    return;
  }
  // Full: split around the middle. The entries are gathered as pointers into
  // the page (plus the new one and, in a branch, the entry whose left child
  // changes), both halves laid out aside, then copied over the pages.
  const size_t isz = size_t(itemSize_);
  std::array<unsigned char, 8 + 256> ins{}, fix{};
  wr32(ins.data(), it.child);
  wr32(ins.data() + 4, it.rec);
  std::memcpy(ins.data() + 8, it.key.data(), std::min(it.key.size(), size_t(keySize_)));
  const int used = leaf ? n : n + 1;  // a branch's last entry carries only its rightmost child
  std::array<const unsigned char*, 2 * kNtxPage / 10> e;
  int total = 0;
  for (int j = 0; j < used; ++j) {
    if (j == i) e[size_t(total++)] = ins.data();
    e[size_t(total++)] = item(p, j);
  }
  if (i >= used) e[size_t(total++)] = ins.data();
  if (!leaf) {
    std::memcpy(fix.data(), e[size_t(i) + 1], isz);
    wr32(fix.data(), rightAfter);
    e[size_t(i) + 1] = fix.data();
  }
  const int h = half_;
  const unsigned char* median = e[size_t(h)];
  LItem up{o, recOf(median), std::string(reinterpret_cast<const char*>(median + 8), size_t(keySize_))};
  // One half into a blank page: count, the offset table in slot order, the
  // entries; a branch's last entry gets its child only.
  auto layOut = [&](PageBuf& out, const unsigned char* const* from, int cnt) {
    out.fill(0);
    const int nk = leaf ? cnt : cnt - 1;
    wr16(out.data(), uint32_t(nk));
    const int base = 2 + 2 * (maxKeys_ + 1);
    for (int j = 0; j <= maxKeys_; ++j) wr16(out.data() + 2 + 2 * j, uint32_t(base + j * itemSize_));
    for (int j = 0; j < cnt; ++j) {
      unsigned char* d = out.data() + base + size_t(j) * isz;
      if (!leaf && j == nk) {
        wr32(d, childOf(from[j]));
      } else {
        std::memcpy(d, from[j], isz);
      }
    }
  };
  PageBuf L, R;
  layOut(L, e.data(), leaf ? h : h + 1);  // a branch's left half ends with the median's child
  layOut(R, e.data() + h + 1, total - h - 1);
  std::memcpy(pageForWrite(o), L.data(), kNtxPage);
  uint32_t r = allocPage();
  std::memcpy(pageForWrite(r), R.data(), kNtxPage);
  if (idx == 0) {
    uint32_t nr = allocPage();
    LPage root;
    root.leaf = false;
    root.items = {up, LItem{r, 0, std::string(size_t(keySize_), '\0')}};
    store(root, nr);
    root_ = nr;
  } else {
    insertAt(idx - 1, up, r);
  }
}

void Index::insert(std::string_view key, uint32_t rec, const std::function<void()>& then) {
  Scope sc(*this, true);
  std::string k(key.substr(0, size_t(keySize_)));
  k.resize(size_t(keySize_), ' ');
  if (unique_) {
    descendLower(k, 0);
    if (positioned_ && curKey_ == k) {
      pathStale_ = true;
      if (then) then();
      return;
    }
  }
  pathToLower(k, rec);
  insertAt(path_.size() - 1, LItem{0, rec, k}, 0);
  counts_.clear(), leafDepth_ = -1;
  pathStale_ = true;
  writeBack();
  if (then) then();
}

bool Index::remove(std::string_view key, uint32_t rec) {
  Scope sc(*this, true);
  std::string k(key.substr(0, size_t(keySize_)));
  k.resize(size_t(keySize_), ' ');
  std::string saveKey = curKey_;
  uint32_t saveRec = curRec_;
  bool savePos = positioned_;
  bool found = locate(k, rec);
  curKey_ = saveKey, curRec_ = saveRec, positioned_ = savePos;
  pathStale_ = true;
  if (!found) return false;
  auto [o, i] = path_.back();
  const unsigned char* p = page(o);
  if (childOf(item(p, 0)) != 0) {
    // An entry of a branch page: its predecessor (the last entry of its left
    // subtree, always in a leaf) takes its place.
    pathToRightmost(childOf(item(p, i)));
    auto [lo, ls] = path_.back();
    if (ls < 0) throw ntxError(EG_CORRUPTION, "empty index page", f_.path());
    const unsigned char* pred = item(page(lo), ls);
    std::string pk(reinterpret_cast<const char*>(pred + 8), size_t(keySize_));
    uint32_t pr = recOf(pred);
    unsigned char* w = pageForWrite(o);
    unsigned char* d = w + rd16(w + 2 + 2 * i);
    wr32(d + 4, pr);
    std::memcpy(d + 8, pk.data(), size_t(keySize_));
  }
  {
    auto [lo, ls] = path_.back();
    // The leaf's item n (its zero rightmost child) moves down with the keys;
    // the removed key's item becomes the first unused one.
    unsigned char* w = pageForWrite(lo);
    int n = pn(w);
    uint16_t removed = rd16(w + 2 + 2 * ls);
    std::memmove(w + 2 + 2 * ls, w + 2 + 2 * (ls + 1), size_t(2 * (n - ls)));
    wr16(w + 2 + 2 * n, removed);
    wr16(w, uint32_t(n - 1));
    wr32(w + rd16(w + 2 + 2 * (n - 1)), 0);
  }
  fixUnderflow();
  const unsigned char* rp = page(root_);
  if (pn(rp) == 0 && childOf(item(rp, 0)) != 0) {
    uint32_t old = root_;
    root_ = childOf(item(rp, 0));
    freePage(old);
  }
  counts_.clear(), leafDepth_ = -1;
  pathStale_ = true;
  writeBack();
  return true;
}

// Merges right into left around the parent's separator between them: a leaf
// takes the separator as a key; a branch puts it on its last (child-only) item.
void Index::joinPages(LPage& left, const LItem& sep, const LPage& right) {
  if (left.leaf) {
    left.items.push_back(LItem{0, sep.rec, sep.key});
  } else {
    left.items.back().rec = sep.rec;
    left.items.back().key = sep.key;
  }
  left.items.insert(left.items.end(), right.items.begin(), right.items.end());
}

// After a removal: a page left with fewer than half_ keys borrows one from a
// sibling through the parent, or merges with it (the parent then loses a key
// and is checked in turn).
void Index::fixUnderflow() {
  for (size_t idx = path_.size() - 1; idx > 0; --idx) {
    uint32_t X = path_[idx].first;
    if (pn(page(X)) >= half_) return;
    auto [par, j] = path_[idx - 1];
    LPage pp = load(par);
    LPage x = load(X);
    int pk = pp.nkeys();
    const std::string zero(size_t(keySize_), '\0');
    if (j < pk) {
      uint32_t RS = pp.items[size_t(j) + 1].child;
      LPage rs = load(RS);
      LItem& sep = pp.items[size_t(j)];
      if (rs.nkeys() > half_) {
        if (x.leaf) {
          x.items.push_back(LItem{0, sep.rec, sep.key});
        } else {
          x.items.back().rec = sep.rec;
          x.items.back().key = sep.key;
          x.items.push_back(LItem{rs.items[0].child, 0, zero});
        }
        sep.rec = rs.items[0].rec;
        sep.key = rs.items[0].key;
        rs.items.erase(rs.items.begin());
        store(x, X);
        store(rs, RS);
        store(pp, par);
        return;
      }
      joinPages(x, sep, rs);
      pp.items[size_t(j) + 1].child = X;
      pp.items.erase(pp.items.begin() + j);
      store(x, X);
      store(pp, par);
      freePage(RS);
    } else {
      uint32_t LS = pp.items[size_t(j) - 1].child;
      LPage ls = load(LS);
      LItem& sep = pp.items[size_t(j) - 1];
      if (ls.nkeys() > half_) {
        if (x.leaf) {
          x.items.insert(x.items.begin(), LItem{0, sep.rec, sep.key});
          sep.rec = ls.items.back().rec;
          sep.key = ls.items.back().key;
          ls.items.pop_back();
        } else {
          LItem last = ls.items[ls.items.size() - 2];
          x.items.insert(x.items.begin(), LItem{ls.items.back().child, sep.rec, sep.key});
          sep.rec = last.rec;
          sep.key = last.key;
          ls.items.erase(ls.items.end() - 2);
          ls.items.back().child = last.child;
        }
        store(x, X);
        store(ls, LS);
        store(pp, par);
        return;
      }
      joinPages(ls, sep, x);
      pp.items[size_t(j)].child = LS;
      pp.items.erase(pp.items.begin() + (j - 1));
      store(ls, LS);
      store(pp, par);
      freePage(X);
    }
  }
}

void Index::replace(std::string_view oldKey, std::string_view newKey, uint32_t rec) {
  Scope sc(*this, true);  // one lock for both halves, so no station sees neither
  remove(oldKey, rec);
  insert(newKey, rec);
}

void Index::forEach(const std::function<bool(std::string_view key, uint32_t rec)>& fn) {
  Scope sc(*this, false);
  // A walk of its own, so the caller's cursor stays where it is.
  std::function<bool(uint32_t, int)> walk = [&](uint32_t off, int depth) -> bool {
    if (depth > kMaxDepth) throw ntxError(EG_CORRUPTION, "index pages form a loop", f_.path());
    const unsigned char* p = page(off);
    int n = pn(p);
    bool leaf = childOf(item(p, 0)) == 0;
    for (int i = 0; i <= n; ++i) {
      p = page(off);
      const unsigned char* it = item(p, i);
      if (!leaf && !walk(childOf(it), depth + 1)) return false;
      if (i < n) {
        p = page(off);
        it = item(p, i);
        if (!fn(std::string_view(reinterpret_cast<const char*>(it + 8), size_t(keySize_)), recOf(it)))
          return false;
      }
    }
    return true;
  };
  walk(root_, 0);
}

std::vector<std::string> Index::checkStructure(
    const std::function<void(std::string_view key, uint32_t rec)>& fn) {
  Scope sc(*this, false);
  std::vector<std::string> bad;
  std::set<uint32_t> seen;
  int leafDepth = -1;
  std::string lastKey;
  uint32_t lastRec = 0;
  bool any = false;
  uint64_t fileSize = f_.size();
  auto note = [&](const std::string& s) {
    if (bad.size() < 50) bad.push_back(s);
  };
  std::function<void(uint32_t, int)> walk = [&](uint32_t off, int depth) {
    if (depth > kMaxDepth) {
      note("pages nested too deep (a loop?)");
      return;
    }
    if (off < kNtxPage || off % kNtxPage != 0 || off + kNtxPage > fileSize) {
      note("page offset " + std::to_string(off) + " out of range");
      return;
    }
    if (!seen.insert(off).second) {
      note("page " + std::to_string(off) + " reached twice");
      return;
    }
    const unsigned char* p;
    try {
      p = page(off);
    } catch (const Error& e) {
      note("page " + std::to_string(off) + ": " + e.description);
      return;
    }
    int n = pn(p);
    bool leaf = childOf(item(p, 0)) == 0;
    if (n == 0 && off != root_) note("page " + std::to_string(off) + " has no keys");
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) note("leaves at different depths");
    }
    std::set<int> offs;
    for (int i = 0; i <= n; ++i)
      if (!offs.insert(rd16(p + 2 + 2 * i)).second)
        note("page " + std::to_string(off) + " uses an item twice");
    for (int i = 0; i <= n; ++i) {
      p = page(off);
      const unsigned char* it = item(p, i);
      if (!leaf) {
        if (childOf(it) == 0)
          note("branch page " + std::to_string(off) + " lacks a child");
        else
          walk(childOf(it), depth + 1);
      } else if (childOf(it) != 0) {
        // Item n counts too: readers that follow every slot's child would
        // descend from there into whatever page it names.
        note("leaf page " + std::to_string(off) + " has a child in slot " + std::to_string(i) +
             (i == n ? " (its rightmost)" : ""));
      }
      if (i < n) {
        p = page(off);
        it = item(p, i);
        std::string k(reinterpret_cast<const char*>(it + 8), size_t(keySize_));
        uint32_t r = recOf(it);
        if (any) {
          int c = std::memcmp(lastKey.data(), k.data(), k.size());
          if (c > 0)
            note("key of record " + std::to_string(r) + " out of order");
          else if (c == 0 && lastRec >= r)
            note("equal keys of records " + std::to_string(lastRec) + " and " + std::to_string(r) +
                 " out of record order");
        }
        lastKey = k;
        lastRec = r;
        any = true;
        if (fn) fn(k, r);
      }
    }
  };
  walk(root_, 0);
  // The free list: pages that hold no keys and belong to no tree page.
  uint32_t f = free_;
  for (size_t guard = 0; f != 0; ++guard) {
    if (guard > fileSize / kNtxPage || f % kNtxPage != 0 || f < kNtxPage || f + kNtxPage > fileSize) {
      note("free page list damaged");
      break;
    }
    if (seen.count(f)) {
      note("free page " + std::to_string(f) + " is in use");
      break;
    }
    unsigned char b[kNtxPage];
    f_.read(f, b, kNtxPage);
    if (rd16(b) != 0) {
      note("free page " + std::to_string(f) + " holds keys");
      break;
    }
    uint16_t o0 = rd16(b + 2);
    if (uint32_t(o0) + 4 > kNtxPage) {
      note("free page list damaged");
      break;
    }
    f = rd32(b + o0);
  }
  return bad;
}

void Index::markUnfinished(const std::string& path) {
  OsFile f;
  if (int err = f.open(path, true)) {
    if (err == ENOENT || err == ENOTDIR) return;
    throw ntxError(EG_WRITE, "cannot mark the index for rebuilding", path, err);
  }
  unsigned char h[2];
  if (f.size() < 2 * kNtxPage || f.read(0, h, 2) != 2) return;  // not an index: nothing to keep
  const uint16_t sig = rd16(h);
  if (sig != 6 && sig != 7) return;
  wr16(h, uint32_t(sig + kNtxUnfinished));
  f.write(0, h, 2);
  f.sync();
}

void Index::close() {
  hdrMap_.unmap();
  f_.close();
}

void Index::build(const std::string& path, std::string_view keyText, int keySize, int keyDec,
                  bool unique, const Sorted& in) {
  if (keySize < 1 || keySize > 250)
    throw ntxError(EG_CREATE, "index key size must be 1 to 250", path);
  if (keyText.empty() || keyText.size() > 255)
    throw ntxError(EG_CREATE, "index key expression too long", path);
  const int m = ntxMaxKeys(keySize), half = m / 2, isz = keySize + 8;
  const int base = 2 + 2 * (m + 1);
  removeStaleTemps(path);
  std::string tmp = tempBeside(path, ".tmp");
  OsFile f;
  if (int err = f.create(tmp)) throw ntxError(EG_CREATE, "cannot create index", path, err);
  try {
    f.shareLock(true);  // held while it is written: see removeStaleTemps
    // The shape first: per level, the keys of each page. Level 0 holds the
    // sorted keys; between two pages of a level one key goes up a level.
    struct Level {
      std::vector<int> k;         // keys per page
      std::vector<size_t> start;  // index in the level's sequence of each page's first key
      std::vector<size_t> seq;    // level > 0: input index of each item of its sequence
      std::vector<uint32_t> off;  // file offset of each page
    };
    std::vector<Level> lv(1);
    size_t S = in.n;
    for (;;) {
      Level& L = lv.back();
      size_t P = (S + 1 + size_t(m)) / size_t(m + 1);
      L.k.assign(P, m);
      L.k[P - 1] = int(S - (P - 1) * size_t(m + 1));
      if (P >= 2 && L.k[P - 1] < half) {  // the last two pages share what is left
        int c = L.k[P - 2] + L.k[P - 1];
        L.k[P - 2] = (c + 1) / 2;
        L.k[P - 1] = c - L.k[P - 2];
      }
      size_t at = 0;
      for (size_t p = 0; p < P; ++p) {
        L.start.push_back(at);
        at += size_t(L.k[p]) + 1;
      }
      L.off.assign(P, 0);
      if (P == 1) break;
      S = P - 1;
      std::vector<size_t> up(S);
      for (size_t i = 0; i < S; ++i) {
        size_t j = L.start[i] + size_t(L.k[i]);
        up[i] = lv.size() == 1 ? j : L.seq[j];
      }
      lv.emplace_back();
      lv.back().seq = std::move(up);
    }
    // Pages are written in post-order: each branch page right after its last
    // child, the root last, as the established engines lay them out.
    std::vector<std::pair<int, size_t>> order;
    order.reserve(in.n / size_t(m) + 16);
    std::function<void(int, size_t)> post = [&](int l, size_t p) {
      if (l > 0)
        for (size_t c = 0; c <= size_t(lv[size_t(l)].k[p]); ++c)
          post(l - 1, lv[size_t(l)].start[p] + c);
      order.push_back({l, p});
    };
    post(int(lv.size()) - 1, 0);
    uint32_t nextOff = kNtxPage;
    for (auto [l, p] : order) {
      lv[size_t(l)].off[p] = nextOff;
      nextOff += kNtxPage;
    }
    std::vector<unsigned char> out;
    uint64_t outStart = kNtxPage;
    auto flush = [&]() {
      if (!out.empty()) f.write(outStart, out.data(), out.size());
      outStart += out.size();
      out.clear();
    };
    for (auto [l, p] : order) {
      const Level& L = lv[size_t(l)];
      size_t at = out.size();
      out.resize(at + kNtxPage, 0);
      unsigned char* w = out.data() + at;
      int n = L.k[p];
      wr16(w, uint32_t(n));
      for (int i = 0; i <= m; ++i) wr16(w + 2 + 2 * i, uint32_t(base + i * isz));
      for (int i = 0; i < n; ++i) {
        unsigned char* it = w + base + i * isz;
        size_t si = L.start[p] + size_t(i);
        size_t ii = l == 0 ? si : L.seq[si];
        if (l > 0) wr32(it, lv[size_t(l) - 1].off[si]);
        uint32_t rec;
        in.entry(ii, reinterpret_cast<char*>(it + 8), rec);
        wr32(it + 4, rec);
      }
      if (l > 0) wr32(w + base + n * isz, lv[size_t(l) - 1].off[L.start[p] + size_t(n)]);
      if (out.size() >= (1u << 20)) flush();
    }
    flush();
    uint32_t root = lv.back().off[0];
    unsigned char h[kNtxPage] = {};
    wr16(h, 6);
    wr16(h + 2, 1);
    wr32(h + 4, root);
    wr32(h + 8, 0);
    wr16(h + 0x0C, uint32_t(isz));
    wr16(h + 0x0E, uint32_t(keySize));
    wr16(h + 0x10, uint32_t(keyDec));
    wr16(h + 0x12, uint32_t(m));
    wr16(h + 0x14, uint32_t(half));
    std::memcpy(h + 0x16, keyText.data(), keyText.size());
    h[0x116] = unique ? 1 : 0;
    f.write(0, h, kNtxPage);
    f.sync();
    f.close();
    replaceFile(tmp, path);
  } catch (...) {
    f.close();
    removeFile(tmp);
    throw;
  }
}

// ---- Read-ahead for forward walks ----------------------------------------------

uint64_t Index::readAhead(std::string_view key, uint32_t rec, size_t max, std::string& keys,
                          std::vector<uint32_t>& recs) {
  Scope sc(*this, false);
  const uint64_t stamp = (uint64_t(root_) << 16) | counter_;
  bool on = descendLower(key, rec);
  if (on) prefetch(path_.back().first);
  if (on && curRec_ == rec && curKey_ == key) on = next();  // under the same lock
  while (on && recs.size() < max) {
    keys += curKey_;
    recs.push_back(curRec_);
    if (recs.size() < max) on = next();
  }
  positioned_ = false;
  return stamp;
}

// Reads the pages that follow `off` in the file (those of the next window
// not held yet) into the cache in one call: the leaves of a bulk-built index,
// and mostly those of a grown one, lie one after another.
void Index::prefetch(uint32_t off) {
  constexpr uint32_t kWindow = 64;
  if (!writing_ && map_.data()) return;  // read through the mapping anyway
  uint32_t first = 0, n = 0;
  while (first < kWindow && cache_.count(off + first * kNtxPage)) ++first;
  while (first + n < kWindow && !cache_.count(off + (first + n) * kNtxPage)) ++n;
  if (n < 2) return;
  const uint32_t from = off + first * kNtxPage;
  std::vector<unsigned char> buf(size_t(n) * kNtxPage);
  const size_t got = f_.read(from, buf.data(), buf.size());
  for (size_t k = 0; k < got / kNtxPage; ++k) {
    const unsigned char* p = buf.data() + k * kNtxPage;
    if (!pageSound(p, maxKeys_, itemSize_)) break;  // page() judges it when it is needed
    auto b = std::make_unique<PageBuf>();
    std::memcpy(b->data(), p, kNtxPage);
    cache_.emplace(from + uint32_t(k) * kNtxPage, std::move(b));
  }
}

uint64_t Index::stampNow() {
  if (excl_) return (uint64_t(root_) << 16) | counter_;
  if (!hdrMap_.data()) hdrMap_.map(f_);  // only the header page is ever touched
  const unsigned char* h = reinterpret_cast<const unsigned char*>(hdrMap_.at(0, 8));
  if (!h) {
    unsigned char b[8];
    if (f_.read(0, b, 8) != 8) throw ntxError(EG_CORRUPTION, "index file too short", f_.path());
    return (uint64_t(rd32(b + 4)) << 16) | rd16(b + 2);
  }
  // Another process writes these bytes: each is loaded from memory every time.
  unsigned char b[8];
  for (int i = 2; i < 8; ++i) b[i] = __atomic_load_n(h + i, __ATOMIC_ACQUIRE);
  return (uint64_t(rd32(b + 4)) << 16) | rd16(b + 2);
}

}  // namespace xb
