// The retrying access layer: opening with its messages and index handling,
// the retry loops against another station, and the expression utilities.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "data/access.h"
#include "datatest.h"
#include "xbase/date.h"
#include "xbase/text.h"

namespace fs = std::filesystem;
using data::Table;
using data::tableDef;

namespace {

const std::string kCaption = "ส่วนการเปิดแฟ้ม";

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void addCode(xb::WorkArea& w, const char* code, const char* name) {
  ASSERT_TRUE(w.append());
  w.put("CODE", xb::Value::text(code));
  w.put("NAME", xb::Value::text(name));
  w.commit();
  w.unlock();
}

std::vector<std::string> codesInOrder(xb::WorkArea& w) {
  std::vector<std::string> out;
  for (w.goTop(); !w.eof(); w.skip()) out.push_back(xb::rtrim(w.get("CODE").str()));
  return out;
}

// recno and key of every entry of a fixture's index, in order.
std::vector<std::pair<uint32_t, std::string>> expectedOrder(const std::string& name) {
  std::ifstream f(testutil::fixturesDir() / (name + ".expected.txt"));
  std::vector<std::pair<uint32_t, std::string>> out;
  bool in = false;
  for (std::string line; std::getline(f, line);) {
    if (line == "ORDER") in = true;
    else if (line == "END ORDER") break;
    else if (in) {
      const size_t a = line.find('\t'), b = line.find('\t', a + 1);
      out.emplace_back(uint32_t(std::stoul(line.substr(0, a))), line.substr(b + 1));
    }
  }
  return out;
}

std::vector<std::pair<uint32_t, std::string>> keysInOrder(xb::WorkArea& w) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (w.goTop(); !w.eof(); w.skip()) out.emplace_back(w.recno(), w.currentKey());
  return out;
}

}  // namespace

class AccessTest : public DataTest {};

