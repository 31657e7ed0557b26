// What a station stopped at any moment leaves behind: appends that never
// reached their commit, and the copies a pack or an index build writes beside
// a table before they replace it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include "testutil.h"
#include "xbase/dbf.h"
#include "xbase/os.h"
#include "xbase/workarea.h"

namespace {

using xb::Value;

const std::vector<xb::FieldDef> kFields = {{"DATE", 'D', 8, 0}, {"TIME", 'C', 8, 0}, {"TICKET", 'C', 10, 0}};
const char* kKey = "DTOS(DATE)+TIME+TICKET";

std::string first(const std::vector<std::string>& v) { return v.empty() ? "" : v.front(); }

void addWeighing(xb::WorkArea& w, const std::string& ticket) {
  ASSERT_TRUE(w.append());
  w.put("DATE", Value::date(xb::dateFromYmd(2024, 5, 1)));
  w.put("TIME", Value::text("08:00:00"));
  w.put("TICKET", Value::text(ticket));
  w.commit();
  w.unlock();
}

// Until its commit a new record is a placeholder that other stations see as a
// blank record marked deleted, without a key; the commit puts data and key.
TEST(CrashSafety, AnAppendIsAPlaceholderUntilItsCommit) {
  testutil::TempDir dir;
  std::string t = (dir / "w.dbf").string(), x = (dir / "w.ntx").string();
  xb::createTable(t, kFields);
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    ws.current().createIndex(x, kKey);
    addWeighing(ws.current(), "1");
  }
  xb::WorkAreas a, b;
  ASSERT_TRUE(a.use(t));
  ASSERT_TRUE(b.use(t));
  a.current().setIndex(x);
  b.current().setIndex(x);
  xb::WorkArea& A = a.current();
  xb::WorkArea& B = b.current();
  ASSERT_TRUE(A.append());
  A.put("DATE", Value::date(xb::dateFromYmd(2024, 5, 2)));
  A.put("TICKET", Value::text("2"));
  B.go(2);
  EXPECT_TRUE(B.deleted());
  EXPECT_TRUE(xb::isPlaceholder(B.record().data(), B.record().size()));
  EXPECT_FALSE(B.seek("20240502"));
  uint32_t unfinished = 9;
  auto bad = B.checkIndex(&unfinished);
  EXPECT_TRUE(bad.empty()) << first(bad);
  EXPECT_EQ(unfinished, 1u);
  A.commit();
  A.unlock();
  EXPECT_TRUE(B.seek("20240502"));
  EXPECT_EQ(B.recno(), 2u);
  EXPECT_FALSE(B.deleted());
  EXPECT_EQ(xb::rtrim(B.get("TICKET").str()), "2");
  EXPECT_TRUE(B.checkIndex(&unfinished).empty());
  EXPECT_EQ(unfinished, 0u);
  // A blank record appended and committed as it is stays a record of its own.
  ASSERT_TRUE(A.append());
  A.commit();
  A.unlock();
  EXPECT_TRUE(B.checkIndex(&unfinished).empty());
  EXPECT_EQ(unfinished, 0u);
  EXPECT_EQ(B.ordKeyCount(), 3u);
}

