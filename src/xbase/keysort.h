#pragma once
// Internal: the order of the keys of a bulk index build.
//
// Keys of one index usually vary in few of their byte positions, over a narrow
// range each (a date "YYYYMMDD": the century never, the month's tens over
// '0'..'1'), so most keys fit, order kept, in one 64-bit code: each varying
// position gets just the bits its range of byte values needs. The codes are
// then sorted by a stable radix sort (equal keys stay in record order) and the
// keys are written out again from their codes, so they need not stay in
// memory: 12 bytes a key, whatever its width. Keys that need more than 64
// bits are ordered by the code of their leading positions and, on equal
// codes, by the rest of their bytes, read from entries the caller keeps.
//
// Use: see() every key, plan(), then add() every key again in record order
// (the same keys: the table must not change in between), sort(), entry().
// Or see() a sample, plan(), then see() and add() every key: when
// rangesAsPlanned() the codes hold, else plan() again and add() again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "xbase/os.h"

namespace xb {

class KeyOrder {
 public:
  explicit KeyOrder(int keySize);
  // Pass 1. `key` must be readable for paddedSize() bytes; the bytes past
  // keySize must be the same for every key (zeros, say).
  void see(const char* key) {
    const unsigned char* __restrict k = reinterpret_cast<const unsigned char*>(key);
    unsigned char* __restrict mn = mn_.data();
    unsigned char* __restrict mx = mx_.data();
    for (size_t p = 0; p < mn_.size(); p += 32)
      for (size_t j = 0; j < 32; ++j) {  // one vector step
        const unsigned char c = k[p + j];
        mn[p + j] = c < mn[p + j] ? c : mn[p + j];
        mx[p + j] = c > mx[p + j] ? c : mx[p + j];
      }
  }
  size_t paddedSize() const { return mn_.size(); }
  // After pass 1, for n keys: whether every key fits its code. When not, the
  // caller keeps the entries (key, then record number u32 in host order,
  // `stride` bytes apart) and gives add() entry numbers, not record numbers.
  bool plan(size_t n);
  bool full() const { return full_; }
  // After pass 2: whether the ranges see() has learnt since plan() are still
  // those the codes were planned on (if not, plan again and add again).
  bool rangesAsPlanned() const { return mn_ == plannedMn_ && mx_ == plannedMx_; }
  void useEntries(const char* ents, size_t stride) { ents_ = ents, stride_ = stride; }
  // Pass 2: v is the record number (or, keys not fitting, the entry number).
  void add(const char* key, uint32_t v) {
    if (n_ == cap_) return;  // more keys than seen: cannot be, the table is held
    const unsigned char* k = reinterpret_cast<const unsigned char*>(key);
    uint64_t c = 0;
    for (const Part& q : parts_) c = (c << q.width) | uint64_t(k[q.pos] - q.low);
    Item& it = it_[n_++];
    std::memcpy(&it.code, &c, 8);
    std::memcpy(&it.v, &v, 4);
  }
  // Sorts; with unique, only the first entry (lowest record) of equal keys stays.
  void sort(bool unique);
  size_t size() const { return n_; }
  // The i-th entry of the order.
  void entry(size_t i, char* key, uint32_t& rec) const;

 private:
  struct Item {  // 12 bytes: a million keys take 12 MB
    uint64_t code;
    uint32_t v;
  } __attribute__((packed));
  struct Part {
    int pos;
    unsigned width;
    unsigned char low;
  };
  void radixSort();
  uint64_t codeOf(size_t i) const {
    uint64_t c;
    std::memcpy(&c, &it_[i].code, 8);
    return c;
  }
  uint32_t vOf(size_t i) const {
    uint32_t v;
    std::memcpy(&v, &it_[i].v, 4);
    return v;
  }

  int keySize_;
  std::vector<unsigned char> mn_, mx_;  // byte range at each position (padded)
  std::vector<unsigned char> plannedMn_, plannedMx_;
  std::vector<Part> parts_;             // varying positions in the code, most significant first
  std::vector<char> constant_;          // the key as it is at positions outside the code
  bool full_ = true;                    // every varying position is in the code
  size_t restFrom_ = 0;                 // not full: the first varying position left out
  unsigned bits_ = 0;                   // bits of the codes
  const char* ents_ = nullptr;
  size_t stride_ = 0;
  std::unique_ptr<BigBuffer> items_;
  Item* it_ = nullptr;
  size_t n_ = 0, cap_ = 0;
};

}  // namespace xb
