// The reports on a weighing table of 1,000,000 records: the layout-driven
// report of 100,000 selected weighings and of the whole table, and the column
// report of 100,000 weighings, each into a PDF file; the process's peak memory
// while each runs (it should not grow with the report's size: pages are
// written as they end), and the same reports over 10,000 weighings.
//
//   KALMO_BENCH_DIR  folder for the files (default /tmp)
//   KALMO_BENCH_RECS record count (default 1000000)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_env.h"
#include "config/settings.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "report/columnreport.h"
#include "report/dialog.h"
#include "report/layoutreport.h"
#include "report/ranges.h"
#include "xbase/date.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

uint32_t recs() { return bench::recs(1000000u); }

constexpr int kDays = 1800;  // the weighings spread evenly over these days from 2020-01-01

// The company report of the demo installation, and a day-by-day column report.
const char* kCompanyReport =
    "I    INDEX       WDATA->COMPANY+DTOS(WDATA->DATE)+WDATA->TIME\r\n"
    "I    GROUP       WDATA->COMPANY\r\n"
    "I    BLOCK       WDATA->COMPANY\r\n"
    "H LF SAYC3 00363 chLine\r\n"
    "H NF SAYL1 00725 \"Page \"+LTRIM(STR(nPage))\r\n"
    "H LH LINE2 00000 00725\r\n"
    "G NA       00100 ALLTRIM(WDATA->COMPANY)+\"  \"+ALLTRIM(COMPANY->NAME)\r\n"
    "G LF SAYR2 00000 cDName[1]\r\n"
    "D LF SAYR1 00000 WDATA->TICKET\r\n"
    "D NF SAYR1 00110 DTOC(WDATA->DATE)\r\n"
    "D NF SAYR1 00210 WDATA->TIME\r\n"
    "D NF SAYR1 00280 PRODUCT->NAME\r\n"
    "D NF SAYL1 00520 TRANSFORM(WDATA->GROSS,\"999,999.999\")\r\n"
    "D NF SAYL1 00620 TRANSFORM(WDATA->TARE,\"999,999.999\")\r\n"
    "D NF SAYL1 00725 TRANSFORM(nNet,\"999,999.999\")\r\n"
    "D SM       00100 nNet\r\n"
    "S LF SAYR2 00050 cDName[1]+\"  \"+LTRIM(STR(nSum))\r\n"
    "S NF SAYL2 00725 TRANSFORM(cSum[1],\"99,999,999.999\")\r\n"
    "T LF SAYL3 00725 TRANSFORM(cTot[1],\"99,999,999.999\")\r\n";
const char* kDailyReport =
    "INDEX DTOS(DATE)+TIME+TICKET\r\nGROUP DTOS(DATE)\r\nGHEAD DTOC(DATE)\r\nGFOOT Day\r\n"
    "CT 01 Ticket\r\nCD101 TICKET\r\nCT 02 Time\r\nCD102 TIME\r\nCT 03 Company\r\nCD103 COMPANY->NAME\r\n"
    "CSZ03 20\r\nCT 04 Gross\r\nCD205 GROSS\r\nCT 05 Tare\r\nCD206 TARE\r\nCT 06 Net\r\nCD307 ABS(GROSS-TARE)\r\n";

struct Site {
  std::string dir;
};

void fillCodes(data::Table t, const std::string& folder, const char* prefix, int n) {
  xb::WorkAreas ws;
  const data::TableDef& d = data::tableDef(t);
  ws.use(folder + d.name, d.alias, true);
  ws.current().setIndex(folder + d.indexName + ".NTX");
  for (int i = 0; i < n; ++i) {
    ws.current().append();
    ws.current().put("CODE", xb::Value::text(prefix + std::to_string(i)));
    ws.current().put("NAME", xb::Value::text("Name of " + std::string(prefix) + std::to_string(i)));
  }
  ws.current().commit();
}

