// Work areas: selection and aliases, fields and functions in expressions,
// relations, keys left to the evaluator, pack and zap.
#include <gtest/gtest.h>

#include "testutil.h"
#include "xbase/workarea.h"

namespace {

using xb::Value;

TEST(WorkAreas, SelectionAndAliases) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  testutil::copyFixture(dir, "COMPANY.DBF");
  xb::WorkAreas ws;
  // select(0) moves to the lowest free area and returns its number.
  EXPECT_EQ(ws.select(0), 1);
  // With no alias, the area takes the file's base name in upper case, and the .DBF extension may
  // be left off.
  ASSERT_TRUE(ws.use((dir / "Tiny").string()));  // alias from the base name
  EXPECT_EQ(ws.current().alias(), "TINY");
  EXPECT_EQ(ws.select(0), 2);
  ASSERT_TRUE(ws.use((dir / "COMPANY.DBF").string(), "Comp"));
  EXPECT_EQ(ws.select(0), 3);
  // Alias lookup ignores case.
  EXPECT_TRUE(ws.select("tiny"));
  EXPECT_EQ(ws.currentNumber(), 1);
  EXPECT_TRUE(ws.select("COMP"));
  EXPECT_EQ(ws.currentNumber(), 2);
  // A failed select leaves the current area where it was.
  EXPECT_FALSE(ws.select("nothing"));
  EXPECT_EQ(ws.currentNumber(), 2);
  EXPECT_EQ(ws.find("Comp")->recCount(), 300u);
  // An alias in use elsewhere is refused.
  ws.select(5);
  // Area 5 would take the alias TINY, which area 1 already holds.
  EXPECT_THROW(ws.use((dir / "tiny").string()), xb::Error);
  // Opening in a used area closes what was there first.
  ws.select(1);
  ASSERT_TRUE(ws.use((dir / "COMPANY").string(), "C2"));
  EXPECT_EQ(ws.find("TINY"), nullptr);
  EXPECT_EQ(ws.select(0), 1 + 2);  // areas 1 and 2 are used
  ws.select(1);
  ws.close();
  EXPECT_EQ(ws.select(0), 1);
  ws.closeAll();
  EXPECT_EQ(ws.find("COMP"), nullptr);
  // 251 is outside the range of area numbers, so asking for it throws.
  EXPECT_THROW(ws.area(251), xb::Error);
}

TEST(WorkAreas, ExpressionsSeeFieldsAndTableFunctions) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  testutil::copyFixture(dir, "COMPANY.DBF");
  xb::WorkAreas ws;
  ws.select(1);
  ASSERT_TRUE(ws.use((dir / "TINY").string()));
  ws.select(2);
  ASSERT_TRUE(ws.use((dir / "COMPANY").string()));
  ws.current().go(3);
  ws.select(1);
  ws.current().go(4);
  // Bare names and functions use the current area, TINY at record 4, while company-> reads area 2
  // at its record 3.
  EXPECT_EQ(ws.eval("RECNO()").num(), 4);
  // Both functions give the record count, so each of the two tables has 12 records.
  EXPECT_EQ(ws.eval("RECCOUNT() + LASTREC()").num(), 24);
  EXPECT_TRUE(ws.eval("DELETED()").boolean());
  EXPECT_FALSE(ws.eval("EOF()").boolean());
  EXPECT_EQ(ws.eval("TRIM(name) + '/' + TRIM(company->code)").str(), "Bravo/DMK001");
  EXPECT_EQ(ws.eval("tiny->amount * 2").num(), 98.48);
  EXPECT_TRUE(ws.condition("FLAG .AND. AMOUNT > 40")());
  // Going past the end leaves EOF set, with the record number one past the last: 12 + 1 = 13.
  ws.current().go(99);
  EXPECT_TRUE(ws.eval("EOF()").boolean());
  EXPECT_EQ(ws.eval("RECNO()").num(), 13);
  try {
    ws.eval("nosuch->code");
    FAIL();
  } catch (const xb::Error& e) {
    EXPECT_EQ(e.genCode, xb::EG_NOALIAS);
  }
}

