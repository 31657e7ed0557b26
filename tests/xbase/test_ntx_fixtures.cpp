// Tables and indexes written by the established engine must read exactly as
// their dumps say: records, keys in order both ways, positions, seeks; and an
// index Kalmo builds over the same data must have the same pages.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "testutil.h"
#include "xbase/keyexpr.h"
#include "xbase/workarea.h"

namespace {

// One fixture's dump as parsed: the header values, the ORDER rows in index order, and the seeks
// listed under SET_DELETED=OFF.
struct Expected {
  std::string dbf, ntx, key, keytype;
  uint32_t lastrec = 0, ordkeycount = 0;
  struct Row { uint32_t rec; bool del; std::string key; };
  std::vector<Row> order;
  // hasKey tells whether the dump line had a key= field at all, so an empty key is not mistaken
  // for no key.
  struct Seek { bool soft; std::string text; bool found; uint32_t rec; bool eof; std::string key; bool hasKey; };
  std::vector<Seek> seeks;
};

// Returns the value after "name=", or empty when the name is absent. A value opening with '[' runs
// to the next ']' and may hold spaces; otherwise it ends at the next space or at the end of the
// line. Example: "found=T recno=3 key=[A B]" with "key" gives "A B".
std::string field(const std::string& line, const std::string& name) {
  size_t p = line.find(name + "=");
  if (p == std::string::npos) return {};
  p += name.size() + 1;
  if (line[p] == '[') return line.substr(p + 1, line.find(']', p) - p - 1);
  size_t e = line.find(' ', p);
  return line.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// A small state machine over the dump. Blank lines and '#' lines are skipped. ORDER … END ORDER
// holds the rows, and "SEEKS SET_DELETED=OFF" starts the seeks. A "SEEKS SET_DELETED=ON" header
// moves to Done, so nothing after it is read.
Expected load(const std::string& name) {
  std::ifstream in(testutil::fixturesDir() / (name + ".expected.txt"), std::ios::binary);
  Expected x;
  std::string line;
  enum { Head, Order, Seeks, Done } st = Head;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> t;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) t.push_back(c);
    // Splitting on tabs drops a trailing empty field. This restores it, so a header line "key\t"
    // still has an empty value in t[1].
    if (line.size() > t[0].size() && line.back() == '\t') t.push_back("");
    if (line == "ORDER") { st = Order; continue; }
    if (line == "END ORDER") { st = Head; continue; }
    if (line == "SEEKS SET_DELETED=OFF") { st = Seeks; continue; }
    if (line.rfind("SEEKS SET_DELETED=ON", 0) == 0) { st = Done; continue; }
    if (st == Order) {
      // Rows are "recno<TAB>flag<TAB>key", where 'D' marks a deleted record. The key runs from the
      // second tab to the end of the line, so its trailing blanks are kept.
      size_t a = line.find('\t'), b = line.find('\t', a + 1);
      x.order.push_back({uint32_t(std::stoul(line.substr(0, a))), line[a + 1] == 'D', line.substr(b + 1)});
    } else if (st == Seeks) {
      Expected::Seek s;
      s.soft = t[0] == "softseek";
      // The seek text sits between the first '[' and "]\t". The fields after it are read with
      // field().
      size_t lb = line.find('['), rb = line.find("]\t");
      s.text = line.substr(lb + 1, rb - lb - 1);
      std::string rest = line.substr(rb + 2);
      s.found = field(rest, "found") == "T";
      // A seek line must carry recno=, since std::stoul throws on an empty string.
      s.rec = uint32_t(std::stoul(field(rest, "recno")));
      s.eof = field(rest, "eof") == "T";
      s.hasKey = rest.find("key=") != std::string::npos;
      s.key = field(rest, "key");
      x.seeks.push_back(s);
    } else if (st == Head && t.size() >= 2) {
      if (t[0] == "dbf") x.dbf = t[1];
      if (t[0] == "ntx") x.ntx = t[1];
      if (t[0] == "key") x.key = t[1];
      if (t[0] == "keytype") x.keytype = t[1];
      if (t[0] == "lastrec") x.lastrec = uint32_t(std::stoul(t[1]));
      if (t[0] == "ordkeycount") x.ordkeycount = uint32_t(std::stoul(t[1]));
    }
  }
  return x;
}

