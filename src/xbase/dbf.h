#pragma once
// Internal: one open DBF table file. The work area (workarea.h) is the public face.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/os.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

namespace xb {

// Lock offsets shared with the other stations (see dbf.cpp).
inline constexpr uint64_t kLockBase = 1000000000ULL;

struct DbfField {
  FieldDef def;
  uint32_t off = 0;  // offset of the field inside the record (after the deletion byte)
};

// The description of a table whose file size, header and record length
// disagree (details follow it after a colon).
inline constexpr const char* kSizeMismatch = "table size does not match its header";

// What Table::repair found and did.
struct TableRepair {
  std::string problem;   // empty: the table was sound and is left as it was
  uint32_t records = 0;  // whole records kept
  uint32_t headerCount = 0;  // the count the damaged header gave
  uint64_t cutBytes = 0;     // bytes of a partial record dropped at the end
  std::string keptAs;        // the damaged file, kept beside the table
};

class Table {
 public:
  // Rewrites a table whose sizes disagree (see sizeProblem) with the header
  // its fields give and every whole record the file holds, after keeping the
  // damaged file beside it. Needs the table alone; a sound table is left as
  // it is. Throws when the header itself cannot be read.
  static TableRepair repair(const std::string& path);
  // Opens and reads the header. shareFail is set (and nullptr returned) when
  // another holder's flock excludes this open; other failures throw.
  static std::unique_ptr<Table> open(const std::string& path, bool exclusive, bool readOnly,
                                     bool& shareFail);
  // Writes an empty table (header, terminator, 0x1A) to an open file.
  static void writeEmpty(OsFile& f, const std::vector<FieldDef>& fields);
  static void checkFields(const std::vector<FieldDef>& fields);

  const std::string& path() const { return f_.path(); }
  bool exclusive() const { return excl_; }
  bool readOnly() const { return ro_; }
  uint32_t recLen() const { return recLen_; }
  uint32_t hdrLen() const { return hdrLen_; }
  const std::vector<DbfField>& fields() const { return fields_; }
  std::vector<FieldDef> fieldDefs() const;
  int fieldPos(std::string_view name) const;
  OsFile& file() { return f_; }

  // The record count: in shared mode it follows the file size, which other
  // stations change by appending.
  uint32_t count();
  uint32_t cachedCount() const { return count_; }
  // Reads record n (1-based) into buf (recLen bytes); false past the end.
  bool read(uint32_t n, char* buf);
  void write(uint32_t n, const char* buf);
  // Appends buf as a new record; returns its number, or 0 when the new record
  // could not be locked (shared mode). The new record stays locked.
  uint32_t append(const char* buf);
  // Exclusive opens: appends n whole records (n * recLen bytes) in one write.
  void appendMany(const char* buf, uint32_t n);
  // Count and today's date into bytes 1-7; fresh: the count in hand is current.
  void writeHeader(bool fresh = false);
  void sync() { f_.sync(); }
  void truncateTo(uint32_t n);  // keeps the first n records (exclusive)

  // Record and file locks (no-ops in exclusive mode).
  bool lockRecord(uint32_t n);  // releases this table's other record locks first
  bool lockRecordAdditive(uint32_t n);
  void unlockRecord(uint32_t n);
  bool lockFile();
  void unlockAll();
  bool isLocked(uint32_t n) const { return excl_ || fileLock_ || locks_.count(n) > 0; }
  bool fileLocked() const { return excl_ || fileLock_; }

  // Value conversion of one field of a record buffer.
  Value get(const char* rec, int i) const;
  void put(char* rec, int i, const Value& v) const;
  void blank(char* rec) const;

  // Replaces the file under this table by another open file (after a rename).
  void adoptFile(OsFile&& f, uint32_t count) {
    map_.unmap();
    walkMap_.unmap();
    dropReadAhead();
    f_ = std::move(f);
    count_ = count;
    dirtyHdr_ = true;
    if (excl_) map_.map(f_);
  }
  // The bytes at off when they are mapped (exclusive opens), else nullptr.
  const char* mapped(uint64_t off, size_t len) const { return map_.at(off, len); }
  void releaseMapped(uint64_t off, size_t len) const { map_.release(off, len); }
  bool headerDirty() const { return dirtyHdr_; }
  // Shared opens: a mapping of the file for walks that read many records
  // (scanForward), kept while the table is open so that each walk does not
  // map the file afresh and fault every page in again. The walk maps it
  // again when the table has grown past it.
  FileMap& walkMap() { return walkMap_; }

 private:
  void parseHeader();
  std::string sizeProblem();  // why the sizes disagree; empty when they agree
  bool headerWrittenToday() const;
  void dropReadAhead() {
    ahead_.clear();
    nextOff_ = UINT64_MAX;
  }

  OsFile f_;
  FileMap map_;  // exclusive opens read through a mapping: no call per record
  FileMap walkMap_;
  // Exclusive opens: records read ahead past the mapping (see read()).
  static constexpr uint32_t kReadAhead = 32768;
  std::string ahead_;
  uint64_t aheadOff_ = 0, nextOff_ = UINT64_MAX;
  bool excl_ = false, ro_ = false;
  uint32_t hdrLen_ = 0, recLen_ = 0;
  uint32_t headerCount_ = 0;  // the count the header gave when it was read
  uint32_t fieldsLen_ = 0;    // 1 + the lengths of the fields
  uint32_t count_ = 0;    // last known count
  bool dirtyHdr_ = false;  // the header count/date must be rewritten
  uint32_t appended_ = 0;         // the record of this station's last shared append
  unsigned char hdrDay_[3] = {};  // the date bytes this station last wrote in the header
  std::vector<DbfField> fields_;
  std::set<uint32_t> locks_;
  bool fileLock_ = false;
};

// A record as an append leaves it until its commit: marked deleted, every
// field blank. Commit replaces it by the record's data in one write, made
// once the record's key is in the index; a station stopped before that leaves
// this placeholder, which holds no data. A build made alone with the table
// keys it like any record, as the established engines do.
bool isPlaceholder(const char* rec, size_t len);

// Formats a number right-aligned in width with dec decimals; asterisks when
// it does not fit.
std::string formatNumber(double v, int width, int dec);

}  // namespace xb
