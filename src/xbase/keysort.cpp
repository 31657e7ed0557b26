/*
 * Sorts index entries by packing the varying bytes of fixed-size keys into 64-bit codes. plan
 * takes per-position byte minima and maxima, sets constant positions aside and gives each varying
 * position just enough bits, in key order, so codes compare like keys. sort then runs a radix sort
 * when the code covers the whole key, or a comparison sort that falls back to the stored entry
 * bytes. entry rebuilds each key and record number in sorted order.
 */
#include "xbase/keysort.h"

#include <algorithm>
#include <array>
#include <bit>

namespace xb {

// The bounds start inverted, 0xff for the minimum and 0 for the maximum, with their length rounded
// up to a multiple of 32.
KeyOrder::KeyOrder(int keySize)
    : keySize_(keySize),
      mn_((size_t(keySize) + 31) / 32 * 32, 0xff),
      mx_((size_t(keySize) + 31) / 32 * 32, 0) {}

bool KeyOrder::plan(size_t n) {
  const size_t ks = size_t(keySize_);
  constant_.assign(ks, ' ');
  parts_.clear();
  full_ = true;
  unsigned total = 0;
  // With n of 0 no position is examined and the constant key stays all blanks.
  for (size_t p = 0; p < ks && n > 0; ++p) {
    if (mn_[p] == mx_[p]) {
      constant_[p] = char(mn_[p]);
      continue;
    }
    // A position whose bytes span 0x30 to 0x39 needs bit_width(9) = 4 bits; positions are packed
    // in key order until 64 bits are used.
    const unsigned w = unsigned(std::bit_width(unsigned(mx_[p] - mn_[p])));
    // The code then covers only the positions before restFrom_; sort and entry read the rest from
    // the stored entries.
    if (total + w > 64) {
      full_ = false;
      restFrom_ = p;
      break;
    }
    total += w;
    parts_.push_back(Part{int(p), w, mn_[p]});
  }
  bits_ = total;
  plannedMn_ = mn_;
  plannedMx_ = mx_;
  n_ = 0;
  // The item buffer, n+1 items, is reused when large enough.
  if (!items_ || cap_ < n) {
    items_.reset();
    items_ = std::make_unique<BigBuffer>(sizeof(Item) * (n + 1));
    it_ = reinterpret_cast<Item*>(items_->data());
  }
  cap_ = n;
  return full_;
}

void KeyOrder::sort(bool unique) {
  const size_t n = n_, ks = size_t(keySize_), stride = stride_;
  const char* ents = ents_;
  // In full mode v is the record number and the code alone fixes the key; otherwise v indexes an
  // entry of stride_ bytes holding the key followed by a 4-byte record number.
  if (full_) {
    radixSort();
  } else {
    // Equal codes: the rest of the key, then the record order.
    const size_t from = restFrom_;
    std::sort(it_, it_ + n, [&](const Item& a, const Item& b) {
      uint64_t ca, cb;
      uint32_t ia, ib;
      std::memcpy(&ca, &a.code, 8), std::memcpy(&cb, &b.code, 8);
      if (ca != cb) return ca < cb;
      std::memcpy(&ia, &a.v, 4), std::memcpy(&ib, &b.v, 4);
      int c = std::memcmp(ents + ia * stride + from, ents + ib * stride + from, ks - from);
      return c != 0 ? c < 0 : ia < ib;
    });
  }
  // Keeps the first item of each run of equal keys, compacting in place; in full mode equal codes
  // already mean equal keys.
  if (unique && n > 0) {
    size_t out = 1;
    for (size_t i = 1; i < n; ++i) {
      bool same = codeOf(i) == codeOf(out - 1) &&
                  (full_ || std::memcmp(ents + vOf(i) * stride, ents + vOf(out - 1) * stride, ks) == 0);
      if (!same) std::memcpy(&it_[out++], &it_[i], sizeof(Item));
    }
    n_ = out;
  }
}

// Stable least-significant-digit radix sort on the low bits_ bits of the
// codes, 11 bits a pass; a pass whose digit is the same for every code is
// left out.
void KeyOrder::radixSort() {
  // Example: bits_ = 30 needs three 11-bit passes. One scan fills every histogram, prefix sums
  // turn counts into start offsets, and items move between it_ and scratch, copied back if the
  // last pass left them there.
  constexpr unsigned kDigit = 11, kBuckets = 1u << kDigit;
  const unsigned passes = (bits_ + kDigit - 1) / kDigit;
  if (passes == 0 || n_ < 2) return;
  Item* a = it_;
  std::vector<std::array<uint32_t, kBuckets>> count(passes, std::array<uint32_t, kBuckets>{});
  for (size_t i = 0; i < n_; ++i) {
    const uint64_t c = codeOf(i);
    for (unsigned p = 0; p < passes; ++p) ++count[p][(c >> (p * kDigit)) & (kBuckets - 1)];
  }
  BigBuffer other(sizeof(Item) * n_);
  Item* b = reinterpret_cast<Item*>(other.data());
  bool inOther = false;
  for (unsigned p = 0; p < passes; ++p) {
    auto& cnt = count[p];
    if (std::find(cnt.begin(), cnt.end(), uint32_t(n_)) != cnt.end()) continue;  // one digit for all
    uint32_t sum = 0;
    for (uint32_t& x : cnt) {
      uint32_t t = x;
      x = sum;
      sum += t;
    }
    const Item* from = inOther ? b : a;
    Item* to = inOther ? a : b;
    const unsigned shift = p * kDigit;
    for (size_t i = 0; i < n_; ++i) {
      uint64_t c;
      std::memcpy(&c, &from[i].code, 8);
      std::memcpy(&to[cnt[(c >> shift) & (kBuckets - 1)]++], &from[i], sizeof(Item));
    }
    inOther = !inOther;
  }
  if (inOther) std::memcpy(a, b, sizeof(Item) * n_);
}

void KeyOrder::entry(size_t i, char* key, uint32_t& rec) const {
  if (!full_) {
    const char* e = ents_ + size_t(vOf(i)) * stride_;
    std::memcpy(key, e, size_t(keySize_));
    std::memcpy(&rec, e + keySize_, 4);
    return;
  }
  rec = vOf(i);
  std::memcpy(key, constant_.data(), size_t(keySize_));
  uint64_t c = codeOf(i);
  // Parts are decoded from the low end of the code backwards, since the first part holds the most
  // significant bits; each byte is its offset plus the position's minimum.
  for (size_t j = parts_.size(); j-- > 0;) {
    const Part& q = parts_[j];
    key[q.pos] = char(q.low + (c & ((uint64_t(1) << q.width) - 1)));
    c >>= q.width;
  }
}

}  // namespace xb
