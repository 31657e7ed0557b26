// Stations sharing one table: the lock table of the established engines,
// sharing failures as the network-error flag, keys seen across stations,
// concurrent appenders in separate processes, and processes killed while
// appending or packing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "testutil.h"
#include "xbase/dbf.h"
#include "xbase/workarea.h"

extern char** environ;

namespace {

using xb::Value;

// Commit flushes to disk; on a real disk that alone would take minutes for
// thousands of commits, and it is not what these tests are about. They work
// in memory-backed storage when the machine has it.
class FastDir {
 public:
  FastDir() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/kalmo-share-XXXXXX";
    char* p = ::mkdtemp(tmpl.data());
    path_ = p ? p : base;
  }
  ~FastDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& n) const { return (path_ / n).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

pid_t spawnStation(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {KALMO_STATION_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, KALMO_STATION_HELPER, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

int waitStation(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Whole lines only: a killed station may leave half a line.
std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> v;
  size_t pos = 0;
  for (size_t nl; (nl = all.find('\n', pos)) != std::string::npos; pos = nl + 1)
    v.push_back(all.substr(pos, nl - pos));
  return v;
}

const std::vector<xb::FieldDef> kWeighing = {{"DATE", 'D', 8, 0},     {"TIME", 'C', 8, 0},
                                             {"TICKET", 'C', 10, 0},  {"GROSS", 'N', 10, 3},
                                             {"REMARK1", 'C', 20, 0}};
const char* kKey = "dtos(date)+time+ticket";

std::multiset<std::string> tickets(xb::WorkArea& w, bool liveOnly = false) {
  std::multiset<std::string> s;
  for (uint32_t r = 1; r <= w.recCount(); ++r) {
    w.go(r);
    if (!liveOnly || !w.deleted()) s.insert(xb::rtrim(w.get("TICKET").str()));
  }
  return s;
}

TEST(Share, LocksFollowTheEstablishedEngines) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  std::string t = (dir / "TINY.DBF").string();
  xb::WorkAreas a, b;  // two stations
  ASSERT_TRUE(a.use(t));
  ASSERT_TRUE(b.use(t));
  xb::WorkArea& A = a.current();
  xb::WorkArea& B = b.current();
  A.go(5);
  ASSERT_TRUE(A.lockRecord());
  EXPECT_FALSE(B.lockRecord(5));
  EXPECT_TRUE(B.lockRecord(6));
  EXPECT_FALSE(B.lockFile());
  EXPECT_TRUE(B.append());  // a new record, locked
  EXPECT_EQ(B.recno(), 13u);
  EXPECT_FALSE(A.lockRecord(13));
  B.unlock();
  // Locking another record releases A's lock on 5.
  ASSERT_TRUE(A.lockRecord(7));
  EXPECT_TRUE(B.lockRecord(5));
  B.unlock();
  A.unlock();
  // The whole-table lock keeps others from records and appends.
  ASSERT_TRUE(A.lockFile());
  EXPECT_FALSE(B.lockRecord(5));
  EXPECT_FALSE(B.append());
  EXPECT_TRUE(b.netErr());
  A.unlock();
  EXPECT_TRUE(B.append());
  EXPECT_FALSE(b.netErr());
  EXPECT_EQ(B.recno(), 14u);
  B.unlock();
  EXPECT_EQ(A.recCount(), 14u);  // A sees the file grow
}

TEST(Share, ExclusiveOpensSetTheNetworkErrorFlag) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  testutil::copyFixture(dir, "TINY.NTX");
  std::string t = (dir / "TINY.DBF").string();
  xb::WorkAreas a, b;
  ASSERT_TRUE(a.use(t, {}, true));
  EXPECT_FALSE(b.use(t));
  EXPECT_TRUE(b.netErr());
  EXPECT_FALSE(b.current().used());
  EXPECT_FALSE(b.use(t, {}, true));
  a.closeAll();
  EXPECT_TRUE(b.use(t));
  EXPECT_FALSE(b.netErr());
  EXPECT_FALSE(a.use(t, {}, true));
  EXPECT_TRUE(a.netErr());
  EXPECT_TRUE(a.use(t, {}, false, true));  // read-only shared is fine
  // Exclusive work needs the table alone: the index too.
  b.current().setIndex((dir / "TINY.NTX").string());
  EXPECT_NO_THROW(a.current().setIndex((dir / "TINY.NTX").string()));
}

TEST(Share, EveryStationSeesTheKeysOthersWrite) {
  FastDir dir;
  std::filesystem::copy_file(testutil::fixturesDir() / "WDATA.DBF", dir / "WDATA.DBF");
  std::filesystem::copy_file(testutil::fixturesDir() / "WDATA.NTX", dir / "WDATA.NTX");
  std::filesystem::permissions(dir / "WDATA.DBF", std::filesystem::perms::owner_all);
  std::filesystem::permissions(dir / "WDATA.NTX", std::filesystem::perms::owner_all);
  xb::WorkAreas a, b;
  ASSERT_TRUE(a.use(dir / "WDATA"));
  ASSERT_TRUE(b.use(dir / "wdata"));
  xb::WorkArea& A = a.current();
  xb::WorkArea& B = b.current();
  A.setIndex(dir / "WDATA.NTX");
  B.setIndex(dir / "WDATA.NTX");
  // B stands in the middle of its walk while A writes.
  B.goTop();
  B.skip(2500);
  uint32_t bRec = B.recno();
  uint32_t bPos = B.ordKeyNo();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(A.append());
    A.put("DATE", Value::date(xb::dateFromYmd(1999, 1, 1 + i % 28)));
    A.put("TICKET", Value::text("N" + std::to_string(i)));
    A.commit();
    A.unlock();
  }
  A.go(1);
  ASSERT_TRUE(A.lockRecord());
  A.put("DATE", Value::date(xb::dateFromYmd(2030, 1, 1)));
  A.unlock();
  // B's walk goes on from where it was, through the changed pages.
  EXPECT_EQ(B.recno(), bRec);
  B.skip(1);
  B.skip(-1);
  EXPECT_EQ(B.recno(), bRec);
  EXPECT_EQ(B.ordKeyNo(), bPos + 300);
  EXPECT_EQ(B.ordKeyCount(), 5300u);
  EXPECT_TRUE(B.seek("1999"));
  EXPECT_EQ(B.get("DATE").dateValue(), xb::dateFromYmd(1999, 1, 1));
  EXPECT_EQ(B.ordKeyNo(), 6u);  // after the five empty dates
  EXPECT_TRUE(B.seek("20300101"));
  EXPECT_EQ(B.recno(), 1u);
  uint32_t n = 0;
  for (B.goTop(); !B.eof(); B.skip(1)) ++n;
  EXPECT_EQ(n, 5300u);
  EXPECT_TRUE(B.checkIndex().empty());
}