TEST_F(AccessTest, OpenUsesAnExistingIndexWhenSharedAndRebuildsItWhenExclusive) {
  create(Table::PRODUCT);
  const auto& d = tableDef(Table::PRODUCT);
  auto& ws = xb::station();
  ASSERT_TRUE(data::NET_USE(path(d), false, 1, "PRODUCT"));
  addCode(ws.current(), "B", "first");
  addCode(ws.current(), "A", "second");
  // An index built on another key stands for a stale or foreign one.
  ws.current().createIndex(folder() + "Product.NTX", "name");
  ws.closeAll();

  ASSERT_TRUE(data::OPEN(folder(), "Product", "code", false, "d", "Product"));
  EXPECT_EQ(xb::upper(ws.current().indexKey()), "NAME");
  EXPECT_EQ(codesInOrder(ws.current()), (std::vector<std::string>{"B", "A"}));
  const int area = ws.currentNumber();

  // Opening a table of the same name again reuses its work area.
  ws.select(0);
  ASSERT_TRUE(data::OPEN(folder(), "Product", "code", true, "d", "Product"));
  EXPECT_EQ(ws.currentNumber(), area);
  EXPECT_EQ(xb::upper(ws.current().indexKey()), "CODE");
  EXPECT_EQ(codesInOrder(ws.current()), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(msgs.shown().empty());
}

TEST_F(AccessTest, OpenReportsAMissingTableAndCreatesNothing) {
  EXPECT_FALSE(data::OPEN(folder(), "Company", "code", false, "ตารางรหัสบริษัท", "Company"));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Info);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้ม ตารางรหัสบริษัท");
  EXPECT_EQ(msgs.shown()[0].caption, kCaption);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(AccessTest, OpenReportsATableHeldExclusivelyElsewhereAfterItsLimit) {
  create(Table::COMPANY);
  xb::WorkAreas other;
  ASSERT_TRUE(other.use(path(tableDef(Table::COMPANY)), "COMPANY", true));
  EXPECT_FALSE(data::openTable(xb::station(), Table::COMPANY, false, {}, 0.5));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่สามารถเปิดแฟ้ม ตารางรหัสบริษัท");
  EXPECT_EQ(msgs.shown()[0].caption, kCaption);
  other.closeAll();
  EXPECT_TRUE(data::openTable(Table::COMPANY, false));
}

TEST_F(AccessTest, MissingWeighingIndexIsRebuiltAndSameSecondSortsByTicket) {
  create(Table::WDATA);
  auto& ws = xb::station();
  ASSERT_TRUE(data::openTable(Table::WDATA, false));
  const xb::Date day = xb::dateFromYmd(2024, 3, 15);
  struct Row { const char* ticket; const char* time; };
  for (Row r : {Row{"0000000007", "10:00:00"}, Row{"0000000005", "10:00:00"},
                Row{"0000000009", "09:59:59"}}) {
    ASSERT_TRUE(data::ADD_REC(0));
    ASSERT_TRUE(data::REC_LOCK(0));
    ws.current().put("TICKET", xb::Value::text(r.ticket));
    ws.current().put("DATE", xb::Value::date(day));
    ws.current().put("TIME", xb::Value::text(r.time));
    ws.current().commit();
    ws.current().unlock();
  }
  ws.closeAll();
  fs::remove(dir / "WData.NTX");

  ASSERT_TRUE(data::openTable(Table::WDATA, false));
  EXPECT_TRUE(fs::exists(dir / "WData.NTX"));
  xb::WorkArea& w = ws.current();
  EXPECT_EQ(w.indexKey(), "dtos(date)+time+ticket");
  std::vector<std::string> tickets;
  for (w.goTop(); !w.eof(); w.skip()) tickets.push_back(w.get("TICKET").str());
  EXPECT_EQ(tickets, (std::vector<std::string>{"0000000009", "0000000005", "0000000007"}));
  w.goTop();
  EXPECT_EQ(w.currentKey(), "2024031509:59:590000000009");
  EXPECT_TRUE(msgs.shown().empty());
}

// Tables written by another engine, in upper-case file names.
TEST_F(AccessTest, OpenFindsExistingFilesRegardlessOfCaseAndRebuildsTheSameOrder) {
  copyFixture("WDATA.DBF");
  const auto ntx = copyFixture("WDATA.NTX");
  const auto expected = expectedOrder("WDATA");
  ASSERT_EQ(expected.size(), 5000u);
  const auto before = fs::last_write_time(ntx);

  ASSERT_TRUE(data::openTable(Table::WDATA, false));
  EXPECT_EQ(fs::last_write_time(ntx), before);  // used as it is
  EXPECT_EQ(keysInOrder(xb::station().current()), expected);
  xb::station().closeAll();

  fs::remove(ntx);
  ASSERT_TRUE(data::openTable(Table::WDATA, false));
  EXPECT_EQ(keysInOrder(xb::station().current()), expected);
  EXPECT_TRUE(msgs.shown().empty());
}

// The other station is a second process holding the table exclusively.
TEST_F(AccessTest, NetUseWaitsForAnExclusiveHolderInAnotherProcess) {
  create(Table::WDATA);
  const std::string file = path(tableDef(Table::WDATA));
  Pipe opened, release;
  pid_t pid = runStation([&] {
    xb::WorkAreas ws;
    if (!ws.use(file, "WDATA", true)) return 1;
    opened.send();
    release.wait();
    // Give the other side time to be inside its wait without limit.
    usleep(200 * 1000);
    ws.closeAll();
    return 0;
  });
  ASSERT_TRUE(opened.wait());

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(data::NET_USE(file, false, 1));
  EXPECT_GE(secondsSince(start), 0.95);  // kept trying for the whole limit
  EXPECT_FALSE(xb::station().current().used());

  release.send();
  EXPECT_TRUE(data::NET_USE(file, false, 0, "WDATA"));  // no limit: until the holder closes
  EXPECT_TRUE(xb::station().current().used());
  EXPECT_EQ(waitStation(pid), 0);
}

TEST_F(AccessTest, NetUseWithANegativeLimitMakesNoAttempt) {
  create(Table::PRODUCT);
  EXPECT_FALSE(data::NET_USE(path(tableDef(Table::PRODUCT)), false, -1));
  EXPECT_FALSE(xb::station().current().used());
  EXPECT_TRUE(data::NET_USE(path(tableDef(Table::PRODUCT)), false, 1));
}

TEST_F(AccessTest, NetUseLetsOtherOpenFailuresThrough) {
  EXPECT_THROW(data::NET_USE(folder() + "NOSUCH", false, 0), xb::Error);
}

// REC_LOCK, FIL_LOCK and ADD_REC against another station (a second process)
// holding a lock that excludes them: false after the limit; with a limit that
// outlasts the hold, true once the other station lets go, and only then.
TEST_F(AccessTest, LockFunctionsRetryUntilTheOtherStationReleases) {
  create(Table::PRODUCT);
  const std::string file = path(tableDef(Table::PRODUCT));
  auto& ws = xb::station();
  ASSERT_TRUE(data::NET_USE(file, false, 1));
  addCode(ws.current(), "A", "a");
  ws.closeAll();

  struct Case {
    const char* name;
    std::function<bool(xb::WorkArea&)> block;
    std::function<bool(double)> attempt;
    uint32_t added;  // records the successful attempt adds
  };
  const Case cases[] = {
      {"REC_LOCK", [](xb::WorkArea& o) { return o.lockRecord(); }, [](double l) { return data::REC_LOCK(l); }, 0},
      {"FIL_LOCK", [](xb::WorkArea& o) { return o.lockRecord(); }, [](double l) { return data::FIL_LOCK(l); }, 0},
      {"ADD_REC", [](xb::WorkArea& o) { return o.lockFile(); }, [](double l) { return data::ADD_REC(l); }, 1},
  };
  constexpr double kHold = 0.6;  // how long the other station keeps its lock once told
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe locked, release;
    pid_t pid = runStation([&] {  // forked with no table open here
      xb::WorkAreas other;
      if (!other.use(file, "PRODUCT")) return 1;
      other.current().go(1);
      if (!c.block(other.current())) return 2;
      locked.send();
      release.wait();
      usleep(useconds_t(kHold * 1e6));
      other.current().unlock();
      return 0;
    });
    ASSERT_TRUE(locked.wait());
    ASSERT_TRUE(data::NET_USE(file, false, 1));
    ws.current().go(1);
    const uint32_t count = ws.current().recCount();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.attempt(0.3));
    EXPECT_GE(secondsSince(start), 0.25);  // kept trying for the whole limit
    EXPECT_EQ(ws.current().recCount(), count);  // a refused append adds nothing

    release.send();
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.attempt(10));
    const double waited = secondsSince(start);
    EXPECT_GE(waited, kHold - 0.05);  // got it only once the other station let go
    EXPECT_LT(waited, 10);
    EXPECT_EQ(ws.current().recCount(), count + c.added);
    ws.current().unlock();
    ws.closeAll();
    EXPECT_EQ(waitStation(pid), 0);
  }

  ASSERT_TRUE(data::NET_USE(file, false, 1));
  xb::WorkAreas other;
  ASSERT_TRUE(other.use(file, "PRODUCT"));

  // No record at the end of the table: nothing to wait for, even without limit.
  ws.current().goBottom();
  ws.current().skip(1);
  EXPECT_FALSE(data::REC_LOCK(0));

  // A successful ADD_REC leaves the new record current and locked by us.
  ASSERT_TRUE(data::ADD_REC(0));
  const uint32_t added = ws.current().recno();
  EXPECT_EQ(added, ws.current().recCount());
  other.current().go(added);
  EXPECT_FALSE(other.current().lockRecord());
  ws.current().unlock();
  EXPECT_TRUE(other.current().lockRecord());
  other.closeAll();
}

