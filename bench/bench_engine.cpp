// The table engine on a weighing table of 1,000,000 records (155 MB):
// index build, random seeks, a walk in index order, pack, shared appends,
// the ordinal position, and the peak memory of the bulk build.
//
//   KALMO_BENCH_DIR  folder for the files (default /tmp)
//   KALMO_BENCH_RECS record count (default 1000000)
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_env.h"
#include "xbase/date.h"
#include "xbase/os.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

using bench::kKey;
using bench::kWdata;

// Defaults to 1,000,000 records; a KALMO_BENCH_RECS setting replaces the count, and every count
// check below compares against the same value.
uint32_t recs() { return bench::recs(1000000u); }

// Built once by data() and shared by every benchmark here. `keys` gets one entry per 1000 records,
// so the default table gives 1000 sample keys.
struct Data {
  std::string dir, base, baseNtx;
  std::vector<std::string> keys;  // a sample of existing keys
};

// Writes the table straight to the file (setup is not what is measured).
const Data& data() {
  // The static lambda runs on the first call only. The table and its index are therefore written
  // once per process, into the scratch folder that is removed at exit.
  static Data d = [] {
    Data x;
    x.dir = bench::scratchDir("engine");
    x.base = x.dir + "/base.dbf";
    x.baseNtx = x.dir + "/base.ntx";
    xb::createTable(x.base, kWdata);
    xb::OsFile f;
    f.open(x.base, true);
    // The header is 32 + 32 × 14 + 2 = 482 bytes. A record is 155 bytes: one deletion-flag byte
    // plus 154 bytes of fields. The writes below use field offsets 1, 11, 21, 61, 101, 111, 119,
    // 127 and 137, which are CARTYPE, COMPANY, PRODUCT, REMARK2, TICKET, DATE, TIME, GROSS and
    // TARE.
    const size_t hdr = 32 + 32 * kWdata.size() + 2, rl = 155;
    uint32_t n = recs();
    std::mt19937 rng(42);
    std::string buf;
    buf.reserve(rl * 10000);
    uint64_t at = hdr;
    for (uint32_t i = 1; i <= n; ++i) {
      std::string r(rl, ' ');
      auto put = [&](size_t off, const std::string& s) { std::memcpy(&r[off], s.data(), s.size()); };
      put(1, "TYPE" + std::to_string(i % 7));
      put(11, "C" + std::to_string(rng() % 300));
      put(21, "P" + std::to_string(rng() % 50));
      put(61, xb::fromUtf8("หมายเหตุ"));
      std::string ticket = xb::padLeft(std::to_string(i), 10, '0');
      put(101, ticket);
      // Each date is 2020-01-01 plus 0 to 1799 days.
      put(111, xb::dtos(xb::Date{xb::dateFromYmd(2020, 1, 1).jd + int(rng() % 1800)}));
      char t[16];
      std::snprintf(t, sizeof t, "%02u:%02u:%02u", unsigned(rng() % 24), unsigned(rng() % 60), unsigned(rng() % 60));
      put(119, t);
      put(127, xb::padLeft("32345.678", 10));
      put(137, xb::padLeft("12345.678", 10));
      // Each sample is DATE (8 bytes), then TIME (8), then TICKET (10), which is the string kKey
      // builds. Tickets are unique, so each sampled key matches exactly one record and must be
      // found by seek.
      if (i % 1000 == 0) x.keys.push_back(r.substr(111, 8) + r.substr(119, 8) + ticket);
      buf += r;
      // Records are flushed in blocks of 10,000 (1,550,000 bytes), plus a last partial block.
      if (buf.size() >= rl * 10000 || i == n) {
        f.write(at, buf.data(), buf.size());
        at += buf.size();
        buf.clear();
      }
    }
    char eof = 0x1a;
    f.write(at, &eof, 1);
    f.close();
    xb::WorkAreas ws;
    ws.use(x.base, {}, true);
    ws.current().createIndex(x.baseNtx, kKey);
    return x;
  }();
  return d;
}

// The copy overwrites any earlier one, so each iteration reuses the same file name.
std::string copyOf(const std::string& src, const std::string& name) {
  std::string dst = data().dir + "/" + name;
  std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
  return dst;
}

void BM_BuildIndex(benchmark::State& st) {
  const Data& d = data();
  for (auto _ : st) {
    xb::WorkAreas ws;
    ws.use(d.base, {}, true);
    ws.current().createIndex(d.dir + "/build.ntx", kKey);
  }
}

void BM_RandomSeeks100k(benchmark::State& st) {
  const Data& d = data();
  xb::WorkAreas ws;
  // Arg(0) and Arg(1) time both values of use()'s third flag.
  ws.use(d.base, {}, st.range(0) != 0);
  ws.current().setIndex(d.baseNtx);
  std::mt19937 rng(1);
  std::vector<const std::string*> order;
  // The 100,000 lookups are drawn before the timed loop and may repeat keys; only the seeks are
  // measured.
  for (int i = 0; i < 100000; ++i) order.push_back(&d.keys[rng() % d.keys.size()]);
  for (auto _ : st) {
    int found = 0;
    for (auto* k : order) found += ws.current().seek(*k);
    if (found != 100000) st.SkipWithError("a key was not found");
  }
}

