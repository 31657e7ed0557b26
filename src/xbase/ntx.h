#pragma once
// Internal: one open NTX index file with its cursor. The work area
// (workarea.h) is the public face.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/os.h"

namespace xb {

inline constexpr uint32_t kNtxPage = 1024;
// Added to the signature of an index whose table is being rewritten: the
// key expression stays readable, the keys are not to be used (an engine that
// does not know the mark refuses the file rather than trust it).
inline constexpr uint16_t kNtxUnfinished = 0x5000;

// Keys per page for a key size, as the established engines compute it.
int ntxMaxKeys(int keySize);

class Index {
 public:
  static std::unique_ptr<Index> open(const std::string& path, bool exclusive, bool readOnly,
                                     bool& shareFail);

  // Sorted input of a bulk build: n entries; entry(i, key, rec) writes the
  // i-th key (key size bytes) and gives its record number.
  struct Sorted {
    size_t n = 0;
    std::function<void(size_t i, char* key, uint32_t& rec)> entry;
  };
  // Writes a new index over the sorted entries beside `path`, flushes it and
  // renames it over `path` (a crash leaves the old file or the new one).
  static void build(const std::string& path, std::string_view keyText, int keySize, int keyDec,
                    bool unique, const Sorted& in);

  // Marks the index at path as unfinished (see kNtxUnfinished) and flushes
  // the mark; nothing when the file is missing or is not an index.
  static void markUnfinished(const std::string& path);
  // The index was marked by a rewrite that did not finish: rebuild it from
  // keyText() before use.
  bool unfinished() const { return unfinished_; }

  const std::string& path() const { return f_.path(); }
  const std::string& keyText() const { return keyText_; }
  int keySize() const { return keySize_; }
  int keyDec() const { return keyDec_; }
  bool unique() const { return unique_; }
  bool exclusive() const { return excl_; }

  // The cursor. Moves return false when they leave the order (the cursor is
  // then unpositioned: end of file, or beginning for prev()).
  bool top();
  bool bottom();
  bool next();
  bool prev();
  // First entry >= key (a shorter key compares as a prefix); exact tells
  // whether its key begins with `key`.
  bool seek(std::string_view key, bool& exact);
  // Puts the cursor on (key, rec); false when that entry is missing (the
  // cursor is then on the first greater entry, if any).
  bool locate(std::string_view key, uint32_t rec);
  bool positioned() const { return positioned_; }
  uint32_t rec() const { return curRec_; }
  const std::string& key() const { return curKey_; }
  void unposition() { positioned_ = false; }

  uint32_t position();  // 1-based ordinal of the cursor's entry; 0 when none
  uint32_t keyCount();
  // Puts the cursor on the n-th entry (1-based) by the key counts under the
  // branch pages, without walking the entries before it; false (cursor
  // unpositioned) when n is 0 or beyond the last entry.
  bool gotoPosition(uint32_t n);

  // Key maintenance (under the index write lock in shared mode).
  // `then` runs once the key is written, still under the index write lock, so
  // no station can find the key before it has run (also when a unique index
  // already holds the key and nothing is inserted).
  void insert(std::string_view key, uint32_t rec, const std::function<void()>& then = {});
  bool remove(std::string_view key, uint32_t rec);
  void replace(std::string_view oldKey, std::string_view newKey, uint32_t rec);

  // Every entry in order; stops early when fn returns false.
  void forEach(const std::function<bool(std::string_view key, uint32_t rec)>& fn);
  // The page structure: problems found (empty when sound). Also reports the
  // entries in order through fn, as forEach does.
  std::vector<std::string> checkStructure(
      const std::function<void(std::string_view key, uint32_t rec)>& fn);