TEST(WorkAreas, RelationsPositionTheChildAfterEveryMove) {
  testutil::TempDir dir;
  std::string parent = (dir / "wdata.dbf").string(), child = (dir / "company.dbf").string();
  xb::createTable(parent, {{"TICKET", 'C', 4, 0}, {"COMPANY", 'C', 6, 0}});
  xb::createTable(child, {{"CODE", 'C', 6, 0}, {"NAME", 'C', 10, 0}});
  xb::WorkAreas ws;
  ws.select(2);
  // A true third argument opens the table for exclusive use, so put works here without a record
  // lock.
  ASSERT_TRUE(ws.use(child, {}, true));
  for (auto [c, n] : {std::pair{"A1", "Alpha"}, {"B2", "Bravo"}}) {
    ws.current().append();
    ws.current().put("CODE", Value::text(c));
    ws.current().put("NAME", Value::text(n));
  }
  ws.current().createIndex((dir / "company.ntx").string(), "CODE");
  ws.select(1);
  ASSERT_TRUE(ws.use(parent, "WDATA", true));
  xb::WorkArea& w = ws.current();
  for (auto c : {"B2", "ZZ", "A1"}) {
    w.append();
    w.put("COMPANY", Value::text(c));
  }
  xb::WorkArea& co = *ws.find("company");
  for (std::string expr : {"wdata->company", "UPPER(TRIM(company))"}) {  // fast and evaluated
    w.clearRelations();
    // After each parent move the child seeks the expression's value in its index. The parent's
    // "ZZ" has no match, so the child lands at EOF.
    w.setRelation(co, expr);
    w.goTop();
    EXPECT_EQ(co.get("NAME").str(), "Bravo     ") << expr;
    w.skip(1);
    EXPECT_TRUE(co.eof()) << expr;
    w.skip(1);
    EXPECT_EQ(co.get("NAME").str(), "Alpha     ") << expr;
    // Expressions read the child at the position the relation gave it.
    EXPECT_EQ(ws.eval("company->name").str(), "Alpha     ");
  }
}

// A walk hands over the record it has read: the area takes those bytes as the
// record (it does not read it again), moves its relations, and is where go(n)
// would leave it; bytes of another length are not taken.
TEST(WorkAreas, GoWithTheBytesOfARecordAlreadyRead) {
  testutil::TempDir dir;
  std::string parent = (dir / "wdata.dbf").string(), child = (dir / "company.dbf").string();
  xb::createTable(parent, {{"TICKET", 'C', 4, 0}, {"COMPANY", 'C', 6, 0}});
  xb::createTable(child, {{"CODE", 'C', 6, 0}, {"NAME", 'C', 10, 0}});
  xb::WorkAreas ws;
  ws.select(2);
  ASSERT_TRUE(ws.use(child));
  for (auto [c, n] : {std::pair{"A1", "Alpha"}, {"B2", "Bravo"}}) {
    ASSERT_TRUE(ws.current().append());
    ws.current().put("CODE", Value::text(c));
    ws.current().put("NAME", Value::text(n));
    // In shared mode the puts after append need no lockRecord, so the new record stays writable
    // until unlock.
    ws.current().unlock();
  }
  ws.current().createIndex((dir / "company.ntx").string(), "CODE");
  ws.select(1);
  ASSERT_TRUE(ws.use(parent, "WDATA"));
  xb::WorkArea& w = ws.current();
  for (auto [t, c] : {std::pair{"0001", "A1"}, {"0002", "B2"}}) {
    ASSERT_TRUE(w.append());
    w.put("TICKET", Value::text(t));
    w.put("COMPANY", Value::text(c));
    w.unlock();
  }
  xb::WorkArea& co = *ws.find("company");
  w.setRelation(co, "wdata->company");
  w.go(1);
  std::string rec(w.record());
  // Byte 0 is the deletion flag, TICKET takes bytes 1 to 4 and COMPANY bytes 5 to 10.
  rec.replace(1, 4, "0009");  // what the walk read: not what go(2) reads
  rec.replace(5, 6, "B2    ");
  w.go(2, rec);
  EXPECT_EQ(w.recno(), 2u);
  EXPECT_FALSE(w.eof());
  EXPECT_EQ(w.get("TICKET").str(), "0009");
  EXPECT_EQ(co.get("NAME").str(), "Bravo     ");
  // One byte short of a record, so the bytes are refused and record 1 is read from the file.
  w.go(1, rec.substr(1));
  EXPECT_EQ(w.get("TICKET").str(), "0001");
  EXPECT_EQ(co.get("NAME").str(), "Alpha     ");
  // A record number past the end gives EOF whatever bytes are passed.
  w.go(7, rec);
  EXPECT_TRUE(w.eof());
}