// The dump prints numeric keys as numbers; the others as stored.
std::string shown(const std::string& key, const std::string& type, int dec) {
  // Non-numeric keys are compared as stored. Numeric keys are decoded and printed with dec
  // decimals, e.g. 12.5 with dec 3 gives "12.500".
  if (type != "N") return key;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec, xb::numberFromKey(key));
  return buf;
}

// The parameter is a fixture's base name; load reads "<name>.expected.txt".
class Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixture, ReadsExactlyAsTheEstablishedEngine) {
  Expected x = load(GetParam());
  // Fails when the table has records but no ORDER rows were parsed, which would make every walk
  // below check nothing.
  ASSERT_FALSE(x.order.empty() && x.lastrec > 0);
  testutil::TempDir dir;
  testutil::copyFixture(dir, x.dbf);
  testutil::copyFixture(dir, x.ntx);
  xb::WorkAreas ws;
  ws.select(1);
  ASSERT_TRUE(ws.use((dir / x.dbf).string()));
  xb::WorkArea& w = ws.current();
  w.setIndex((dir / x.ntx).string());
  EXPECT_EQ(w.indexKey(), x.key);
  EXPECT_EQ(w.recCount(), x.lastrec);
  EXPECT_EQ(w.ordKeyCount(), x.ordkeycount);
  // The decimals of a numeric key are counted from the digits after '.' in the key at the starting
  // position, e.g. "12345.678" gives 3.
  int dec = 0;
  if (x.keytype == "N") {
    std::string k = w.currentKey();
    size_t dot = k.find('.');
    dec = dot == std::string::npos ? 0 : int(k.size() - dot - 1);
  }

  // Forwards, with positions.
  size_t i = 0;
  for (w.goTop(); !w.eof(); w.skip(1), ++i) {
    ASSERT_LT(i, x.order.size());
    EXPECT_EQ(w.recno(), x.order[i].rec) << "position " << i;
    EXPECT_EQ(w.deleted(), x.order[i].del) << "record " << w.recno();
    EXPECT_EQ(shown(w.currentKey(), x.keytype, dec), x.order[i].key) << "record " << w.recno();
    // Positions are checked only at 0, 97, 194, … and at the last row.
    if (i % 97 == 0 || i + 1 == x.order.size()) {
      EXPECT_EQ(w.ordKeyNo(), i + 1);
    }
  }
  EXPECT_EQ(i, x.order.size());
  // Past the end, recno is lastrec+1 and ordKeyNo is 0.
  EXPECT_EQ(w.recno(), x.lastrec + 1);
  EXPECT_EQ(w.ordKeyNo(), 0u);

  // Straight to a position by its number.
  for (size_t at = 1; at <= x.order.size(); at += 1 + x.order.size() / 7) {
    ASSERT_TRUE(w.ordKeyGoto(uint32_t(at))) << at;
    EXPECT_EQ(w.recno(), x.order[at - 1].rec) << "position " << at;
  }
  if (!x.order.empty()) {
    ASSERT_TRUE(w.ordKeyGoto(uint32_t(x.order.size())));
    EXPECT_EQ(w.recno(), x.order.back().rec);
  }
  EXPECT_FALSE(w.ordKeyGoto(uint32_t(x.order.size() + 1)));
  EXPECT_TRUE(w.eof());

  // Backwards from the end.
  i = x.order.size();
  // The eof test also ends the loop for an empty table, where goBottom lands at eof.
  for (w.goBottom(); !w.bof() && !w.eof(); w.skip(-1)) {
    ASSERT_GT(i, 0u);
    --i;
    ASSERT_EQ(w.recno(), x.order[i].rec) << "backwards at " << i;
  }
  EXPECT_EQ(i, 0u);
  if (!x.order.empty()) {
    EXPECT_EQ(w.recno(), x.order[0].rec);  // BOF stays on the first
  }

  // The raw key walk agrees.
  i = 0;
  // The callback returns true to go on, so every key is walked in raw order without moving the
  // cursor.
  w.forEachKey([&](std::string_view k, uint32_t r) {
    EXPECT_EQ(r, x.order[i].rec);
    EXPECT_EQ(shown(std::string(k), x.keytype, dec), x.order[i].key);
    ++i;
    return true;
  });
  EXPECT_EQ(i, x.order.size());

