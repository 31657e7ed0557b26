// Fuzzes the layout files a site keeps beside its tables, through the programs
// that run them: the first byte picks the page ticket, the layout-driven
// report or the column report, the rest is the layout file. Each run prints
// into a PDF file in a scratch folder (the memory file system when there is
// one) over a small installation made once. Whatever a layout holds must end
// in a printed page, a message or the error handler, never a crash, a hang
// or a sanitizer report. Run it with fuzz/lsan.supp (fontconfig's own leaks).
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/settings.h"
#include "data/access.h"
#include "data/tables.h"
#include "errors/handler.h"
#include "kit/messages.h"
#include "layout/ticket.h"
#include "report/columnreport.h"
#include "report/dialog.h"
#include "report/layoutreport.h"
#include "report/ranges.h"
#include "users/rights.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

namespace fs = std::filesystem;

// Every message box answered "No" without a word: the run goes on to its end.
struct QuietMessages : kit::Messages {
  void info(const std::string&, const std::string&) override {}
  void alert(const std::string&, const std::string&) override {}
  bool noYes(const std::string&, const std::string&) override { return false; }
};

// The error dialog answered "Quit", and quitting ends only the run.
struct QuietErrors : errors::Ui {
  errors::Outcome choose(const errors::DialogContent&) override { return errors::Outcome::Quit; }
  void stop(const std::string&) override {}
};

