// Index maintenance: keys follow appends and changes through page splits,
// borrowing and merging, and the file stays one the established engine reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "testutil.h"
#include "xbase/workarea.h"

namespace {

using xb::Value;

std::string randKey(std::mt19937& rng, int len) {
  static const char alphabet[] = " 0123456789ABCxyz\xA1\xB9";  // blank, digits, letters, Thai bytes
  std::string s;
  int n = int(rng() % unsigned(len)) + 1;
  for (int i = 0; i < n; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
  return s;
}

// Walks the order and compares it with the model: keys ascending, equal keys
// in record order, every record once.
void expectOrder(xb::WorkArea& w, const std::map<uint32_t, std::string>& model, int width) {
  std::vector<std::pair<std::string, uint32_t>> want;
  for (auto& [r, k] : model) want.push_back({xb::padRight(k, size_t(width)), r});
  std::sort(want.begin(), want.end());
  std::vector<std::pair<std::string, uint32_t>> got;
  for (w.goTop(); !w.eof(); w.skip(1)) got.push_back({w.get("K").str(), w.recno()});
  ASSERT_EQ(got, want);
  std::vector<std::pair<std::string, uint32_t>> back;
  for (w.goBottom(); !w.eof() && !w.bof(); w.skip(-1)) back.push_back({w.get("K").str(), w.recno()});
  std::reverse(back.begin(), back.end());
  ASSERT_EQ(back, want);
}

class Maint : public ::testing::TestWithParam<bool> {};  // shared or exclusive

TEST_P(Maint, RandomAppendsAndKeyChangesKeepTheIndexSound) {
  const bool exclusive = GetParam();
  testutil::TempDir dir;
  std::string dbf = (dir / "t.dbf").string(), ntx = (dir / "t.ntx").string();
  // A 100-byte key gives 8 keys a page: a few hundred records make a deep tree.
  xb::createTable(dbf, {{"K", 'C', 100, 0}, {"N", 'N', 6, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(dbf, "T", exclusive));
  xb::WorkArea& w = ws.current();
  w.createIndex(ntx, "k");
  std::mt19937 rng(7);
  std::map<uint32_t, std::string> model;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 150; ++i) {
      ASSERT_TRUE(w.append());
      std::string k = randKey(rng, 4);
      w.put("K", Value::text(k));
      w.put("N", Value::number(w.recno()));
      if (i % 50 == 0) w.commit();  // a flush to disk now and then; unlock writes too
      w.unlock();
      model[w.recno()] = k;
    }
    // Change keys of random records, some to keys that already exist.
    for (int i = 0; i < 120; ++i) {
      uint32_t r = uint32_t(rng() % model.size()) + 1;
      w.go(r);
      ASSERT_TRUE(w.lockRecord());
      std::string k = i % 3 == 0 ? model[uint32_t(rng() % model.size()) + 1] : randKey(rng, 4);
      w.put("K", Value::text(k));
      w.unlock();
      model[r] = k;
    }
    // Shrink the key space so that pages empty out and merge.
    for (int i = 0; i < 100; ++i) {
      uint32_t r = uint32_t(rng() % model.size()) + 1;
      w.go(r);
      ASSERT_TRUE(w.lockRecord());
      w.put("K", Value::text("same"));
      w.unlock();
      model[r] = "same";
    }
    auto bad = w.checkIndex();
    ASSERT_TRUE(bad.empty()) << bad.front();
    expectOrder(w, model, 100);
    EXPECT_EQ(w.ordKeyCount(), model.size());
  }
  // The order survives closing and reopening.
  ws.closeAll();
  ASSERT_TRUE(ws.use(dbf, "T", true));
  ws.current().setIndex(ntx);
  EXPECT_TRUE(ws.current().checkIndex().empty());
  expectOrder(ws.current(), model, 100);
}

INSTANTIATE_TEST_SUITE_P(Modes, Maint, ::testing::Values(false, true));

// Keys inserted out of order scatter the pages over the file, so counts read
// in runs of neighbouring pages meet gaps and pages of other levels. Every
// position is checked in a walk and from a fresh open (no counts known).
TEST(NtxMaint, PositionsFollowTheOrder) {
  testutil::TempDir dir;
  std::string dbf = (dir / "p.dbf").string(), ntx = (dir / "p.ntx").string();
  xb::createTable(dbf, {{"K", 'C', 60, 0}});
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dbf, {}, true));
    xb::WorkArea& w = ws.current();
    w.createIndex(ntx, "K");
    for (int i = 0; i < 400; ++i) {
      w.append();
      w.put("K", Value::text(std::to_string((i * 7919) % 1000)));
    }
    w.commit();
  }
  for (bool excl : {true, false}) {
    SCOPED_TRACE(excl ? "exclusive" : "shared");
    {
      xb::WorkAreas ws;
      ASSERT_TRUE(ws.use(dbf, {}, excl));
      xb::WorkArea& w = ws.current();
      w.setIndex(ntx);
      uint32_t pos = 0;
      for (w.goTop(); !w.eof(); w.skip(1)) ASSERT_EQ(w.ordKeyNo(), ++pos);
      EXPECT_EQ(pos, 400u);
      EXPECT_EQ(w.ordKeyCount(), 400u);
      w.skip(-1);
      EXPECT_EQ(w.ordKeyNo(), 400u);
      w.skip(-399);
      EXPECT_EQ(w.ordKeyNo(), 1u);
      EXPECT_FALSE(w.bof());
      w.skip(-1);
      EXPECT_TRUE(w.bof());
      EXPECT_EQ(w.ordKeyNo(), 1u);
    }
    for (int at : {1, 2, 13, 14, 150, 199, 200, 201, 387, 399, 400}) {
      xb::WorkAreas cold;
      ASSERT_TRUE(cold.use(dbf, {}, excl));
      xb::WorkArea& c = cold.current();
      c.setIndex(ntx);
      c.goTop();
      c.skip(at - 1);
      EXPECT_EQ(c.ordKeyNo(), uint32_t(at)) << at;
      uint32_t rec = c.recno();
      cold.closeAll();
      // Reaching the same place by its number, from a fresh open.
      xb::WorkAreas jump;
      ASSERT_TRUE(jump.use(dbf, {}, excl));
      xb::WorkArea& j = jump.current();
      j.setIndex(ntx);
      ASSERT_TRUE(j.ordKeyGoto(uint32_t(at))) << at;
      EXPECT_EQ(j.recno(), rec) << at;
      EXPECT_EQ(j.ordKeyNo(), uint32_t(at)) << at;
      j.skip(-1);  // the cursor moves on from there
      EXPECT_EQ(j.ordKeyNo(), uint32_t(at - 1 > 0 ? at - 1 : 1)) << at;
      EXPECT_FALSE(j.ordKeyGoto(401));
      EXPECT_TRUE(j.eof());
      EXPECT_FALSE(j.ordKeyGoto(0));
      EXPECT_TRUE(j.eof());
    }
  }
}