// An empty weighing table with its index, for the stations to share.
void createIndexedWeighing(const std::string& t, const std::string& x) {
  xb::createTable(t, kWeighing);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(t, {}, true));
  ws.current().createIndex(x, kKey);
}

TEST(Share, FourProcessesAppendingAtOnceLoseNothing) {
  FastDir dir;
  std::string t = dir / "wdata.dbf", x = dir / "wdata.ntx";
  ASSERT_NO_FATAL_FAILURE(createIndexedWeighing(t, x));
  std::vector<pid_t> pids;
  for (int i = 0; i < 4; ++i)
    pids.push_back(spawnStation({"append", t, x, "2000", "P" + std::to_string(i)}, dir / ("out" + std::to_string(i))));
  for (pid_t p : pids) {
    ASSERT_GT(p, 0);
    EXPECT_EQ(waitStation(p), 0);
  }
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(t));
  xb::WorkArea& w = ws.current();
  w.setIndex(x);
  EXPECT_EQ(w.recCount(), 8000u);
  EXPECT_EQ(w.ordKeyCount(), 8000u);
  auto bad = w.checkIndex();
  EXPECT_TRUE(bad.empty()) << (bad.empty() ? "" : bad.front());
  auto all = tickets(w);
  std::multiset<std::string> want;
  for (int i = 0; i < 4; ++i)
    for (auto& l : lines(dir / ("out" + std::to_string(i)))) want.insert(l);
  EXPECT_EQ(want.size(), 8000u);
  EXPECT_EQ(all, want);
}

int rounds() {
  const char* e = std::getenv("KALMO_KILL_ROUNDS");  // the full count by hand: 200
  return e ? std::max(1, std::atoi(e)) : 8;
}

