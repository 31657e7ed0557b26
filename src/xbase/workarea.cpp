// Work areas: one table with its controlling index, the current record, its
// locks and relations; and the station's numbered set of them.
#include "xbase/workarea.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "xbase/date.h"
#include "xbase/dbf.h"
#include "xbase/keyexpr.h"
#include "xbase/keysort.h"
#include "xbase/ntx.h"
#include "xbase/text.h"

namespace xb {

struct WorkArea::Relation {
  WorkArea* child = nullptr;
  std::string text;
  ExprPtr expr;                    // evaluated when the key is not a fast one
  std::unique_ptr<KeyExpr> fast;   // key bytes straight from this area's record
};

namespace {

// A name without an extension gets the default one (".DBF", ".NTX").
std::string withExt(const std::string& path, const char* ext) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path;
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.rfind('.');
  if (dot != std::string::npos && dot > 0) b.resize(dot);
  return b;
}

Error areaError(int code, const std::string& what, const std::string& op) {
  return Error(code, what, op, "DBFNTX");
}

}  // namespace

// ---------------------------------------------------------------------------
// WorkArea

WorkArea::WorkArea(WorkAreas& owner, int number) : owner_(owner), number_(number) {}

WorkArea::~WorkArea() {
  try {
    close_();
  } catch (...) {
  }
}

bool WorkArea::used() const { return tab_ != nullptr; }

const std::string& WorkArea::fileName() const {
  static const std::string none;
  return tab_ ? tab_->path() : none;
}

bool WorkArea::isExclusive() const { return tab_ && tab_->exclusive(); }
bool WorkArea::isReadOnly() const { return tab_ && tab_->readOnly(); }

void WorkArea::requireUsed(const char* op) const {
  if (!tab_) throw areaError(EG_NOALIAS, "no table in use", op);
}

void WorkArea::requireExclusive(const char* op) const {
  requireUsed(op);
  if (!tab_->exclusive()) {
    Error e = areaError(EG_UNSUPPORTED, "the table must be opened exclusively", op);
    e.fileName = tab_->path();
    throw e;
  }
}

void WorkArea::requireWritable(const char* op) const {
  requireUsed(op);
  if (tab_->readOnly()) {
    Error e = areaError(EG_WRITE, "table opened read-only", op);
    e.fileName = tab_->path();
    throw e;
  }
  if (eof_) throw areaError(EG_WRITE, "no current record (end of file)", op);
  if (!tab_->isLocked(recno_)) {
    // Writing a shared record without its lock would race other stations.
    Error e = areaError(EG_LOCK, "record not locked", op);
    e.fileName = tab_->path();
    throw e;
  }
}

void WorkArea::open_(const std::string& path, std::string_view alias, bool exclusive,
                     bool readOnly) {
  close_();
  std::string full = resolvePath(withExt(path, ".DBF"));
  std::string al = upper(alias.empty() ? baseName(full) : std::string(alias));
  if (WorkArea* other = owner_.find(al); other && other != this)
    throw areaError(EG_OPEN, "alias already in use", al);
  bool shareFail = false;
  auto t = Table::open(full, exclusive, readOnly, shareFail);
  if (shareFail) {
    owner_.setNetErr(true);
    return;
  }
  tab_ = std::move(t);
  alias_ = al;
  owner_.layoutChanged();
  rec_.assign(tab_->recLen(), ' ');
  goTop();
}

void WorkArea::close_() {
  if (!tab_) return;
  std::exception_ptr err;
  try {
    flushRecord();
    if (!tab_->readOnly() && tab_->headerDirty()) {
      tab_->writeHeader();
      tab_->sync();
      if (ndx_) ndx_->sync();
    }
  } catch (...) {
    err = std::current_exception();
  }
  tab_->unlockAll();
  ndx_.reset();
  kx_.reset();
  keyFn_.reset();
  tab_.reset();
  relations_.clear();
  alias_.clear();
  owner_.layoutChanged();
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = dirty_ = newRec_ = keyKnown_ = false;
  if (err) std::rethrow_exception(err);
}

int WorkArea::fieldCount() const { return tab_ ? int(tab_->fields().size()) : 0; }

const FieldDef& WorkArea::field(int i) const {
  requireUsed("FIELD");
  if (i < 0 || i >= fieldCount()) throw areaError(EG_BOUND, "field number out of range", std::to_string(i + 1));
  return tab_->fields()[size_t(i)].def;
}

int WorkArea::fieldPos(std::string_view name) const { return tab_ ? tab_->fieldPos(name) : -1; }

Value WorkArea::get(std::string_view name) const {
  requireUsed("FIELDGET");
  int i = tab_->fieldPos(name);
  if (i < 0) throw areaError(EG_NOFIELD, "unknown field", alias_ + "->" + std::string(name));
  load();
  return tab_->get(rec_.data(), i);
}

Value WorkArea::get(int i) const {
  requireUsed("FIELDGET");
  if (i < 0 || i >= fieldCount()) throw areaError(EG_BOUND, "field number out of range", std::to_string(i + 1));
  load();
  return tab_->get(rec_.data(), i);
}

void WorkArea::put(std::string_view name, const Value& v) {
  requireUsed("FIELDPUT");
  int i = tab_->fieldPos(name);
  if (i < 0) throw areaError(EG_NOFIELD, "unknown field", alias_ + "->" + std::string(name));
  put(i, v);
}

void WorkArea::put(int i, const Value& v) {
  requireWritable("FIELDPUT");
  if (i < 0 || i >= fieldCount()) throw areaError(EG_BOUND, "field number out of range", std::to_string(i + 1));
  load();
  if (ndx_ && !keyKnown_ && !newRec_) {
    origKey_ = keyOf();
    keyKnown_ = true;
  }
  // Only the field's bytes can change: compare those, not the whole record.
  const DbfField& f = tab_->fields()[size_t(i)];
  char* at = rec_.data() + f.off;
  const size_t len = size_t(f.def.len);
  char small[256];
  std::string large;
  char* before = len <= sizeof small ? small : (large.assign(at, len), large.data());
  if (before == small) std::memcpy(small, at, len);
  tab_->put(rec_.data(), i, v);
  if (std::memcmp(at, before, len) != 0) dirty_ = true;
}

std::string_view WorkArea::record() const {
  if (tab_) load();
  return rec_;
}

void WorkArea::load() const {
  if (recValid_) return;
  recValid_ = true;
  if (!tab_->read(recno_, rec_.data())) tab_->blank(rec_.data());
}

