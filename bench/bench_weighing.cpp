// The weighing screen on an installation whose weighing table holds 1,000,000
// records, every table opened shared as the screen opens them: opening the
// screen, each paging action with its display (five related seeks and the
// record status), and the search list's walk from the first record to the
// last without a match; beside them the engine's shared walk in index order
// by skip and by the read-ahead walk the search uses.
//
//   KALMO_BENCH_DIR  folder for the installation (default /tmp)
//   KALMO_BENCH_RECS record count (default 1000000)
//   KALMO_BENCH_SHUFFLED=1  weighings stored in random order instead of the
//                    order they were weighed in (index order then jumps all
//                    over the table file)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_env.h"
#include "data/tables.h"
#include "weighing/screen.h"
#include "weighing/search.h"
#include "xbase/date.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/scan.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

uint32_t recs() { return bench::recs(1000000u); }

void addCodes(data::Table t, const char* prefix, int n) {
  xb::WorkAreas ws;
  data::openTable(ws, t, true);
  xb::WorkArea& w = ws.current();
  for (int i = 0; i < n; ++i) {
    w.append();
    w.put("CODE", xb::Value::text(prefix + std::to_string(i)));
    w.put("NAME", xb::Value::text(xb::fromUtf8("ชื่อรหัส ") + std::to_string(i)));
  }
  w.commit();
  ws.closeAll();
}

// An installation: every table of the screen, the weighings written straight
// into the table file (setting up is not what is measured), then indexed.
const std::string& installation() {
  static std::string dir = [] {
    const std::string d = bench::scratchDir("weighing");
    const std::string folder = d + "/";
    for (const char* v : {"cDrv1", "cDrv2", "cDrv4"}) xb::publics().setText(v, folder);
    for (const data::TableDef& t : data::allTables()) data::createEmptyTable(t.id, folder);
    addCodes(data::Table::COMPANY, "C", 300);
    addCodes(data::Table::PRODUCT, "P", 50);
    addCodes(data::Table::CARTYPE, "T", 7);
    addCodes(data::Table::USERLIST, "U", 5);

    const auto& fields = data::tableDef(data::Table::WDATA).fields;
    const size_t hdr = 32 + 32 * fields.size() + 2;
    size_t rl = 1;
    std::vector<size_t> off;
    for (const auto& f : fields) {
      off.push_back(rl);
      rl += size_t(f.len);
    }
    const uint32_t n = recs();
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    if (const char* s = std::getenv("KALMO_BENCH_SHUFFLED"); s && *s == '1')
      std::shuffle(order.begin(), order.end(), std::mt19937(7));
    xb::OsFile f;
    f.open(folder + "WData.DBF", true);
    std::mt19937 rng(42);
    std::string buf;
    uint64_t at = hdr;
    const xb::Date first = xb::dateFromYmd(2021, 1, 1);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t i = order[k];  // the i-th weighing in time: about 550 a day
      std::string r(rl, ' ');
      auto put = [&](int field, const std::string& s) { std::memcpy(&r[off[size_t(field)]], s.data(), s.size()); };
      put(0, "T" + std::to_string(i % 7));
      put(1, "C" + std::to_string(rng() % 300));
      put(2, "P" + std::to_string(rng() % 50));
      put(4, xb::fromUtf8("หมายเหตุ"));
      put(7, xb::padLeft(std::to_string(i + 1), 10, '0'));
      put(8, xb::dtos(xb::Date{first.jd + int32_t(i / 550)}));
      const uint32_t sec = (i % 550) * 150;
      char t[16];
      std::snprintf(t, sizeof t, "%02u:%02u:%02u", sec / 3600, sec / 60 % 60, sec % 60);
      put(9, t);
      put(10, xb::padLeft("32345.678", 10));
      put(11, xb::padLeft("12345.678", 10));
      put(12, "U1");
      buf += r;
      if (buf.size() >= rl * 10000 || k + 1 == n) {
        f.write(at, buf.data(), buf.size());
        at += buf.size();
        buf.clear();
      }
    }
    char eof = 0x1a;
    f.write(at, &eof, 1);
    f.close();
    xb::WorkAreas ws;
    ws.use(folder + "WData", "WDATA", true);  // the count follows the file size
    ws.current().createIndex(folder + "WData.NTX", data::tableDef(data::Table::WDATA).key);
    ws.closeAll();
    return d;
  }();
  return dir;
}

weighing::Hooks quiet() {
  weighing::Hooks h;
  h.sound = [](int) {};
  h.tone = [](double, double) {};
  return h;
}

void BM_OpenScreen(benchmark::State& st) {
  installation();
  for (auto _ : st) {
    xb::WorkAreas ws;
    weighing::Screen s(ws, quiet());
    if (!s.open()) st.SkipWithError("the screen did not open");
    s.PRODISP();
    st.PauseTiming();
    s.close();
    st.ResumeTiming();
  }
}

// One paging action with its display; arg: 0 next/previous, 1 top, 2 bottom.
void BM_Paging(benchmark::State& st) {
  installation();
  xb::WorkAreas ws;
  weighing::Screen s(ws, quiet());
  s.open();
  s.PROTOP();
  for (int i = 0; i < 1000; ++i) s.PRONEXT();  // away from the ends
  bool forward = true;
  for (auto _ : st) {
    switch (st.range(0)) {
      case 0:
        forward ? s.PRONEXT() : s.PROPREV();
        forward = !forward;
        break;
      case 1: s.PROTOP(); break;
      default: s.PROBOTTOM(); break;
    }
  }
  if (xb::publics().text("cRecStat").empty()) st.SkipWithError("no record status");
  s.close();
}

// The search list's next match when nothing matches, from the first record.
void BM_SearchNoMatch(benchmark::State& st) {
  installation();
  xb::WorkAreas ws;
  weighing::Screen s(ws, quiet());
  s.open();
  for (auto _ : st) {
    s.PROTOP();
    if (weighing::PROCSEEKS(s.wdata(), "no such text")) st.SkipWithError("found");
  }
  s.close();
}

// The same, as the first search after the screen opens: the table's mapping
// is made and its pages are found afresh.
void BM_SearchNoMatchFirst(benchmark::State& st) {
  installation();
  for (auto _ : st) {
    st.PauseTiming();
    {
      xb::WorkAreas ws;
      weighing::Screen s(ws, quiet());
      s.open();
      s.PROTOP();
      st.ResumeTiming();
      if (weighing::PROCSEEKS(s.wdata(), "no such text")) st.SkipWithError("found");
      st.PauseTiming();
      s.close();
    }
    st.ResumeTiming();
  }
}

// The engine's shared walk over every key: arg 0 by skip(), 1 by scanForward.
void BM_SharedWalk(benchmark::State& st) {
  const std::string& dir = installation();
  xb::WorkAreas ws;
  ws.use(dir + "/WData", "WDATA");
  xb::WorkArea& w = ws.current();
  w.setIndex(dir + "/WData.NTX");
  for (auto _ : st) {
    uint32_t n = 0;
    w.goTop();
    if (st.range(0) == 0) {
      for (; !w.eof(); w.skip(1)) ++n;
    } else {
      ++n;
      xb::scanForward(w, [&](std::string_view) { return ++n, false; });
    }
    if (n != recs()) st.SkipWithError("walk count");
  }
}

BENCHMARK(BM_OpenScreen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Paging)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchNoMatchFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SharedWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);


}  // namespace