TEST(NtxMaint, FixtureGrownByTheEstablishedEngineTakesMoreChanges) {
  // WINC.NTX has permuted offset tables and a free-page list; our inserts and
  // removals must work on it and reuse its free pages.
  testutil::TempDir dir;
  testutil::copyFixture(dir, "WINC.DBF");
  testutil::copyFixture(dir, "WINC.NTX");
  auto sizeBefore = std::filesystem::file_size(dir / "WINC.NTX");
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "winc").string()));  // shared, name in another case
  xb::WorkArea& w = ws.current();
  w.setIndex((dir / "Winc.ntx").string());
  for (uint32_t r = 1; r <= 300; r += 3) {
    w.go(r);
    ASSERT_TRUE(w.lockRecord());
    w.put("TIME", Value::text("99:99:99"));
    w.commit();
    w.unlock();
  }
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(w.append());
    w.put("DATE", Value::date(xb::dateFromYmd(2025, 1, 1 + i % 28)));
    w.put("TICKET", Value::text(xb::padLeft(std::to_string(i), 10, '0')));
    w.commit();
    w.unlock();
  }
  auto bad = w.checkIndex();
  EXPECT_TRUE(bad.empty()) << (bad.empty() ? "" : bad.front());
  EXPECT_EQ(w.ordKeyCount(), 3550u);
  // Pages freed by the established engine were taken before the file grew.
  EXPECT_LE(std::filesystem::file_size(dir / "WINC.NTX"), sizeBefore + 8 * 1024);
  w.goBottom();
  EXPECT_EQ(w.get("DATE").dateValue(), xb::dateFromYmd(2025, 1, 28));
}

