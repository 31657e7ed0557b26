// DBF tables (dBASE III format, as the established xBase engines write them).
//
// File layout (all integers little-endian):
//
//   offset  size  content
//   0       1     version: 0x03 (dBASE III without memo)
//   1       3     date of the last update: year - 1900, month, day
//   4       4     record count (readers use the file size instead, below)
//   8       2     header length = 32 + 32 * fields + 2
//   10      2     record length = 1 + sum of the field lengths
//   12      20    zero
//   32+32i  32    field descriptor i:
//                   0-10  name, NUL-padded, upper case
//                   11    type letter C, N, D, L
//                   12-15 zero
//                   16    length (C fields longer than 255: low byte here,
//                         high byte at 17)
//                   17    decimals (N)
//                   18-31 zero
//   32+32n  1     0x0D terminator, then one 0x00 pad byte
//   hdrLen  ...   records of recLen bytes: byte 0 is ' ' (live) or '*'
//                 (marked deleted), then the fields in order:
//                   C  left-aligned, blank-filled raw bytes (Windows-874)
//                   N  right-aligned ASCII "  -12.50", blanks when empty
//                   D  "YYYYMMDD", 8 blanks when empty
//                   L  'T' / 'F', blank when empty
//   end     0/1   one 0x1A after a create, an exclusive append and a pack;
//                 shared appends write over it and add none.
//
// The record count is floor((file size - hdrLen) / recLen): a header count
// that disagrees with the file (a station killed between writing a record and
// its header) is ignored, as the established engines do.
//
// Locks (advisory byte ranges beyond any real data; open-file-description
// locks so that every open file contends like a station of its own):
//
//   1,000,000,000          length 1              append/header lock (waiting)
//   1,000,000,000 + n      length 1              record n (one try)
//   1,000,000,001          length 1,000,000,000  the whole table (one try)
//
// Opening takes flock(LOCK_SH) when shared and flock(LOCK_EX) when exclusive;
// an exclusive open takes no byte-range locks at all.
#include "xbase/dbf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace xb {

namespace {

constexpr uint64_t kFileLockOff = kLockBase + 1;
constexpr uint64_t kFileLockLen = 1000000000ULL;

uint16_t rd16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
void wr16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void wr32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

Error fileError(int code, const std::string& what, const std::string& path, int os = 0) {
  Error e(code, what, path, "DBFNTX", 0, os);
  e.fileName = path;
  return e;
}

void todayBytes(unsigned char* p) {
  int y, m, d;
  dateToYmd(today(), y, m, d);
  p[0] = uint8_t(y - 1900);
  p[1] = uint8_t(m);
  p[2] = uint8_t(d);
}

}  // namespace

std::string formatNumber(double v, int width, int dec) {
  if (dec < 0) dec = 0;
  if (!std::isfinite(v)) return std::string(size_t(width), '*');
  double scale = std::pow(10.0, dec);
  double scaled = v * scale;
  // Half away from zero on the decimal value the user sees, not on its binary
  // neighbour (2.345 is stored as 2.34499999...).
  double r = std::round(scaled + (scaled >= 0 ? 1e-7 : -1e-7) * (std::fabs(scaled) < 1e8 ? 1 : 0));
  if (std::fabs(r) >= 1e18) return std::string(size_t(width), '*');
  long long iv = (long long)r;
  bool neg = iv < 0;
  unsigned long long a = neg ? (unsigned long long)(-iv) : (unsigned long long)iv;
  std::string digits = std::to_string(a);
  if (dec > 0) {
    if (digits.size() <= size_t(dec)) digits.insert(0, size_t(dec) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(dec), 1, '.');
  }
  if (neg) digits.insert(0, 1, '-');
  if (digits.size() > size_t(width)) return std::string(size_t(width), '*');
  return std::string(size_t(width) - digits.size(), ' ') + digits;
}

