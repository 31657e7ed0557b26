// Weight origins through backup, range delete, restore and the pack: they
// follow their weighings, and a stop between the weighings' change and the
// origins' never shows a wrong origin.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/origins.h"
#include "maint/fgindex.h"
#include "maint/weighings.h"
#include "maint_fixture.h"

namespace {

namespace o = data::origins;

class Origins : public MaintFixture {
 protected:
  void SetUp() override {
    MaintFixture::SetUp();
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    add(w, ymd(2022, 12, 31), "23:59:59", "0000000001");
    add(w, ymd(2023, 1, 1), "00:00:00", "0000000002");
    add(w, ymd(2023, 1, 15), "10:00:00", "0000000003", /*marked=*/true);
    add(w, ymd(2023, 1, 31), "23:59:59", "0000000004", false, 4000);
    add(w, ymd(2023, 2, 1), "08:00:00", "0000000005");
    // Origins for every one of them but 5; that of 4 for a gross it no longer has.
    note(key(1), 'S', 'T');
    note(key(2), 'T', 'S');
    note(key(3), 'C', 'M');
    o::record(key(4), o::Entry{200, 'P', 1000, 'D', "U1"});
  }
  static o::Key key(int n) {
    static const std::pair<xb::Date, const char*> k[] = {{ymd(2022, 12, 31), "23:59:59"}, {ymd(2023, 1, 1), "00:00:00"},
                                                        {ymd(2023, 1, 15), "10:00:00"},  {ymd(2023, 1, 31), "23:59:59"},
                                                        {ymd(2023, 2, 1), "08:00:00"}};
    char t[11];
    std::snprintf(t, sizeof t, "%010d", n);
    return o::Key{k[n - 1].first, k[n - 1].second, t};
  }
  // An origin for the weights add() gives (tare 200, gross 1000).
  static void note(const o::Key& k, char tare, char gross) {
    ASSERT_TRUE(o::record(k, o::Entry{200, tare, 1000, gross, "U1"}));
  }
  // The marks of weighing n as a station shows them: "TG", '.' for none.
  static std::string marks(int n, double gross = 1000) {
    const o::Marks m = o::marksFor(key(n), 200, gross);
    return {m.tare == ' ' ? '.' : m.tare, m.gross == ' ' ? '.' : m.gross};
  }
  // Records in WOrigin.DBF, dropped ones included, and whether its index is sound.
  uint32_t originRecords(bool* indexSound = nullptr) {
    xb::WorkAreas ws;
    EXPECT_TRUE(ws.use(folder() + "WOrigin", {}, false, true));
    if (indexSound) {
      ws.current().setIndex(folder() + "WOrigin.NTX");
      *indexSound = ws.current().checkIndex().empty();
    }
    return ws.current().recCount();
  }
};

TEST_F(Origins, RangeDeleteRemovesTheOriginsOfTheWeighingsItRemoves) {
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), true);
  // A marked copy of weighing 1 goes with the marked ones; 1's origin stays.
  add(w, ymd(2022, 12, 31), "23:59:59", "0000000001", /*marked=*/true);
  EXPECT_EQ(maint::deleteRange(w, ymd(2023, 1, 1), ymd(2023, 1, 31)), 4u);
  EXPECT_EQ(marks(1), "ST");
  for (int n : {2, 3, 4}) EXPECT_FALSE(o::lookup(key(n))) << n;
  EXPECT_EQ(marks(5), "..");
}

// The pack of the weighing table (the maintenance dialog's run over WDATA)
// packs the origins: those of packed-away weighings, of weights since changed
// and of no weighing at all leave the file.
TEST_F(Origins, PackOfTheWeighingsPacksTheOrigins) {
  o::record(o::Key{ymd(2024, 5, 5), "12:00:00", "0000000099"}, o::Entry{1, 'S', 2, 'S', "U1"});
  o::record(key(5), o::Entry{7, 'T', 8, 'T', "U1"});  // matches neither weight of 5
  ASSERT_EQ(originRecords(), 6u);
  // Held by a station past the limit: nothing changes.
  {
    xb::WorkAreas station;
    ASSERT_TRUE(station.use(folder() + "WOrigin", {}, false));
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), true);
    EXPECT_FALSE(maint::packOrigins(w, 0.2));
  }
  EXPECT_EQ(originRecords(), 6u);
  maint::FINDEX(true, folder(), "WDATA", "WDATA", "weighings", "DTOS(DATE)+TIME+TICKET");
  bool sound = false;
  EXPECT_EQ(originRecords(&sound), 3u);  // 1, 2 and 4 (its tare still holds)
  EXPECT_TRUE(sound);
  EXPECT_EQ(marks(1), "ST");
  EXPECT_EQ(marks(2), "TS");
  EXPECT_FALSE(o::lookup(key(3)));  // packed away with its weighing
  EXPECT_EQ(marks(4, 4000), "P.");
  EXPECT_FALSE(o::lookup(key(5)));
  // A site without origins packs as before.
  std::filesystem::remove(dir / "WOrigin.DBF");
  std::filesystem::remove(dir / "WOrigin.NTX");
  maint::FINDEX(true, folder(), "WDATA", "WDATA", "weighings", "DTOS(DATE)+TIME+TICKET");
  EXPECT_FALSE(std::filesystem::exists(dir / "WOrigin.DBF"));
}

