// Backup and restore of weighings (the maintenance functions without their
// dialogs) on a weighing table of 100,000 weighings: a backup of every date,
// opened shared as the backup dialog opens it; its restore into a weighing
// table that lacks them all, and into one that holds them all already.
//
//   KALMO_BENCH_DIR  folder for the files (default /tmp)
//   KALMO_BENCH_RECS weighing count (default 100000)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_env.h"
#include "maint/weighings.h"
#include "xbase/date.h"
#include "xbase/os.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

using bench::kKey;
using bench::kWdata;

uint32_t recs() { return bench::recs(100000u); }

struct Data {
  std::string dir, base, empty, backup;
};

// The weighing table written straight to the file, its index, an empty one
// with its index, and a backup of every weighing (setup is not measured).
const Data& data() {
  static Data d = [] {
    Data x;
    x.dir = bench::scratchDir("maint");
    x.base = x.dir + "/wdata.dbf";
    x.empty = x.dir + "/empty.dbf";
    x.backup = x.dir + "/WDALL.dbf";
    xb::createTable(x.base, kWdata);
    xb::createTable(x.empty, kWdata);
    std::mt19937 rng(42);
    std::string buf;
    const uint32_t n = recs();
    for (uint32_t i = 1; i <= n; ++i) {
      std::string r(155, ' ');
      auto put = [&](size_t off, const std::string& s) { std::memcpy(&r[off], s.data(), s.size()); };
      put(11, "C" + std::to_string(rng() % 300));
      put(21, "P" + std::to_string(rng() % 50));
      put(61, xb::fromUtf8("หมายเหตุ"));
      put(101, xb::padLeft(std::to_string(i), 10, '0'));
      put(111, xb::dtos(xb::Date{xb::dateFromYmd(2020, 1, 1).jd + int(rng() % 1800)}));
      char t[16];
      std::snprintf(t, sizeof t, "%02u:%02u:%02u", unsigned(rng() % 24), unsigned(rng() % 60), unsigned(rng() % 60));
      put(119, t);
      put(127, xb::padLeft("32345.678", 10));
      put(137, xb::padLeft("12345.678", 10));
      put(153, " 3");
      buf += r;
    }
    {
      xb::WorkAreas ws;
      ws.use(x.base, {}, true);
      ws.current().appendRecord(buf);
      ws.current().createIndex(x.dir + "/wdata.ntx", kKey);
      ws.use(x.empty, {}, true);
      ws.current().createIndex(x.dir + "/empty.ntx", kKey);
    }
    xb::WorkAreas ws;
    ws.use(x.base, "WDATA", false);
    ws.current().setIndex(x.dir + "/wdata.ntx");
    maint::backupRange(ws.current(), x.backup, xb::dateFromYmd(2000, 1, 1), xb::dateFromYmd(2099, 12, 31));
    return x;
  }();
  return d;
}

void BM_Backup(benchmark::State& st) {
  const Data& d = data();
  for (auto _ : st) {
    xb::WorkAreas ws;
    ws.use(d.base, "WDATA", false);
    ws.current().setIndex(d.dir + "/wdata.ntx");
    uint32_t n = maint::backupRange(ws.current(), d.dir + "/WDOUT.dbf", xb::dateFromYmd(2000, 1, 1),
                                    xb::dateFromYmd(2099, 12, 31));
    if (n != recs()) st.SkipWithError("backup count");
  }
}

// Restores the backup into a copy of `table` (its index copied too).
void restoreInto(benchmark::State& st, const std::string& table, uint32_t expect) {
  const Data& d = data();
  for (auto _ : st) {
    st.PauseTiming();
    const std::string t = d.dir + "/restore.dbf", x = d.dir + "/restore.ntx";
    std::filesystem::copy_file(table, t, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(table.substr(0, table.size() - 4) + ".ntx", x,
                               std::filesystem::copy_options::overwrite_existing);
    st.ResumeTiming();
    xb::WorkAreas ws;
    ws.use(t, "WDATA", true);
    ws.current().setIndex(x);
    xb::WorkArea& w = ws.current();
    ws.select(0);
    ws.use(d.backup, "source", true);
    if (maint::restoreBackup(w, ws.current()).restored != expect) st.SkipWithError("restore count");
  }
}

void BM_RestoreIntoEmpty(benchmark::State& st) { restoreInto(st, data().empty, recs()); }
void BM_RestoreAllPresent(benchmark::State& st) { restoreInto(st, data().base, 0); }

BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RestoreIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RestoreAllPresent)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);


}  // namespace
