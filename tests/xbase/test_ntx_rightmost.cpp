// A page with n keys has n + 1 live items; in a leaf the child of every one
// of them, item n included, is 0. Other writers leave old bytes in the unused
// item areas of their pages, and readers that follow every slot's child would
// descend from a leaf into whatever a leftover names: whatever the item areas
// held before, the pages Kalmo writes must keep item n's child at 0.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "xbase/date.h"
#include "xbase/workarea.h"

namespace {

using xb::Value;

uint16_t rd16(const std::vector<unsigned char>& d, size_t o) { return uint16_t(d[o] | (d[o + 1] << 8)); }
uint32_t rd32(const std::vector<unsigned char>& d, size_t o) {
  return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 3]) << 24;
}
void wr32(std::vector<unsigned char>& d, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[o + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<unsigned char> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void writeFile(const std::filesystem::path& p, const std::vector<unsigned char>& d) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

// The tree read straight from the bytes, independently of the engine.
struct RawTree {
  std::vector<unsigned char> d;
  int m = 0;
  std::vector<uint32_t> leaves;         // offsets of the leaf pages
  std::vector<uint32_t> pages;          // every tree page
  explicit RawTree(const std::filesystem::path& p) : d(readFile(p)) {
    m = rd16(d, 0x12);
    walk(rd32(d, 4), 0);
  }
  int n(uint32_t off) const { return rd16(d, off); }
  size_t itemAt(uint32_t off, int slot) const { return off + rd16(d, off + 2 + 2 * size_t(slot)); }
  uint32_t child(uint32_t off, int slot) const { return rd32(d, itemAt(off, slot)); }
  void walk(uint32_t off, int depth) {
    ASSERT_LT(depth, 20);
    ASSERT_LE(off + 1024u, d.size());
    pages.push_back(off);
    if (child(off, 0) == 0) {
      leaves.push_back(off);
      return;
    }
    for (int i = 0; i <= n(off); ++i) walk(child(off, i), depth + 1);
  }
  // Leaves with a nonzero child in a live slot (0..n).
  std::vector<uint32_t> leavesWithChild() const {
    std::vector<uint32_t> bad;
    for (uint32_t off : leaves)
      for (int i = 0; i <= n(off); ++i)
        if (child(off, i) != 0) {
          bad.push_back(off);
          break;
        }
    return bad;
  }
  // Leaves whose first unused slot (n + 1) holds a nonzero child.
  int leftovers() const {
    int c = 0;
    for (uint32_t off : leaves)
      if (n(off) < m && child(off, n(off) + 1) != 0) ++c;
    return c;
  }
};

std::string first(const std::vector<std::string>& v) { return v.empty() ? "" : v.front(); }

// Leaves with a child in a live slot, read from the file as it is now.
std::vector<uint32_t> leavesWithChild(const std::filesystem::path& ntx) {
  return RawTree(ntx).leavesWithChild();
}

// Key changes, appends and removals spread over the whole key range of a
// weighing table, so that every leaf takes inserts and removals; the leaves
// are checked after each kind (removals alone could hide what inserts did).
void churn(xb::WorkArea& w, const std::filesystem::path& ntx, unsigned seed) {
  std::mt19937 rng(seed);
  const uint32_t count = w.recCount();
  for (int i = 0; i < 300; ++i) {
    w.go(uint32_t(rng() % count) + 1);
    Value date = w.get("DATE");
    std::string time = w.get("TIME").str();
    ASSERT_TRUE(w.append());
    w.put("DATE", date);
    w.put("TIME", Value::text(time));
    w.put("TICKET", Value::text(xb::padLeft(std::to_string(900000 + i), 10, '0')));
    w.unlock();
  }
  EXPECT_EQ(leavesWithChild(ntx).size(), 0u) << "after appends";
  for (int i = 0; i < 400; ++i) {
    w.go(uint32_t(rng() % count) + 1);
    ASSERT_TRUE(w.lockRecord());
    char t[9];
    std::snprintf(t, sizeof t, "%02u:%02u:%02u", unsigned(rng() % 24), unsigned(rng() % 60),
                  unsigned(rng() % 60));
    w.put("TIME", Value::text(t));
    w.unlock();
  }
  EXPECT_EQ(leavesWithChild(ntx).size(), 0u) << "after key changes";
  // Keys gathered under one value empty pages out, so they borrow and merge.
  for (int i = 0; i < 400; ++i) {
    w.go(uint32_t(rng() % count) + 1);
    ASSERT_TRUE(w.lockRecord());
    w.put("TIME", Value::text("00:00:00"));
    w.put("DATE", Value::date(xb::dateFromYmd(2000, 1, 1)));
    w.unlock();
  }
  EXPECT_EQ(leavesWithChild(ntx).size(), 0u) << "after removals";
}

class EngineGrown : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(EngineGrown, ChangesKeepEveryLeafWithoutAChild) {
  auto [ntxName, exclusive] = GetParam();
  testutil::TempDir dir;
  testutil::copyFixture(dir, "WINC.DBF");
  testutil::copyFixture(dir, ntxName, "WINC.NTX");
  const bool grown = std::string(ntxName) == "WINC.NTX";
  {
    RawTree before(dir / "WINC.NTX");
    EXPECT_TRUE(before.leavesWithChild().empty());
    if (grown) {
      EXPECT_GT(before.leftovers(), 0) << "the fixture no longer shows leftover bytes";
    }
  }
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "WINC.DBF").string(), "W", exclusive));
  xb::WorkArea& w = ws.current();
  w.setIndex((dir / "WINC.NTX").string());
  churn(w, dir / "WINC.NTX", 11);
  auto bad = w.checkIndex();
  EXPECT_TRUE(bad.empty()) << first(bad);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EngineGrown,
                         ::testing::Combine(::testing::Values("WINC.NTX", "WINC_REBUILT.NTX"),
                                            ::testing::Bool()));

