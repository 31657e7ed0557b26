// Several stations, each a process, save new weighings through the screen's
// own save path at the same moment, many times each: every save is stored
// once, every ticket number is handed out once, and the index checks out.
#include <fstream>
#include <set>

#include "screen_fixture.h"

namespace {

struct Case {
  const char* global;  // CONSEC's CODE: "1" global numbering, "0" per weighing type
};

}  // namespace

class ConcurrentSave : public weighingtest::ScreenTest,
                       public ::testing::WithParamInterface<Case> {};

TEST_P(ConcurrentSave, EverySaveOnceWithItsOwnTicket) {
  {
    // Sets the numbering mode in CONSEC's first record before any station starts, so every station
    // numbers the same way. The block closes its work areas before the stations are started.
    xb::WorkAreas ws;
    ASSERT_TRUE(data::NET_USE(ws, folder() + "consec", true, 1));
    ws.current().go(1);
    ws.current().put("CODE", xb::Value::text(GetParam().global));
    ws.current().commit();
    ws.closeAll();
  }
  // 4 stations times 60 saves each means 240 weighings are expected in WDATA.
  constexpr int kStations = 4, kEach = 60;
  Pipe go;
  std::vector<pid_t> pids;
  for (int st = 0; st < kStations; ++st) {
    const std::string out = (dir / ("station" + std::to_string(st))).string();
    // st and out are copied into the lambda, so each station process writes to its own file.
    pids.push_back(runStation([&, st, out] {
      screen = std::make_unique<weighing::Screen>(xb::station(), hooks());
      if (!screen->open()) return 1;
      std::ofstream f(out);
      // Holds each station until the parent sends, so all stations save together rather than one
      // after another as each finishes opening.
      go.wait();
      for (int i = 0; i < kEach; ++i) {
        screen->PROADD();
        type("cCarType", "T1");
        screen->validCode(1);
        type("cRemark1", std::to_string(st) + "-" + std::to_string(i));
        // Gives each save its own gross weight. For example, station 2 at i = 5 gets 3005.
        nextGross = 1000 + st * 1000 + i;
        screen->readGross();
        screen->PROGETU();
        // A save that leaves the screen outside browsing fails the station with code 2.
        if (!screen->browsing()) return 2;
        f << text("cTicket") << ' ' << text("cRemark1") << '\n';
      }
      screen.reset();
      return f.good() ? 0 : 3;
    }));
  }
  // One send per station, one for each station's wait.
  for (int st = 0; st < kStations; ++st) go.send();
  for (pid_t p : pids) EXPECT_EQ(waitStation(p), 0);

  // What each station reported saving.
  std::map<std::string, std::string> reported;  // remark -> ticket
  for (int st = 0; st < kStations; ++st) {
    std::ifstream f(dir / ("station" + std::to_string(st)));
    // Each remark "st-i" is unique, so a repeated remark would overwrite an entry and leave fewer
    // than 240.
    for (std::string ticket, remark; f >> ticket >> remark;) reported[remark] = ticket;
  }
  EXPECT_EQ(reported.size(), size_t(kStations * kEach));

  xb::WorkAreas ws;
  ASSERT_TRUE(data::openTable(ws, data::Table::WDATA, false));
  xb::WorkArea& w = ws.current();
  EXPECT_EQ(w.recCount(), uint32_t(kStations * kEach));
  std::set<std::string> tickets, remarks;
  for (w.goTop(); !w.eof(); w.skip(1)) {
    const std::string ticket = xb::rtrim(w.get("TICKET").str());
    const std::string remark = xb::rtrim(w.get("REMARK1").str());
    EXPECT_TRUE(tickets.insert(ticket).second) << "ticket twice: " << ticket;
    EXPECT_TRUE(remarks.insert(remark).second) << "saved twice: " << remark;
    // The stored ticket must equal the one that station displayed after its save.
    EXPECT_EQ(reported[remark], ticket);
    EXPECT_EQ(xb::rtrim(w.get("STAFF").str()), "ADMIN");
    EXPECT_EQ(xb::rtrim(w.get("CARTYPE").str()), "T1");
  }
  EXPECT_EQ(tickets.size(), size_t(kStations * kEach));
  EXPECT_TRUE(w.checkIndex().empty());
}

INSTANTIATE_TEST_SUITE_P(Numbering, ConcurrentSave, ::testing::Values(Case{"1"}, Case{"0"}),
                         [](const auto& info) {
                           return std::string(info.param.global[0] == '1' ? "Global" : "PerType");
                         });
