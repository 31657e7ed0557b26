// Range deletes and restores killed at random moments: every weighing that
// should be there is there exactly once, and the index checks out.
// KALMO_KILL_ROUNDS sets the rounds (by hand: 200).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "data/tables.h"
#include "maint/weighings.h"
#include "testutil.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

extern char** environ;

namespace {

int rounds() {
  const char* e = std::getenv("KALMO_KILL_ROUNDS");
  return e ? std::max(1, std::atoi(e)) : 6;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {KALMO_MAINT_STATION};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, KALMO_MAINT_STATION, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

int wait(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool finished(const std::string& out) {
  std::ifstream in(out);
  std::string s;
  return std::getline(in, s) && s == "done";
}

// Memory-backed storage when there is some: these tests are about kills, not
// about the disk's flush time.
std::filesystem::path fastBase() {
  return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
}

class Kill : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fastBase() / "kalmo-maint-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    dir = tmpl;
    base = (dir / "base.dbf").string();
    t = (dir / "wdata.dbf").string();
    x = (dir / "wdata.ntx").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Weighings spread over 120 days of 2024, every tenth marked; those whose
  // ticket number `take` accepts.
  void makeBase(const std::function<bool(uint32_t)>& take) {
    xb::createTable(base, data::tableDef(data::Table::WDATA).fields);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(base, {}, true));
    xb::WorkArea& w = ws.current();
    for (uint32_t i = 1; i <= kCount; ++i) {
      if (!take(i)) continue;
      w.append();
      w.put("DATE", xb::Value::date(xb::Date{xb::dateFromYmd(2024, 1, 1).jd + int32_t(i % 120)}));
      w.put("TIME", xb::Value::text("08:00:00"));
      w.put("TICKET", xb::Value::text(xb::padLeft(std::to_string(i), 10, '0')));
      if (i % 10 == 0) w.markDeleted();
    }
    w.commit();
  }
  void prepare() {
    std::filesystem::copy_file(base, t, std::filesystem::copy_options::overwrite_existing);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(t, {}, true));
    ws.current().createIndex(x, kKey);
  }
  // The live tickets (unmarked, with their count), after making sure the
  // index in place, if any, belongs to the table; the index is then rebuilt
  // as the next open would, and must check out.
  std::map<std::string, int> liveAfterKill() {
    xb::WorkAreas ws;
    EXPECT_TRUE(ws.use(t, {}, true));
    xb::WorkArea& w = ws.current();
    if (std::filesystem::exists(x)) {
      w.setIndex(x);
      auto bad = w.checkIndex();
      EXPECT_TRUE(bad.empty()) << bad.front();
    }
    w.createIndex(x, kKey);
    EXPECT_TRUE(w.checkIndex().empty());
    std::map<std::string, int> live;
    for (w.goTop(); !w.eof(); w.skip(1))
      if (!w.deleted()) ++live[xb::rtrim(w.get("TICKET").str())];
    return live;
  }
  // Runs the step once to its end: how long it takes here, so that the kills
  // land anywhere from its start to a little after its end.
  long long span(const std::vector<std::string>& args) {
    prepare();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(wait(spawn(args, (dir / "out").string())), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  }

  // Kills the step at random moments, once a round: each kill leaves the
  // live tickets `before` or `after`, and running the step again (after every
  // kill, or only after one that left `before`) brings them to `after`.
  // `cut` counts the rounds whose kill stopped the step before its end.
  void killRounds(const std::vector<std::string>& args, long long us, unsigned seed,
                  const std::map<std::string, int>& before, const std::map<std::string, int>& after,
                  bool rerunAlways, int& cut) {
    std::mt19937 rng(seed);
    cut = 0;
    for (int r = 0; r < rounds(); ++r) {
      prepare();
      std::string out = (dir / "out").string();
      pid_t p = spawn(args, out);
      ASSERT_GT(p, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % uint64_t(us * 12 / 10 + 1)));
      ::kill(p, SIGKILL);
      wait(p);
      if (!finished(out)) ++cut;
      auto live = liveAfterKill();
      ASSERT_TRUE(live == before || live == after) << "round " << r << ": " << live.size() << " weighings";
      if (rerunAlways || live == before) {
        ASSERT_EQ(wait(spawn(args, out)), 0);
        ASSERT_EQ(liveAfterKill(), after) << "round " << r;
      }
    }
  }

  static constexpr uint32_t kCount = 60000;
  static constexpr const char* kKey = "DTOS(DATE)+TIME+TICKET";
  std::filesystem::path dir;
  std::string base, t, x;
};

std::map<std::string, int> tickets(const std::function<bool(uint32_t)>& want) {
  std::map<std::string, int> m;
  for (uint32_t i = 1; i <= 60000; ++i)
    if (i % 10 != 0 && want(i)) m[xb::padLeft(std::to_string(i), 10, '0')] = 1;
  return m;
}

TEST_F(Kill, ADeleteKilledAnywhereLeavesTheTableBeforeOrAfterIt) {
  ASSERT_NO_FATAL_FAILURE(makeBase([](uint32_t) { return true; }));
  // Days 30 to 59 of the year go; so do the marked ones.
  const std::vector<std::string> args = {"delete", t, x, "20240131", "20240229"};
  const auto before = tickets([](uint32_t) { return true; });
  const auto after = tickets([](uint32_t i) { return i % 120 < 30 || i % 120 > 59; });
  const long long us = span(args);
  EXPECT_EQ(liveAfterKill(), after);
  int cut = 0;
  ASSERT_NO_FATAL_FAILURE(killRounds(args, us, 2024, before, after, false, cut));
  std::printf("kill during a range delete: %d of %d rounds stopped it before the end (%lld us)\n", cut,
              rounds(), us);
}

TEST_F(Kill, ARestoreKilledAnywhereIsCompletedByTheNextOneWithoutDuplicates) {
  // The table holds the odd tickets; the backup all unmarked ones.
  ASSERT_NO_FATAL_FAILURE(makeBase([](uint32_t i) { return i % 2 == 1; }));
  const std::string backup = (dir / "WDALL.dbf").string();
  {
    std::string full = (dir / "full.dbf").string();
    xb::createTable(full, data::tableDef(data::Table::WDATA).fields);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(full, "F", true));
    xb::WorkArea& w = ws.current();
    for (uint32_t i = 1; i <= kCount; ++i) {
      if (i % 10 == 0) continue;
      w.append();
      w.put("DATE", xb::Value::date(xb::Date{xb::dateFromYmd(2024, 1, 1).jd + int32_t(i % 120)}));
      w.put("TIME", xb::Value::text("08:00:00"));
      w.put("TICKET", xb::Value::text(xb::padLeft(std::to_string(i), 10, '0')));
    }
    w.commit();
    w.createIndex((dir / "full.ntx").string(), kKey);
    maint::backupRange(w, backup, xb::dateFromYmd(2000, 1, 1), xb::dateFromYmd(2100, 1, 1));
  }
  const std::vector<std::string> args = {"restore", t, x, backup};
  const auto before = tickets([](uint32_t i) { return i % 2 == 1; });
  const auto after = tickets([](uint32_t) { return true; });
  const long long us = span(args);
  EXPECT_EQ(liveAfterKill(), after);
  int cut = 0;  // a second restore completes it, adding nothing twice
  ASSERT_NO_FATAL_FAILURE(killRounds(args, us, 99, before, after, true, cut));
  std::printf("kill during a restore: %d of %d rounds stopped it before the end (%lld us)\n", cut, rounds(), us);
}

}  // namespace