TEST(NtxMaint, UniqueIndexKeepsTheFirstOfEqualKeys) {
  testutil::TempDir dir;
  std::string dbf = (dir / "u.dbf").string();
  xb::createTable(dbf, {{"K", 'C', 4, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(dbf, {}, true));
  xb::WorkArea& w = ws.current();
  for (const char* k : {"b", "a", "b", "c", "a"}) {
    w.append();
    w.put("K", Value::text(k));
  }
  w.createIndex((dir / "u.ntx").string(), "K", true);
  std::vector<uint32_t> recs;
  for (w.goTop(); !w.eof(); w.skip(1)) recs.push_back(w.recno());
  EXPECT_EQ(recs, (std::vector<uint32_t>{2, 1, 4}));
  w.append();
  w.put("K", Value::text("c"));
  w.commit();
  EXPECT_EQ(w.ordKeyCount(), 3u);
  EXPECT_TRUE(w.checkIndex().empty());
}

TEST(NtxMaint, NumericAndDateKeysSortAndSeekByValue) {
  testutil::TempDir dir;
  std::string dbf = (dir / "n.dbf").string();
  xb::createTable(dbf, {{"AMT", 'N', 8, 2}, {"D", 'D', 8, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(dbf, {}, true));
  xb::WorkArea& w = ws.current();
  std::vector<double> vals = {5, -0.01, 12.5, -1000, 0, 99999.99, -12.5, 3.25};
  for (double v : vals) {
    w.append();
    w.put("AMT", Value::number(v));
  }
  w.createIndex((dir / "n.ntx").string(), "amt");
  std::vector<double> got;
  for (w.goTop(); !w.eof(); w.skip(1)) got.push_back(w.get("AMT").num());
  std::sort(vals.begin(), vals.end());
  EXPECT_EQ(got, vals);
  EXPECT_TRUE(w.seek(Value::number(-12.5)));
  EXPECT_EQ(w.get("AMT").num(), -12.5);
  EXPECT_FALSE(w.seek(Value::number(4), true));
  EXPECT_EQ(w.get("AMT").num(), 5);
  EXPECT_TRUE(w.seek("-1000"));
  EXPECT_EQ(w.currentKey(), ",+,,,.,,");  // 01000.00 with every digit d turned into 0x5C - d

  w.createIndex((dir / "d.ntx").string(), "D");
  w.go(3);
  w.put("D", Value::date(xb::dateFromYmd(2024, 2, 29)));
  w.commit();
  EXPECT_TRUE(w.seek(Value::date(xb::dateFromYmd(2024, 2, 29))));
  EXPECT_EQ(w.recno(), 3u);
  w.goTop();
  EXPECT_EQ(w.currentKey(), "        ");  // blank dates first
}

// Bulk builds pack the keys into 64-bit codes when their varying bytes fit
// (from one byte position up to exactly 64 bits), fall back to comparing the
// rest of the bytes when they do not, and key through the evaluator when the
// expression is not a plain field copy. Each shape must give the order of a
// stable sort of the keys, equal keys in record order (unique: the first).
TEST(NtxMaint, BulkBuildOrdersEveryShapeOfKey) {
  struct Case {
    const char* name;
    const char* expr;
    std::function<std::string(std::mt19937&, uint32_t)> make;  // the field's text for a record
    std::function<std::string(const std::string&)> key;          // the key of that text
  };
  auto same = [](const std::string& s) { return s; };
  auto digits = [](std::mt19937& rng, int n, const char* set) {
    std::string s;
    for (int i = 0; i < n; ++i) s += set[rng() % std::strlen(set)];
    return s;
  };
  const std::vector<Case> cases = {
      {"one varying position", "k", [&](std::mt19937& rng, uint32_t) { return "AB" + digits(rng, 1, "xyz") + "CD"; }, same},
      // 16 positions over 16 byte values each: 64 bits exactly.
      {"exactly 64 bits", "k", [&](std::mt19937& rng, uint32_t) { return digits(rng, 16, "0123456789:;<=>?"); }, same},
      // 68 bits: the last positions are compared byte by byte.
      {"beyond 64 bits", "k",
       [&](std::mt19937& rng, uint32_t) { return digits(rng, 15, "0?") + digits(rng, 2, "0123456789:;<=>?"); }, same},
      {"wide bytes", "k", [&](std::mt19937& rng, uint32_t) { return digits(rng, 3, " \x01\x7f\xa1\xfe\xff"); }, same},
      {"all equal", "k", [&](std::mt19937&, uint32_t) { return std::string("same"); }, same},
      {"evaluated key", "lower(k)", [&](std::mt19937& rng, uint32_t) { return digits(rng, 3, "aBcD"); },
       [](const std::string& s) {
         std::string l = s;
         for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
         return l;
       }},
  };
  for (const Case& c : cases)
    for (bool exclusive : {true, false})
      for (bool unique : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (exclusive ? " exclusive" : " shared") + (unique ? " unique" : ""));
        testutil::TempDir dir;
        std::string dbf = (dir / "b.dbf").string();
        xb::createTable(dbf, {{"K", 'C', 17, 0}});
        std::vector<std::pair<std::string, uint32_t>> want;
        std::mt19937 rng(5);
        {
          xb::WorkAreas ws;
          ASSERT_TRUE(ws.use(dbf, {}, true));
          xb::WorkArea& w = ws.current();
          for (uint32_t r = 1; r <= 3000; ++r) {
            std::string t = c.make(rng, r);
            if (r % 1000 == 0) {  // an append never committed (blank, marked): keyed
              w.appendRecord("*" + std::string(17, ' '));  // alone, left to its commit shared
              if (exclusive) want.push_back({xb::padRight(c.key(std::string(17, ' ')), 17), r});
              continue;
            }
            w.appendRecord(" " + xb::padRight(t, 17));
            want.push_back({xb::padRight(c.key(t), 17), r});
          }
        }
        std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
        if (unique)
          want.erase(std::unique(want.begin(), want.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                     want.end());
        xb::WorkAreas ws;
        ASSERT_TRUE(ws.use(dbf, {}, exclusive));
        xb::WorkArea& w = ws.current();
        EXPECT_EQ(w.createIndex((dir / "b.ntx").string(), c.expr, unique), want.size());
        std::vector<std::pair<std::string, uint32_t>> got;
        w.forEachKey([&](std::string_view k, uint32_t r) {
          got.push_back({std::string(k), r});
          return true;
        });
        EXPECT_EQ(got, want);
        EXPECT_TRUE(w.checkIndex().empty());
      }
}

// Large tables are coded on the byte ranges of a sample of their records; a
// key outside them (here in a record the sample skips) has the codes made
// again, on the true ranges or, when those need more than 64 bits, from kept
// entries.
TEST(NtxMaint, BulkBuildOfKeysOutsideTheSampledRanges) {
  struct Case {
    const char* name;
    const char* set;  // the bytes of every key
    const char* odd;  // the key of record 250
  };
  for (Case c : {Case{"codes again", "0123", "3210Z"}, Case{"entries", "0123456789:;<=>?", "\x01zzz"}}) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    std::string dbf = (dir / "s.dbf").string();
    xb::createTable(dbf, {{"K", 'C', 16, 0}});
    std::vector<std::pair<std::string, uint32_t>> want;
    std::mt19937 rng(3);
    std::string recs;
    for (uint32_t r = 1; r <= 20000; ++r) {
      std::string k;
      for (int i = 0; i < 16; ++i) k += c.set[rng() % std::strlen(c.set)];
      if (r == 250) k = xb::padRight(c.odd, 16);
      recs += " " + k;
      want.push_back({k, r});
    }
    std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dbf, {}, true));
    xb::WorkArea& w = ws.current();
    w.appendRecord(recs);
    EXPECT_EQ(w.createIndex((dir / "s.ntx").string(), "k"), 20000u);
    std::vector<std::pair<std::string, uint32_t>> got;
    w.forEachKey([&](std::string_view k, uint32_t r) {
      got.push_back({std::string(k), r});
      return true;
    });
    EXPECT_EQ(got, want);
  }
}

// A pack codes the keys of the records it keeps while it copies them: the
// index it leaves must be the one a build over the packed table gives, for
// keys that fit their codes, keys that do not, and a key outside the sample.
TEST(NtxMaint, PackBuildsTheIndexOfTheRecordsItKeeps) {
  struct Case {
    const char* name;
    const char* set;
    bool unique;
  };
  for (Case c : {Case{"coded", "0123", false}, Case{"coded unique", "01", true},
                 Case{"beyond 64 bits", "0123456789:;<=>?", false}, Case{"outside the sample", "0123", false}}) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    std::string dbf = (dir / "p.dbf").string(), ntx = (dir / "p.ntx").string();
    xb::createTable(dbf, {{"K", 'C', 20, 0}});
    std::vector<std::pair<std::string, uint32_t>> want;
    std::mt19937 rng(9);
    std::string recs;
    uint32_t kept = 0;
    for (uint32_t r = 1; r <= 20000; ++r) {
      std::string k;
      for (int i = 0; i < 20; ++i) k += c.set[rng() % std::strlen(c.set)];
      if (r == 250 && std::string(c.name) == "outside the sample") k = "Z" + k.substr(1);
      if (r % 7 == 0) {
        recs += "*" + k;  // marked: goes
      } else if (r == 500) {
        recs += "*" + std::string(20, ' ');  // an unfinished append: goes
      } else {
        recs += " " + k;
        want.push_back({k, ++kept});
      }
    }
    std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (c.unique)
      want.erase(std::unique(want.begin(), want.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                 want.end());
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(dbf, {}, true));
    xb::WorkArea& w = ws.current();
    w.appendRecord(recs);
    w.createIndex(ntx, "k", c.unique);
    w.pack();
    ASSERT_EQ(w.recCount(), kept);
    std::vector<std::pair<std::string, uint32_t>> got;
    w.forEachKey([&](std::string_view k, uint32_t r) {
      got.push_back({std::string(k), r});
      return true;
    });
    EXPECT_EQ(got, want);
    EXPECT_TRUE(w.checkIndex().empty());
  }
}

}  // namespace
