#pragma once
// The table engine: numbered work areas, each holding one DBF table with at
// most one controlling NTX index, shared between stations through byte-range
// locks. Paths are given Windows-style or POSIX (see resolvePath in os.h).
//
// Usage on a shared table:
//   WorkAreas& ws = xb::station();
//   ws.select(0);
//   if (!ws.use("C:\\KALMO\\WData", "WDATA")) { /* ws.netErr(): retry */ }
//   WorkArea& w = ws.current();
//   w.setIndex("C:\\KALMO\\WData.ntx");
//   if (w.seek(key) && w.lockRecord()) { w.put("GROSS", v); w.commit(); w.unlock(); }
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/os.h"
#include "xbase/value.h"

namespace xb {

struct FieldDef {
  std::string name;  // up to 10 characters, stored in upper case
  char type = 'C';   // 'C', 'N', 'D', 'L'
  int len = 0;       // C: 1..254; N: 1..19; D: 8; L: 1
  int dec = 0;       // N only
};

// Writes an empty DBF with these fields, replacing any file of that name.
// Throws EG_CREATE for a bad field list or a file that cannot be written.
void createTable(const std::string& path, const std::vector<FieldDef>& fields);

class Table;
class Index;
class KeyExpr;
class WorkAreas;

// Which records a whole-table operation visits (the classic scope clauses).
// With neither `next` nor `record` nor `rest`, the walk starts at the top of
// the order and visits every record; `rest` starts from the current one.
struct Scope {
  std::function<bool()> forCond;    // visit only records where this is true
  std::function<bool()> whileCond;  // stop at the first record where false
  long next = -1;                   // at most this many records from the current one
  uint32_t record = 0;              // just this record
  bool rest = false;                // from the current record to the end
};

class WorkArea {
 public:
  WorkArea(WorkAreas& owner, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  bool used() const;
  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  const std::string& fileName() const;  // the resolved table path
  bool isExclusive() const;
  bool isReadOnly() const;

  // Structure and fields; names are case-insensitive.
  int fieldCount() const;
  const FieldDef& field(int i) const;  // 0-based
  int fieldPos(std::string_view name) const;  // -1 when unknown
  Value get(std::string_view name) const;     // throws EG_NOFIELD for an unknown name
  Value get(int i) const;
  // Texts are cut or blank-filled to the width; numbers that do not fit are
  // stored as asterisks, as xBase does; a value of the wrong type is EG_DATATYPE.
  void put(std::string_view name, const Value& v);
  void put(int i, const Value& v);
  // The raw bytes of the current record (deletion byte first).
  std::string_view record() const;

  // Navigation, in the controlling index order when one is set, else physical.
  void goTop();
  void goBottom();
  void go(uint32_t recno);  // out of range: the end position (eof)
  // go(recno) for a record whose bytes (deletion byte first) the caller has
  // just read from this table, as a walk over the order does: the same move
  // without reading the record again. Bytes of another length are not taken:
  // the record is read as by go(recno).
  void go(uint32_t recno, std::string_view bytes);
  void skip(long n = 1);
  // key: cp874 bytes (for a numeric order, the number as text; for a date
  // order, YYYYMMDD). A shorter key matches as a prefix; "" finds the first key.
  // soft: when no key matches, stop on the first greater key (or at the end).
  bool seek(std::string_view key, bool soft = false);
  bool seek(const Value& key, bool soft = false);
  bool eof() const;
  bool bof() const;
  bool found() const;
  uint32_t recno() const;     // at the end: recCount() + 1
  uint32_t recCount() const;  // current record count (re-read in shared mode)
  uint32_t ordKeyNo();        // 1-based position in the order; 0 at the end
  uint32_t ordKeyCount();
  // Makes the n-th record of the order (1-based) current without walking the
  // ones before it; beyond the last (or 0) goes to the end. Without an index
  // it is go(n). Returns false at the end.
  bool ordKeyGoto(uint32_t n);

  bool deleted() const;
  void markDeleted();
  void recall();

  // Locks. In exclusive mode they succeed at once.
  bool lockRecord();  // current record; releases this area's other record locks
  bool lockRecord(uint32_t recno);
  bool isLocked(uint32_t recno) const;
  bool lockFile();
  void unlock();      // writes pending changes, then releases every lock
  // Appends a blank record under the append lock; it becomes current and stays
  // locked. false with the owner's netErr set when the record cannot be locked.
  bool append();
  // Writes the pending record (and its index keys), the header's count and
  // date, and flushes table and index to disk.
  void commit();
  // Gives up a record appended and not yet committed: nothing of it is
  // written, it stays the placeholder a station stopped before its commit
  // leaves (no key; a pack removes it), and this area's locks are released.
  // Nothing happens when the current record is not such an append.
  void discardAppend();

  // Indexes: one controlling NTX at a time.
  // Builds ntxPath over the whole table (replacing the file); it becomes the
  // order. Every record is keyed, marked or not; in a shared open the blank
  // records of appends not yet committed are left to their commit. Returns
  // the number of keys written.
  uint32_t createIndex(const std::string& ntxPath, std::string_view keyExpr, bool unique = false,
                   const std::function<void(uint32_t done, uint32_t total)>& progress = {});
  // Opens an existing NTX as the only order. An index a stopped rewrite left
  // marked unfinished is built again on its key expression first (a shared
  // open takes the table alone for that; EG_CORRUPTION when others hold it).
  void setIndex(const std::string& ntxPath);
  void clearIndexes();
  bool hasIndex() const;
  std::string indexKey() const;   // the key expression stored in the index
  std::string indexFile() const;  // resolved path; "" without an index
  // The key value of the current record under the order ("" without an index).
  std::string currentKey();
  // Every key of the index in order with its record number; stops when fn
  // returns false. The record pointer does not move.
  void forEachKey(const std::function<bool(std::string_view key, uint32_t recno)>& fn);
  // Checks the index against the table: the page structure, ascending order,
  // and exactly one key per record equal to its key expression's value.
  // Returns the problems found (empty when the index is sound). Appends that
  // never reached their commit (blank records marked deleted, see
  // isPlaceholder in dbf.h) may have a key (a build gives them one) or none
  // (while stations run): neither is a problem. Those without are counted in
  // *unfinished; a pack removes them all.
  std::vector<std::string> checkIndex(uint32_t* unfinished = nullptr);

  // Relations: after every move of this area, the child seeks the value of
  // keyExpr (evaluated on this area's record); no key found leaves it at eof.
  void setRelation(WorkArea& child, std::string_view keyExpr);
  void clearRelations();
  struct RelationInfo {
    int child;         // the child's area number
    std::string expr;  // the key expression as given
  };
  std::vector<RelationInfo> relations() const;

  // Whole-table work.
  // Removes the marked records and rebuilds the index. Needs an exclusive open.
  // The packed copy is written aside and replaces the table in one rename, so
  // a crash leaves either the old or the new table whole.
  void pack(const std::function<void(uint32_t done, uint32_t total)>& progress = {});
  // The step behind pack: the table written again beside itself with the
  // records for which keep(record bytes, deletion byte first) is true (without
  // keep: the unmarked ones), followed by the records `more` hands to its add
  // function (whole records of this table's layout), then put in place of the
  // table in one rename and the index rebuilt. Needs an exclusive open. A
  // crash at any moment leaves the old table or the new one, whole; its index
  // is marked unfinished before the rename and replaced by the new one after
  // it, so a table is never left under the keys of the other one and the key
  // expression is never lost (the next setIndex builds a marked index again).
  using Adder = std::function<void(const std::function<void(const char* rec)>& add)>;
  // Record buffers of this table's layout, for rewrite() and appendRecord().
  std::string blankRecord() const;
  void putField(std::string& rec, int i, const Value& v) const;  // as put() converts
  uint32_t fieldOffset(int i) const;  // of field i (0-based) in a record buffer
  // Appends a whole record (deletion byte first) as it is: bulk copies into a
  // table opened exclusively without an index.
  void appendRecord(std::string_view rec);
  void rewrite(const std::function<bool(const char* rec)>& keep, const Adder& more,
               const std::function<void(uint32_t done, uint32_t total)>& progress = {});
  void zap();  // removes every record; needs an exclusive open
  // Copies the records meeting cond ("" = all) into a new table with the same
  // structure, in the current order.
  uint32_t copyTo(const std::string& dbfPath, std::string_view cond = {});
  // Appends the records of another table (fields matched by name) meeting cond.
  uint32_t appendFrom(const std::string& dbfPath, std::string_view cond = {});
  // SDF import: each line fills the fields left to right by width; longer
  // lines are cut, a last line without a line end counts, one trailing 0x1A is
  // ignored. Returns the number of records added (each left locked in shared mode).
  uint32_t appendSdf(const std::string& textPath);
  // Delimited export: one CR LF line per record, fields separated by commas,
  // texts in double quotes without trailing blanks, dates YYYYMMDD (blank:
  // nothing), numbers trimmed, logicals T/F; the file ends with one 0x1A.
  uint32_t exportDelimited(const std::string& path, const Scope& scope = {});
  // Calls fn on every record of the scope; returns the number of calls.
  uint32_t eval(const std::function<void()>& fn, const Scope& scope = {});

  // Internal plumbing, not for callers.
  WorkAreas& owner() { return owner_; }
  Table* table() { return tab_.get(); }
  Index* index() { return ndx_.get(); }
  void open_(const std::string& path, std::string_view alias, bool exclusive, bool readOnly);
  void close_();

 private:
  struct Relation;
  void afterMove();
  void goEnd(bool top, const char* op);  // first or last record of the order
  void rebuildIndexOrTop();
  void setDeletionByte(char mark, const char* op);  // '*' marked, ' ' recalled
  bool seekEncoded(const std::string& key, bool soft);  // key already in the index's form
  void flushRecord();   // pending field changes -> file and index
  void requireUsed(const char* op) const;
  void requireExclusive(const char* op) const;
  void requireWritable(const char* op) const;
  void readRecord(uint32_t n);  // makes record n current (eof when it does not exist)
  void setEof();
  bool syncCursor();            // puts the index cursor on the current record
  std::string keyOf();          // the key of the current record buffer
  void setupKey();              // key expression of the open index
  void runOnThis(const std::function<void()>& fn);  // with this area selected
  uint32_t walk(const std::function<void()>& fn, const Scope& scope);

  WorkAreas& owner_;
  int number_;
  std::string alias_;
  std::unique_ptr<Table> tab_;
  std::unique_ptr<Index> ndx_;
  std::unique_ptr<KeyExpr> kx_;  // fast key, when the expression allows one
  ExprPtr keyFn_;                // else the compiled key expression
  char keyType_ = 'C';
  std::vector<Relation> relations_;
  void load() const;       // reads the current record when it is not in rec_ yet
  mutable std::string rec_;        // the current record
  mutable bool recValid_ = true;   // false: rec_ must be read first (exclusive opens
                                   // read records only when something looks at them)
  uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  bool dirty_ = false;     // rec_ holds changes not yet written
  bool newRec_ = false;    // appended; its key is not in the index yet
  bool keyKnown_ = false;  // origKey_ is the key the index holds for this record
  std::string origKey_;
};

// One station's set of numbered work areas (1..250). Tests may create several
// WorkAreas objects in one process to play several stations (the locks are
// open-file-description locks, so they contend like separate processes).
class WorkAreas {
 public:
  static constexpr int kMaxAreas = 250;
  WorkAreas();
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  int select(int n);                    // 0 = lowest free area; returns the area number
  bool select(std::string_view alias);  // false when no such alias is open
  int currentNumber() const { return current_; }
  WorkArea& current() { return area(current_); }
  WorkArea* find(std::string_view alias);  // nullptr when not open
  WorkArea& area(int n);                   // 1..kMaxAreas, else EG_ARG

