// Backup, delete and restore of weighings without their dialogs.
#include <gtest/gtest.h>

#include "maint/weighings.h"
#include "maint_fixture.h"

namespace {

class Weighings : public MaintFixture {
 protected:
  void SetUp() override {
    MaintFixture::SetUp();
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    add(w, ymd(2022, 12, 31), "23:59:59", "0000000001");
    add(w, ymd(2023, 1, 1), "00:00:00", "0000000002");
    add(w, ymd(2023, 1, 15), "10:00:00", "0000000003", /*marked=*/true);
    add(w, ymd(2023, 1, 31), "23:59:59", "0000000004");
    add(w, ymd(2023, 2, 1), "08:00:00", "0000000005");
    add(w, ymd(2023, 3, 1), "08:00:00", "0000000006", /*marked=*/true);
    add(w, xb::Date{}, "        ", "0000000007");  // no date: in no range
  }
};

TEST_F(Weighings, BackupCopiesTheUnmarkedWeighingsOfTheRangeInKeyOrder) {
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), false);
  const std::string b = folder() + "backup/WD2301.dbf";
  EXPECT_EQ(maint::backupRange(w, b, ymd(2023, 1, 1), ymd(2023, 1, 31)), 2u);
  xb::WorkAreas bs;
  ASSERT_TRUE(bs.use(b, "B", true));
  xb::WorkArea& c = bs.current();
  ASSERT_EQ(c.fieldCount(), w.fieldCount());
  ASSERT_EQ(c.recCount(), 2u);
  c.go(1);
  EXPECT_EQ(c.get("TICKET").str(), "0000000002");
  EXPECT_EQ(c.get("PRINT").num(), 3);  // a backup is a copy, counter included
  c.go(2);
  EXPECT_EQ(c.get("TICKET").str(), "0000000004");
  EXPECT_FALSE(c.deleted());
  bs.closeAll();
  // An empty range still writes a table, replacing the one of that name;
  // nothing is left beside it.
  EXPECT_EQ(maint::backupRange(w, b, ymd(2023, 2, 2), ymd(2023, 2, 28)), 0u);
  EXPECT_EQ(maint::backupRange(w, folder() + "backup/WDX.dbf", ymd(2023, 2, 1), ymd(2023, 1, 1)), 0u);
  ASSERT_TRUE(bs.use(b, "B", true));
  EXPECT_EQ(bs.current().recCount(), 0u);
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir / "backup")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"WD2301.dbf", "WDX.dbf"}));
}

TEST_F(Weighings, DeleteRemovesTheRangeAndEveryMarkedWeighing) {
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), true);
  EXPECT_EQ(maint::deleteRange(w, ymd(2023, 1, 1), ymd(2023, 1, 31)), 4u);
  EXPECT_EQ(tickets(w), (std::vector<std::string>{"0000000007", "0000000001", "0000000005"}));
  EXPECT_TRUE(w.checkIndex().empty());
  // A first date after the last: an empty range, the marks still go.
  xb::WorkArea& again = w;
  again.go(1);
  again.markDeleted();
  again.commit();
  EXPECT_EQ(maint::deleteRange(again, ymd(2023, 2, 1), ymd(2023, 1, 1)), 1u);
  EXPECT_EQ(tickets(again), (std::vector<std::string>{"0000000007", "0000000005"}));
}

TEST_F(Weighings, RestoreAddsOnlyWhatIsMissing) {
  const std::string b = folder() + "backup/WDALL.dbf";
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    EXPECT_EQ(maint::backupRange(w, b, ymd(2022, 1, 1), ymd(2023, 12, 31)), 4u);
  }
  {
    // In the backup: a marked record (never restored), a second copy of a
    // weighing (restored once) and one whose weighing the table holds marked.
    xb::WorkAreas bs;
    ASSERT_TRUE(bs.use(b, "B", true));
    add(bs.current(), ymd(2024, 1, 1), "01:00:00", "0000000008", /*marked=*/true);
    add(bs.current(), ymd(2024, 1, 2), "01:00:00", "0000000009");
    add(bs.current(), ymd(2024, 1, 2), "01:00:00", "0000000009", false, 5);
    add(bs.current(), ymd(2023, 1, 15), "10:00:00", "0000000003");
  }
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), true);
  EXPECT_EQ(maint::deleteRange(w, ymd(2023, 1, 1), ymd(2023, 1, 1)), 3u);  // 2, 3* and 6*
  xb::WorkAreas ss;
  ASSERT_TRUE(ss.use(b, "source", true));
  xb::WorkArea& src = ss.current();
  // 1, 4 and 5 are there; 2 and 3 are gone, and 9 is new (its second copy and
  // the marked 8 are not taken).
  EXPECT_EQ(maint::restoreBackup(w, src), 3u);
  EXPECT_EQ(tickets(w), (std::vector<std::string>{"0000000007", "0000000001", "0000000002", "0000000003",
                                                  "0000000004", "0000000005", "0000000009"}));
  EXPECT_TRUE(w.checkIndex().empty());
  // Restored weighings carry the copied fields; the print counter starts at 0.
  ASSERT_TRUE(w.seek("20240102"));
  EXPECT_EQ(w.get("GROSS").num(), 1000);
  EXPECT_EQ(w.get("PRINT").num(), 0);
  EXPECT_EQ(xb::rtrim(w.get("COMPANY").str()), "C1");
  EXPECT_EQ(w.recno(), 6u);  // added behind the weighings already there
  // Twice: nothing more.
  EXPECT_EQ(maint::restoreBackup(w, src), 0u);
  EXPECT_EQ(w.recCount(), 7u);
}

TEST_F(Weighings, RestoreSkipsWeighingsTheTableHoldsMarked) {
  const std::string b = folder() + "backup/WDM.dbf";
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), true);
  xb::createTable(b, [&] {
    std::vector<xb::FieldDef> f;
    for (int i = 0; i < w.fieldCount(); ++i) f.push_back(w.field(i));
    return f;
  }());
  xb::WorkAreas ss;
  ASSERT_TRUE(ss.use(b, "source", true));
  add(ss.current(), ymd(2023, 1, 15), "10:00:00", "0000000003");  // marked in the table
  add(ss.current(), ymd(2023, 3, 1), "08:00:00", "0000000006");   // marked too
  EXPECT_EQ(maint::restoreBackup(w, ss.current()), 0u);
  EXPECT_EQ(w.recCount(), 7u);
}

TEST_F(Weighings, RestoreOfATableWithoutTheFieldsWritesNothing) {
  const std::string b = folder() + "backup/WDBAD.dbf";
  xb::createTable(b, {{"DATE", 'D', 8, 0}, {"TIME", 'C', 8, 0}, {"TICKET", 'C', 10, 0}});
  xb::WorkAreas ss;
  ASSERT_TRUE(ss.use(b, "source", true));
  xb::WorkArea& s = ss.current();
  ASSERT_TRUE(s.append());
  s.put("DATE", xb::Value::date(ymd(2020, 1, 1)));
  s.put("TICKET", xb::Value::text("X"));
  s.commit();
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), true);
  try {
    maint::restoreBackup(w, ss.current());
    FAIL() << "no error";
  } catch (const xb::Error& e) {
    EXPECT_EQ(e.genCode, xb::EG_NOFIELD);
    EXPECT_EQ(e.operation, "SOURCE->CARTYPE");
  }
  EXPECT_EQ(w.recCount(), 7u);
}

}  // namespace
