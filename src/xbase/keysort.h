#pragma once
// Internal: the order of the keys of a bulk index build.
//
// Keys of one index usually vary in few of their byte positions, over few
// values each (a date "YYYYMMDD": the century never, the month over 12 values),
// so most keys fit, order kept, in one 64-bit code: each varying position
// gets just the bits its count of distinct values needs. The codes are then
// sorted by a stable radix sort (equal keys stay in record order) and the
// keys are written out again from their codes, so they need not stay in
// memory. Keys that need more than 64 bits are ordered by the code of their
// leading positions and, on equal codes, by the rest of their bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xbase/os.h"

namespace xb {

class KeyOrder {
 public:
  // ents: n entries of `stride` bytes, each a key of keySize bytes followed by
  // its record number (u32, host order), in record order. The constructor
  // reads them into codes; when every key fits its code they are not read
  // again (needsEntries() tells whether the caller must keep them).
  KeyOrder(const char* ents, size_t n, int keySize, size_t stride);
  bool needsEntries() const { return !full_; }
  // Sorts; with unique, only the first entry (lowest record) of equal keys stays.
  void sort(bool unique);
  size_t size() const { return n_; }
  // The i-th entry of the order.
  void entry(size_t i, char* key, uint32_t& rec) const;

 private:
  struct Item {
    uint64_t code;
    uint32_t idx;  // entry number (the keys that do not fit their code are read there)
    uint32_t rec;
  };
  void radixSort(unsigned bits);

  const char* ents_;
  size_t stride_;
  int keySize_;
  size_t n_ = 0;
  bool full_ = true;                    // every byte position is in the code
  unsigned bits_ = 0;                   // bits of the codes
  std::vector<int> pos_;                // varying positions in the code, most significant first
  std::vector<int> width_;              // bits of each
  std::vector<std::vector<uint8_t>> values_;  // the byte of each rank, per position of pos_
  std::vector<uint8_t> constant_;       // the key as it is at positions that never vary
  BigBuffer items_;
  Item* it_;
};

}  // namespace xb