TEST(Share, AStationKilledWhileAppendingLosesNoCommittedRecord) {
  FastDir dir;
  std::string t = dir / "wdata.dbf", x = dir / "wdata.ntx";
  ASSERT_NO_FATAL_FAILURE(createIndexedWeighing(t, x));
  std::mt19937 rng(12345);
  std::set<std::string> committed;
  for (int r = 0; r < rounds(); ++r) {
    std::string out = dir / ("out" + std::to_string(r));
    pid_t p = spawnStation({"append", t, x, "1000000", "K" + std::to_string(r) + "_"}, out);
    ASSERT_GT(p, 0);
    // Every other round waits for the station's first commit and kills it a
    // little later, amid its appends however slow the start; the others kill
    // at any time from the start, opening the table included.
    if (r % 2 == 0) {
      const auto t0 = std::chrono::steady_clock::now();
      while (lines(out).empty() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      ASSERT_FALSE(lines(out).empty()) << "round " << r << ": no commit within 60 s";
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(5000 + rng() % 60000));
    }
    ::kill(p, SIGKILL);
    waitStation(p);
    for (auto& l : lines(out)) committed.insert(l);
    // The table opens; after a reindex the index is sound; nothing committed is gone.
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    xb::WorkArea& w = ws.current();
    w.createIndex(x, kKey);
    auto bad = w.checkIndex();
    ASSERT_TRUE(bad.empty()) << bad.front();
    auto have = tickets(w);
    for (auto& c : committed) ASSERT_EQ(have.count(c), 1u) << "round " << r << " lost " << c;
  }
  EXPECT_GT(committed.size(), 0u);
}