// Writes the record buffer and brings the index up to date with it.
void WorkArea::flushRecord() {
  if (!tab_ || (!dirty_ && !newRec_)) return;
  if (newRec_) {
    // A new record leaves its placeholder (see isPlaceholder) in one write,
    // made after its key is in the index and before the index lock is let go:
    // no station finds the key before the data, and a station stopped on the
    // way leaves a placeholder, never data that a rebuild would show.
    newRec_ = dirty_ = keyKnown_ = false;
    if (ndx_)
      ndx_->insert(keyOf(), recno_, [&] { tab_->write(recno_, rec_.data()); });
    else
      tab_->write(recno_, rec_.data());
    return;
  }
  if (dirty_) tab_->write(recno_, rec_.data());
  dirty_ = false;
  if (ndx_ && keyKnown_) {
    std::string k = keyOf();
    if (k != origKey_) ndx_->replace(origKey_, k, recno_);
  }
  keyKnown_ = false;
}

void WorkArea::readRecord(uint32_t n) {
  if (tab_->exclusive() && !dirty_ && !newRec_) {
    // Alone with the file: the record is read when something looks at it, so
    // walking an order costs no copying of records nobody reads.
    if (n >= 1 && n <= tab_->count()) {
      recno_ = n;
      eof_ = false;
      recValid_ = false;
    } else {
      setEof();
    }
  } else if (n >= 1 && tab_->read(n, rec_.data())) {
    recValid_ = true;
    recno_ = n;
    eof_ = false;
  } else {
    setEof();
  }
  keyKnown_ = false;
}

void WorkArea::setEof() {
  recno_ = tab_->count() + 1;
  tab_->blank(rec_.data());
  recValid_ = true;
  eof_ = true;
  if (ndx_) ndx_->unposition();
}

void WorkArea::afterMove() {
  for (Relation& r : relations_) {
    if (!r.child || !r.child->used()) continue;
    if (r.fast) {
      std::string key(size_t(r.fast->size()), ' ');
      load();
      r.fast->build(rec_.data(), key.data());
      if (r.child->hasIndex()) {
        if (r.fast->type() == 'N')
          r.child->seek(Value::number(numberFromKey(key)));
        else
          r.child->seek(std::string_view(key));
      } else {
        r.child->go(uint32_t(readNumber(key)));
      }
      continue;
    }
    Value v;
    runOnThis([&] { v = r.expr->eval(owner_.context()); });
    if (r.child->hasIndex())
      r.child->seek(v);
    else
      r.child->go(v.isNumber() ? uint32_t(std::max(0.0, v.num())) : 0);
  }
}

void WorkArea::runOnThis(const std::function<void()>& fn) {
  int saved = owner_.currentNumber();
  owner_.select(number_);
  try {
    fn();
  } catch (...) {
    owner_.select(saved);
    throw;
  }
  owner_.select(saved);
}

std::string WorkArea::keyOf() {
  int ks = ndx_->keySize();
  if (kx_ && kx_->fast()) {
    std::string k(size_t(std::max(ks, kx_->size())), ' ');
    load();
    kx_->build(rec_.data(), k.data());
    k.resize(size_t(ks), ' ');
    return k;
  }
  if (!keyFn_) keyFn_ = xb::compileCached(ndx_->keyText());
  Value v;
  runOnThis([&] { v = keyFn_->eval(owner_.context()); });
  return keyFromValue(v, keyType_, ks, ndx_->keyDec());
}

void WorkArea::setupKey() {
  kx_ = std::make_unique<KeyExpr>();
  kx_->parse(ndx_->keyText(), *tab_, alias_);
  keyFn_.reset();
  if (kx_->fast()) {
    keyType_ = kx_->type();
    return;
  }
  // The evaluator decides; until it can, the stored decimals hint at a number.
  keyType_ = ndx_->keyDec() > 0 ? 'N' : 'C';
  try {
    keyFn_ = xb::compileCached(ndx_->keyText());
    Value v;
    runOnThis([&] { v = keyFn_->eval(owner_.context()); });
    keyType_ = v.isNumber() ? 'N' : v.isDate() ? 'D' : v.isLogical() ? 'L' : 'C';
  } catch (const Error&) {
    keyFn_.reset();  // reported when a key is needed
  }
}

bool WorkArea::syncCursor() {
  if (eof_) return false;
  if (ndx_->positioned() && ndx_->rec() == recno_) return true;
  return ndx_->locate(keyOf(), recno_);
}

void WorkArea::goTop() { goEnd(true, "GOTOP"); }
void WorkArea::goBottom() { goEnd(false, "GOBOTTOM"); }

void WorkArea::goEnd(bool top, const char* op) {
  requireUsed(op);
  flushRecord();
  found_ = false;
  if (ndx_) {
    if (top ? ndx_->top() : ndx_->bottom())
      readRecord(ndx_->rec());
    else
      setEof();
  } else {
    readRecord(top ? 1 : tab_->count());
  }
  bof_ = eof_;
  afterMove();
}

void WorkArea::go(uint32_t n) {
  requireUsed("GOTO");
  flushRecord();
  found_ = false;
  readRecord(n);
  bof_ = false;
  if (ndx_) ndx_->unposition();
  afterMove();
}

void WorkArea::go(uint32_t n, std::string_view bytes) {
  requireUsed("GOTO");
  flushRecord();
  found_ = false;
  // A record beyond the count last seen is read as go(n) reads it (the table
  // may have grown since).
  if (n >= 1 && n <= tab_->cachedCount() && bytes.size() == tab_->recLen() && rec_.size() == bytes.size()) {
    std::memcpy(rec_.data(), bytes.data(), bytes.size());
    recValid_ = true;
    recno_ = n;
    eof_ = false;
    keyKnown_ = false;
  } else {
    readRecord(n);
  }
  bof_ = false;
  if (ndx_) ndx_->unposition();
  afterMove();
}

void WorkArea::skip(long n) {
  requireUsed("SKIP");
  flushRecord();
  found_ = false;
  bof_ = false;
  if (n == 0) {
    if (!eof_) readRecord(recno_);
    afterMove();
    return;
  }
  if (!ndx_) {
    if (n > 0) {
      if (!eof_) readRecord(uint64_t(recno_) + uint64_t(n) > UINT32_MAX ? 0 : recno_ + uint32_t(n));
    } else {
      uint32_t count = tab_->count();
      uint64_t from = eof_ ? uint64_t(count) + 1 : recno_;
      uint64_t back = uint64_t(-n);
      if (back >= from) {
        readRecord(1);
        bof_ = true;
      } else {
        readRecord(uint32_t(from - back));
      }
    }
    afterMove();
    return;
  }
  if (n > 0) {
    if (!eof_) {
      bool on = syncCursor();
      long steps = n;
      if (!on) {
        // Our entry is gone (changed by another station): the cursor already
        // stands on the next one.
        --steps;
        if (!ndx_->positioned()) steps = -1;
      }
      bool ok = steps >= 0;
      for (long i = 0; ok && i < steps; ++i) ok = ndx_->next();
      if (ok && ndx_->positioned())
        readRecord(ndx_->rec());
      else
        setEof();
    }
  } else {
    long steps = -n;
    bool ok;
    if (eof_) {
      ok = ndx_->bottom();
      --steps;
    } else {
      syncCursor();
      ok = ndx_->positioned() || ndx_->bottom();
    }
    for (long i = 0; ok && i < steps; ++i) ok = ndx_->prev();
    if (ok) {
      readRecord(ndx_->rec());
    } else {
      // Before the first key: stay on the first record with BOF set.
      if (ndx_->top())
        readRecord(ndx_->rec());
      else
        setEof();
      bof_ = true;
    }
  }
  afterMove();
}