  // Opens a DBF in the current area (closing what is open there); ".DBF" is
  // added when the name has no extension. Shared unless exclusive. Returns
  // false and sets netErr() when another station holds the file in a way that
  // excludes this open; throws xb::Error for every other failure (a missing
  // file: EG_OPEN with osCode 2; a damaged header: EG_CORRUPTION).
  bool use(const std::string& dbfPath, std::string_view alias = {}, bool exclusive = false,
           bool readOnly = false);
  void close();  // current area
  void closeAll();
  bool netErr() const { return netErr_; }
  void setNetErr(bool v) { netErr_ = v; }
  void commitAll();
  void unlockAll();

  // Fields of all areas (ALIAS->FIELD, bare fields of the current area) and
  // RECNO(), RECCOUNT(), LASTREC(), EOF(), BOF(), DELETED(), FOUND() of the
  // current area, for expressions.
  EvalContext& context();
  ExprPtr compile(std::string_view expr);
  Value eval(std::string_view expr);
  // A condition over the current record: true when the expression is.
  std::function<bool()> condition(std::string_view expr);
  // Internal: a table was opened or closed (compiled field slots re-resolve).
  void layoutChanged();

 private:
  std::vector<std::unique_ptr<WorkArea>> areas_;  // index n-1
  int current_ = 1;
  bool netErr_ = false;
  std::unique_ptr<EvalContext> ctx_;
};

// The process-wide set the desktop program uses.
WorkAreas& station();

// Marks an index file unfinished before its table is replaced by other means
// than rewrite(): the next setIndex builds it again on its key expression
// unless a new index replaces it first. Nothing when the file is missing.
void markIndexUnfinished(const std::string& ntxPath);

}  // namespace xb