void Table::checkFields(const std::vector<FieldDef>& fields) {
  if (fields.empty()) throw Error(EG_CREATE, "a table needs at least one field", {}, "DBFNTX");
  if (fields.size() > 1023) throw Error(EG_CREATE, "too many fields", {}, "DBFNTX");
  size_t total = 1;
  for (auto& f : fields) {
    std::string what = "field " + f.name;
    if (f.name.empty() || f.name.size() > 10)
      throw Error(EG_CREATE, "a field name needs 1 to 10 characters", what, "DBFNTX");
    for (char c : f.name)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
        throw Error(EG_CREATE, "a field name holds letters, digits and _ only", what, "DBFNTX");
    char t = upperChar(f.type);
    bool ok = (t == 'C' && f.len >= 1 && f.len <= 254) ||
              (t == 'N' && f.len >= 1 && f.len <= 19 && f.dec >= 0 &&
               (f.dec == 0 || f.dec <= f.len - 2)) ||
              (t == 'D' && f.len == 8) || (t == 'L' && f.len == 1);
    if (!ok) throw Error(EG_CREATE, "bad field type or width", what, "DBFNTX");
    total += size_t(f.len);
  }
  if (total > 65535) throw Error(EG_CREATE, "record too long", {}, "DBFNTX");
}

void Table::writeEmpty(OsFile& f, const std::vector<FieldDef>& fields) {
  checkFields(fields);
  size_t hdr = 32 + 32 * fields.size() + 2;
  std::vector<unsigned char> b(hdr + 1, 0);
  b[0] = 0x03;
  todayBytes(&b[1]);
  wr32(&b[4], 0);
  wr16(&b[8], uint32_t(hdr));
  uint32_t rl = 1;
  for (auto& fd : fields) rl += uint32_t(fd.len);
  wr16(&b[10], rl);
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = &b[32 + 32 * i];
    std::string nm = upper(fields[i].name);
    std::memcpy(d, nm.data(), nm.size());
    d[11] = uint8_t(upperChar(fields[i].type));
    d[16] = uint8_t(fields[i].len);
    d[17] = uint8_t(upperChar(fields[i].type) == 'N' ? fields[i].dec : 0);
  }
  b[hdr - 2] = 0x0D;
  b[hdr] = 0x1A;
  f.write(0, b.data(), b.size());
  f.truncate(b.size());
}

std::unique_ptr<Table> Table::open(const std::string& path, bool exclusive, bool readOnly,
                                   bool& shareFail) {
  shareFail = false;
  auto t = std::make_unique<Table>();
  t->excl_ = exclusive;
  t->ro_ = readOnly;
  int err = t->f_.open(path, !readOnly);
  if (err) {
    if (err == ENOENT || err == ENOTDIR)
      throw fileError(EG_OPEN, "file not found", path, 2);
    if (err == EISDIR) throw fileError(EG_OPEN, "not a table file", path, 5);
    if (err == EACCES || err == EPERM || err == EROFS)
      throw fileError(EG_OPEN, "access denied", path, 5);
    throw fileError(EG_OPEN, "cannot open", path, err);
  }
  if (!t->f_.shareLock(exclusive)) {
    shareFail = true;
    return nullptr;
  }
  if (exclusive && !readOnly) {
    // Alone with the table: copies that a killed pack or index build left
    // beside it (its own and those of its index of the same name) can go.
    removeStaleTemps(t->f_.path());
    const std::string& p = t->f_.path();
    size_t slash = p.rfind('/'), dot = p.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot) : p;
    removeStaleTemps(resolvePath(stem + ".NTX"));
  }
  t->parseHeader();
  std::string why = t->sizeProblem();
  if (!why.empty()) throw fileError(EG_CORRUPTION, std::string(kSizeMismatch) + ": " + why, path);
  uint64_t size = t->f_.size();
  t->count_ = size <= t->hdrLen_ ? 0 : uint32_t((size - t->hdrLen_) / t->recLen_);
  if (exclusive) t->map_.map(t->f_);
  return t;
}

