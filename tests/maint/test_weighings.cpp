// Backup, delete and restore of weighings without their dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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
  auto counts = maint::restoreBackup(w, src);
  EXPECT_EQ(counts.restored, 3u);
  EXPECT_EQ(counts.skipped, 5u);  // 1, 4 and 5 there, 8 marked, 9 twice
  EXPECT_EQ(tickets(w), (std::vector<std::string>{"0000000007", "0000000001", "0000000002", "0000000003",
                                                  "0000000004", "0000000005", "0000000009"}));
  EXPECT_TRUE(w.checkIndex().empty());
  // Restored weighings carry the copied fields, the print counter among them:
  // a restored ticket is no new one to print without the reprint right.
  ASSERT_TRUE(w.seek("20240102"));
  EXPECT_EQ(w.get("GROSS").num(), 1000);
  EXPECT_EQ(w.get("PRINT").num(), 3);
  EXPECT_EQ(xb::rtrim(w.get("COMPANY").str()), "C1");
  EXPECT_EQ(w.recno(), 6u);  // added behind the weighings already there
  // Twice: nothing more.
  counts = maint::restoreBackup(w, src);
  EXPECT_EQ(counts.restored, 0u);
  EXPECT_EQ(counts.skipped, 8u);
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
  EXPECT_EQ(maint::restoreBackup(w, ss.current()).restored, 0u);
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

// A backup never replaces a file of the site, whatever name leads to it, nor
// a file another process holds: an error before anything is written.
TEST_F(Weighings, BackupRefusesTheSiteFilesAndFilesInUse) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "codes");
  data::createEmptyTable(data::Table::COMPANY, folder() + "codes/");
  xb::publics().setText("cDrv1", folder() + "codes/");  // the code tables apart
  fs::create_symlink(dir / "WData.DBF", dir / "backup" / "link.dbf");
  fs::create_hard_link(dir / "Audit.NTX", dir / "backup" / "WDAUDIT.dbf");
  fs::create_symlink(dir.path(), dir / "backup" / "data");
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    EXPECT_EQ(maint::backupRange(w, folder() + "backup/WDHELD.dbf", ymd(2023, 1, 1), ymd(2023, 1, 1)), 1u);
  }
  xb::WorkAreas holder;  // another station has this backup open
  ASSERT_TRUE(holder.use(folder() + "backup/WDHELD.dbf"));
  const std::pair<std::string, maint::TargetProblem> cases[] = {
      {"wdata.dbf", maint::TargetProblem::SiteFile},           // the live table, another case
      {"WDATA.ntx", maint::TargetProblem::SiteFile},           // its index
      {"AUDIT.DBF", maint::TargetProblem::SiteFile},           // another table of the folder
      {"Consec.dbf", maint::TargetProblem::SiteFile},          // one with no index
      {"codes/company.DBF", maint::TargetProblem::SiteFile},   // the other table folder
      {"codes/COMPANY.NTX", maint::TargetProblem::SiteFile},   // not there yet: by name
      {"backup/link.dbf", maint::TargetProblem::SiteFile},     // a link to the live table
      {"backup/WDAUDIT.dbf", maint::TargetProblem::SiteFile},  // another name of an index
      {"backup/data/WDATA.DBF", maint::TargetProblem::SiteFile},  // through a linked folder
      {"backup/WDHELD.dbf", maint::TargetProblem::InUse},
  };
  for (const auto& [name, problem] : cases) {
    SCOPED_TRACE(name);
    const std::string target = folder() + name;
    EXPECT_EQ(maint::backupTargetProblem(target), problem);
    const bool existed = fs::exists(target);
    const auto size = existed ? fs::file_size(target) : 0;
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    try {
      maint::backupRange(w, target, ymd(2022, 1, 1), ymd(2023, 1, 1));
      ADD_FAILURE() << "no error";
    } catch (const xb::Error& e) {
      EXPECT_EQ(e.genCode, xb::EG_CREATE);
    }
    EXPECT_EQ(fs::exists(target), existed);
    if (existed) EXPECT_EQ(fs::file_size(target), size);
    EXPECT_EQ(w.recCount(), 7u);
    EXPECT_TRUE(w.checkIndex().empty());
  }
  EXPECT_EQ(maint::backupTargetProblem(folder() + "backup/WD2023.dbf"), maint::TargetProblem::None);
  EXPECT_EQ(maint::backupTargetProblem(folder() + "backup/WDATA.dbf"), maint::TargetProblem::None);
}