TEST_F(Origins, BackupCarriesTheOriginsAndRestoreBringsThemBack) {
  namespace fs = std::filesystem;
  const std::string b = folder() + "backup/WD2301.dbf";
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    EXPECT_EQ(maint::backupRange(w, b, ymd(2023, 1, 1), ymd(2023, 1, 31)), 2u);
  }
  // Beside the backup, under a name its file filter (WD*.dbf) does not list:
  // the origins of the backed-up weighings (not those of marked 3 or of 1).
  ASSERT_EQ(maint::originsCopyPath(b), b + ".org");
  const o::Entries copy = o::readCopy(b + ".org");
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_TRUE(copy[0].first == key(2));
  EXPECT_EQ(copy[0].second.tareOrigin, 'T');
  EXPECT_TRUE(copy[1].first == key(4));

  auto restore = [&](const std::string& from) {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), true);
    ws.select(0);
    EXPECT_TRUE(ws.use(from, "SOURCE", true));
    return maint::restoreBackup(w, ws.current()).restored;
  };
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), true);
    maint::deleteRange(w, ymd(2023, 1, 1), ymd(2023, 1, 31));
  }
  EXPECT_FALSE(o::lookup(key(2)));
  EXPECT_EQ(restore(b), 2u);
  EXPECT_EQ(marks(2), "TS");
  EXPECT_EQ(marks(4, 4000), "P.");
  EXPECT_EQ(o::lookup(key(2))->staff, "U1");

  // A restore stopped after the weighings and before their origins: run
  // again, it restores nothing and brings the origins.
  o::removeAll({key(2), key(4)}, 1);
  EXPECT_EQ(marks(2), "..");
  EXPECT_EQ(restore(b), 0u);
  EXPECT_EQ(marks(2), "TS");
  EXPECT_EQ(marks(4, 4000), "P.");
  // An origin the site has now for the same weights is as current: kept.
  note(key(2), 'M', 'M');
  EXPECT_EQ(restore(b), 0u);
  EXPECT_EQ(marks(2), "MM");

  // A backup made before origins were kept (none beside it) restores as before.
  fs::remove(b + ".org");
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), true);
    maint::deleteRange(w, ymd(2023, 1, 1), ymd(2023, 1, 31));
  }
  EXPECT_EQ(restore(b), 2u);
  EXPECT_EQ(marks(2), "..");

  // Another backup under the same name takes the old one's origins away,
  // even when it has none of its own to write.
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    maint::backupRange(w, folder() + "backup/WDX.dbf", ymd(2022, 12, 31), ymd(2022, 12, 31));
    ASSERT_TRUE(fs::exists(folder() + "backup/WDX.dbf.org"));
    maint::backupRange(w, folder() + "backup/WDX.dbf", ymd(2023, 2, 1), ymd(2023, 2, 1));
  }
  EXPECT_FALSE(fs::exists(folder() + "backup/WDX.dbf.org"));
}

// The stop between the weighings' change and the origins': entries left by a
// range delete or a pack that stopped there match no weighing but the very
// one, and one a later weighing of the same key but other weights never shows.
TEST_F(Origins, EntriesLeftBehindShowNoWrongOrigin) {
  // As a delete stopped before the origins: weighing 2 gone, its entry there.
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), true);
    ASSERT_TRUE(w.seek(std::string_view(o::keyText(key(2)))));
    w.markDeleted();
    w.commit();
    w.pack();
    // A new weighing under the same key, weighed otherwise.
    add(w, ymd(2023, 1, 1), "00:00:00", "0000000002", false, 2500);
  }
  const o::Marks m = o::marksFor(key(2), 300, 2500);
  EXPECT_EQ(m.tare, ' ');
  EXPECT_EQ(m.gross, ' ');
}

TEST_F(Origins, BackupTargetsStayClearOfTheOriginsAndTheirCopies) {
  namespace fs = std::filesystem;
  EXPECT_EQ(maint::backupTargetProblem(folder() + "worigin.DBF"), maint::TargetProblem::SiteFile);
  EXPECT_EQ(maint::backupTargetProblem(folder() + "WORIGIN.ntx"), maint::TargetProblem::SiteFile);
  // A backup whose origins copy would land on a site file (a link) is refused
  // before anything is written.
  fs::create_hard_link(dir / "WData.DBF", dir / "backup" / "WDLINK.dbf.org");
  const auto size = fs::file_size(dir / "WData.DBF");
  xb::WorkAreas ws;
  xb::WorkArea& w = open(ws, wdata(), false);
  EXPECT_THROW(maint::backupRange(w, folder() + "backup/WDLINK.dbf", ymd(2023, 1, 1), ymd(2023, 1, 31)),
               xb::Error);
  EXPECT_FALSE(fs::exists(dir / "backup" / "WDLINK.dbf"));
  EXPECT_EQ(fs::file_size(dir / "WData.DBF"), size);
  EXPECT_EQ(w.recCount(), 5u);
}

}  // namespace