void Table::parseHeader() {
  const std::string& p = f_.path();
  uint64_t size = f_.size();
  unsigned char h[32];
  if (size < 32 || f_.read(0, h, 32) != 32) throw fileError(EG_CORRUPTION, "table header too short", p);
  headerCount_ = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
  hdrLen_ = rd16(h + 8);
  recLen_ = rd16(h + 10);
  // The field list is read up to its end mark, wherever the header length
  // says the records begin: sizeProblem() compares the two, and a repair
  // goes by the fields.
  const uint32_t limit = uint32_t(std::min<uint64_t>(size, 32 + 32 * 1024 + 1));
  std::vector<unsigned char> d(limit);
  if (f_.read(0, d.data(), limit) != limit) throw fileError(EG_CORRUPTION, "damaged table header", p);
  uint32_t off = 1;
  for (uint32_t pos = 32; pos + 32 <= limit && d[pos] != 0x0D; pos += 32) {
    const unsigned char* fd = &d[pos];
    DbfField f;
    size_t nl = 0;
    while (nl < 11 && fd[nl]) ++nl;
    f.def.name = upper(std::string(reinterpret_cast<const char*>(fd), nl));
    if (f.def.name.empty()) throw fileError(EG_CORRUPTION, "damaged field descriptor", p);
    char t = upperChar(char(fd[11]));
    f.def.len = fd[16];
    f.def.dec = fd[17];
    switch (t) {
      case 'C': f.def.len += f.def.dec * 256; f.def.dec = 0; break;  // long texts
      case 'N': case 'F': t = 'N'; break;
      case 'D': case 'L': f.def.dec = 0; break;
      default: t = 'C'; f.def.dec = 0; break;  // unknown kinds read as raw bytes
    }
    f.def.type = t;
    if (f.def.len <= 0) throw fileError(EG_CORRUPTION, "field of zero width", p);
    f.off = off;
    off += uint32_t(f.def.len);
    fields_.push_back(std::move(f));
  }
  if (fields_.empty()) throw fileError(EG_CORRUPTION, "table without fields", p);
  fieldsLen_ = off;
}

// A table whose sizes disagree is read as garbage (records shifted by the
// difference) or loses records silently (a pack keeps what the file still
// holds), so it is refused until it is repaired. A header count below the
// records in the file is no damage: a station stopped between writing a
// record and the header leaves it so, and a part of a record after the last
// whole one is what a station stopped while appending leaves (the next append
// writes over it).
std::string Table::sizeProblem() {
  const uint32_t descEnd = 32 + 32 * uint32_t(fields_.size());  // the 0x0D terminator
  unsigned char term = 0;
  if (f_.read(descEnd, &term, 1) != 1 || term != 0x0D) return "the field list has no end mark";
  if (recLen_ != fieldsLen_)
    return "the record length is " + std::to_string(recLen_) + " bytes where its fields need " +
           std::to_string(fieldsLen_);
  if (hdrLen_ != descEnd + 1 && hdrLen_ != descEnd + 2)
    return "the header length is " + std::to_string(hdrLen_) + " bytes where its " +
           std::to_string(fields_.size()) + " fields need " + std::to_string(descEnd + 2);
  const uint64_t size = f_.size();
  if (hdrLen_ > size) return "the header is longer than the file";
  const uint64_t data = size - hdrLen_;
  const uint64_t whole = data / recLen_;
  if (headerCount_ > whole)
    return "the header counts " + std::to_string(headerCount_) + " records, the file holds " +
           std::to_string(whole);
  return {};
}