// A backup that fails leaves nothing of its own; a backup cleans up what
// killed ones left in its folder (copies whose writer is gone), as does every
// maintenance run in the site's folders.
TEST_F(Weighings, BackupFailuresAndKilledBackupsLeaveNothing) {
  namespace fs = std::filesystem;
  auto listing = [&](const fs::path& d) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  fs::create_directory(dir / "backup" / "AFOLDER.dbf");
  fs::create_directory(dir / "backup" / "readonly");
  fs::permissions(dir / "backup" / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // a folder without write permission stops no one
  {
    xb::WorkAreas ws;  // enough weighings for the progress to be called
    xb::WorkArea& w = open(ws, wdata(), true);
    std::string rec(w.blankRecord());
    w.go(1);
    rec = std::string(w.record());
    w.clearIndexes();
    std::string many;
    for (int i = 0; i < 5000; ++i) many += rec;
    w.appendRecord(many);
    w.createIndex(folder() + "WData.NTX", "DTOS(DATE)+TIME+TICKET");
  }
  struct Case {
    const char* name;
    const char* target;
    bool cancel;
  };
  const Case cases[] = {{"the target is a folder", "backup/AFOLDER.dbf", false},
                        {"a read-only folder", "backup/readonly/WD.dbf", false},
                        {"stopped by its progress", "backup/WDSTOP.dbf", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (root && std::string(c.target).find("readonly") != std::string::npos) continue;
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    maint::Progress stop = [](uint32_t, uint32_t) { throw xb::Error(xb::EG_WRITE, "stopped", "", "TEST"); };
    EXPECT_THROW(maint::backupRange(w, folder() + c.target, ymd(2022, 1, 1), ymd(2023, 1, 31),
                                    c.cancel ? stop : maint::Progress{}),
                 xb::Error);
    EXPECT_EQ(listing(dir / "backup"), (std::vector<std::string>{"AFOLDER.dbf", "readonly"}));
    EXPECT_TRUE(fs::is_empty(dir / "backup" / "AFOLDER.dbf"));
    EXPECT_TRUE(fs::is_empty(dir / "backup" / "readonly"));
  }
  fs::permissions(dir / "backup" / "readonly", fs::perms::owner_all);
  // Killed backups' copies: gone at the next backup into the folder, unless
  // their writer still runs; the other site folders at any maintenance run.
  auto make = [&](const fs::path& p) {
    xb::OsFile f;
    ASSERT_EQ(f.create(p.string()), 0);
    f.write(0, "x", 1);
  };
  make(dir / "backup" / "WD2024.dbf.tmp99999");
  make(dir / "backup" / "WDJAN.DBF.tmp4");
  make(dir / "backup" / "NOTES.txt");
  make(dir / "backup" / "WDRUN.dbf.tmp31337");
  xb::OsFile writer;
  ASSERT_EQ(writer.open((dir / "backup" / "WDRUN.dbf.tmp31337").string(), true), 0);
  ASSERT_TRUE(writer.shareLock(true));
  {
    xb::WorkAreas ws;
    maint::backupRange(open(ws, wdata(), false), folder() + "backup/WDNEW.dbf", ymd(2023, 1, 1), ymd(2023, 1, 31));
  }
  EXPECT_EQ(listing(dir / "backup"),
            (std::vector<std::string>{"AFOLDER.dbf", "NOTES.txt", "WDNEW.dbf", "WDRUN.dbf.tmp31337", "readonly"}));
  writer.close();
  make(dir / "WData.DBF.pack.tmp123");
  make(dir / "Audit.NTX.tmp5");
  maint::removeLeftovers();
  EXPECT_FALSE(fs::exists(dir / "backup" / "WDRUN.dbf.tmp31337"));
  EXPECT_FALSE(fs::exists(dir / "WData.DBF.pack.tmp123"));
  EXPECT_FALSE(fs::exists(dir / "Audit.NTX.tmp5"));
}

}  // namespace