// Placeholders left by stopped stations: with or without a key they are no
// damage; a build made alone with the table keys them like every record, as
// the established engines do (their check of an index wants a key for every
// record), the shared build of a station leaves them to their commit; a pack
// removes them all.
TEST(CrashSafety, BuildsKeyEveryRecordAndCheckAcceptsPlaceholders) {
  testutil::TempDir dir;
  std::string t = (dir / "w.dbf").string(), x = (dir / "w.ntx").string();
  xb::createTable(t, kFields);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(t, {}, true));
  xb::WorkArea& w = ws.current();
  w.createIndex(x, kKey);
  for (int i = 1; i <= 6; ++i) addWeighing(w, std::to_string(i));
  w.go(4);  // an operator's deletion mark: a weighing still, keyed and shown
  w.markDeleted();
  w.commit();
  const uint32_t rl = uint32_t(w.record().size());
  ws.closeAll();
  auto placeholderAt = [&](uint32_t n) {  // as a stop between key and data leaves it
    xb::OsFile f;
    ASSERT_EQ(f.open(t, true), 0);
    uint64_t hl = 32 + 32 * kFields.size() + 2;
    std::string p(rl, ' ');
    p[0] = '*';
    f.write(hl + uint64_t(n - 1) * rl, p.data(), p.size());
  };
  placeholderAt(2);  // keeps the key its data was to have
  ASSERT_TRUE(ws.use(t, {}, true));
  xb::WorkArea& v = ws.current();
  v.setIndex(x);
  uint32_t unfinished = 0;
  auto bad = v.checkIndex(&unfinished);
  EXPECT_TRUE(bad.empty()) << first(bad);
  EXPECT_EQ(unfinished, 0u);
  auto order = [&] {
    std::vector<uint32_t> o;
    for (v.goTop(); !v.eof(); v.skip(1)) o.push_back(v.recno());
    return o;
  };
  // Each way of building: a build alone, a rewrite that keeps every record
  // (its keys coded as it copies), and one that adds records (built after).
  std::string added;
  v.go(6);
  added = std::string(v.record());
  std::memcpy(added.data() + 17, "7", 1);
  const std::function<void()> builds[] = {
      [&] { EXPECT_EQ(v.createIndex(x, kKey), 6u); },
      [&] { v.rewrite([](const char*) { return true; }, {}); },
      [&] {
        v.rewrite([](const char*) { return true; },
                  [&](const std::function<void(const char*)>& add) { add(added.data()); });
      },
  };
  const std::vector<uint32_t> orders[] = {{2, 1, 3, 4, 5, 6}, {2, 1, 3, 4, 5, 6}, {2, 1, 3, 4, 5, 6, 7}};
  for (size_t b = 0; b < std::size(builds); ++b) {
    SCOPED_TRACE(b);
    builds[b]();
    bad = v.checkIndex(&unfinished);
    EXPECT_TRUE(bad.empty()) << first(bad);
    EXPECT_EQ(unfinished, 0u);
    EXPECT_EQ(order(), orders[b]);  // the placeholder's blank key comes first
  }
  ws.closeAll();
  {
    // A station's build while others run: no key for what may be an append
    // on its way; the check counts it.
    xb::WorkAreas shared;
    ASSERT_TRUE(shared.use(t));
    EXPECT_EQ(shared.current().createIndex(x, kKey), 6u);
    EXPECT_TRUE(shared.current().checkIndex(&unfinished).empty());
    EXPECT_EQ(unfinished, 1u);
  }
  ASSERT_TRUE(ws.use(t, {}, true));
  ws.current().setIndex(x);
  ws.current().pack();
  EXPECT_EQ(ws.current().recCount(), 5u);
  EXPECT_TRUE(ws.current().checkIndex(&unfinished).empty());
  EXPECT_EQ(unfinished, 0u);
}

// A pack stopped after its new table is in place and before its new index
// is (here: the index copy cannot be created) leaves the old index marked
// unfinished with its key expression: the next open builds it again, and
// nothing is left beside it. A shared open does so when it is alone and
// refuses the index while others hold the table.
TEST(CrashSafety, APackStoppedBeforeItsNewIndexKeepsTheKeyForTheNextOpen) {
  testutil::TempDir dir;
  std::string t = (dir / "W.DBF").string(), x = (dir / "W.NTX").string();
  xb::createTable(t, kFields);
  auto stoppedPack = [&] {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    xb::WorkArea& w = ws.current();
    w.createIndex(x, kKey);
    for (int i = 1; i <= 5; ++i) addWeighing(w, std::to_string(i));
    w.go(1);
    w.markDeleted();
    w.commit();
    const auto blocker = dir / ("W.NTX.tmp" + std::to_string(::getpid()));
    std::filesystem::create_directory(blocker);
    EXPECT_THROW(w.pack(), xb::Error);
    std::filesystem::remove(blocker);
    ws.closeAll();
    ASSERT_TRUE(std::filesystem::exists(x));  // the key expression is still there
  };
  auto left = [&] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_NO_FATAL_FAILURE(stoppedPack());
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    ws.current().setIndex(x);
    EXPECT_EQ(ws.current().indexKey(), kKey);
    EXPECT_TRUE(ws.current().checkIndex().empty()) << first(ws.current().checkIndex());
    EXPECT_EQ(ws.current().ordKeyCount(), 4u);
  }
  EXPECT_EQ(left(), (std::vector<std::string>{"W.DBF", "W.NTX"}));
  // Shared: refused while another station has the table open, rebuilt alone.
  std::filesystem::remove(x);
  xb::createTable(t, kFields);
  ASSERT_NO_FATAL_FAILURE(stoppedPack());
  {
    xb::WorkAreas a, b;
    ASSERT_TRUE(a.use(t));
    ASSERT_TRUE(b.use(t));
    try {
      a.current().setIndex(x);
      FAIL() << "an unfinished index was used";
    } catch (const xb::Error& e) {
      EXPECT_EQ(e.genCode, xb::EG_CORRUPTION);
    }
    b.closeAll();
    a.current().setIndex(x);
    EXPECT_TRUE(a.current().checkIndex().empty());
    EXPECT_EQ(a.current().ordKeyCount(), 4u);
    ASSERT_TRUE(b.use(t));  // the table is shared again
  }
  EXPECT_EQ(left(), (std::vector<std::string>{"W.DBF", "W.NTX"}));
}