TableRepair Table::repair(const std::string& path) {
  auto t = std::make_unique<Table>();
  t->excl_ = true;
  int err = t->f_.open(path, true);
  if (err == ENOENT || err == ENOTDIR) throw fileError(EG_OPEN, "file not found", path, 2);
  if (err == EISDIR) throw fileError(EG_OPEN, "not a table file", path, 5);
  if (err) throw fileError(EG_OPEN, "cannot open", path, err);
  if (!t->f_.shareLock(true)) throw fileError(EG_OPEN, "table in use by another station", path, 32);
  t->parseHeader();
  TableRepair r;
  r.problem = t->sizeProblem();
  if (r.problem.empty()) return r;
  const uint32_t descEnd = 32 + 32 * uint32_t(t->fields_.size());
  unsigned char term = 0;
  if (t->f_.read(descEnd, &term, 1) != 1 || term != 0x0D)
    throw fileError(EG_CORRUPTION, "damaged field list: the table cannot be repaired", path);
  // The layout the fields give: records of their length, the header ending
  // one or two bytes after the field list (the one whose records fit the
  // file, the usual two when neither or both do).
  const uint32_t rl = t->fieldsLen_;
  const uint64_t size = t->f_.size();
  uint32_t hl = descEnd + 2;
  auto fits = [&](uint32_t h) { return size >= h && ((size - h) % rl == 0 || (size - h) % rl == 1); };
  if (t->hdrLen_ == descEnd + 1 || t->hdrLen_ == descEnd + 2) hl = t->hdrLen_;
  if (!fits(hl) && fits(hl == descEnd + 2 ? descEnd + 1 : descEnd + 2)) hl = hl == descEnd + 2 ? descEnd + 1 : descEnd + 2;
  const uint64_t whole = size < hl ? 0 : (size - hl) / rl;
  if (whole > 0xFFFFFFFFull) throw fileError(EG_CORRUPTION, "table too large to repair", path);
  r.records = uint32_t(whole);
  r.headerCount = t->headerCount_;
  r.cutBytes = size < hl ? 0 : size - hl - whole * rl;

  // The repaired copy replaces the table in one rename; the damaged file is
  // kept beside it under a name of its own, so that nothing is lost.
  std::string tmp = tempBeside(t->f_.path(), ".tmp");
  OsFile out;
  if (int e = out.create(tmp)) throw fileError(EG_CREATE, "cannot create the repaired copy", tmp, e);
  try {
    out.shareLock(true);
    struct stat st;
    if (::fstat(t->f_.fd(), &st) == 0) ::fchmod(out.fd(), st.st_mode & 07777);
    std::vector<unsigned char> hdr(hl, 0);
    t->f_.read(0, hdr.data(), std::min<uint64_t>(hl, descEnd + 1));
    hdr[descEnd] = 0x0D;
    wr32(&hdr[4], r.records);
    wr16(&hdr[8], hl);
    wr16(&hdr[10], rl);
    out.write(0, hdr.data(), hdr.size());
    std::vector<char> buf;
    const uint64_t run = std::max<uint64_t>(1, (1u << 20) / rl);
    uint64_t pos = 0;
    for (uint64_t first = 0; first < whole; first += run) {
      const size_t n = size_t(std::min(run, whole - first)) * rl;
      buf.resize(n);
      if (t->f_.read(hl + first * rl, buf.data(), n) != n)
        throw fileError(EG_READ, "cannot read the table", path);
      out.write(hl + pos, buf.data(), n);
      pos += n;
    }
    char eofMark = 0x1A;
    out.write(hl + pos, &eofMark, 1);
    out.sync();
    r.keptAs = t->f_.path() + ".damaged";
    ::unlink(r.keptAs.c_str());
    if (::link(t->f_.path().c_str(), r.keptAs.c_str()) != 0) {
      // No hard links here: a copy keeps the damaged bytes instead.
      OsFile keep;
      if (int e = keep.create(r.keptAs)) throw fileError(EG_CREATE, "cannot keep the damaged file", r.keptAs, e);
      std::vector<char> b(1u << 20);
      for (uint64_t off = 0; off < size; off += b.size()) {
        size_t got = t->f_.read(off, b.data(), size_t(std::min<uint64_t>(b.size(), size - off)));
        keep.write(off, b.data(), got);
        if (got == 0) break;
      }
      keep.sync();
    }
    replaceFile(tmp, t->f_.path());
  } catch (...) {
    out.close();
    removeFile(tmp);
    throw;
  }
  return r;
}

std::vector<FieldDef> Table::fieldDefs() const {
  std::vector<FieldDef> v;
  for (auto& f : fields_) v.push_back(f.def);
  return v;
}

int Table::fieldPos(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (iequals(fields_[i].def.name, name)) return int(i);
  return -1;
}

uint32_t Table::count() {
  if (excl_) return count_;
  uint64_t s = f_.size();
  count_ = s <= hdrLen_ ? 0 : uint32_t((s - hdrLen_) / recLen_);
  return count_;
}

