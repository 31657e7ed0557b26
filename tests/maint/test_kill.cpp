// Packs, backups, range deletes and restores killed at random moments while
// they work: every weighing that should be there is there exactly once, the
// index the next open finds checks out and is, byte for byte, the index a
// fresh build makes, and nothing is left beside the tables.
// KALMO_KILL_ROUNDS sets the rounds (by hand: 50).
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

// The lines the step has printed: "start" when it begins, "done" at its end.
std::vector<std::string> said(const std::string& out) {
  std::ifstream in(out);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}
bool started(const std::string& out) { return !said(out).empty(); }
bool finished(const std::string& out) { return said(out).size() == 2; }

// Waits (at most 20 s) until the step has begun its work.
bool waitForStart(const std::string& out) {
  for (int i = 0; i < 100000 && !started(out); ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return started(out);
}

std::string bytesOf(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
    out = (dir / "out").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Weighings spread over 120 days of 2024, every tenth marked; those whose
  // ticket number `take` accepts. Every thousandth place holds besides the
  // blank record an append stopped before its commit leaves.
  void makeBase(const std::function<bool(uint32_t)>& take) {
    xb::createTable(base, data::tableDef(data::Table::WDATA).fields);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(base, {}, true));
    xb::WorkArea& w = ws.current();
    const std::string placeholder = "*" + std::string(w.blankRecord().size() - 1, ' ');
    for (uint32_t i = 1; i <= kCount; ++i) {
      if (i % 1000 == 0) w.appendRecord(placeholder);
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
  // The live tickets (unmarked, with their count) as the next open finds
  // them: the index in place (built again first when a stopped step left it
  // unfinished) must check out and equal a fresh build byte for byte.
  std::map<std::string, int> liveAfterKill() {
    xb::WorkAreas ws;
    EXPECT_TRUE(ws.use(t, {}, true));
    xb::WorkArea& w = ws.current();
    EXPECT_TRUE(std::filesystem::exists(x)) << "the index is gone";
    w.setIndex(x);
    EXPECT_EQ(w.indexKey(), kKey);
    auto bad = w.checkIndex();
    EXPECT_TRUE(bad.empty()) << bad.front();
    const std::string fresh = (dir / "fresh.ntx").string();
    w.createIndex(fresh, kKey);
    EXPECT_TRUE(bytesOf(x) == bytesOf(fresh)) << "the index differs from a fresh build";
    std::filesystem::remove(fresh);
    w.setIndex(x);
    std::map<std::string, int> live;
    for (w.goTop(); !w.eof(); w.skip(1))
      if (!w.deleted()) ++live[xb::rtrim(w.get("TICKET").str())];
    return live;
  }
  // The folder holds only these files (and the tables, index and output).
  void onlyThese(std::vector<std::string> more) {
    for (const char* n : {"base.dbf", "wdata.dbf", "wdata.ntx", "out"}) more.push_back(n);
    std::sort(more.begin(), more.end());
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, more);
  }
  // Runs the step once to its end: how long its work takes here (from its
  // "start"), so that the kills land anywhere in it and a little after.
  long long span(const std::vector<std::string>& args) {
    prepare();
    pid_t p = spawn(args, out);
    EXPECT_TRUE(waitForStart(out));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(wait(p), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  }
  // Starts the step and kills it at a random moment of its work. True when
  // the kill landed while it worked (after its start, before its end).
  bool killSomewhere(const std::vector<std::string>& args, long long us, std::mt19937& rng) {
    pid_t p = spawn(args, out);
    EXPECT_GT(p, 0);
    EXPECT_TRUE(waitForStart(out));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % uint64_t(us * 11 / 10 + 1)));
    ::kill(p, SIGKILL);
    wait(p);
    return started(out) && !finished(out);
  }

  // Kills the step at random moments, once a round: each kill leaves the
  // live tickets `before` or `after`, and running the step again (after every
  // kill, or only after one that left `before`) brings them to `after`.
  // `mid` counts the rounds whose kill landed while the step worked.
  void killRounds(const std::vector<std::string>& args, long long us, unsigned seed,
                  const std::map<std::string, int>& before, const std::map<std::string, int>& after,
                  bool rerunAlways, const std::vector<std::string>& files, int& mid) {
    std::mt19937 rng(seed);
    mid = 0;
    for (int r = 0; r < rounds(); ++r) {
      prepare();
      mid += killSomewhere(args, us, rng);
      auto live = liveAfterKill();
      ASSERT_TRUE(live == before || live == after) << "round " << r << ": " << live.size() << " weighings";
      if (rerunAlways || live == before) {
        ASSERT_EQ(wait(spawn(args, out)), 0);
        ASSERT_EQ(liveAfterKill(), after) << "round " << r;
      }
      ASSERT_NO_FATAL_FAILURE(onlyThese(files)) << "round " << r;
      ASSERT_FALSE(HasFailure()) << "round " << r;
    }
  }

  static constexpr uint32_t kCount = 60000;
  static constexpr const char* kKey = "DTOS(DATE)+TIME+TICKET";
  std::filesystem::path dir;
  std::string base, t, x, out;
};

