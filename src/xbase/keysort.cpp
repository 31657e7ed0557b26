#include "xbase/keysort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace xb {

KeyOrder::KeyOrder(const char* ents, size_t n, int keySize, size_t stride)
    : ents_(ents), stride_(stride), keySize_(keySize), items_(sizeof(Item) * (n + 1)),
      it_(reinterpret_cast<Item*>(items_.data())) {
  const size_t ks = size_t(keySize);
  // Which byte values occur at each position.
  std::vector<std::array<uint64_t, 4>> seen(ks, std::array<uint64_t, 4>{});
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(ents + i * stride);
    for (size_t p = 0; p < ks; ++p) seen[p][k[p] >> 6] |= uint64_t(1) << (k[p] & 63);
  }
  // The code: the varying positions from the first, as long as they fit.
  constant_.assign(ks, ' ');
  std::vector<std::array<uint8_t, 256>> rank;
  unsigned total = 0;
  for (size_t p = 0; p < ks; ++p) {
    std::vector<uint8_t> vals;
    for (unsigned b = 0; b < 256; ++b)
      if (seen[p][b >> 6] >> (b & 63) & 1) vals.push_back(uint8_t(b));
    if (vals.size() <= 1) {
      if (!vals.empty()) constant_[p] = vals[0];
      continue;
    }
    const int w = std::bit_width(vals.size() - 1);
    if (total + unsigned(w) > 64) {
      full_ = false;
      break;
    }
    total += unsigned(w);
    std::array<uint8_t, 256> r{};
    for (size_t v = 0; v < vals.size(); ++v) r[vals[v]] = uint8_t(v);
    pos_.push_back(int(p));
    width_.push_back(w);
    values_.push_back(std::move(vals));
    rank.push_back(r);
  }
  Item* it = it_;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(ents + i * stride);
    uint64_t c = 0;
    for (size_t j = 0; j < pos_.size(); ++j) c = (c << width_[j]) | rank[j][k[pos_[j]]];
    uint32_t rec;
    std::memcpy(&rec, k + ks, 4);
    it[i] = Item{c, uint32_t(i), rec};
  }
  n_ = n;
  bits_ = total;
}

void KeyOrder::sort(bool unique) {
  Item* it = it_;
  const size_t n = n_, ks = size_t(keySize_), stride = stride_;
  const char* ents = ents_;
  if (full_) {
    radixSort(bits_);
  } else {
    // Equal codes: the rest of the key, then the record order.
    const size_t from = size_t(pos_.empty() ? 0 : pos_.back() + 1);
    std::sort(it, it + n, [&](const Item& a, const Item& b) {
      if (a.code != b.code) return a.code < b.code;
      int c = std::memcmp(ents + a.idx * stride + from, ents + b.idx * stride + from, ks - from);
      return c != 0 ? c < 0 : a.idx < b.idx;
    });
  }
  if (unique && n > 0) {
    size_t out = 1;
    for (size_t i = 1; i < n; ++i) {
      const Item& prev = it[out - 1];
      bool same = it[i].code == prev.code &&
                  (full_ || std::memcmp(ents + it[i].idx * stride, ents + prev.idx * stride, ks) == 0);
      if (!same) it[out++] = it[i];
    }
    n_ = out;
  }
}

// Stable least-significant-digit radix sort on the low `bits` bits of the
// codes, 11 bits a pass; a pass whose digit is the same for every code is
// left out.
void KeyOrder::radixSort(unsigned bits) {
  constexpr unsigned kDigit = 11, kBuckets = 1u << kDigit;
  const unsigned passes = (bits + kDigit - 1) / kDigit;
  if (passes == 0 || n_ < 2) return;
  Item* a = it_;
  std::vector<std::array<uint32_t, kBuckets>> count(passes, std::array<uint32_t, kBuckets>{});
  for (size_t i = 0; i < n_; ++i)
    for (unsigned p = 0; p < passes; ++p) ++count[p][(a[i].code >> (p * kDigit)) & (kBuckets - 1)];
  BigBuffer other(sizeof(Item) * n_);
  Item* b = reinterpret_cast<Item*>(other.data());
  bool inOther = false;
  for (unsigned p = 0; p < passes; ++p) {
    auto& c = count[p];
    if (std::find(c.begin(), c.end(), uint32_t(n_)) != c.end()) continue;  // one digit for all
    uint32_t sum = 0;
    for (uint32_t& x : c) {
      uint32_t t = x;
      x = sum;
      sum += t;
    }
    const Item* from = inOther ? b : a;
    Item* to = inOther ? a : b;
    const unsigned shift = p * kDigit;
    for (size_t i = 0; i < n_; ++i) to[c[(from[i].code >> shift) & (kBuckets - 1)]++] = from[i];
    inOther = !inOther;
  }
  if (inOther) std::memcpy(a, b, sizeof(Item) * n_);
}

void KeyOrder::entry(size_t i, char* key, uint32_t& rec) const {
  const Item& it = it_[i];
  rec = it.rec;
  if (!full_) {
    std::memcpy(key, ents_ + it.idx * stride_, size_t(keySize_));
    return;
  }
  std::memcpy(key, constant_.data(), size_t(keySize_));
  uint64_t c = it.code;
  for (size_t j = pos_.size(); j-- > 0;) {
    key[pos_[j]] = char(values_[j][c & ((uint64_t(1) << width_[j]) - 1)]);
    c >>= width_[j];
  }
}

}  // namespace xb
