// The head-office sync of a site of 1,000,000 weighings into a private
// PostgreSQL server, each step through the built kalmo-admin as a timer runs
// it: the first sync, a re-run with nothing changed, a run after 1,000 new
// weighings and 20 corrections; then a group report of 100,000 weighings from
// the database into a PDF file. Each step's peak memory (the child's maximum
// resident size) is reported beside its time, and so is the processor time of
// kalmo-admin and of the server (its backends and helpers): on a shared,
// busy machine the wall time says more about the neighbours than about us.
//
//   KALMO_BENCH_DIR  folder for the files (default /tmp)
//   KALMO_BENCH_RECS record count of the big site (default 1000000)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_env.h"
#include "pgserver.h"
#include "xbase/date.h"
#include "xbase/workarea.h"

namespace {

struct Child {
  double seconds = -1, cpuSeconds = 0, serverCpuSeconds = 0;
  long maxRssKb = 0;
  int status = -1;
};

// Processor time (user + system, seconds) of one process from /proc: its own,
// or (children) that of its children it has waited for.
double procCpu(long pid, bool children) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream f(stat.substr(close + 2));
  std::string v[15];
  for (std::string& x : v) f >> x;
  // After the name: state is field 3, utime 14, stime 15, cutime 16, cstime 17.
  const int at = children ? 13 : 11;
  return (std::stod(v[at]) + std::stod(v[at + 1])) / double(::sysconf(_SC_CLK_TCK));
}

// The server's processor time so far: the postmaster's finished children
// (each connection's backend) and its helpers still running.
double serverCpu(const std::string& dir) {
  std::ifstream pidFile(dir + "/data/postmaster.pid");
  long pm = 0;
  if (!(pidFile >> pm)) return 0;
  double t = procCpu(pm, true);
  std::ifstream kids("/proc/" + std::to_string(pm) + "/task/" + std::to_string(pm) + "/children");
  for (long k; kids >> k;) t += procCpu(k, false);
  return t;
}

std::string serverDir;  // of the private server, once it runs

// Runs kalmo-admin with the arguments (quoted for the shell), its output dropped.
Child admin(const std::string& args) {
  const std::string cmd = std::string("exec '") + KALMO_ADMIN + "' " + args + " >/dev/null 2>&1";
  const double server0 = serverDir.empty() ? 0 : serverCpu(serverDir);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  Child c;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  c.maxRssKb = ru.ru_maxrss;
  c.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  if (!serverDir.empty()) {
    ::usleep(200000);  // the backend ends just after the client
    c.serverCpuSeconds = serverCpu(serverDir) - server0;
  }
  c.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return c;
}

struct Setup {
  testutil::PgServer server{""};  // the server's own settings: durable commits
  std::string dir = bench::scratchDir("sync");
  std::string big = dir + "/big", group = dir + "/group";
  std::string db;
  bool ok = false;

