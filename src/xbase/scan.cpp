#include "xbase/scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "xbase/dbf.h"
#include "xbase/ntx.h"

namespace xb {

namespace {

// Entries read ahead under one lock. Large enough that the lock is taken a
// few thousand times for a million keys, small enough to be read in a blink.
constexpr size_t kRun = 512;

// Records of a table through its shared mapping, mapped again when the table
// has grown past it, read with a plain read when mapping is not possible.
class Records {
 public:
  explicit Records(Table& t) : t_(t), map_(t.walkMap()), buf_(t.recLen(), ' ') {}
  const char* get(uint32_t n) {
    if (t_.exclusive() || n == 0) return t_.read(n, buf_.data()) ? buf_.data() : nullptr;
    const uint64_t off = t_.hdrLen() + uint64_t(n - 1) * t_.recLen();
    if (const char* p = map_.at(off, t_.recLen())) return p;
    map_.map(t_.file());  // grown since it was mapped (or not mapped yet)
    if (const char* p = map_.at(off, t_.recLen())) return p;
    return t_.read(n, buf_.data()) ? buf_.data() : nullptr;
  }

  // Brings the records of a run into the cache in the order they lie in the
  // file, before the walk visits them in index order. A table not stored in
  // index order (restored, merged, or written by several stations) would
  // otherwise cost one wait on memory after another, entry by entry; loads
  // that do not depend on each other overlap their waits, and neighbours in
  // the file share pages. Only the shared mapping gains from it: a table read
  // record by record has nothing to bring in. What the walk visits still comes
  // from the mapping at its visit, so the freshness of the walk is unchanged.
  void fetch(const std::vector<uint32_t>& recs) {
    // A table stored in index order (as stations append) is read in file
    // order by the walk itself.
    if (t_.exclusive() || std::is_sorted(recs.begin(), recs.end())) return;
    order_.assign(recs.begin(), recs.end());
    std::sort(order_.begin(), order_.end());
    const size_t len = t_.recLen();
    auto at = [&](uint32_t n) { return n ? map_.at(t_.hdrLen() + uint64_t(n - 1) * len, len) : nullptr; };
    if (!order_.empty() && !at(order_.back())) map_.map(t_.file());
    unsigned sum = 0;
    for (uint32_t n : order_) {
      const char* p = at(n);
      if (!p) continue;  // past the mapping: get() maps again when it gets there
      for (size_t o = 0; o < len; o += 64) sum += static_cast<unsigned char>(p[o]);
      sum += static_cast<unsigned char>(p[len - 1]);
    }
    sink_ = sum;  // the loads are the point: keep them
  }

