// Ticket numbering: the global and the per-type counter, the failure paths,
// and two processes allocating at once.
#include <fstream>
#include <chrono>
#include <set>
#include <thread>

#include "../data/datatest.h"
#include "weighing/consec.h"
#include "xbase/text.h"

using data::Table;
using data::tableDef;

namespace {

// The weighing screen's tables: WDATA and CARTYPE open, WDATA current.
void openScreenTables(xb::WorkAreas& ws) {
  ws.select(0);
  ASSERT_TRUE(data::openTable(ws, Table::CARTYPE, false));
  ws.select(0);
  ASSERT_TRUE(data::openTable(ws, Table::WDATA, false));
}

}  // namespace

class ConsecTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    for (Table t : {Table::CONSEC, Table::CARTYPE, Table::WDATA}) create(t);
    auto& ws = xb::station();
    ASSERT_TRUE(data::openTable(Table::CARTYPE, false));
    for (auto [code, qin] : {std::pair{"T1", 41}, std::pair{"T10", 7}}) {
      ASSERT_TRUE(data::ADD_REC(0));
      ws.current().put("CODE", xb::Value::text(code));
      ws.current().put("QIN", xb::Value::number(qin));
      ws.current().commit();
      ws.current().unlock();
    }
    ws.closeAll();
    xb::publics().setText("cCarType", "T1");
    xb::publics().setText("cTicket", "unchanged");
    weighing::setTicketRedraw([this] { ++redraws; });
  }
  void TearDown() override {
    weighing::setTicketRedraw({});
    DataTest::TearDown();
  }

  // Sets CONSEC's CODE; nullptr removes its record.
  void setGlobal(const char* code) {
    xb::WorkAreas ws;
    ASSERT_TRUE(data::NET_USE(ws, path(tableDef(Table::CONSEC)), true, 1));
    if (code) {
      ws.current().go(1);
      ws.current().put("CODE", xb::Value::text(code));
    } else {
      ws.current().zap();
    }
    ws.current().commit();
    ws.closeAll();
  }
  std::string global() {
    xb::WorkAreas ws;
    EXPECT_TRUE(data::NET_USE(ws, path(tableDef(Table::CONSEC)), true, 1));
    ws.current().go(1);
    return ws.current().eof() ? "<none>" : xb::rtrim(ws.current().get("CODE").str());
  }
  double qin(const char* code) {
    xb::WorkArea* t = xb::station().find("CARTYPE");
    EXPECT_NE(t, nullptr);
    EXPECT_TRUE(t->seek(xb::padRight(code, 10)));
    return t->get("QIN").num();
  }
  std::string ticket() { return xb::publics().text("cTicket"); }

  int redraws = 0;
};

TEST_F(ConsecTest, GlobalCounterReadsAndAllocates) {
  setGlobal("125");
  openScreenTables(xb::station());
  EXPECT_TRUE(weighing::CONSEC("R"));
  EXPECT_EQ(ticket(), "0000000125");
  EXPECT_EQ(global(), "125");
  EXPECT_TRUE(weighing::CONSEC("A"));
  EXPECT_EQ(ticket(), "0000000125");
  EXPECT_EQ(global(), "126");
  EXPECT_TRUE(weighing::CONSEC("x"));  // any other mode reads
  EXPECT_EQ(ticket(), "0000000126");
  EXPECT_EQ(global(), "126");
  EXPECT_EQ(qin("T1"), 41);
  EXPECT_EQ(redraws, 3);
  EXPECT_TRUE(xb::iequals(xb::station().current().alias(), "WDATA"));
  EXPECT_TRUE(msgs.shown().empty());
}

TEST_F(ConsecTest, PerTypeCounterWhenTheGlobalOneIsNotInForce) {
  for (const char* code : std::initializer_list<const char*>{"0", "", "-5", nullptr}) {
    SCOPED_TRACE(code ? code : "no record");
    SetUp();  // fresh tables for each case
    setGlobal(code);
    openScreenTables(xb::station());
    EXPECT_TRUE(weighing::CONSEC("R"));
    EXPECT_EQ(ticket(), "0000000041");
    EXPECT_EQ(qin("T1"), 41);
    EXPECT_TRUE(weighing::CONSEC("A"));
    EXPECT_EQ(ticket(), "0000000041");
    EXPECT_EQ(qin("T1"), 42);
    EXPECT_EQ(qin("T10"), 7);  // "T1" is sought whole, not as a prefix of "T10"
    EXPECT_EQ(global(), code ? code : "<none>");
    EXPECT_TRUE(xb::iequals(xb::station().current().alias(), "WDATA"));
    xb::publics().setText("cCarType", "T10");  // another type shows its own number at once
    EXPECT_TRUE(weighing::CONSEC("R"));
    EXPECT_EQ(ticket(), "0000000007");
    xb::station().closeAll();
  }
}

TEST_F(ConsecTest, UnknownWeighingTypeGivesZeroAndAdvancesNothing) {
  setGlobal("0");
  openScreenTables(xb::station());
  xb::publics().setText("cCarType", "NOPE");
  EXPECT_TRUE(weighing::CONSEC("A"));
  EXPECT_EQ(ticket(), "0000000000");
  EXPECT_EQ(qin("T1"), 41);
  EXPECT_EQ(qin("T10"), 7);
}

