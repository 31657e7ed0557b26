#include "xbase/scan.h"

#include <string>
#include <vector>

#include "xbase/dbf.h"
#include "xbase/ntx.h"

namespace xb {

namespace {

// Entries read ahead under one lock. Large enough that the lock is taken a
// few thousand times for a million keys, small enough to be read in a blink.
constexpr size_t kRun = 512;

// Records of a table through a shared mapping, mapped again when the table
// has grown past it, read with a plain read when mapping is not possible.
class Records {
 public:
  explicit Records(Table& t) : t_(t), buf_(t.recLen(), ' ') {}
  const char* get(uint32_t n) {
    if (t_.exclusive() || n == 0) return t_.read(n, buf_.data()) ? buf_.data() : nullptr;
    const uint64_t off = t_.hdrLen() + uint64_t(n - 1) * t_.recLen();
    if (const char* p = map_.at(off, t_.recLen())) return p;
    map_.map(t_.file());  // grown since it was mapped (or not mapped yet)
    if (const char* p = map_.at(off, t_.recLen())) return p;
    return t_.read(n, buf_.data()) ? buf_.data() : nullptr;
  }

 private:
  Table& t_;
  FileMap map_;
  std::string buf_;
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

}  // namespace xb