bool Table::read(uint32_t n, char* buf) {
  if (n == 0) return false;
  if (excl_ && n > count_) return false;
  uint64_t off = hdrLen_ + uint64_t(n - 1) * recLen_;
  if (const char* p = map_.at(off, recLen_)) {
    std::memcpy(buf, p, recLen_);
    return true;
  }
  if (excl_) {
    // Records appended since the open lie past the mapping. Alone with the
    // file, reads that go forward through it (a table built in the order it
    // is then walked, such as a report's work table) take a block of records
    // at a time; other reads take their record alone.
    if (off >= aheadOff_ && off + recLen_ <= aheadOff_ + ahead_.size()) {
      std::memcpy(buf, ahead_.data() + (off - aheadOff_), recLen_);
      nextOff_ = off + recLen_;
      return true;
    }
    const bool forward = off == nextOff_;
    nextOff_ = off + recLen_;
    if (forward) {
      const uint32_t recs = std::min<uint32_t>(count_ - n + 1, std::max<uint32_t>(1, kReadAhead / recLen_));
      ahead_.resize(size_t(recs) * recLen_);
      const size_t got = f_.read(off, ahead_.data(), ahead_.size());
      ahead_.resize(got / recLen_ * recLen_);
      aheadOff_ = off;
      if (ahead_.size() >= recLen_) {
        std::memcpy(buf, ahead_.data(), recLen_);
        return true;
      }
    }
  }
  return f_.read(off, buf, recLen_) == recLen_;
}

void Table::write(uint32_t n, const char* buf) {
  if (ro_) throw fileError(EG_WRITE, "table opened read-only", f_.path());
  dropReadAhead();
  f_.write(hdrLen_ + uint64_t(n - 1) * recLen_, buf, recLen_);
  // A shared append has just written the header under the append lock (the
  // count and today's date), so filling in that record leaves it nothing to
  // update: commit then costs no look at the file size and no header write.
  if (excl_ || n != appended_ || !headerWrittenToday()) dirtyHdr_ = true;
}

bool Table::headerWrittenToday() const {
  unsigned char d[3];
  todayBytes(d);
  return std::memcmp(d, hdrDay_, 3) == 0;
}

void Table::writeHeader(bool fresh) {
  if (ro_) return;
  unsigned char h[7];  // bytes 1-7: the version byte stays as it is
  todayBytes(h);
  wr32(h + 3, fresh || excl_ ? count_ : count());
  f_.write(1, h, 7);
  std::memcpy(hdrDay_, h, 3);
  dirtyHdr_ = false;
}

uint32_t Table::append(const char* buf) {
  if (ro_) throw fileError(EG_WRITE, "table opened read-only", f_.path());
  if (excl_) {
    uint32_t n = count_ + 1;
    std::string b(buf, recLen_);
    b.push_back('\x1a');
    f_.write(hdrLen_ + uint64_t(n - 1) * recLen_, b.data(), b.size());
    count_ = n;
    dirtyHdr_ = true;
    return n;
  }
  f_.lockRange(kLockBase, 1, true, true);
  uint32_t n = count() + 1;
  if (!f_.lockRange(kLockBase + n, 1, true, false)) {
    f_.unlockRange(kLockBase, 1);
    return 0;
  }
  try {
    // Over the old 0x1A (or a partial record left by a crashed station).
    f_.write(hdrLen_ + uint64_t(n - 1) * recLen_, buf, recLen_);
    count_ = n;
    writeHeader(true);  // n was just learnt under the append lock
    appended_ = n;
  } catch (...) {
    f_.unlockRange(kLockBase + n, 1);
    f_.unlockRange(kLockBase, 1);
    throw;
  }
  f_.unlockRange(kLockBase, 1);
  for (uint32_t r : locks_)
    if (r != n) f_.unlockRange(kLockBase + r, 1);
  locks_.clear();
  locks_.insert(n);
  return n;
}