// The per-type path keeps CARTYPE open: a table that could not be opened
// again at that moment (another station packing it, here gone from the
// folder) must not leave the screen without it.
TEST_F(ConsecTest, PerTypeNumberKeepsTheTypeTableOpen) {
  setGlobal("0");
  openScreenTables(xb::station());
  std::filesystem::remove(dir / "Cartype.DBF");  // still open here, gone for a reopening
  EXPECT_TRUE(weighing::CONSEC("A"));
  EXPECT_EQ(ticket(), "0000000041");
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(msgs.shown().empty());
  ASSERT_NE(xb::station().find("CARTYPE"), nullptr);
  EXPECT_EQ(qin("T1"), 42);
  EXPECT_TRUE(weighing::CONSEC("R"));  // and the next reading sees the advance
  EXPECT_EQ(ticket(), "0000000042");
  EXPECT_TRUE(xb::iequals(xb::station().current().alias(), "WDATA"));
}

TEST_F(ConsecTest, RunningNumberTableHeldElsewhereFailsQuietly) {
  setGlobal("125");
  openScreenTables(xb::station());
  xb::station().select("CARTYPE");
  xb::WorkAreas other;
  ASSERT_TRUE(other.use(path(tableDef(Table::CONSEC)), "CONSEC", true));
  EXPECT_FALSE(weighing::CONSEC(xb::station(), "A", 0.3));
  EXPECT_EQ(ticket(), "unchanged");
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_TRUE(xb::iequals(xb::station().current().alias(), "CARTYPE"));
  other.closeAll();
  EXPECT_EQ(global(), "125");
}

TEST_F(ConsecTest, MissingRunningNumberTableIsARunTimeError) {
  std::filesystem::remove(dir / "consec.DBF");
  openScreenTables(xb::station());
  EXPECT_THROW(weighing::CONSEC("R"), xb::Error);
}

// The per-type counter is read under its record's lock: another station
// holds the type's record, advances its counter, commits and lets go while
// this station waits; the number handed out is the advanced one, never the
// value the record had while it was held.
TEST_F(ConsecTest, PerTypeNumberIsReadUnderTheLock) {
  setGlobal("0");
  Pipe locked;
  const pid_t other = runStation([&] {
    xb::WorkAreas ws;
    if (!data::openTable(ws, Table::CARTYPE, false)) return 1;
    xb::WorkArea& t = ws.current();
    if (!t.seek(xb::padRight("T1", 10)) || !t.lockRecord()) return 2;
    locked.send();
    // Long enough for the station to reach the lock and wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    t.put("QIN", xb::Value::number(100));
    t.commit();
    t.unlock();
    ws.closeAll();
    return 0;
  });
  ASSERT_TRUE(locked.wait());
  openScreenTables(xb::station());
  EXPECT_TRUE(weighing::CONSEC("A"));
  EXPECT_EQ(ticket(), "0000000100");
  EXPECT_EQ(waitStation(other), 0);
  EXPECT_EQ(qin("T1"), 101);
}

// Two stations, each a process, allocate 500 numbers each at the same time:
// every number is handed out once and the counter advances by exactly 1,000.
TEST_F(ConsecTest, TwoStationsAllocatingAtOnceNeverShareANumber) {
  struct Case { const char* global; double start; };
  for (Case c : {Case{"1000", 1000}, Case{"0", 41}}) {
    SCOPED_TRACE(c.global);
    SetUp();
    setGlobal(c.global);
    constexpr int kEach = 500;
    Pipe go;
    std::vector<pid_t> pids;
    for (int s = 0; s < 2; ++s) {
      const std::string out = (dir / ("station" + std::to_string(s))).string();
      pids.push_back(runStation([&, out] {
        xb::WorkAreas ws;
        openScreenTables(ws);
        if (::testing::Test::HasFailure()) return 1;
        std::ofstream f(out);
        go.wait();
        for (int i = 0; i < kEach; ++i) {
          if (!weighing::CONSEC(ws, "A")) return 2;
          f << xb::publics().text("cTicket") << '\n';
        }
        return f.good() ? 0 : 3;
      }));
    }
    go.send();
    go.send();
    for (pid_t p : pids) EXPECT_EQ(waitStation(p), 0);

    std::set<std::string> tickets;
    for (int s = 0; s < 2; ++s) {
      std::ifstream f(dir / ("station" + std::to_string(s)));
      for (std::string line; std::getline(f, line);) tickets.insert(line);
    }
    EXPECT_EQ(tickets.size(), 2u * kEach);
    EXPECT_EQ(*tickets.begin(), weighing::ticketText(c.start));
    EXPECT_EQ(*tickets.rbegin(), weighing::ticketText(c.start + 2 * kEach - 1));
    if (c.start == 41) {
      openScreenTables(xb::station());
      EXPECT_EQ(qin("T1"), c.start + 2 * kEach);
      xb::station().closeAll();
    } else {
      EXPECT_EQ(global(), "2000");
    }
  }
}