// Every unused item area of every page filled with bytes that look like a
// child (the root's offset) and a record, before Kalmo changes the index.
TEST(NtxRightmost, GarbageInUnusedItemsNeverBecomesALeafChild) {
  testutil::TempDir dir;
  std::string dbf = (dir / "g.dbf").string(), ntx = (dir / "g.ntx").string();
  xb::createTable(dbf, {{"K", 'C', 40, 0}});
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dbf, {}, true));
    ws.current().createIndex(ntx, "K");  // grown key by key: pages with room
    for (int i = 0; i < 600; ++i) {
      ws.current().append();
      ws.current().put("K", Value::text(std::to_string((i * 7919) % 1000)));
    }
    ws.current().commit();
  }
  {
    RawTree t(ntx);
    const uint32_t root = rd32(t.d, 4);
    const size_t isz = rd16(t.d, 0x0C);
    for (uint32_t off : t.pages)
      for (int s = t.n(off) + 1; s <= t.m; ++s) {
        size_t it = t.itemAt(off, s);
        wr32(t.d, it, root);
        wr32(t.d, it + 4, 12345);
        std::memset(t.d.data() + it + 8, 'Z', isz - 8);
      }
    writeFile(ntx, t.d);
    RawTree g(ntx);
    ASSERT_GT(g.leftovers(), 0);
  }
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dbf, {}, exclusive));
    xb::WorkArea& w = ws.current();
    w.setIndex(ntx);
    std::mt19937 rng(exclusive ? 3 : 5);
    for (int i = 0; i < 40; ++i) {  // appends: inserts into some leaves
      ASSERT_TRUE(w.append());
      w.put("K", Value::text(std::to_string(rng() % 1000) + "x"));
      w.unlock();
    }
    EXPECT_EQ(leavesWithChild(ntx).size(), 0u) << "after inserts";
    for (int i = 0; i < 300; ++i) {  // key changes: removals and inserts everywhere
      w.go(uint32_t(rng() % w.recCount()) + 1);
      ASSERT_TRUE(w.lockRecord());
      w.put("K", Value::text(std::to_string(rng() % 1000) + "y"));
      w.unlock();
    }
    EXPECT_EQ(leavesWithChild(ntx).size(), 0u) << "after key changes";
    auto bad = w.checkIndex();
    EXPECT_TRUE(bad.empty()) << first(bad);
  }
}

// The check reports a child in a leaf's item n, which readers that follow
// every slot's child would take.
TEST(NtxRightmost, CheckFlagsAChildInALeafsRightmostSlot) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "WDATA.DBF");
  testutil::copyFixture(dir, "WDATA.NTX");
  RawTree t(dir / "WDATA.NTX");
  ASSERT_GT(t.leaves.size(), 2u);
  uint32_t leaf = t.leaves[1];
  wr32(t.d, t.itemAt(leaf, t.n(leaf)), t.leaves[0]);
  writeFile(dir / "WDATA.NTX", t.d);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "WDATA.DBF").string(), {}, false, true));
  ws.current().setIndex((dir / "WDATA.NTX").string());
  auto bad = ws.current().checkIndex();
  ASSERT_EQ(bad.size(), 1u) << first(bad);
  EXPECT_EQ(bad[0], "leaf page " + std::to_string(leaf) + " has a child in slot " +
                        std::to_string(t.n(leaf)) + " (its rightmost)");
}

}  // namespace