TEST(Share, AStationKilledWhilePackingLosesNoRecord) {
  FastDir dir;
  std::string base = dir / "base.dbf", t = dir / "wdata.dbf", x = dir / "wdata.ntx";
  xb::createTable(base, kWeighing);
  std::multiset<std::string> live;
  uint32_t total = 60000;
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(base, {}, true));
    xb::WorkArea& w = ws.current();
    for (uint32_t i = 1; i <= total; ++i) {
      w.append();
      w.put("DATE", Value::date(xb::dateFromYmd(2024, 1 + i % 12, 1 + i % 28)));
      w.put("TICKET", Value::text(std::to_string(i)));
      if (i % 10 == 0)
        w.markDeleted();
      else
        live.insert(std::to_string(i));
    }
  }
  auto prepare = [&] {
    std::filesystem::copy_file(base, t, std::filesystem::copy_options::overwrite_existing);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    ws.current().createIndex(x, kKey);
  };
  // One pack to the end tells how long a pack takes here. Half the kills
  // (the first among them) land while the pack runs, after the station said
  // it began; the others anywhere from the start of the process to a little
  // after the end.
  prepare();
  const std::string out = dir / "pack.out";
  auto t0 = std::chrono::steady_clock::now();
  pid_t first = spawnStation({"pack", t, x}, out);
  ASSERT_GT(first, 0);
  while (lines(out).empty() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(waitStation(first), 0);
  auto end = std::chrono::steady_clock::now();
  ASSERT_EQ(lines(out), (std::vector<std::string>{"packing", "packed"}));
  using us = std::chrono::microseconds;
  const long long span = std::chrono::duration_cast<us>(end - t0).count();
  const long long packing = std::chrono::duration_cast<us>(end - begun).count();
  std::mt19937 rng(777);
  int beforePack = 0, midPack = 0, afterPack = 0;
  for (int r = 0; r < rounds(); ++r) {
    prepare();
    std::filesystem::remove(out);
    pid_t p = spawnStation({"pack", t, x}, out);
    ASSERT_GT(p, 0);
    if (r % 2 == 0) {
      const auto start = std::chrono::steady_clock::now();
      while (lines(out).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::this_thread::sleep_for(us(rng() % uint64_t(packing * 8 / 10 + 1)));
    } else {
      std::this_thread::sleep_for(us(rng() % uint64_t(span * 12 / 10 + 1)));
    }
    ::kill(p, SIGKILL);
    waitStation(p);
    const auto said = lines(out);
    if (said.empty()) ++beforePack;
    else if (said.back() == "packing") ++midPack;
    else ++afterPack;
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    xb::WorkArea& w = ws.current();
    EXPECT_TRUE(w.recCount() == total || w.recCount() == live.size()) << w.recCount();
    EXPECT_EQ(tickets(w, true), live) << "round " << r;
    if (std::filesystem::exists(x)) {  // an index left in place belongs to the table beside it
      w.setIndex(x);
      EXPECT_TRUE(w.checkIndex().empty()) << "round " << r;
    }
    w.createIndex(x, kKey);
    EXPECT_TRUE(w.checkIndex().empty());
  }
  std::printf("kill during pack: %d of %d rounds killed the station mid-pack, %d before it "
              "began, %d after it ended (a pack takes %lld us of a run of %lld us)\n",
              midPack, rounds(), beforePack, afterPack, packing, span);
  EXPECT_GE(midPack, 1) << "no kill landed while the pack ran";
}

// Eight stations appending through one index are killed at random moments.
// After the rebuild that recovery runs, every weighing a station reported
// committed is there once, and the only others are weighings whose commit
// had finished when the kill came (the one each station was about to
// report): an append cut short never shows, with or without its data.
TEST(Share, StationsKilledWhileSavingLeaveNoHalfSavedWeighing) {
  FastDir dir;
  std::string t = dir / "wdata.dbf", x = dir / "wdata.ntx";
  ASSERT_NO_FATAL_FAILURE(createIndexedWeighing(t, x));
  std::mt19937 rng(4242);
  std::multiset<std::string> committed;
  std::set<std::string> inFlight;  // the ticket after each station's last reported one
  uint32_t unfinishedSeen = 0;
  int damaged = 0;
  for (int r = 0; r < rounds(); ++r) {
    std::vector<pid_t> pids;
    std::vector<std::string> tags, outs;
    for (int s = 0; s < 8; ++s) {
      tags.push_back("S" + std::to_string(r) + "_" + std::to_string(s) + "_");
      outs.push_back(dir / ("out" + std::to_string(s)));
      pids.push_back(spawnStation({"append", t, x, "1000000", tags.back()}, outs.back()));
      ASSERT_GT(pids.back(), 0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + rng() % 60000));
    for (pid_t p : pids) {
      ::kill(p, SIGKILL);
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    }
    for (pid_t p : pids) waitStation(p);
    for (int s = 0; s < 8; ++s) {
      auto got = lines(outs[size_t(s)]);
      for (auto& l : got) committed.insert(l);
      const std::string& tag = tags[size_t(s)];
      inFlight.insert(tag + xb::padLeft(std::to_string(got.size()), 10 - tag.size(), '0'));
    }
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    xb::WorkArea& w = ws.current();
    // A weighing is saved once its key is in the index: the in-flight ones
    // that may show after the rebuild are those that had their key before it.
    std::set<std::string> keyed;
    bool readable = true;
    try {
      w.setIndex(x);
      for (w.goTop(); !w.eof(); w.skip(1)) keyed.insert(xb::rtrim(w.get("TICKET").str()));
    } catch (const xb::Error&) {
      readable = false;  // an update cut in the middle of its pages: the rebuild repairs it
      ++damaged;
    }
    w.createIndex(x, kKey);
    uint32_t unfinished = 0;
    auto bad = w.checkIndex(&unfinished);
    ASSERT_TRUE(bad.empty()) << bad.front();
    EXPECT_EQ(unfinished, 0u);  // a build alone keys every record
    // The appends stopped before their commit show as blank records marked
    // deleted (no weighing); every other record is one.
    std::multiset<std::string> visible;
    for (w.goTop(); !w.eof(); w.skip(1)) {
      if (xb::isPlaceholder(w.record().data(), w.record().size()))
        ++unfinishedSeen;
      else
        visible.insert(xb::rtrim(w.get("TICKET").str()));
    }
    for (auto& c : committed) ASSERT_EQ(visible.count(c), 1u) << "round " << r << " lost " << c;
    for (auto& v : visible)
      ASSERT_TRUE(committed.count(v) ||
                  (inFlight.count(v) && visible.count(v) == 1 && (!readable || keyed.count(v))))
          << "round " << r << ": " << (v.empty() ? "a blank record" : v) << " shows";
  }
  std::printf("killed while saving: %zu weighings committed, %u unfinished appends left, "
              "%d of %d rounds left the index unreadable until the rebuild\n",
              committed.size(), unfinishedSeen, damaged, rounds());
}

}  // namespace