bool WorkArea::seek(std::string_view key, bool soft) {
  requireUsed("SEEK");
  if (!ndx_) throw areaError(EG_UNSUPPORTED, "no index in use", "SEEK");
  std::string k(key);
  if (keyType_ == 'N') k = keyFromValue(Value::number(readNumber(key)), 'N', ndx_->keySize(), ndx_->keyDec());
  return seekEncoded(k, soft);
}

bool WorkArea::seekEncoded(const std::string& k, bool soft) {
  flushRecord();
  bool exact = false;
  bool pos = ndx_->seek(k, exact);
  found_ = pos && exact;
  bof_ = false;
  if (found_ || (soft && pos))
    readRecord(ndx_->rec());
  else
    setEof();
  afterMove();
  return found_;
}

bool WorkArea::seek(const Value& key, bool soft) {
  requireUsed("SEEK");
  if (!ndx_) throw areaError(EG_UNSUPPORTED, "no index in use", "SEEK");
  std::string k;
  if (key.isText()) return seek(std::string_view(key.str()), soft);
  if (key.isNumber())
    k = keyFromValue(key, 'N', ndx_->keySize(), ndx_->keyDec());
  else if (key.isDate())
    k = dtos(key.dateValue());
  else if (key.isLogical())
    k = key.boolean() ? "T" : "F";
  if (keyType_ == 'N' && !key.isNumber())
    throw areaError(EG_DATATYPE, "seek value of the wrong type", "SEEK");
  return seekEncoded(k, soft);
}

bool WorkArea::eof() const { return eof_; }
bool WorkArea::bof() const { return bof_; }
bool WorkArea::found() const { return found_; }
uint32_t WorkArea::recno() const { return tab_ ? recno_ : 0; }
uint32_t WorkArea::recCount() const { return tab_ ? tab_->count() : 0; }

uint32_t WorkArea::ordKeyNo() {
  requireUsed("ORDKEYNO");
  if (eof_) return 0;
  if (!ndx_) return recno_;
  flushRecord();
  syncCursor();
  return ndx_->position();
}

bool WorkArea::ordKeyGoto(uint32_t n) {
  requireUsed("ORDKEYGOTO");
  flushRecord();
  found_ = false;
  if (!ndx_) {
    go(n);
    return !eof_;
  }
  if (ndx_->gotoPosition(n))
    readRecord(ndx_->rec());
  else
    setEof();
  bof_ = false;
  afterMove();
  return !eof_;
}

uint32_t WorkArea::ordKeyCount() {
  requireUsed("ORDKEYCOUNT");
  if (!ndx_) return tab_->count();
  flushRecord();
  return ndx_->keyCount();
}

bool WorkArea::deleted() const {
  if (!tab_ || eof_) return false;
  load();
  return rec_[0] == '*';
}

void WorkArea::markDeleted() { setDeletionByte('*', "DELETE"); }
void WorkArea::recall() { setDeletionByte(' ', "RECALL"); }

void WorkArea::setDeletionByte(char mark, const char* op) {
  requireWritable(op);
  load();
  if (rec_[0] != mark) {
    rec_[0] = mark;
    dirty_ = true;
  }
}

bool WorkArea::lockRecord() {
  requireUsed("RLOCK");
  if (eof_) return false;
  return lockRecord(recno_);
}

bool WorkArea::lockRecord(uint32_t n) {
  requireUsed("RLOCK");
  bool current = n == recno_ && !eof_;
  if (!current) flushRecord();  // changes of the current record wait for commit or unlock
  if (n == 0 || (n > tab_->cachedCount() && n > tab_->count())) return false;
  if (!tab_->lockRecord(n)) return false;
  // Another station may have changed it since we read it.
  if (current && !dirty_ && !newRec_) readRecord(n);
  return true;
}

bool WorkArea::isLocked(uint32_t n) const { return tab_ && tab_->isLocked(n); }

bool WorkArea::lockFile() {
  requireUsed("FLOCK");
  flushRecord();
  if (!tab_->lockFile()) return false;
  if (!eof_) readRecord(recno_);
  return true;
}

void WorkArea::unlock() {
  if (!tab_) return;
  flushRecord();
  tab_->unlockAll();
}

bool WorkArea::append() {
  requireUsed("APPEND");
  if (tab_->readOnly()) throw areaError(EG_WRITE, "table opened read-only", "APPEND");
  flushRecord();
  std::string blank(tab_->recLen(), ' ');
  blank[0] = '*';  // the placeholder until commit
  uint32_t n = tab_->append(blank.data());
  blank[0] = ' ';
  if (n == 0) {
    owner_.setNetErr(true);
    return false;
  }
  owner_.setNetErr(false);
  rec_ = blank;
  recno_ = n;
  eof_ = bof_ = found_ = false;
  newRec_ = true;
  dirty_ = keyKnown_ = false;
  if (ndx_) ndx_->unposition();
  afterMove();
  return true;
}

void WorkArea::commit() {
  if (!tab_) return;
  flushRecord();
  if (!tab_->readOnly()) {
    if (tab_->headerDirty()) tab_->writeHeader();
    tab_->sync();
    if (ndx_) ndx_->sync();
  }
}

void WorkArea::discardAppend() {
  if (!tab_ || !newRec_) return;
  newRec_ = dirty_ = keyKnown_ = false;
  tab_->unlockAll();
  readRecord(recno_);
}