void Table::appendMany(const char* buf, uint32_t n) {
  if (ro_ || !excl_) throw fileError(EG_WRITE, "bulk appends need the table alone", f_.path());
  if (n == 0) return;
  const size_t bytes = size_t(n) * recLen_;
  std::string b;
  b.reserve(bytes + 1);
  b.append(buf, bytes);
  b.push_back('\x1a');
  f_.write(hdrLen_ + uint64_t(count_) * recLen_, b.data(), b.size());
  count_ += n;
  dirtyHdr_ = true;
}

void Table::truncateTo(uint32_t n) {
  dropReadAhead();
  map_.unmap();  // pages past the new end must not stay mapped
  walkMap_.unmap();
  f_.truncate(hdrLen_ + uint64_t(n) * recLen_);
  char eof = 0x1a;
  f_.write(hdrLen_ + uint64_t(n) * recLen_, &eof, 1);
  count_ = n;
  writeHeader();
  map_.map(f_);
}

bool Table::lockRecord(uint32_t n) {
  if (excl_) return true;
  if (fileLock_) return true;
  if (locks_.count(n)) {
    for (auto it = locks_.begin(); it != locks_.end();) {
      if (*it != n) {
        f_.unlockRange(kLockBase + *it, 1);
        it = locks_.erase(it);
      } else {
        ++it;
      }
    }
    return true;
  }
  for (uint32_t r : locks_) f_.unlockRange(kLockBase + r, 1);
  locks_.clear();
  return lockRecordAdditive(n);
}

bool Table::lockRecordAdditive(uint32_t n) {
  if (excl_ || fileLock_ || locks_.count(n)) return true;
  if (!f_.lockRange(kLockBase + n, 1, !ro_, false)) return false;
  locks_.insert(n);
  return true;
}

void Table::unlockRecord(uint32_t n) {
  if (excl_) return;
  if (locks_.erase(n)) f_.unlockRange(kLockBase + n, 1);
}

bool Table::lockFile() {
  if (excl_ || fileLock_) return true;
  for (uint32_t r : locks_) f_.unlockRange(kLockBase + r, 1);
  locks_.clear();
  if (!f_.lockRange(kFileLockOff, kFileLockLen, !ro_, false)) return false;
  fileLock_ = true;
  return true;
}

void Table::unlockAll() {
  if (excl_) return;
  for (uint32_t r : locks_) f_.unlockRange(kLockBase + r, 1);
  locks_.clear();
  if (fileLock_) f_.unlockRange(kFileLockOff, kFileLockLen);
  fileLock_ = false;
}

void Table::blank(char* rec) const { std::memset(rec, ' ', recLen_); }

bool isPlaceholder(const char* rec, size_t len) {
  if (len == 0 || rec[0] != '*') return false;
  for (size_t i = 1; i < len; ++i)
    if (rec[i] != ' ') return false;
  return true;
}

Value Table::get(const char* rec, int i) const {
  const DbfField& f = fields_[size_t(i)];
  std::string_view s(rec + f.off, size_t(f.def.len));
  switch (f.def.type) {
    case 'N': return Value::number(readNumber(s), f.def.len, f.def.dec);
    case 'D': return Value::date(stod(s));
    case 'L': return Value::logical(s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
    default: return Value::text(std::string(s));
  }
}

void Table::put(char* rec, int i, const Value& v) const {
  const DbfField& f = fields_[size_t(i)];
  char* p = rec + f.off;
  size_t len = size_t(f.def.len);
  auto mismatch = [&]() {
    return Error(EG_DATATYPE, "data type mismatch", f.def.name, "DBFNTX");
  };
  switch (f.def.type) {
    case 'N': {
      if (!v.isNumber()) throw mismatch();
      std::string s = formatNumber(v.num(), f.def.len, f.def.dec);
      std::memcpy(p, s.data(), len);
      break;
    }
    case 'D': {
      if (!v.isDate()) throw mismatch();
      std::string s = dtos(v.dateValue());
      std::memcpy(p, s.data(), len);
      break;
    }
    case 'L':
      if (!v.isLogical()) throw mismatch();
      p[0] = v.boolean() ? 'T' : 'F';
      break;
    default: {
      if (!v.isText()) throw mismatch();
      const std::string& s = v.str();
      size_t n = std::min(len, s.size());
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', len - n);
    }
  }
}

}  // namespace xb
