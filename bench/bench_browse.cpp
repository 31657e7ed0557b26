// The browse over a table of 1,000,000 records in index order: the work of one
// key press (a move, the rows on screen re-read, the scroll bar's ordinal
// position and key count) must not grow with the table.
//
//   KALMO_BENCH_DIR  folder for the files (default /tmp)
//   KALMO_BENCH_RECS record count (default 1000000)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "bench_env.h"
#include "kit/browse.h"
#include "xbase/os.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

const std::vector<xb::FieldDef> kFields = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}};

uint32_t recs() { return bench::recs(1000000u); }

const std::string& dir() { return bench::scratchDir("browse"); }

// The table is written straight to the file; setup is not what is measured.
const std::string& table() {
  static std::string path = [] {
    std::string p = dir() + "/codes.dbf";
    xb::createTable(p, kFields);
    xb::OsFile f;
    f.open(p, true);
    const uint32_t n = recs();
    const size_t hdr = 32 + 32 * kFields.size() + 2, rl = 41;
    std::mt19937 rng(7);
    std::string buf;
    uint64_t at = hdr;
    for (uint32_t i = 1; i <= n; ++i) {
      std::string r(rl, ' ');
      std::string code = "C" + xb::padLeft(std::to_string(rng() % 100000000), 9, '0');
      std::memcpy(&r[1], code.data(), code.size());
      std::string name = xb::fromUtf8("บริษัท ") + std::to_string(i);
      std::memcpy(&r[11], name.data(), name.size());
      buf += r;
      if (buf.size() >= rl * 20000 || i == n) {
        f.write(at, buf.data(), buf.size());
        at += buf.size();
        buf.clear();
      }
    }
    unsigned char cnt[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    f.write(4, cnt, 4);
    char eof = 0x1a;
    f.write(at, &eof, 1);
    f.close();
    xb::WorkAreas ws;
    ws.use(p, {}, true);
    ws.current().createIndex(dir() + "/codes.ntx", "code");
    return p;
  }();
  return path;
}

struct Browsing {
  xb::WorkAreas ws;
  kit::WorkAreaSource* src = nullptr;
  kit::BrowseWindow* win = nullptr;
  Browsing() {
    ws.use(table(), "CODES");
    xb::WorkArea& wa = ws.current();
    wa.setIndex(dir() + "/codes.ntx");
    src = new kit::WorkAreaSource(wa);
    win = new kit::BrowseWindow(*src, {kit::fieldColumn(wa, "CODE", "code"),
                                       kit::fieldColumn(wa, "NAME", "name")});
    win->setTextColor([&wa] { return wa.deleted() ? 255 : 0; });
    win->setRowCount(25);
    wa.goTop();
    win->refresh();
    scrollBar();
  }
  ~Browsing() {
    delete win;
    delete src;
  }
  // What the scroll bar reads after every move.
  void scrollBar() {
    benchmark::DoNotOptimize(src->ordKeyNo());
    benchmark::DoNotOptimize(src->ordKeyCount());
  }
};

void BM_BrowseKeyDown(benchmark::State& st) {
  Browsing b;
  b.win->jumpTo(recs() / 2);
  for (auto _ : st) {
    b.win->down();
    b.scrollBar();
  }
}

void BM_BrowsePageDown(benchmark::State& st) {
  Browsing b;
  b.win->jumpTo(recs() / 3);
  for (auto _ : st) {
    b.win->pageDown();
    b.scrollBar();
  }
}

void BM_BrowseHomeEnd(benchmark::State& st) {
  Browsing b;
  bool top = false;
  for (auto _ : st) {
    top ? b.win->top() : b.win->bottom();
    top = !top;
    b.scrollBar();
  }
}

// A drag of the scroll bar's thumb to a random place: straight to the
// position through the key counts kept for the index's branch pages.
void BM_BrowseThumbJump(benchmark::State& st) {
  Browsing b;
  std::mt19937 rng(11);
  for (auto _ : st) {
    b.win->jumpTo(1 + rng() % recs());
    b.scrollBar();
  }
}

BENCHMARK(BM_BrowseKeyDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowsePageDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseHomeEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseThumbJump)->Unit(benchmark::kMillisecond)->Iterations(20);


}  // namespace