namespace {

// Shows `order` the keys of 64 runs of records spread over the table (its
// first and last records among them), for codes planned before every key has
// been made. buf and kbuf are the caller's scratch (kbuf: order's padded size).
void sampleKeyRanges(Table& t, const KeyExpr& kx, KeyOrder& order, std::vector<char>& buf,
                     std::vector<char>& kbuf) {
  constexpr uint32_t kRuns = 64, kRunLen = 128;
  const uint32_t total = t.count(), rl = t.recLen();
  if (total == 0) return;
  buf.resize(std::max(buf.size(), size_t(kRunLen) * rl));
  for (uint32_t k = 0; k < kRuns; ++k) {
    uint32_t first = total <= kRunLen ? 1 : 1 + uint32_t(uint64_t(k) * (total - kRunLen) / (kRuns - 1));
    uint32_t cnt = std::min(kRunLen, total - first + 1);
    size_t got = t.file().read(t.hdrLen() + uint64_t(first - 1) * rl, buf.data(), size_t(cnt) * rl);
    for (uint32_t i = 0; i < got / rl; ++i) {
      const char* r = buf.data() + size_t(i) * rl;
      kx.build(r, kbuf.data());
      order.see(kbuf.data());
    }
    if (total <= kRunLen) break;
  }
}

// Sorts the coded keys, writes the index file and makes it w's order.
uint32_t buildIndexFrom(WorkArea& w, KeyOrder& order, const std::string& path, std::string_view keyExpr,
                        int size, int dec, bool unique) {
  order.sort(unique);
  Index::Sorted in{order.size(), [&](size_t i, char* key, uint32_t& rec) { order.entry(i, key, rec); }};
  Index::build(path, keyExpr, size, dec, unique, in);
  w.setIndex(path);
  return uint32_t(order.size());
}

}  // namespace

uint32_t WorkArea::createIndex(const std::string& ntxPath, std::string_view keyExpr, bool unique,
                           const std::function<void(uint32_t, uint32_t)>& progress) {
  requireUsed("INDEX ON");
  flushRecord();
  std::string path = resolvePath(withExt(ntxPath, ".NTX"));
  ndx_.reset();
  kx_.reset();
  keyFn_.reset();

  KeyExpr kx;
  kx.parse(keyExpr, *tab_, alias_);
  char type = 'C';
  int size = 0, dec = 0;
  ExprPtr fn;
  load();
  std::string saveRec = rec_;
  uint32_t saveNo = recno_;
  bool saveEof = eof_;
  auto evalKey = [&]() {
    Value v;
    runOnThis([&] { v = fn->eval(owner_.context()); });
    return v;
  };
  if (kx.fast()) {
    type = kx.type();
    size = kx.size();
    dec = kx.dec();
  } else {
    fn = xb::compileCached(keyExpr);
    // The key's type and width come from its value on a blank record.
    tab_->blank(rec_.data());
    Value v = evalKey();
    if (v.isText()) {
      size = int(v.str().size());
    } else if (v.isNumber()) {
      type = 'N';
      size = v.width() > 0 ? v.width() : 10;
      dec = v.decimals() > 0 ? v.decimals() : 0;
      if (dec > 0 && v.width() <= 0) size += dec + 1;
    } else if (v.isDate()) {
      type = 'D';
      size = 8;
    } else if (v.isLogical()) {
      type = 'L';
      size = 1;
    } else {
      throw areaError(EG_DATATYPE, "index key of no usable type", std::string(keyExpr));
    }
  }
  if (size < 1 || size > 250)
    throw areaError(EG_CREATE, "index key must be 1 to 250 bytes", std::string(keyExpr));

  // The keys of every record, read in runs of records through a buffer that
  // stays in the cache. Keys built straight from the record go into their
  // codes (keysort.h) as they are made, so that no copy of the keys is kept.
  // Keys of the evaluator, and of a table other stations may change while it
  // is read, are made once into entries and coded from there.
  uint32_t total = tab_->count();
  const uint32_t rl = tab_->recLen();
  const size_t stride = size_t(size) + 4;
  const uint32_t run = std::max<uint32_t>(1, (256u << 10) / rl);
  std::vector<char> buf(size_t(run) * rl);
  KeyOrder order(size);
  std::vector<char> kbuf(std::max(order.paddedSize(), size_t(kx.fast() ? kx.size() : 0)), 0);
  // Every record gets its key, marked or not, the blank records that appends
  // stopped before their commit leave among them, as the established engines
  // build it. In a shared open such a record may be another station's append
  // still on its way: its own commit adds its key, so it gets none here.
  const bool keyPlaceholders = tab_->exclusive();
  // Calls fn(record, record number) for each record to key; `pass` and
  // `passes` only drive the progress.
  auto eachRecord = [&](int pass, int passes, auto&& fn) {
    for (uint32_t first = 1; first <= total; first += run) {
      uint32_t cnt = std::min(run, total - first + 1);
      size_t got = tab_->file().read(tab_->hdrLen() + uint64_t(first - 1) * rl, buf.data(), size_t(cnt) * rl);
      if (got < size_t(cnt) * rl) {
        cnt = uint32_t(got / rl);
        total = first - 1 + cnt;
      }
      for (uint32_t i = 0; i < cnt; ++i) {
        const char* r = buf.data() + size_t(i) * rl;
        if (!keyPlaceholders && r[0] == '*' && isPlaceholder(r, rl)) continue;
        fn(r, first + i);
      }
      if (progress) progress(uint32_t((uint64_t(pass) * total + first - 1 + cnt) / unsigned(passes)), total);
    }
  };
  std::unique_ptr<BigBuffer> ents;
  uint32_t nEnt = 0;  // keys made
  auto keepEntries = [&](int pass, int passes) {
    ents = std::make_unique<BigBuffer>(size_t(total) * stride);
    uint32_t n = 0, cap = total;
    eachRecord(pass, passes, [&](const char* r, uint32_t recno) {
      if (n == cap) return;
      char* e = ents->data() + size_t(n) * stride;  // key, then record number
      if (kx.fast()) {
        kx.build(r, e);
      } else {
        std::memcpy(rec_.data(), r, rl);
        std::string k = keyFromValue(evalKey(), type, size, dec);
        std::memcpy(e, k.data(), size_t(size));
      }
      std::memcpy(e + size, &recno, 4);
      ++n;
    });
    nEnt = n;
  };
  bool coded = false;
  if (kx.fast() && tab_->exclusive() && total > 0) {
    // Runs of records spread over the table, its first and last records among
    // them, give the byte ranges the codes are planned on; then one pass over
    // every record makes the codes and learns the true ranges. Should a key
    // fall outside the sample's ranges, the codes are made again on the true
    // ones (a second pass, as without the sample).
    sampleKeyRanges(*tab_, kx, order, buf, kbuf);
    if (order.plan(total)) {
      eachRecord(0, 1, [&](const char* r, uint32_t recno) {
        kx.build(r, kbuf.data());
        order.see(kbuf.data());
        order.add(kbuf.data(), recno);
        ++nEnt;
      });
      coded = order.rangesAsPlanned();
      if (!coded && order.plan(nEnt)) {
        eachRecord(0, 1, [&](const char* r, uint32_t recno) {
          kx.build(r, kbuf.data());
          order.add(kbuf.data(), recno);
        });
        coded = true;
      }
      if (!coded) nEnt = 0;
    }
  }
  if (!coded) {
    keepEntries(0, 1);
    for (uint32_t i = 0; i < nEnt; ++i) {
      std::memcpy(kbuf.data(), ents->data() + size_t(i) * stride, size_t(size));
      order.see(kbuf.data());
    }
    order.plan(nEnt);
  }
  if (ents) {
    order.useEntries(ents->data(), stride);
    for (uint32_t i = 0; i < nEnt; ++i) {
      const char* e = ents->data() + size_t(i) * stride;
      std::memcpy(kbuf.data(), e, size_t(size));
      uint32_t recno;
      std::memcpy(&recno, e + size, 4);
      order.add(kbuf.data(), order.full() ? recno : i);
    }
    if (order.full()) ents.reset();  // the keys come back from their codes
  }
  rec_ = saveRec;
  recno_ = saveNo;
  eof_ = saveEof;

  return buildIndexFrom(*this, order, path, keyExpr, size, dec, unique);
}