TEST_F(AccessTest, ESeekStopsBehindTheLastKeyWithThePrefix) {
  create(Table::PRODUCT);
  ASSERT_TRUE(data::openTable(Table::PRODUCT, false));
  auto& ws = xb::station();
  for (const char* code : {"C1", "A2", "B1", "A1"}) addCode(ws.current(), code, "");
  struct Case { std::string prefix; std::string expect; };  // "" = end of table
  const Case cases[] = {
      {"A", "B1"}, {"A1", "A2"}, {"B", "C1"}, {"", ""}, {"Z", ""}, {"C1", ""},
      {"A\xFF", "B1"},  // no successor byte: behind every key that begins with "A"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    ws.current().goTop();
    EXPECT_TRUE(data::E_SEEK(c.prefix));
    if (c.expect.empty()) EXPECT_TRUE(ws.current().eof());
    else EXPECT_EQ(xb::rtrim(ws.current().get("CODE").str()), c.expect);
  }
}

TEST_F(AccessTest, UtilitiesAreCallableFromExpressions) {
  create(Table::PRODUCT);
  ASSERT_TRUE(data::openTable(Table::PRODUCT, false));
  auto& ws = xb::station();
  addCode(ws.current(), "A1", "");
  addCode(ws.current(), "B1", "");
  ws.current().go(2);
  ASSERT_TRUE(data::REC_LOCK(0));
  ws.current().markDeleted();
  ws.current().commit();
  ws.current().unlock();

  ws.current().goTop();
  EXPECT_TRUE(ws.eval("E_SEEK('A')").boolean());
  EXPECT_EQ(xb::rtrim(ws.current().get("CODE").str()), "B1");
  EXPECT_EQ(ws.eval("SELCOLOR(DELETED())").num(), 255);
  EXPECT_EQ(ws.eval("SELCOLOR(.F.)").num(), 0);
  EXPECT_THROW(ws.eval("SELCOLOR(1)"), xb::Error);
  EXPECT_EQ(ws.eval("ZERO(7, 2)").str(), "07");
  EXPECT_EQ(ws.eval("ZERO(123, 2)").str(), "**");
  EXPECT_DOUBLE_EQ(ws.eval("XROUND(2.345, 2)").num(), 2.35);
  EXPECT_DOUBLE_EQ(ws.eval("XROUND(-1.6, 0)").num(), -1);
}