// Fonts and the PDF writer need a GUI application; offscreen needs no display.
void guiApp() {
  static int argc = 1;
  static char arg0[] = "bench_report";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

// A report that cannot run says why on standard error and ends the run: its
// timing would mean nothing.
class StderrMessages : public kit::Messages {
 public:
  void info(const std::string& text, const std::string&) override { say(text); }
  void alert(const std::string& text, const std::string&) override { say(text); }
  bool noYes(const std::string& text, const std::string&) override {
    say(text);
    return false;
  }

 private:
  static void say(const std::string& text) { std::fprintf(stderr, "bench_report: %s\n", text.c_str()); }
};

void mustRun(long n, const char* code) {
  if (n >= 0) return;
  std::fprintf(stderr, "bench_report: report %s did not run\n", code);
  std::exit(1);
}

// An installation whose weighing table is written straight to the file.
const Site& site() {
  guiApp();
  static StderrMessages messages;
  kit::setMessages(&messages);
  static Site s = [] {
    Site x;
    x.dir = bench::scratchDir("report");
    const std::string f = x.dir + "/";
    std::ofstream(x.dir + "/KALMO.INI") << "[Main]\r\nName=Weighbridge\r\n[Path]\r\nTable=" << f << "\r\nExe=" << f
                                        << "\r\nWork=" << f << "\r\nBackUp=" << f << "\r\n[Misc]\r\nPrnFac=4\r\n";
    for (const data::TableDef& d : data::allTables()) data::createEmptyTable(d.id, f);
    fillCodes(data::Table::COMPANY, f, "C", 300);
    fillCodes(data::Table::PRODUCT, f, "P", 50);
    fillCodes(data::Table::CARTYPE, f, "TYPE", 7);
    fillCodes(data::Table::REPLIST, f, "D0", 1);
    std::ofstream(x.dir + "/D00.txt") << kCompanyReport;
    std::ofstream(x.dir + "/R00.txt") << kDailyReport;

    const std::string base = xb::resolvePath(f + "WData.DBF");
    xb::OsFile file;
    file.open(base, true);
    const size_t hdr = 32 + 32 * 14 + 2, rl = 155;
    const uint32_t n = recs();
    std::mt19937 rng(42);
    std::string buf;
    uint64_t at = hdr;
    const int32_t first = xb::dateFromYmd(2020, 1, 1).jd;
    for (uint32_t i = 1; i <= n; ++i) {
      std::string r(rl, ' ');
      auto put = [&](size_t off, const std::string& v) { std::memcpy(&r[off], v.data(), v.size()); };
      put(1, "TYPE" + std::to_string(i % 7));
      put(11, "C" + std::to_string(rng() % 300));
      put(21, "P" + std::to_string(rng() % 50));
      put(101, xb::padLeft(std::to_string(i), 10, '0'));
      put(111, xb::dtos(xb::Date{first + int32_t(uint64_t(i - 1) * kDays / n)}));
      char t[16];
      std::snprintf(t, sizeof t, "%02u:%02u:%02u", unsigned(rng() % 24), unsigned(rng() % 60), unsigned(rng() % 60));
      put(119, t);
      put(127, xb::padLeft("32345.678", 10));
      put(137, xb::padLeft("12345.678", 10));
      put(147, "ADMIN");
      buf += r;
      if (buf.size() >= rl * 10000 || i == n) {
        file.write(at, buf.data(), buf.size());
        at += buf.size();
        buf.clear();
      }
    }
    const char eof = 0x1a;
    file.write(at, &eof, 1);
    // The record count in the header.
    unsigned char cnt[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    file.write(4, cnt, 4);
    file.close();
    xb::WorkAreas ws;
    ws.use(base, "WDATA", true);
    ws.current().createIndex(f + "WData.NTX", data::tableDef(data::Table::WDATA).key);
    ws.closeAll();
    return x;
  }();
  return s;
}

// Opens the tables as the report dialog does, with the dates covering
// `fraction` of the weighings (from the first day).
void prepare(double fraction) {
  const Site& s = site();
  xb::station().closeAll();
  config::loadSettings(s.dir + "/KALMO.INI");
  xb::publics().setText("cUser", "ADMIN");
  report::openReportTables(xb::station());
  report::setRangeDefaults(xb::station());
  const int32_t first = xb::dateFromYmd(2020, 1, 1).jd;
  xb::publics().set("dDayBeg", xb::Value::date(xb::Date{first}));
  xb::publics().set("dDayEnd", xb::Value::date(xb::Date{first + int32_t(kDays * fraction) - 1}));
  xb::station().select("WDATA");
}

// The process's peak resident memory since the last resetPeak() (VmHWM), so
// that building the table beforehand does not hide what a report takes.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  struct rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

report::Output pdf(const char* name) {
  report::Output o;
  o.kind = report::Output::Kind::Pdf;
  o.path = site().dir + "/" + name;
  o.dpi = 600;
  o.fullPage = true;
  return o;
}

void layoutReport(benchmark::State& st, double fraction) {
  long n = 0;
  for (auto _ : st) {
    st.PauseTiming();
    prepare(fraction);
    xb::publics().setText("cRepNam", "D00");
    resetPeak();
    st.ResumeTiming();
    const long done = report::REPSTART2(xb::station(), pdf("d.pdf"));
    st.PauseTiming();
    mustRun(done, "D00");
    n = long(std::filesystem::file_size(site().dir + "/d.pdf"));
    xb::station().closeAll();
    st.ResumeTiming();
  }
  st.counters["pdf_MB"] = double(n) / 1e6;
  st.counters["peak_MB"] = peakMB();
}

void BM_LayoutReport10k(benchmark::State& st) { layoutReport(st, 0.01); }
void BM_LayoutReport100k(benchmark::State& st) { layoutReport(st, 0.1); }
void BM_LayoutReportWholeTable(benchmark::State& st) { layoutReport(st, 1.0); }

void columnReport(benchmark::State& st, double fraction) {
  for (auto _ : st) {
    st.PauseTiming();
    prepare(fraction);
    xb::publics().setText("cRepNam", "R00");
    resetPeak();
    st.ResumeTiming();
    const long done = report::REPSTART(xb::station(), pdf("r.pdf"));
    st.PauseTiming();
    mustRun(done, "R00");
    xb::station().closeAll();
    st.ResumeTiming();
  }
  st.counters["peak_MB"] = peakMB();
}

void BM_ColumnReport10k(benchmark::State& st) { columnReport(st, 0.01); }
void BM_ColumnReport100k(benchmark::State& st) { columnReport(st, 0.1); }

BENCHMARK(BM_LayoutReport10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ColumnReport10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LayoutReport100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ColumnReport100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LayoutReportWholeTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);


}  // namespace