// Copies written beside a table or an index by a process that no longer runs
// go at the next exclusive open or index build; a copy whose writer still
// holds it stays, and a shared open removes nothing.
TEST(CrashSafety, CopiesLeftByKilledWritersAreRemoved) {
  testutil::TempDir dir;
  std::string t = (dir / "WD.DBF").string(), x = (dir / "WD.NTX").string();
  xb::createTable(t, kFields);
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    ws.current().createIndex(x, kKey);
  }
  auto make = [&](const std::string& name) {
    xb::OsFile f;
    EXPECT_EQ(f.create((dir / name).string()), 0);
    f.write(0, "x", 1);
  };
  auto exists = [&](const std::string& name) { return std::filesystem::exists(dir / name); };
  const std::vector<std::string> stale = {"WD.DBF.pack.tmp4242", "WD.DBF.pack.tmp", "WD.NTX.tmp777"};
  for (auto& n : stale) make(n);
  make("WD.NTX.tmpx1");      // not a name of ours
  make("OTHER.NTX.tmp5");    // another table's
  make("WD.NTX.tmp31337");   // still being written:
  xb::OsFile writer;
  ASSERT_EQ(writer.open((dir / "WD.NTX.tmp31337").string(), true), 0);
  ASSERT_TRUE(writer.shareLock(true));
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t));  // shared: another station may be writing them
    for (auto& n : stale) EXPECT_TRUE(exists(n)) << n;
  }
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    for (auto& n : stale) EXPECT_FALSE(exists(n)) << n;
    EXPECT_TRUE(exists("WD.NTX.tmpx1"));
    EXPECT_TRUE(exists("OTHER.NTX.tmp5"));
    EXPECT_TRUE(exists("WD.NTX.tmp31337"));
  }
  writer.close();
  make("WD.NTX.tmp778");
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use((dir / "wd").string()));
    ws.current().createIndex(x, kKey);  // an index build clears its own
    EXPECT_FALSE(exists("WD.NTX.tmp31337"));
    EXPECT_FALSE(exists("WD.NTX.tmp778"));
  }
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"OTHER.NTX.tmp5", "WD.DBF", "WD.NTX", "WD.NTX.tmpx1"}));
}

// rewrite: the records kept by a test on their bytes, then records added.
TEST(CrashSafety, RewriteKeepsChosenRecordsAndAddsOthers) {
  testutil::TempDir dir;
  std::string t = (dir / "w.dbf").string(), x = (dir / "w.ntx").string();
  xb::createTable(t, kFields);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(t, {}, true));
  xb::WorkArea& w = ws.current();
  w.createIndex(x, kKey);
  for (int i = 1; i <= 6; ++i) addWeighing(w, std::to_string(i));
  w.go(2);
  w.markDeleted();
  w.commit();
  std::string extra(w.record());
  extra[0] = ' ';
  std::memcpy(extra.data() + 17, "ADDED     ", 10);
  w.rewrite([](const char* r) { return r[17] != '3'; },  // all but ticket 3, marks kept
            [&](const std::function<void(const char*)>& add) { add(extra.data()); });
  std::vector<std::string> got;
  for (w.goTop(); !w.eof(); w.skip(1)) got.push_back(xb::rtrim(w.get("TICKET").str()) + (w.deleted() ? "*" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2*", "4", "5", "6", "ADDED"}));
  EXPECT_TRUE(w.checkIndex().empty());
}

}  // namespace