std::map<std::string, int> tickets(const std::function<bool(uint32_t)>& want) {
  std::map<std::string, int> m;
  for (uint32_t i = 1; i <= 60000; ++i)
    if (i % 10 != 0 && want(i)) m[xb::padLeft(std::to_string(i), 10, '0')] = 1;
  return m;
}

TEST_F(Kill, APackKilledAnywhereLeavesAnIndexTheNextOpenCompletes) {
  ASSERT_NO_FATAL_FAILURE(makeBase([](uint32_t) { return true; }));
  const std::vector<std::string> args = {"pack", t, x};
  const auto all = tickets([](uint32_t) { return true; });
  const long long us = span(args);
  EXPECT_EQ(liveAfterKill(), all);
  int mid = 0;
  ASSERT_NO_FATAL_FAILURE(killRounds(args, us, 7, all, all, true, {}, mid));
  std::printf("kill during a pack: %d of %d rounds landed while it worked (%lld us)\n", mid, rounds(), us);
  EXPECT_GT(mid, 0) << "no kill landed while the pack worked";
}

TEST_F(Kill, ABackupKilledAnywhereLeavesNoHalfBackupAndNoCopy) {
  ASSERT_NO_FATAL_FAILURE(makeBase([](uint32_t) { return true; }));
  const std::string backup = (dir / "WD2024.dbf").string();
  const std::vector<std::string> args = {"backup", t, x, backup, "20240201", "20240331"};
  const auto all = tickets([](uint32_t) { return true; });
  const auto want = tickets([](uint32_t i) { return i % 120 >= 31 && i % 120 <= 90; });
  auto backedUp = [&] {
    std::map<std::string, int> m;
    xb::WorkAreas ws;
    EXPECT_TRUE(ws.use(backup, {}, false, true));
    for (xb::WorkArea& w = ws.current(); !w.eof(); w.skip(1)) ++m[xb::rtrim(w.get("TICKET").str())];
    return m;
  };
  const long long us = span(args);
  EXPECT_EQ(backedUp(), want);
  std::mt19937 rng(11);
  int mid = 0;
  for (int r = 0; r < rounds(); ++r) {
    std::filesystem::remove(backup);
    prepare();
    mid += killSomewhere(args, us, rng);
    // The backup is there whole or not at all; the table is untouched.
    if (std::filesystem::exists(backup)) ASSERT_EQ(backedUp(), want) << "round " << r;
    ASSERT_EQ(liveAfterKill(), all) << "round " << r;
    ASSERT_EQ(wait(spawn(args, out)), 0);  // the next backup clears what the killed one left
    ASSERT_EQ(backedUp(), want) << "round " << r;
    ASSERT_NO_FATAL_FAILURE(onlyThese({"WD2024.dbf"})) << "round " << r;
  }
  std::printf("kill during a backup: %d of %d rounds landed while it worked (%lld us)\n", mid, rounds(), us);
  EXPECT_GT(mid, 0) << "no kill landed while the backup worked";
}

TEST_F(Kill, ADeleteKilledAnywhereLeavesTheTableBeforeOrAfterIt) {
  ASSERT_NO_FATAL_FAILURE(makeBase([](uint32_t) { return true; }));
  // Days 30 to 59 of the year go; so do the marked ones.
  const std::vector<std::string> args = {"delete", t, x, "20240131", "20240229"};
  const auto before = tickets([](uint32_t) { return true; });
  const auto after = tickets([](uint32_t i) { return i % 120 < 30 || i % 120 > 59; });
  const long long us = span(args);
  EXPECT_EQ(liveAfterKill(), after);
  int mid = 0;
  ASSERT_NO_FATAL_FAILURE(killRounds(args, us, 2024, before, after, false, {}, mid));
  std::printf("kill during a range delete: %d of %d rounds landed while it worked (%lld us)\n", mid, rounds(), us);
  EXPECT_GT(mid, 0) << "no kill landed while the delete worked";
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
  int mid = 0;  // a second restore completes it, adding nothing twice
  ASSERT_NO_FATAL_FAILURE(
      killRounds(args, us, 99, before, after, true, {"WDALL.dbf", "full.dbf", "full.ntx"}, mid));
  std::printf("kill during a restore: %d of %d rounds landed while it worked (%lld us)\n", mid, rounds(), us);
  EXPECT_GT(mid, 0) << "no kill landed while the restore worked";
}

}  // namespace