 private:
  Table& t_;
  FileMap& map_;  // the table's own, kept from one walk to the next
  std::string buf_;
  std::vector<uint32_t> order_;
  volatile unsigned sink_ = 0;
};

}  // namespace

bool scanForward(WorkArea& w, const std::function<bool(std::string_view)>& match) {
  if (!w.used()) throw Error(EG_NOALIAS, "Workarea not in use", "SCAN");
  if (w.eof()) return false;
  Table& t = *w.table();
  Records records(t);
  const size_t len = t.recLen();
  Index* x = w.index();
  if (!x) {
    for (uint32_t n = w.recno() + 1;; ++n) {
      const char* r = records.get(n);
      if (!r) return false;
      if (match(std::string_view(r, len))) {
        w.go(n);
        return true;
      }
    }
  }
  // The place reached: the entry visited last.
  std::string key = w.currentKey();
  uint32_t rec = w.recno();
  const size_t ks = size_t(x->keySize());
  std::string keys;
  std::vector<uint32_t> recs;
  for (;;) {
    keys.clear();
    recs.clear();
    const uint64_t stamp = x->readAhead(key, rec, kRun, keys, recs);
    if (recs.empty()) return false;
    records.fetch(recs);
    size_t i = 0;
    for (; i < recs.size(); ++i) {
      // The first entry was reached under the lock; a later one only while
      // nothing has changed since.
      if (i > 0 && x->stampNow() != stamp) break;
      key.assign(keys, i * ks, ks);
      rec = recs[i];
      const char* r = records.get(rec);
      if (r && match(std::string_view(r, len))) {
        w.go(rec);
        return true;
      }
    }
    if (i == recs.size() && recs.size() < kRun) return false;  // the run reached the end
  }
}

namespace {

constexpr size_t kMaxRun = 65536;      // entries of a run that goes on without being sent
constexpr size_t kWindow = 65536;      // records read ahead at a time,
constexpr size_t kWindowBytes = 16 << 20;  // at most this many bytes of them
constexpr size_t kPhysWindow = 4096;   // the same in physical order: one read
constexpr uint64_t kGap = 16 << 10;    // bytes between two records read through rather than apart
constexpr uint64_t kSpan = 1 << 20;    // at most this many bytes in one read

}  // namespace

OrderReader::OrderReader(WorkArea& w) : w_(w) {
  if (!w.used()) throw Error(EG_NOALIAS, "Workarea not in use", "SCAN");
  buf_.assign(w.table()->recLen(), ' ');
}

OrderReader::~OrderReader() = default;

void OrderReader::from(std::string_view key) {
  if (!w_.index()) throw Error(EG_UNSUPPORTED, "no index in use", "SCAN");
  key_.assign(key);
  rec_ = 0;
  fresh_ = true;
  ended_ = false;
  recs_.clear();
  at_ = 0;
  run_ = 0;
  winFrom_ = winTo_ = 0;
}

bool OrderReader::next() {
  if (ended_) return false;
  bufValid_ = false;
  Index* x = w_.index();
  if (!x) {
    rec_ = fresh_ ? 1 : rec_ + 1;
    fresh_ = false;
    Table& t = *w_.table();
    if (rec_ > t.cachedCount() && rec_ > t.count()) return !(ended_ = true);
    return true;
  }
  // Within the run while nothing has changed since it was read.
  if (!fresh_ && at_ + 1 < recs_.size() && x->stampNow() == stamp_) {
    ++at_;
  } else {
    if (!fresh_ && at_ + 1 >= recs_.size() && !recs_.empty() && runAtEnd_)
      return !(ended_ = true);  // the run reached the end of the order
    // A walk sent to a key often goes on only a little way before it is sent
    // again: its runs start short and grow.
    run_ = fresh_ ? 32 : std::min(kMaxRun, std::max<size_t>(run_ * 2, 32));
    keys_.clear();
    recs_.clear();
    winFrom_ = winTo_ = 0;
    size_t want = std::min(kRun, run_);
    stamp_ = x->readAhead(key_, rec_, want, keys_, recs_);
    runAtEnd_ = recs_.size() < want;
    // The rest of a long run part by part, each under its own lock; a part
    // read after the index changed is not of this run.
    const size_t ks = size_t(x->keySize());
    while (!runAtEnd_ && recs_.size() < run_) {
      const size_t had = recs_.size();
      const std::string last = keys_.substr((had - 1) * ks, ks);
      want = had + std::min(kRun, run_ - had);
      if (x->readAhead(last, recs_.back(), want, keys_, recs_) != stamp_) {
        keys_.resize(had * ks);
        recs_.resize(had);
        break;
      }
      runAtEnd_ = recs_.size() < want;
    }
    fresh_ = false;
    at_ = 0;
    if (recs_.empty()) return !(ended_ = true);
  }
  const size_t ks = size_t(x->keySize());
  key_.assign(keys_, at_ * ks, ks);
  rec_ = recs_[at_];
  return true;
}

size_t OrderReader::keySize() const { return w_.index() ? size_t(w_.index()->keySize()) : 0; }

std::string_view OrderReader::record() {
  Table& t = *w_.table();
  const size_t len = t.recLen();
  if (!bufValid_) {
    bufValid_ = true;
    if (t.exclusive()) {  // read through the table's own mapping
      missing_ = !t.read(rec_, buf_.data());
      cur_ = buf_.data();
    } else {
      const size_t at = w_.index() ? at_ : rec_;
      if (at < winFrom_ || at >= winTo_) fill();
      missing_ = !winHave_[at - winFrom_];
      cur_ = win_.data() + (at - winFrom_) * len;
    }
  }
  return missing_ ? std::string_view() : std::string_view(cur_, len);
}

// Reads the window that begins with the current entry: the records of the
// run's next entries (those readAheadWhile wants), or the next records of
// the table in physical order.
void OrderReader::fill() {
  Table& t = *w_.table();
  const size_t len = t.recLen();
  order_.clear();
  if (Index* x = w_.index()) {
    const size_t ks = size_t(x->keySize());
    winFrom_ = at_;
    winTo_ = std::min(recs_.size(), at_ + std::clamp<size_t>(kWindowBytes / len, 1, kWindow));
    for (size_t i = winFrom_; i < winTo_; ++i) {
      if (i > winFrom_ && wanted_ && !wanted_(std::string_view(keys_).substr(i * ks, ks))) {
        winTo_ = i;
        break;
      }
      order_.emplace_back(recs_[i], uint32_t(i - winFrom_));
    }
  } else {
    // Not past the records known to exist: one appended later is read when
    // the walk reaches it.
    winFrom_ = rec_;
    winTo_ = std::max<size_t>(rec_ + 1, std::min<size_t>(rec_ + kPhysWindow, size_t(t.cachedCount()) + 1));
    for (size_t i = winFrom_; i < winTo_; ++i) order_.emplace_back(uint32_t(i), uint32_t(i - winFrom_));
  }
  // The buffers only grow: a walk's windows are much alike.
  const size_t n = winTo_ - winFrom_;
  if (win_.size() < n * len) win_.clear(), win_.resize(n * len);
  winHave_.assign(n, 0);
  std::sort(order_.begin(), order_.end());
  const auto offsetOf = [&](uint32_t r) { return uint64_t(t.hdrLen()) + uint64_t(r - 1) * len; };
  size_t i = 0;
  while (i < order_.size() && order_[i].first == 0) ++i;  // no record 0
  while (i < order_.size()) {
    const uint64_t start = offsetOf(order_[i].first);
    uint64_t end = start + len;
    size_t j = i + 1;
    for (; j < order_.size(); ++j) {
      const uint64_t o = offsetOf(order_[j].first);
      if (o > end + kGap || o + len - start > kSpan) break;
      end = std::max(end, o + len);
    }
    if (span_.size() < end - start) span_.clear(), span_.resize(end - start);
    const size_t got = t.file().read(start, span_.data(), end - start);
    for (; i < j; ++i) {
      const uint64_t o = offsetOf(order_[i].first) - start;
      if (o + len > got) continue;  // past the end of the file
      std::memcpy(win_.data() + size_t(order_[i].second) * len, span_.data() + o, len);
      winHave_[order_[i].second] = 1;
    }
  }
}

}  // namespace xb