void WorkArea::setIndex(const std::string& ntxPath) {
  requireUsed("SET INDEX");
  flushRecord();
  std::string path = resolvePath(withExt(ntxPath, ".NTX"));
  ndx_.reset();
  bool shareFail = false;
  auto x = Index::open(path, tab_->exclusive(), tab_->readOnly(), shareFail);
  if (shareFail) {
    Error e(EG_OPEN, "index held exclusively by another station", path, "DBFNTX", 0, 32);
    e.fileName = path;
    throw e;
  }
  if (x->unfinished()) {
    // A rewrite of the table stopped before its new index was in place: the
    // keys are of no use, the key expression is kept for this rebuild. It
    // needs the table alone; a shared open takes it alone for the moment.
    const std::string key = x->keyText();
    const bool uniq = x->unique();
    x.reset();
    const bool alone = tab_->exclusive() || (!tab_->readOnly() && tab_->file().shareLock(true));
    if (!alone || tab_->readOnly()) {
      Error e(EG_CORRUPTION, "index left unfinished by a stopped pack: open the table alone to rebuild it", path,
              "DBFNTX");
      e.fileName = path;
      throw e;
    }
    try {
      createIndex(path, key, uniq);
    } catch (...) {
      if (!tab_->exclusive()) tab_->file().shareLock(false);
      throw;
    }
    if (!tab_->exclusive()) tab_->file().shareLock(false);
    return;
  }
  ndx_ = std::move(x);
  setupKey();
  goTop();
}

void WorkArea::clearIndexes() {
  if (!tab_) return;
  flushRecord();
  ndx_.reset();
  kx_.reset();
  keyFn_.reset();
}

bool WorkArea::hasIndex() const { return ndx_ != nullptr; }
std::string WorkArea::indexKey() const { return ndx_ ? ndx_->keyText() : std::string(); }
std::string WorkArea::indexFile() const { return ndx_ ? ndx_->path() : std::string(); }

std::string WorkArea::currentKey() {
  if (!ndx_) return {};
  return keyOf();
}

void WorkArea::setRelation(WorkArea& child, std::string_view keyExpr) {
  requireUsed("SET RELATION");
  Relation r;
  r.child = &child;
  r.text = std::string(keyExpr);
  auto fast = std::make_unique<KeyExpr>();
  fast->parse(keyExpr, *tab_, alias_);
  if (fast->fast())
    r.fast = std::move(fast);
  else
    r.expr = xb::compileCached(keyExpr);
  relations_.push_back(std::move(r));
  afterMove();
}

void WorkArea::clearRelations() { relations_.clear(); }

std::vector<WorkArea::RelationInfo> WorkArea::relations() const {
  std::vector<RelationInfo> out;
  for (const Relation& r : relations_) out.push_back({r.child->number(), r.text});
  return out;
}

void WorkArea::pack(const std::function<void(uint32_t, uint32_t)>& progress) {
  rewrite({}, {}, progress);
}

void WorkArea::rewrite(const std::function<bool(const char*)>& keep, const Adder& more,
                       const std::function<void(uint32_t, uint32_t)>& progress) {
  requireExclusive("PACK");
  flushRecord();
  if (tab_->readOnly()) throw areaError(EG_WRITE, "table opened read-only", "PACK");
  const std::string path = tab_->path();
  const uint32_t total = tab_->count();
  const uint32_t rl = tab_->recLen();
  const uint32_t hl = tab_->hdrLen();
  // The packed copy goes beside the table and replaces it in one rename, so a
  // crash at any moment leaves one whole table: the old or the packed one.
  std::string tmp = tempBeside(path, ".pack.tmp");
  OsFile out;
  if (int err = out.create(tmp)) {
    Error e(EG_CREATE, "cannot create the packed copy", tmp, "DBFNTX", 0, err);
    e.fileName = tmp;
    throw e;
  }
  uint32_t kept = 0;
  FileAccess ixAccess;
  std::string ixPath, ixKey;
  bool ixUnique = false;
  // The keys of the records kept are coded as they are copied (keysort.h),
  // so that the new index is built without reading the new table again; keys
  // the evaluator makes, and records added by `more`, leave that to createIndex.
  std::unique_ptr<KeyExpr> kx;
  std::unique_ptr<KeyOrder> order;
  std::vector<char> in, kbuf;
  if (ndx_ && !more) {
    kx = std::make_unique<KeyExpr>();
    kx->parse(ndx_->keyText(), *tab_, alias_);
    if (kx->fast() && kx->size() == ndx_->keySize()) {
      order = std::make_unique<KeyOrder>(kx->size());
      kbuf.assign(std::max(order->paddedSize(), size_t(kx->size())), 0);
      sampleKeyRanges(*tab_, *kx, *order, in, kbuf);
      if (!order->plan(total)) order.reset();
    }
  }
  try {
    out.shareLock(true);  // held while it is written: see removeStaleTemps
    std::vector<char> hdr(hl);
    tab_->file().read(0, hdr.data(), hl);
    out.write(0, hdr.data(), hl);
    const uint32_t run = std::max<uint32_t>(1, (1u << 20) / rl);
    std::vector<char> buf;
    in.resize(size_t(run) * rl);
    buf.reserve(in.size());
    uint64_t wpos = hl;
    for (uint32_t first = 1; first <= total; first += run) {
      uint32_t cnt = std::min(run, total - first + 1);
      // Read, not mapped: a mapping's page faults cost more than the copy.
      size_t got = tab_->file().read(hl + uint64_t(first - 1) * rl, in.data(), size_t(cnt) * rl);
      cnt = uint32_t(got / rl);
      const char* src = in.data();
      buf.clear();
      for (uint32_t i = 0; i < cnt; ++i) {
        const char* r = src + size_t(i) * rl;
        if (keep ? !keep(r) : r[0] == '*') continue;
        buf.insert(buf.end(), r, r + rl);
        ++kept;
        if (order) {
          kx->build(r, kbuf.data());
          order->see(kbuf.data());
          order->add(kbuf.data(), kept);
        }
      }
      out.write(wpos, buf.data(), buf.size());
      wpos += buf.size();
      if (progress) progress(first - 1 + cnt, total);
    }
    if (more) {
      buf.clear();
      more([&](const char* r) {
        buf.insert(buf.end(), r, r + rl);
        ++kept;
        if (buf.size() >= in.size()) {
          out.write(wpos, buf.data(), buf.size());
          wpos += buf.size();
          buf.clear();
        }
      });
      out.write(wpos, buf.data(), buf.size());
      wpos += buf.size();
    }
    char eofMark = 0x1a;
    out.write(wpos, &eofMark, 1);
    unsigned char h[8];
    std::memcpy(h, hdr.data(), 8);
    int y, m, d;
    dateToYmd(today(), y, m, d);
    h[1] = uint8_t(y - 1900), h[2] = uint8_t(m), h[3] = uint8_t(d);
    h[4] = uint8_t(kept), h[5] = uint8_t(kept >> 8), h[6] = uint8_t(kept >> 16), h[7] = uint8_t(kept >> 24);
    out.write(0, h, 8);
    out.sync();
    // The index is marked unfinished first (its key expression stays in it):
    // a stop from here until the new index replaces it leaves the table, old
    // or new, with an index that the next open, pack or reindex builds again
    // on the same key, never the new table under the old table's keys.
    if (ndx_) {
      ixPath = ndx_->path(), ixKey = ndx_->keyText(), ixUnique = ndx_->unique();
      ixAccess = fileAccess(ixPath);
      clearIndexes();
      Index::markUnfinished(ixPath);
    }
    replaceFile(tmp, path);
  } catch (...) {
    out.close();
    removeFile(tmp);
    if (!ixPath.empty()) {
      // The old table stays: its index is built again so that none is left marked.
      try {
        createIndex(ixPath, ixKey, ixUnique);
      } catch (...) {
      }
    }
    throw;
  }
  out.setPath(path);
  tab_->adoptFile(std::move(out), kept);
  tab_->writeHeader();
  if (!ixPath.empty() && order && order->rangesAsPlanned())
    buildIndexFrom(*this, *order, ixPath, ixKey, kx->size(), kx->dec(), ixUnique);
  else if (!ixPath.empty())
    createIndex(ixPath, ixKey, ixUnique);
  else
    goTop();
  // The rebuilt index is a new file: whoever could read the old one still can.
  if (!ixPath.empty()) restoreAccess(ixPath, ixAccess);
}

