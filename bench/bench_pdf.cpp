// The printer object's PDF writer alone: 100,000 report rows of seven texts
// (a ticket number, date and time, a Thai product name and three right-aligned
// weights, as a layout-driven report prints them) and a rule under each page's
// head, written to a PDF file at 600 dots per inch. What the report engines
// cost around it is measured by bench_report.
//
//   KALMO_BENCH_DIR  folder for the file (default /tmp)
//   KALMO_BENCH_ROWS rows (default 100000)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_env.h"
#include "kit/fonts.h"
#include "kit/printer.h"

namespace {

void app() {
  static QGuiApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_pdf";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)a;
}

std::string out() { return bench::scratchDir("pdf") + "/report.pdf"; }

int rows() {
  const char* n = std::getenv("KALMO_BENCH_ROWS");  // fewer for a quick look
  return n ? std::atoi(n) : 100000;
}

void BM_PdfWriter100kRows(benchmark::State& st) {
  app();
  const QFont body = kit::makeFont("EucrosiaUPC", 0, -64);
  const QFont head = kit::makeFont("EucrosiaUPC", 0, -80, true);
  const QString products[] = {QString::fromUtf8("อ้อย"), QString::fromUtf8("ข้าวเปลือก"),
                              QString::fromUtf8("ทรายก่อสร้าง"), QString::fromUtf8("มันสำปะหลัง"),
                              QString::fromUtf8("ข้าวโพดเลี้ยงสัตว์")};
  const std::string path = out();
  double bytes = 0;
  for (auto _ : st) {
    kit::Printer::Options o;
    o.docName = "BENCH";
    o.target = kit::PrintTarget::PdfFile;
    o.pdfPath = QString::fromStdString(path);
    o.dpi = 600;
    o.fullPage = true;
    kit::Printer p(o);
    const int rowsPerPage = 60;
    for (int r = 0; r < rows(); ++r) {
      const int row = r % rowsPerPage;
      if (row == 0) {
        p.PageEnd();
        p.Say(150, 300, QString::fromUtf8("รายงานการชั่งน้ำหนัก หน้า ") + QString::number(r / rowsPerPage + 1), head);
        p.Line(330, 300, 330, 4700, kit::makePen(3));
      }
      const int y = 400 + row * 100;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%010d", r * 7 + 3);
      p.Say(y, 300, buf, body);
      std::snprintf(buf, sizeof buf, "%02d/%02d/2026", r % 28 + 1, r % 12 + 1);
      p.Say(y, 960, buf, body);
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", r % 24, r % 60, (r * 7) % 60);
      p.Say(y, 1560, buf, body);
      p.Say(y, 1980, products[r % 5], body);
      const int w1 = 10000 + int((r * 7919LL) % 35000), w2 = 8000 + int((r * 104729LL) % 7000);
      auto weight = [&](int v) {
        std::snprintf(buf, sizeof buf, "%d,%03d.000", v / 1000, v % 1000);
        return QString::fromLatin1(buf);
      };
      p.Say(y, 3500, weight(w1), body, kit::Align::Right);
      p.Say(y, 4100, weight(w2), body, kit::Align::Right);
      p.Say(y, 4700, weight(w1 > w2 ? w1 - w2 : w2 - w1), body, kit::Align::Right);
    }
    if (!p.PrintEnd()) st.SkipWithError("the PDF could not be written");
    bytes = double(QFileInfo(QString::fromStdString(path)).size());
  }
  st.counters["pdf_MB"] = bytes / 1e6;
}

}  // namespace

BENCHMARK(BM_PdfWriter100kRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