void BM_WalkIndexOrder(benchmark::State& st) {
  const Data& d = data();
  xb::WorkAreas ws;
  ws.use(d.base, {}, st.range(0) != 0);
  ws.current().setIndex(d.baseNtx);
  for (auto _ : st) {
    uint32_t n = 0;
    xb::WorkArea& w = ws.current();
    // The walk has to visit every record. A count other than recs() means the index order skipped
    // or repeated records.
    for (w.goTop(); !w.eof(); w.skip(1)) ++n;
    if (n != recs()) st.SkipWithError("walk count");
  }
}

void BM_Pack10Percent(benchmark::State& st) {
  const Data& d = data();
  // Every tenth record (1, 11, 21, …) gets '*' in its flag byte. For record 11 that is offset 482
  // + 10 × 155 = 2032. This marks 100,000 of the 1,000,000 records, and the marked file is made
  // once.
  static std::string marked = [&] {
    std::string m = copyOf(d.base, "marked.dbf");
    xb::OsFile f;
    f.open(m, true);
    const size_t hdr = 32 + 32 * kWdata.size() + 2;
    for (uint32_t i = 1; i <= recs(); i += 10) f.write(hdr + uint64_t(i - 1) * 155, "*", 1);
    return m;
  }();
  for (auto _ : st) {
    // Pack rewrites the table and index, so a fresh copy of each is made untimed before every run.
    st.PauseTiming();
    std::string t = copyOf(marked, "pack.dbf");
    std::string x = copyOf(d.baseNtx, "pack.ntx");
    xb::WorkAreas ws;
    ws.use(t, {}, true);
    ws.current().setIndex(x);
    st.ResumeTiming();
    ws.current().pack();
    ws.current().commit();
  }
}

void BM_Append10kShared(benchmark::State& st) {
  const Data& d = data();
  // Tickets 2,000,000 to 2,009,999 lie beyond the default 1..1,000,000, so no appended key repeats
  // an existing one.
  for (auto _ : st) {
    st.PauseTiming();
    std::string t = copyOf(d.base, "app.dbf");
    std::string x = copyOf(d.baseNtx, "app.ntx");
    xb::WorkAreas ws;
    ws.use(t);
    xb::WorkArea& w = ws.current();
    w.setIndex(x);
    xb::Date day = xb::dateFromYmd(2024, 6, 1);
    st.ResumeTiming();
    for (int i = 0; i < 10000; ++i) {
      // For each record the order is append, lock, write the fields, commit, unlock. Each of the
      // 10,000 appends pays for its own lock and commit.
      w.append();
      w.lockRecord();
      w.put("DATE", xb::Value::date(day));
      w.put("TIME", xb::Value::text("10:00:00"));
      w.put("TICKET", xb::Value::text(xb::padLeft(std::to_string(2000000 + i), 10, '0')));
      w.put("GROSS", xb::Value::number(30000.5));
      w.commit();
      w.unlock();
    }
  }
}

void BM_OrdKeyNo(benchmark::State& st) {
  const Data& d = data();
  xb::WorkAreas ws;
  ws.use(d.base, {}, st.range(0) != 0);
  ws.current().setIndex(d.baseNtx);
  xb::WorkArea& w = ws.current();
  w.seek(d.keys[d.keys.size() / 2]);
  auto t0 = std::chrono::steady_clock::now();
  // The first call is timed on its own and reported as first_call_ms; the loop measures only the
  // calls after it.
  w.ordKeyNo();  // the first call counts the keys of every page
  st.counters["first_call_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Then positions all over the order (a skip of 997 moves the cursor cheaply).
  w.goTop();
  for (auto _ : st) {
    // Steps of 997 give about 1003 positions per pass; at eof the cursor wraps back to the top.
    w.skip(997);
    if (w.eof()) w.goTop();
    benchmark::DoNotOptimize(w.ordKeyNo());
  }
}

// The peak memory of a bulk build, measured in a child process of its own.
void BM_BuildPeakMemory(benchmark::State& st) {
  const Data& d = data();
  for (auto _ : st) {
    // The child builds the index, and wait4 returns the child's own ru_maxrss. The peak therefore
    // excludes the parent's table setup. ru_maxrss is in kilobytes, and dividing by 1024 gives MB.
    pid_t p = ::fork();
    if (p == 0) {
      xb::WorkAreas ws;
      ws.use(d.base, {}, true);
      ws.current().createIndex(d.dir + "/mem.ntx", kKey);
      // _exit skips static destructors in the child. Otherwise the child's scratchDir destructor
      // would delete the folder the parent still uses.
      ws.closeAll();
      ::_exit(0);
    }
    int status;
    struct rusage ru;
    ::wait4(p, &status, 0, &ru);
    st.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
  }
}

// Each run is long, so each counts as one iteration with two repetitions.
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_RandomSeeks100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_WalkIndexOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_Pack10Percent)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_Append10kShared)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_OrdKeyNo)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_BuildPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);


}  // namespace