std::string WorkArea::blankRecord() const {
  requireUsed("BLANK");
  return std::string(tab_->recLen(), ' ');
}

void WorkArea::putField(std::string& rec, int i, const Value& v) const {
  requireUsed("FIELDPUT");
  if (i < 0 || i >= fieldCount() || rec.size() != tab_->recLen())
    throw areaError(EG_BOUND, "field number out of range", std::to_string(i + 1));
  tab_->put(rec.data(), i, v);
}

uint32_t WorkArea::fieldOffset(int i) const {
  requireUsed("FIELDPOS");
  if (i < 0 || i >= fieldCount()) throw areaError(EG_BOUND, "field number out of range", std::to_string(i + 1));
  return tab_->fields()[size_t(i)].off;
}

void WorkArea::appendRecord(std::string_view rec) {
  requireExclusive("APPEND");
  if (ndx_ || rec.empty() || rec.size() % tab_->recLen() != 0)
    throw areaError(EG_UNSUPPORTED, "whole records go only into a table without an index", "APPEND");
  flushRecord();
  tab_->appendMany(rec.data(), uint32_t(rec.size() / tab_->recLen()));
}

void WorkArea::zap() {
  requireExclusive("ZAP");
  flushRecord();
  tab_->truncateTo(0);
  tab_->sync();
  rebuildIndexOrTop();
}

// After the records changed wholesale: the index is built afresh (which also
// moves to the top), or without one the first record becomes current.
void WorkArea::rebuildIndexOrTop() {
  if (ndx_) {
    std::string ip = ndx_->path(), key = ndx_->keyText();
    bool uniq = ndx_->unique();
    createIndex(ip, key, uniq);
  } else {
    goTop();
  }
}

void WorkArea::forEachKey(const std::function<bool(std::string_view, uint32_t)>& fn) {
  requireUsed("ORDKEY");
  if (!ndx_) throw areaError(EG_UNSUPPORTED, "no index in use", "ORDKEY");
  flushRecord();
  ndx_->forEach(fn);
}

std::vector<std::string> WorkArea::checkIndex(uint32_t* unfinished) {
  requireUsed("CHECK");
  if (!ndx_) throw areaError(EG_UNSUPPORTED, "no index in use", "CHECK");
  flushRecord();
  const uint32_t count = tab_->count();
  const size_t ks = size_t(ndx_->keySize());
  std::vector<uint32_t> seen(size_t(count) + 1, 0);
  std::vector<char> keys((size_t(count) + 1) * ks, 0);
  std::vector<std::string> bad;
  auto note = [&](const std::string& s) {
    if (bad.size() < 100) bad.push_back(s);
  };
  uint64_t entries = 0;
  for (const std::string& s : ndx_->checkStructure([&](std::string_view k, uint32_t r) {
         ++entries;
         if (r == 0 || r > count) {
           note("key for record " + std::to_string(r) + ", which does not exist");
           return;
         }
         if (seen[r]++ == 1) note("record " + std::to_string(r) + " has more than one key");
         std::memcpy(keys.data() + size_t(r) * ks, k.data(), ks);
       }))
    note(s);
  // Every record's key, computed afresh, must be the one stored for it.
  load();
  std::string saveRec = rec_;
  uint32_t saveNo = recno_;
  bool saveEof = eof_;
  std::set<std::string> uniqueKeys;
  if (ndx_->unique())
    for (uint32_t r = 1; r <= count; ++r)
      if (seen[r]) uniqueKeys.insert(std::string(keys.data() + size_t(r) * ks, ks));
  uint32_t placeholders = 0;
  try {
    for (uint32_t r = 1; r <= count; ++r) {
      if (!tab_->read(r, rec_.data())) break;
      recno_ = r;
      eof_ = false;
      if (isPlaceholder(rec_.data(), rec_.size())) {
        // An append that never reached its commit: no data, so no weighing.
        // A build keys it (blank), an append on its way may have put its
        // coming key already, and while stations run it may have none yet.
        if (!seen[r]) ++placeholders;
        continue;
      }
      std::string k = keyOf();
      if (!seen[r]) {
        if (!ndx_->unique() || !uniqueKeys.count(k)) note("record " + std::to_string(r) + " has no key");
      } else if (std::memcmp(k.data(), keys.data() + size_t(r) * ks, ks) != 0) {
        note("record " + std::to_string(r) + " has the key [" +
             toUtf8(std::string_view(keys.data() + size_t(r) * ks, ks)) + "], expected [" + toUtf8(k) + "]");
      }
    }
  } catch (...) {
    rec_ = saveRec, recno_ = saveNo, eof_ = saveEof;
    throw;
  }
  rec_ = saveRec, recno_ = saveNo, eof_ = saveEof;
  if (!ndx_->unique() && entries != count - placeholders && bad.empty())
    note(std::to_string(entries) + " keys for " + std::to_string(count - placeholders) + " records");
  if (unfinished) *unfinished = placeholders;
  return bad;
}