  // Read-ahead for forward walks (scan.h). Under one read lock, appends to
  // keys (keySize() bytes each) and recs up to `max` entries that follow the
  // entry (key, rec) in order, and returns the change stamp of the header seen
  // under that lock. The cursor is left unpositioned.
  uint64_t readAhead(std::string_view key, uint32_t rec, size_t max, std::string& keys,
                     std::vector<uint32_t>& recs);
  // The change stamp the header shows now (change counter and root), read
  // without the lock through a shared mapping of the header page; constant in
  // an exclusive open. It moves with every update another station commits.
  uint64_t stampNow();

  void sync() { f_.sync(); }
  void close();

 private:
  using PageBuf = std::array<unsigned char, kNtxPage>;
  struct LItem {
    uint32_t child = 0, rec = 0;
    std::string key;
  };
  struct LPage {  // a page unpacked; a branch's last item carries only the rightmost child
    bool leaf = true;
    std::vector<LItem> items;
    int nkeys() const { return int(items.size()) - (leaf ? 0 : 1); }
  };
  struct Scope;  // read or write lock with header refresh
  friend struct Scope;

  void readHeader(bool full);
  void refresh();
  const unsigned char* page(uint32_t off);
  unsigned char* pageForWrite(uint32_t off);
  void checkPageOff(uint32_t off) const;
  int pn(const unsigned char* p) const;
  const unsigned char* item(const unsigned char* p, int i) const;
  int lowerBound(const unsigned char* p, std::string_view key, uint32_t rec) const;
  bool descendLower(std::string_view key, uint32_t rec);
  void pathToLower(std::string_view key, uint32_t rec);
  bool descendLeft(uint32_t off);
  bool descendRight(uint32_t off);
  void pathToRightmost(uint32_t off);
  bool advanceUp();
  bool retreatUp();
  bool settle();  // loads curKey_/curRec_ from the top of the path
  void relocate();
  uint32_t subtreeCount(uint32_t off, int depth);
  uint32_t leafCount(uint32_t off);
  void countUnder(const std::vector<uint32_t>& offs, int depth, std::vector<uint32_t>& out);
  void visitPages(const std::vector<uint32_t>& offs,
                  const std::function<void(size_t, const unsigned char*)>& fn);
  int leafDepth();
  void prefetch(uint32_t off);  // read-ahead: the pages following off, in one read

  LPage load(uint32_t off);
  void store(const LPage& lp, uint32_t off);
  uint32_t allocPage();
  void freePage(uint32_t off);
  bool freeItemUsable(uint32_t off);
  void insertAt(size_t idx, const LItem& it, uint32_t rightAfter);
  void fixUnderflow();
  static void joinPages(LPage& left, const LItem& sep, const LPage& right);
  void writeBack();

  OsFile f_;
  FileMap map_;                 // exclusive opens read pages through a mapping
  FileMap hdrMap_;              // shared opens: the header page, for stampNow()
  std::vector<uint8_t> valid_;  // mapped pages already checked
  bool excl_ = false, ro_ = false;
  std::string keyText_;
  int keySize_ = 0, keyDec_ = 0, itemSize_ = 0, maxKeys_ = 0, half_ = 0;
  bool unique_ = false;
  bool unfinished_ = false;
  uint16_t sig_ = 6;
  uint16_t counter_ = 0;  // change counter seen last
  uint32_t root_ = 0, free_ = 0;
  uint64_t fileEnd_ = 0;  // size of the file, whole pages
  int lockDepth_ = 0;
  bool writing_ = false;
  std::unordered_map<uint32_t, std::unique_ptr<PageBuf>> cache_;
  int leafDepth_ = -1;           // depth of the leaves (all at one depth); -1 unknown
  std::vector<uint32_t> counts_;  // key count under each branch page (by page number); ~0u unknown
  std::vector<uint32_t> dirty_;
  std::vector<std::pair<uint32_t, int>> path_;  // (page, slot) from the root
  bool positioned_ = false;
  bool pathStale_ = false;  // the pages under the path may have changed
  std::string curKey_;
  uint32_t curRec_ = 0;
};

}  // namespace xb