  // A new installation with n weighings written straight into its table.
  static bool site(const std::string& d, uint32_t n) {
    if (admin("init '" + d + "'").status != 0) return false;
    xb::WorkAreas ws;
    ws.select(1);
    if (!ws.use(d + "/WData", "WDATA", true)) return false;
    xb::WorkArea& w = ws.current();
    std::mt19937 rnd(7);
    const char* companies[] = {"C001", "C002", "C003", "C004", "C005"};
    const char* products[] = {"CANE", "CASSAVA", "CORN", "RICE", "SAND"};
    std::string batch, rec;
    const std::string blank = w.blankRecord();
    for (uint32_t i = 0; i < n; ++i) {
      rec = blank;
      char text[32];
      w.putField(rec, 0, xb::Value::text(i % 2 ? "IN" : "OUT"));
      w.putField(rec, 1, xb::Value::text(companies[rnd() % 5]));
      w.putField(rec, 2, xb::Value::text(products[rnd() % 5]));
      w.putField(rec, 3, xb::Value::text("G01"));
      std::snprintf(text, sizeof text, "PO-%u", 10000 + rnd() % 90000);
      w.putField(rec, 4, xb::Value::text(text));
      std::snprintf(text, sizeof text, "%010u", i + 1);
      w.putField(rec, 7, xb::Value::text(text));
      w.putField(rec, 8, xb::Value::date(xb::Date{xb::ctod("01/01/2020").jd + int32_t(i / (n / 1800 + 1))}));
      std::snprintf(text, sizeof text, "%02u:%02u:%02u", 7 + rnd() % 11, rnd() % 60, rnd() % 60);
      w.putField(rec, 9, xb::Value::text(text));
      const double tare = 8000 + rnd() % 7000;
      w.putField(rec, 10, xb::Value::number(tare + 5000 + rnd() % 25000, 10, 3));
      w.putField(rec, 11, xb::Value::number(tare, 10, 3));
      w.putField(rec, 12, xb::Value::text("ADMIN"));
      w.putField(rec, 13, xb::Value::number(1, 2, 0));
      batch += rec;
      if (batch.size() > (1 << 20)) {
        w.appendRecord(batch);
        batch.clear();
      }
    }
    if (!batch.empty()) w.appendRecord(batch);
    w.createIndex(d + "/WData.NTX", bench::kKey);
    ws.closeAll();
    return true;
  }

  Setup() {
    if (!server.ok()) {
      std::fprintf(stderr, "bench_sync: %s\n", server.why().c_str());
      return;
    }
    serverDir = server.dir();
    ok = server.createDb("hq") && site(big, bench::recs(1000000u)) && site(group, 100000);
    db = server.conninfo("hq");
  }
  std::string sync(const std::string& site, const char* name) const {
    return "sync --ini '" + site + "/KALMO.INI' --site " + name + " --db '" + db + "'";
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void report(benchmark::State& state, const Child& c) {
  if (c.status != 0) state.SkipWithError("kalmo-admin failed");
  state.SetIterationTime(c.seconds);
  state.counters["peak_MB"] = double(c.maxRssKb) / 1024.0;
  state.counters["cpu_s"] = c.cpuSeconds;
  state.counters["server_cpu_s"] = c.serverCpuSeconds;
}

void BM_FirstSync(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("no server or site");
  for (auto _ : state) report(state, admin(s.sync(s.big, "big")));
}

void BM_ReRunNothingChanged(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("no server or site");
  for (auto _ : state) report(state, admin(s.sync(s.big, "big")));
}

void BM_Run1000New20Corrections(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("no server or site");
  for (auto _ : state) {
    {
      xb::WorkAreas ws;
      ws.select(1);
      ws.use(s.big + "/WData", "WDATA");
      xb::WorkArea& w = ws.current();
      w.setIndex(s.big + "/WData.NTX");
      const uint32_t n = w.recCount();
      for (uint32_t k = 0; k < 20; ++k) {
        w.go(1 + k * (n / 20));
        w.lockRecord();
        w.put("GROSS", xb::Value::number(40000 + k, 10, 3));
        w.commit();
        w.unlock();
      }
      for (int k = 0; k < 1000; ++k) {
        w.append();
        w.put("TICKET", xb::Value::text(std::to_string(9000000000LL + k)));
        w.put("DATE", xb::Value::date(xb::ctod("01/01/2026")));
        w.put("GROSS", xb::Value::number(30000, 10, 3));
        w.commit();
        w.unlock();
      }
    }
    report(state, admin(s.sync(s.big, "big")));
  }
}

void BM_GroupReport100000ToPdf(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) return state.SkipWithError("no server or site");
  if (admin(s.sync(s.group, "group")).status != 0) return state.SkipWithError("sync failed");
  for (auto _ : state)
    report(state, admin("report --ini '" + s.group + "/KALMO.INI' --db '" + s.db +
                        "' --site group D01 --from 01/01/2000 --to 31/12/2099 --pdf '" + s.dir + "/group.pdf'"));
}

BENCHMARK(BM_FirstSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReRunNothingChanged)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run1000New20Corrections)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupReport100000ToPdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