uint32_t WorkArea::walk(const std::function<void()>& fn, const Scope& scope) {
  requireUsed("DBEVAL");
  uint32_t calls = 0;
  if (scope.record) {
    go(scope.record);
    if (!eof_ && (!scope.forCond || scope.forCond())) {
      fn();
      ++calls;
    }
    return calls;
  }
  if (!scope.rest && scope.next < 0) goTop();
  long left = scope.next;
  while (!eof_) {
    if (scope.next >= 0 && left-- <= 0) break;
    if (scope.whileCond && !scope.whileCond()) break;
    if (!scope.forCond || scope.forCond()) {
      fn();
      ++calls;
    }
    skip(1);
  }
  return calls;
}

uint32_t WorkArea::eval(const std::function<void()>& fn, const Scope& scope) {
  uint32_t n = 0;
  runOnThis([&] { n = walk(fn, scope); });
  return n;
}

uint32_t WorkArea::copyTo(const std::string& dbfPath, std::string_view cond) {
  requireUsed("COPY TO");
  flushRecord();
  std::string path = resolvePath(withExt(dbfPath, ".DBF"));
  if (path == tab_->path()) throw areaError(EG_CREATE, "cannot copy a table onto itself", path);
  createTable(path, tab_->fieldDefs());
  bool shareFail = false;
  auto dst = Table::open(path, true, false, shareFail);
  if (shareFail) throw areaError(EG_OPEN, "target table in use", path);
  Scope sc;
  if (!cond.empty()) sc.forCond = owner_.condition(cond);
  uint32_t saved = recno_;
  bool wasEof = eof_;
  uint32_t n = eval([&] { load(); dst->append(rec_.data()); }, sc);
  dst->writeHeader();
  dst->sync();
  if (wasEof)
    goBottom(), skip(1);
  else
    go(saved);
  return n;
}

uint32_t WorkArea::appendFrom(const std::string& dbfPath, std::string_view cond) {
  requireUsed("APPEND FROM");
  flushRecord();
  int here = owner_.currentNumber();
  int srcNo = owner_.select(0);
  WorkArea& src = owner_.area(srcNo);
  uint32_t n = 0;
  try {
    src.open_(dbfPath, "__APPFROM" + std::to_string(number_), false, true);
    if (!src.used()) {
      owner_.select(here);
      throw areaError(EG_OPEN, "source table held exclusively by another station", dbfPath);
    }
    std::vector<std::pair<int, int>> map;  // (this field, source field)
    for (int i = 0; i < fieldCount(); ++i) {
      int j = src.fieldPos(field(i).name);
      if (j >= 0) map.push_back({i, j});
    }
    std::function<bool()> fc;
    if (!cond.empty()) fc = owner_.condition(cond);
    for (src.readRecord(1); !src.eof_; src.readRecord(src.recno_ + 1)) {
      src.load();
      if (fc && !fc()) continue;
      if (!append()) break;
      for (auto [i, j] : map) {
        const FieldDef& a = field(i);
        const FieldDef& b = src.field(j);
        if (a.type == b.type && a.len == b.len && a.dec == b.dec) {
          std::memcpy(rec_.data() + tab_->fields()[size_t(i)].off,
                      src.rec_.data() + src.tab_->fields()[size_t(j)].off, size_t(a.len));
        } else {
          Value v = src.get(j);
          if ((a.type == 'N') == v.isNumber() && (a.type == 'D') == v.isDate() &&
              (a.type == 'L') == v.isLogical())
            tab_->put(rec_.data(), i, v);
        }
      }
      rec_[0] = src.rec_[0];
      dirty_ = true;
      ++n;
    }
    flushRecord();
  } catch (...) {
    src.close_();
    owner_.select(here);
    throw;
  }
  src.close_();
  owner_.select(here);
  return n;
}

uint32_t WorkArea::appendSdf(const std::string& textPath) {
  requireUsed("APPEND FROM SDF");
  std::string path = resolvePath(textPath);
  OsFile f;
  if (int err = f.open(path, false)) {
    Error e(EG_OPEN, err == ENOENT ? "file not found" : "cannot open", path, "DBFNTX", 0,
            err == ENOENT ? 2 : err);
    e.fileName = path;
    throw e;
  }
  std::string data(f.size(), '\0');
  data.resize(f.read(0, data.data(), data.size()));
  if (!data.empty() && data.back() == '\x1a') data.pop_back();
  uint32_t n = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t end = nl == std::string::npos ? data.size() : nl;
    std::string_view line(data.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl == std::string::npos ? data.size() : nl + 1;
    if (!append()) break;
    size_t col = 0;
    for (int i = 0; i < fieldCount(); ++i) {
      const FieldDef& fd = field(i);
      std::string_view part = col < line.size() ? line.substr(col, size_t(fd.len)) : std::string_view();
      col += size_t(fd.len);
      switch (fd.type) {
        case 'N': tab_->put(rec_.data(), i, Value::number(readNumber(part))); break;
        case 'D': tab_->put(rec_.data(), i, Value::date(stod(part))); break;
        case 'L': {
          char c = part.empty() ? ' ' : part[0];
          tab_->put(rec_.data(), i, Value::logical(c == 'T' || c == 't' || c == 'Y' || c == 'y'));
          break;
        }
        default: tab_->put(rec_.data(), i, Value::text(std::string(part))); break;
      }
    }
    dirty_ = true;
    ++n;
  }
  flushRecord();
  return n;
}

