// The forward walk of searches: every record after the current one in index
// order, shared or exclusive, stopping on a match; and a station walking
// shared while another keeps appending sees every key committed before the
// walk reached its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>

#include "testutil.h"
#include "xbase/scan.h"
#include "xbase/workarea.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A folder in memory where there is one: thousands of commits, each flushed.
class ShmDir {
 public:
  ShmDir() {
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                                        : std::filesystem::temp_directory_path().string()) +
                       "/kalmo-scan-XXXXXX";
    if (char* p = ::mkdtemp(tmpl.data())) path_ = p;
  }
  ~ShmDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& n) const { return (path_ / n).string(); }

 private:
  std::filesystem::path path_;
};

const std::vector<xb::FieldDef> kFields = {{"KEY", 'C', 12, 0}, {"NOTE", 'C', 8, 0}};

std::string keyText(uint32_t n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%011u", n);
  return b;
}

// A table of `keys` under an index on KEY, written in the given order.
void makeTable(const ShmDir& dir, const std::vector<uint32_t>& keys) {
  xb::createTable(dir / "t.dbf", kFields);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(dir / "t.dbf", "T", true));
  xb::WorkArea& w = ws.current();
  for (uint32_t k : keys) {
    ASSERT_TRUE(w.append());
    w.put("KEY", xb::Value::text(keyText(k)));
  }
  w.createIndex(dir / "t.ntx", "KEY");
  ws.closeAll();
}

std::string keyOf(std::string_view rec) { return std::string(rec.substr(1, 12)); }

}  // namespace

TEST(Scan, VisitsEveryRecordAfterTheCurrentOneInOrderAndStopsOnAMatch) {
  ShmDir dir;
  std::vector<uint32_t> keys(3000);
  for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = i * 7;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
  makeTable(dir, keys);
  for (int mode = 0; mode < 3; ++mode) {  // shared, exclusive, shared without an index
    SCOPED_TRACE(mode);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dir / "t.dbf", "T", mode == 1));
    xb::WorkArea& w = ws.current();
    if (mode != 2) w.setIndex(dir / "t.ntx");
    std::vector<std::string> expect;
    for (w.goTop(); !w.eof(); w.skip(1)) expect.push_back(xb::rtrim(w.get("KEY").str()));
    w.goTop();
    w.skip(10);
    ASSERT_TRUE(w.lockRecord() || mode == 1);
    w.markDeleted();  // marked records are visited too
    w.commit();
    w.unlock();
    w.goTop();
    std::vector<std::string> seen;
    EXPECT_FALSE(xb::scanForward(w, [&](std::string_view r) {
      seen.push_back(keyOf(r));
      return false;
    }));
    EXPECT_EQ(seen, std::vector<std::string>(expect.begin() + 1, expect.end()));
    EXPECT_EQ(xb::rtrim(w.get("KEY").str()), expect[0]);  // no match: the pointer stays
    EXPECT_TRUE(xb::scanForward(w, [&](std::string_view r) { return keyOf(r) == expect[2000]; }));
    EXPECT_EQ(xb::rtrim(w.get("KEY").str()), expect[2000]);
    w.skip(1);  // the order goes on from the match
    EXPECT_EQ(xb::rtrim(w.get("KEY").str()), expect[2001]);
    w.goBottom();
    EXPECT_FALSE(xb::scanForward(w, [](std::string_view) { return true; }));
    w.skip(1);
    EXPECT_TRUE(w.eof());
    EXPECT_FALSE(xb::scanForward(w, [](std::string_view) { return true; }));
    ws.closeAll();
  }
}