TEST(WorkAreas, KeysLeftToTheEvaluatorAreMaintained) {
  testutil::TempDir dir;
  std::string path = (dir / "k.dbf").string();
  xb::createTable(path, {{"A", 'C', 5, 0}, {"N", 'N', 5, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(path));
  xb::WorkArea& w = ws.current();
  for (auto [a, n] : {std::pair{"b", 3}, {"a", 10}, {"a", 2}}) {
    ASSERT_TRUE(w.append());
    w.put("A", Value::text(a));
    w.put("N", Value::number(n));
    w.commit();
    w.unlock();
  }
  // The key is evaluated for each record: ("a",2) gives "A    " + "   4", ("a",10) gives "A    " +
  // "  20" and ("b",3) gives "B    " + "   6", hence the order 3, 2, 1.
  w.createIndex((dir / "k.ntx").string(), "UPPER(A)+STR(N*2,4)");
  std::vector<uint32_t> recs;
  for (w.goTop(); !w.eof(); w.skip(1)) recs.push_back(w.recno());
  EXPECT_EQ(recs, (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_TRUE(w.seek("A      20"));
  EXPECT_EQ(w.recno(), 2u);
  ASSERT_TRUE(w.lockRecord());
  // Record 2's key becomes "C      20", which sorts after "B      6", so the order is 3, 1, 2.
  w.put("A", Value::text("c"));
  w.unlock();
  recs.clear();
  for (w.goTop(); !w.eof(); w.skip(1)) recs.push_back(w.recno());
  EXPECT_EQ(recs, (std::vector<uint32_t>{3, 1, 2}));
  // checkIndex lists the problems it finds, so an empty list means the index matches the table.
  EXPECT_TRUE(w.checkIndex().empty());
  // Reopened, the stored expression is compiled again.
  ws.closeAll();
  ASSERT_TRUE(ws.use(path));
  ws.current().setIndex((dir / "K").string());
  EXPECT_EQ(ws.current().indexKey(), "UPPER(A)+STR(N*2,4)");
  EXPECT_TRUE(ws.current().checkIndex().empty());
}

TEST(WorkAreas, WritingNeedsTheLockInSharedMode) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "TINY").string()));
  xb::WorkArea& w = ws.current();
  w.go(2);
  // Without exclusive use, writing or marking a record throws until lockRecord succeeds.
  EXPECT_THROW(w.put("NAME", Value::text("x")), xb::Error);
  EXPECT_THROW(w.markDeleted(), xb::Error);
  ASSERT_TRUE(w.lockRecord());
  w.markDeleted();
  w.unlock();
  EXPECT_TRUE(w.deleted());
  EXPECT_THROW(w.pack(), xb::Error);  // shared
}

TEST(WorkAreas, PackRemovesMarkedRecordsAndRebuildsTheIndex) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "WDATA.DBF");
  testutil::copyFixture(dir, "WDATA.NTX");
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "WDATA").string(), {}, true));
  xb::WorkArea& w = ws.current();
  w.setIndex((dir / "WDATA.NTX").string());
  std::vector<std::string> kept;
  // The bytes of the records that pack should keep are collected in file order.
  for (uint32_t r = 1; r <= w.recCount(); ++r) {
    w.go(r);
    if (!w.deleted()) kept.push_back(std::string(w.record()));
  }
  w.pack();
  // Survivors keep their order and are renumbered from 1 with unchanged bytes.
  EXPECT_EQ(w.recCount(), kept.size());
  for (uint32_t r = 1; r <= w.recCount(); ++r) {
    w.go(r);
    ASSERT_EQ(std::string(w.record()), kept[r - 1]);
  }
  EXPECT_TRUE(w.checkIndex().empty());
  EXPECT_EQ(w.ordKeyCount(), kept.size());
  // Pack writes through a temporary file beside the table, and that file must be gone afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir / "WDATA.DBF.pack.tmp"));
  // zap empties both the table and its index, and an empty table is at EOF and BOF at once.
  w.zap();
  EXPECT_EQ(w.recCount(), 0u);
  EXPECT_EQ(w.ordKeyCount(), 0u);
  EXPECT_TRUE(w.eof() && w.bof());
}

}  // namespace