struct Site {
  std::string dir;  // with a trailing slash
  ~Site() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

void put(xb::WorkArea& w, const char* field, const char* utf8) { w.put(field, xb::Value::text(xb::fromUtf8(utf8))); }

void addCode(xb::WorkAreas& ws, const char* alias, const char* code, const char* name) {
  ws.select(alias);
  xb::WorkArea& w = ws.current();
  if (!w.append()) return;
  put(w, "CODE", code);
  put(w, "NAME", name);
  w.commit();
  w.unlock();
}

void addWeighing(xb::WorkAreas& ws, const char* ticket, const char* date, const char* company, double gross,
                 double tare) {
  ws.select("WDATA");
  xb::WorkArea& w = ws.current();
  if (!w.append()) return;
  put(w, "CARTYPE", "TRUCK");
  put(w, "COMPANY", company);
  put(w, "PRODUCT", "RICE");
  put(w, "SUBCON", "S1");
  put(w, "TICKET", ticket);
  put(w, "TIME", "08:30:00");
  put(w, "STAFF", "ADMIN");
  put(w, "REMARK1", "PO-1234");
  w.put("DATE", xb::Value::date(xb::ctod(date)));
  w.put("GROSS", xb::Value::number(gross, 10, 3));
  w.put("TARE", xb::Value::number(tare, 10, 3));
  w.commit();
  w.unlock();
}

const Site& site() {
  static Site s = [] {
    Site x;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/fuzz_layout.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    x.dir = pattern + "/";
    std::ofstream(x.dir + "KALMO.INI", std::ios::binary)
        << "[Main]\r\nName=" << xb::fromUtf8("บริษัท ตาชั่งไทย จำกัด") << "\r\n[Path]\r\nTable=" << x.dir
        << "\r\nExe=" << x.dir << "\r\nWork=" << x.dir << "\r\nBackUp=" << x.dir << "\r\n[Misc]\r\nPrinter=Y\r\n";
    for (const data::TableDef& d : data::allTables()) data::createEmptyTable(d.id, x.dir);
    config::loadSettings(x.dir + "KALMO.INI");  // the folders the tables open from
    xb::WorkAreas ws;
    using T = data::Table;
    for (T t : {T::COMPANY, T::PRODUCT, T::CARTYPE, T::SUBCON, T::REPLIST, T::USERLIST, T::WDATA}) {
      ws.select(0);
      if (!data::openTable(ws, t, false)) std::abort();
    }
    addCode(ws, "COMPANY", "C001", "บริษัท ข้าวทองการเกษตร จำกัด");
    addCode(ws, "COMPANY", "C002", "หจก. มันสำปะหลังไทย");
    addCode(ws, "PRODUCT", "RICE", "ข้าวเปลือก");
    addCode(ws, "CARTYPE", "TRUCK", "รถบรรทุก");
    addCode(ws, "SUBCON", "S1", "กลุ่มหนึ่ง");
    addCode(ws, "USERLIST", "ADMIN", "ผู้ดูแลระบบ");
    addCode(ws, "REPLIST", "D00", "รายงานตามบริษัท");
    addCode(ws, "REPLIST", "R00", "รายงานประจำวัน");
    addWeighing(ws, "0000000001", "15/12/2026", "C001", 30000, 10000);
    addWeighing(ws, "0000000002", "15/12/2026", "C002", 12000, 25000);
    addWeighing(ws, "0000000003", "16/12/2026", "C001", 41230, 12990);
    ws.closeAll();
    return x;
  }();
  return s;
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  static int argc = 1;
  static char arg0[] = "fuzz_layout";
  static char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  static QuietMessages messages;
  kit::setMessages(&messages);
  static QuietErrors errs;
  errors::setUi(&errs);
  errors::setExit([](int) {});
  site();
}

// The settings and the user as every run starts with them: a layout may
// change variables, and the next run must not inherit that.
void freshState(const Site& s) {
  xb::station().closeAll();
  config::loadSettings(s.dir + "KALMO.INI");
  errors::setLogFile(s.dir + "Error.log");
  xb::publics().setText("cUser", "ADMIN ");
  xb::publics().setText("cTrustee", users::allRights());
}

void pageTicket(const Site& s) {
  xb::WorkAreas& ws = xb::station();
  using T = data::Table;
  for (T t : {T::AUDIT, T::COMPANY, T::PRODUCT, T::CARTYPE, T::SUBCON, T::USERLIST, T::WDATA}) {
    ws.select(0);
    if (!data::openTable(ws, t, false)) return;
  }
  ws.select("WDATA");
  ws.current().goTop();
  const std::pair<const char*, const char*> links[] = {
      {"USERLIST", "STAFF"}, {"COMPANY", "COMPANY"}, {"PRODUCT", "PRODUCT"}, {"CARTYPE", "CARTYPE"}, {"SUBCON", "SUBCON"}};
  for (auto [alias, field] : links) ws.find(alias)->seek(ws.current().get(field).str());
  ws.select("WDATA");
  layout::PageTicketOptions o;
  o.pdfPath = s.dir + "out.pdf";
  o.count = false;
  layout::printPageTicket(ws, o);
}

void runReport(const Site& s, bool columns) {
  xb::WorkAreas& ws = xb::station();
  if (!report::openReportTables(ws)) return;
  report::setRangeDefaults(ws);
  xb::publics().set("dDayBeg", xb::Value::date(xb::ctod("01/12/2026")));
  xb::publics().set("dDayEnd", xb::Value::date(xb::ctod("31/12/2026")));
  xb::publics().setText("cRepNam", columns ? "R00" : "D00");
  ws.select("WDATA");
  report::Output o;
  o.kind = report::Output::Kind::Pdf;
  o.path = s.dir + "out.pdf";
  o.dpi = 600;
  o.fullPage = true;
  if (columns)
    report::REPSTART(ws, o);
  else
    report::REPSTART2(ws, o);
  report::releaseRangeVars();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  setUp();
  const Site& s = site();
  const int kind = data[0] % 3;
  static const char* const files[] = {"ticket.txt", "D00.txt", "R00.txt"};
  std::ofstream(s.dir + files[kind], std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  freshState(s);
  // A run-time error (an expression that does not compile or evaluate) goes
  // to the error handler, as the program's event loop hands it there; any
  // other exception is a fault and ends the run.
  try {
    switch (kind) {
      case 0: pageTicket(s); break;
      case 1: runReport(s, false); break;
      default: runReport(s, true); break;
    }
  } catch (const xb::Error& e) {
    errors::handle(e);
  }
  xb::station().closeAll();
  std::error_code ec;
  fs::remove(s.dir + "out.pdf", ec);
  fs::remove(s.dir + "Error.log", ec);
  fs::remove(s.dir + files[kind], ec);
  return 0;
}