  // Seeks run in dump order; the key is compared only when the dump gave one.
  for (auto& s : x.seeks) {
    bool f = w.seek(s.text, s.soft);
    EXPECT_EQ(f, s.found) << (s.soft ? "soft " : "") << "seek [" << s.text << "]";
    EXPECT_EQ(w.recno(), s.rec) << (s.soft ? "soft " : "") << "seek [" << s.text << "]";
    EXPECT_EQ(w.eof(), s.eof) << (s.soft ? "soft " : "") << "seek [" << s.text << "]";
    if (s.hasKey) {
      EXPECT_EQ(shown(w.currentKey(), x.keytype, dec), s.key);
    }
  }

  // checkIndex lists the faults it finds; an empty list means the index checked sound.
  EXPECT_TRUE(w.checkIndex().empty());
}

// Each name must have a matching .expected.txt dump and the DBF and NTX it names.
INSTANTIATE_TEST_SUITE_P(All, Fixture,
                         ::testing::Values("TINY", "TINYN", "TINYD", "TINYL", "EMPTY", "COMPANY",
                                           "WDATA", "WINC", "WINC_REBUILT"));

// The meaningful bytes of every page: the count, the used items in logical
// order and the rightmost child of a branch. (How the offset table permutes
// the item areas, and leftovers in unused ones, carry no meaning.)
std::string pageImage(const std::string& file) {
  // Pages are 1024 bytes from offset 1024; a partial page at the end is ignored. The key size is
  // read at 0x0E, and each item is that key size plus 8 bytes, e.g. a 100-byte key gives 108. For
  // each page the image takes the count n, then the n items reached through offset slots 0…n−1,
  // then 4 bytes at the offset in slot n.
  std::ifstream in(file, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(in)), {});
  auto u16 = [&](size_t o) { return unsigned(uint8_t(d[o])) | unsigned(uint8_t(d[o + 1])) << 8; };
  unsigned ks = u16(0x0E), isz = ks + 8;
  // Header bytes 0 through 0x116.
  std::string img = d.substr(0, 0x16 + 256) + d.substr(0x116, 1);
  for (size_t p = 1024; p + 1024 <= d.size(); p += 1024) {
    unsigned n = u16(p);
    img += d.substr(p, 2);
    for (unsigned i = 0; i < n; ++i) img += d.substr(p + u16(p + 2 + 2 * i), isz);
    img += d.substr(p + u16(p + 2 + 2 * n), 4);
  }
  return img;
}

// Each case builds OUT.NTX over a copied table and must match the fixture's page image and its
// size.
TEST(NtxBuild, BulkBuildLaysOutPagesAsTheEstablishedEngine) {
  struct Case { const char* dbf; const char* key; const char* ntx; };
  for (Case c : {Case{"WDATA.DBF", "dtos(date)+time+ticket", "WDATA.NTX"},
                 Case{"WINC.DBF", "dtos(date)+time+ticket", "WINC_REBUILT.NTX"},
                 Case{"COMPANY.DBF", "code", "COMPANY.NTX"}, Case{"TINY.DBF", "amount", "TINYN.NTX"},
                 Case{"TINY.DBF", "dt", "TINYD.NTX"}, Case{"TINY.DBF", "flag", "TINYL.NTX"},
                 Case{"EMPTY.DBF", "dtos(date)+time+ticket", "EMPTY.NTX"}}) {
    testutil::TempDir dir;
    testutil::copyFixture(dir, c.dbf);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use((dir / c.dbf).string(), {}, true));
    ws.current().createIndex((dir / "OUT.NTX").string(), c.key);
    // The tables are closed before OUT.NTX is read back.
    ws.closeAll();
    EXPECT_EQ(pageImage((dir / "OUT.NTX").string()), pageImage((testutil::fixturesDir() / c.ntx).string()))
        << c.ntx;
    // Sizes are compared too, since the image skips unused item areas and any partial page at the
    // end.
    EXPECT_EQ(std::filesystem::file_size(dir / "OUT.NTX"), std::filesystem::file_size(testutil::fixturesDir() / c.ntx));
  }
}

}  // namespace