// One station appends keys all over the order, noting when each commit had
// returned; the other walks again and again, noting when it visited each
// entry. A key missing from a walk must have been committed after the walk
// had visited the entry before its place (only then may the walk have passed
// its place already).
TEST(Scan, SharedWalkSeesEveryKeyCommittedBeforeItReachedItsPlace) {
  ShmDir dir;
  std::vector<uint32_t> base;
  for (uint32_t i = 0; i < 4000; ++i) base.push_back(i * 1000);
  makeTable(dir, base);
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string log = dir / "appended";
  constexpr int kAppends = 1500;
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 1;
    try {
      xb::WorkAreas ws;
      if (ws.use(dir / "t.dbf", "T")) {
        xb::WorkArea& w = ws.current();
        w.setIndex(dir / "t.ntx");
        std::mt19937 rng(11);
        std::set<uint32_t> used;
        std::ofstream out(log);
        char c;
        if (::read(go[0], &c, 1) == 1) {
          for (int i = 0; i < kAppends; ++i) {
            uint32_t k;
            do k = rng() % 4000000; while (k % 1000 == 0 || !used.insert(k).second);
            if (!w.append()) break;
            w.put("KEY", xb::Value::text(keyText(k)));
            w.commit();
            w.unlock();
            out << keyText(k) << ' ' << nowNs() << '\n';
          }
          rc = out.good() ? 0 : 2;
        }
      }
    } catch (...) {
      rc = 3;
    }
    char c = 1;
    (void)!::write(done[1], &c, 1);
    ::_exit(rc);
  }

  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(dir / "t.dbf", "T"));
  xb::WorkArea& w = ws.current();
  w.setIndex(dir / "t.ntx");
  struct Walk {
    int64_t start;
    std::vector<std::pair<std::string, int64_t>> visits;  // key, when
  };
  std::vector<Walk> walks;
  char c = 1;
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  ::fcntl(done[0], F_SETFL, O_NONBLOCK);
  for (bool appending = true; appending;) {
    appending = ::read(done[0], &c, 1) != 1;  // one more walk after the appender ended
    Walk walk;
    walk.start = nowNs();
    w.goTop();
    walk.visits.push_back({xb::rtrim(w.get("KEY").str()), walk.start});
    xb::scanForward(w, [&](std::string_view r) {
      walk.visits.push_back({keyOf(r), nowNs()});
      // A walker that looks at each record a little while, so that the
      // appender's commits fall in the middle of its runs.
      for (const int64_t until = nowNs() + 5000; nowNs() < until;) {
      }
      return false;
    });
    walks.push_back(std::move(walk));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::vector<std::pair<std::string, int64_t>> appended;
  std::ifstream in(log);
  std::string k;
  int64_t t = 0;
  while (in >> k >> t) appended.push_back({k, t});
  ASSERT_EQ(appended.size(), size_t(kAppends));
  size_t required = 0, missed = 0;
  for (const Walk& walk : walks) {
    for (const auto& [key, committed] : appended) {
      const std::string& k = key;
      // The last entry visited before k's place.
      auto it = std::lower_bound(walk.visits.begin(), walk.visits.end(), k,
                                 [](const auto& v, const std::string& key) { return v.first < key; });
      const bool seen = it != walk.visits.end() && it->first == k;
      if (it == walk.visits.begin()) continue;  // before the walk's first record
      if (committed >= std::prev(it)->second) continue;  // may have come after the walk passed
      ++required;
      if (!seen) ++missed;
    }
  }
  EXPECT_EQ(missed, 0u) << "required " << required << " walks " << walks.size();
  EXPECT_GT(walks.size(), 1u);
  EXPECT_GT(required, 100u);  // appends fell during the walks, not only before them
  // The last walk, after every append, holds every key.
  EXPECT_EQ(walks.back().visits.size(), base.size() + kAppends);
}