uint32_t WorkArea::exportDelimited(const std::string& path, const Scope& scope) {
  requireUsed("COPY TO DELIMITED");
  flushRecord();
  std::string full = resolvePath(path);
  std::string out;
  uint32_t n = eval(
      [&] {
        load();
        for (int i = 0; i < fieldCount(); ++i) {
          if (i) out += ',';
          const DbfField& f = tab_->fields()[size_t(i)];
          std::string_view raw(rec_.data() + f.off, size_t(f.def.len));
          switch (f.def.type) {
            case 'C':
              out += '"';
              out += rtrim(raw);
              out += '"';
              break;
            case 'D':
              if (raw.find_first_not_of(' ') != std::string_view::npos) out += raw;
              break;
            case 'L':
              out += (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y') ? 'T' : 'F';
              break;
            default:  // the value, so that a blank number reads as 0
              out += alltrim(formatNumber(readNumber(raw), f.def.len, f.def.dec));
          }
        }
        out += "\r\n";
      },
      scope);
  out += '\x1a';
  OsFile f;
  if (int err = f.create(full)) {
    Error e(EG_CREATE, "cannot create", full, "DBFNTX", 0, err);
    e.fileName = full;
    throw e;
  }
  f.write(0, out.data(), out.size());
  f.sync();
  return n;
}

// ---------------------------------------------------------------------------
// WorkAreas

namespace {

class AreasContext : public EvalContext {
 public:
  explicit AreasContext(WorkAreas& w) : w_(w) {}
  bool getField(std::string_view alias, std::string_view field, Value& out) override {
    WorkArea* a = alias.empty() ? &w_.current() : w_.find(alias);
    if (!a || !a->used()) return false;
    int i = a->fieldPos(field);
    if (i < 0) return false;
    out = a->get(i);
    return true;
  }
  // Slots for ALIAS->FIELD: area number and field position, stable while the
  // tables stay open. Bare fields follow the selected area and take getField.
  int fieldIndex(std::string_view alias, std::string_view field) override {
    if (alias.empty()) return -1;
    WorkArea* a = w_.find(alias);
    if (!a) return -1;
    int i = a->fieldPos(field);
    if (i < 0 || i > 255) return -1;
    return (a->number() - 1) * 256 + i;
  }
  bool fieldAt(int slot, Value& out) override {
    int n = slot / 256 + 1, i = slot % 256;
    if (n > WorkAreas::kMaxAreas) return false;
    WorkArea& a = w_.area(n);
    if (!a.used() || i >= a.fieldCount()) return false;
    out = a.get(i);
    return true;
  }
  bool hasAlias(std::string_view alias) override { return w_.find(alias) != nullptr; }
  void changed() { fieldsChanged(); }

  bool callFunction(std::string_view name, std::span<Value> args, Value& out) override {
    (void)args;
    // Asked first for every function an expression calls: most are not these.
    const auto is = [&](std::string_view f) { return iequals(name, f); };
    WorkArea& a = w_.current();
    if (is("RECNO")) out = Value::number(a.used() ? a.recno() : 0);
    else if (is("RECCOUNT") || is("LASTREC")) out = Value::number(a.used() ? a.recCount() : 0);
    else if (is("EOF")) out = Value::logical(!a.used() || a.eof());
    else if (is("BOF")) out = Value::logical(!a.used() || a.bof());
    else if (is("DELETED")) out = Value::logical(a.used() && a.deleted());
    else if (is("FOUND")) out = Value::logical(a.used() && a.found());
    else return false;
    return true;
  }

 private:
  WorkAreas& w_;
};

}  // namespace

WorkAreas::WorkAreas() : areas_(kMaxAreas), ctx_(std::make_unique<AreasContext>(*this)) {}

WorkAreas::~WorkAreas() {
  try {
    closeAll();
  } catch (...) {
  }
}

WorkArea& WorkAreas::area(int n) {
  if (n < 1 || n > kMaxAreas) throw Error(EG_ARG, "work area number out of range", std::to_string(n), "DBFNTX");
  auto& a = areas_[size_t(n - 1)];
  if (!a) a = std::make_unique<WorkArea>(*this, n);
  return *a;
}

int WorkAreas::select(int n) {
  if (n == 0) {
    for (int i = 1; i <= kMaxAreas; ++i)
      if (!areas_[size_t(i - 1)] || !areas_[size_t(i - 1)]->used()) {
        current_ = i;
        return i;
      }
    throw Error(EG_ARG, "no free work area", {}, "DBFNTX");
  }
  area(n);
  current_ = n;
  return n;
}

bool WorkAreas::select(std::string_view alias) {
  WorkArea* a = find(alias);
  if (!a) return false;
  current_ = a->number();
  return true;
}

WorkArea* WorkAreas::find(std::string_view alias) {
  for (auto& a : areas_)
    if (a && a->used() && iequals(a->alias(), alias)) return a.get();
  return nullptr;
}

bool WorkAreas::use(const std::string& dbfPath, std::string_view alias, bool exclusive, bool readOnly) {
  netErr_ = false;
  WorkArea& a = current();
  a.open_(dbfPath, alias, exclusive, readOnly);
  return a.used();
}

void WorkAreas::close() { current().close_(); }

void WorkAreas::closeAll() {
  std::exception_ptr err;
  for (auto& a : areas_) {
    if (!a) continue;
    try {
      a->close_();
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  }
  current_ = 1;
  if (err) std::rethrow_exception(err);
}

void WorkAreas::commitAll() {
  for (auto& a : areas_)
    if (a && a->used()) a->commit();
}

void WorkAreas::unlockAll() {
  for (auto& a : areas_)
    if (a && a->used()) a->unlock();
}

EvalContext& WorkAreas::context() { return *ctx_; }

void WorkAreas::layoutChanged() {
  if (ctx_) static_cast<AreasContext&>(*ctx_).changed();
}

ExprPtr WorkAreas::compile(std::string_view expr) { return xb::compileCached(expr); }

Value WorkAreas::eval(std::string_view expr) { return xb::compileCached(expr)->eval(*ctx_); }

std::function<bool()> WorkAreas::condition(std::string_view expr) {
  if (alltrim(expr).empty()) return [] { return true; };
  ExprPtr e = xb::compileCached(expr);
  std::string text(expr);
  return [this, e, text] {
    Value v = e->eval(*ctx_);
    if (!v.isLogical()) throw Error(EG_DATATYPE, "condition is not a logical value", text, "DBFNTX");
    return v.boolean();
  };
}

WorkAreas& station() {
  static WorkAreas w;
  return w;
}

void createTable(const std::string& path, const std::vector<FieldDef>& fields) {
  std::string full = resolvePath(withExt(path, ".DBF"));
  Table::checkFields(fields);
  OsFile f;
  if (int err = f.create(full)) {
    Error e(EG_CREATE, "cannot create table", full, "DBFNTX", 0, err);
    e.fileName = full;
    throw e;
  }
  Table::writeEmpty(f, fields);
  f.sync();
}

void markIndexUnfinished(const std::string& ntxPath) { Index::markUnfinished(resolvePath(ntxPath)); }

}  // namespace xb