// The reader of reports: every entry in order with its record, sent forward
// to a key (a prefix too) at any point; shared, exclusive and without an index.
TEST(Scan, OrderReaderReadsTheOrderAndGoesForwardToAKey) {
  ShmDir dir;
  std::vector<uint32_t> keys(3000);
  for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = i * 7;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(9));
  makeTable(dir, keys);
  for (int mode = 0; mode < 3; ++mode) {  // shared, exclusive, shared without an index
    SCOPED_TRACE(mode);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dir / "t.dbf", "T", mode == 1));
    xb::WorkArea& w = ws.current();
    if (mode != 2) w.setIndex(dir / "t.ntx");
    std::vector<std::pair<std::string, uint32_t>> expect;
    for (w.goTop(); !w.eof(); w.skip(1)) expect.emplace_back(w.get("KEY").str(), w.recno());
    w.go(5);
    xb::OrderReader rd(w);
    std::vector<std::pair<std::string, uint32_t>> seen;
    while (rd.next()) {
      seen.emplace_back(keyOf(rd.record()), rd.recno());
      if (mode != 2) {
        EXPECT_EQ(rd.key(), seen.back().first);
      }
    }
    EXPECT_EQ(seen, expect);
    EXPECT_FALSE(rd.next());
    EXPECT_EQ(w.recno(), 5u);  // the pointer never moved
    if (mode == 2) {
      EXPECT_THROW(rd.from("K"), xb::Error);
      continue;
    }
    // Forward to a key in the middle of a walk, to a prefix, to a key between
    // two keys, and past the last one.
    xb::OrderReader fw(w);
    ASSERT_TRUE(fw.next());
    fw.from(keyText(7 * 1500));
    ASSERT_TRUE(fw.next());
    EXPECT_EQ(fw.key(), keyText(7 * 1500));
    ASSERT_TRUE(fw.next());
    EXPECT_EQ(fw.key(), keyText(7 * 1501));
    fw.from("K00000020");  // the first key beginning with it: K00000020006
    ASSERT_TRUE(fw.next());
    EXPECT_EQ(fw.key(), keyText(20006));
    fw.from(keyText(7 * 2000 + 3));
    ASSERT_TRUE(fw.next());
    EXPECT_EQ(fw.key(), keyText(7 * 2001));
    size_t rest = 1;
    while (fw.next()) ++rest;
    EXPECT_EQ(rest, keys.size() - 2001);
    fw.from("L");
    EXPECT_FALSE(fw.next());
  }
}

// Another station's commit lands in the part of the order the reader has not
// read yet: the reader sees it, though its run was read before the commit,
// whether the commit lies in the part of the run read under the same lock or
// in a later part, and the records read ahead stay those of their keys.
TEST(Scan, OrderReaderSeesACommitAheadOfIt) {
  for (uint32_t ahead : {2u, 700u}) {
    SCOPED_TRACE(ahead);
    ShmDir dir;
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 3000; ++i) keys.push_back(i * 10);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    makeTable(dir, keys);
    xb::WorkAreas reader, writer;
    ASSERT_TRUE(reader.use(dir / "t.dbf", "T"));
    reader.current().setIndex(dir / "t.ntx");
    ASSERT_TRUE(writer.use(dir / "t.dbf", "T"));
    writer.current().setIndex(dir / "t.ntx");
    xb::OrderReader rd(reader.current());
    const uint32_t before = 1000;  // runs of 32, 64, ... 512, then of two parts
    for (uint32_t i = 0; i < before; ++i) {
      ASSERT_TRUE(rd.next());
      ASSERT_EQ(keyOf(rd.record()), rd.key());
    }
    const uint32_t added = (before + ahead) * 10 + 5;
    ASSERT_TRUE(writer.current().append());
    writer.current().put("KEY", xb::Value::text(keyText(added)));
    writer.current().commit();
    writer.current().unlock();
    std::vector<std::string> seen;
    while (rd.next()) {
      seen.push_back(std::string(rd.key()));
      ASSERT_EQ(keyOf(rd.record()), seen.back());
    }
    ASSERT_EQ(seen.size(), 3000u - before + 1);
    EXPECT_EQ(seen[ahead + 1], keyText(added));  // after (before + ahead) * 10
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
}

// In physical order the records are read ahead too, but a record another
// station appends after that is read when the walk reaches it.
TEST(Scan, OrderReaderInPhysicalOrderReadsRecordsAppendedMeanwhile) {
  ShmDir dir;
  makeTable(dir, {1, 2, 3});
  xb::WorkAreas reader, writer;
  ASSERT_TRUE(reader.use(dir / "t.dbf", "T"));
  ASSERT_TRUE(writer.use(dir / "t.dbf", "T"));
  xb::OrderReader rd(reader.current());
  ASSERT_TRUE(rd.next());
  EXPECT_EQ(keyOf(rd.record()), keyText(1));
  ASSERT_TRUE(writer.current().append());
  writer.current().put("KEY", xb::Value::text(keyText(4)));
  writer.current().commit();
  writer.current().unlock();
  std::vector<std::string> seen;
  while (rd.next()) seen.push_back(keyOf(rd.record()));
  EXPECT_EQ(seen, (std::vector<std::string>{keyText(2), keyText(3), keyText(4)}));
}
