// kalmo-admin report: runs a report as the report dialog would, with its
// default ranges changed from the command line, into a PDF, CSV or XLSX file
// instead of the preview. Sites run it from a scheduler to mail a daily report.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "config/settings.h"
#include "errors/handler.h"
#include "offscreen.h"
#include "outfile.h"
#include "report/dialog.h"
#include "report/ranges.h"
#include "report_db.h"
#include "site_access.h"
#include "stderr_messages.h"
#include "users/rights.h"
#include "xbase/date.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

constexpr const char* kUsage =
    "[--ini FILE] CODE [--user CODE] [--from DD/MM/YYYY] [--to DD/MM/YYYY]\n"
    "         [--set NAME=VALUE]... (--pdf OUT | --csv OUT | --xlsx OUT)   run a report into a file\n"
    "         [--db CONNINFO [--site NAME]...]   over the head-office database (all sites by default)\n"
    "         exit status: 0 written, 1 failed (OUT left as it was), 2 wrong arguments,\n"
    "         3 no weighing in the ranges (the empty report is written)";

// The exit status of a report without a weighing in its ranges: a scheduler
// that mails the report can tell it apart and skip the mail.
constexpr int kEmptyReport = 3;

int usage(const std::string& why = {}) {
  if (!why.empty()) std::fprintf(stderr, "kalmo-admin report: %s\n", why.c_str());
  std::fprintf(stderr, "usage: kalmo-admin report %s\n", kUsage);
  return 2;
}

struct Options {
  std::string ini, code, user, from, to;
  std::vector<std::pair<std::string, std::string>> sets;  // NAME, VALUE (UTF-8)
  report::Output out;
  int outputs = 0;
};

std::string parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      into = args[++i];
      return true;
    };
    auto output = [&](report::Output::Kind k) {
      ++o.outputs;
      o.out.kind = k;
      return value(o.out.path);
    };
    bool ok = true;
    if (a == "--ini") ok = value(o.ini);
    else if (a == "--user") ok = value(o.user);
    else if (a == "--from") ok = value(o.from);
    else if (a == "--to") ok = value(o.to);
    else if (a == "--pdf") ok = output(report::Output::Kind::Pdf);
    else if (a == "--csv") ok = output(report::Output::Kind::Csv);
    else if (a == "--xlsx") ok = output(report::Output::Kind::Xlsx);
    else if (a == "--set") {
      std::string s;
      ok = value(s);
      const size_t eq = s.find('=');
      if (!ok || eq == std::string::npos || eq == 0) return "--set needs NAME=VALUE";
      o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (o.code.empty()) {
      o.code = a;
    } else {
      return "one report code only";
    }
    if (!ok) return a + " needs a value";
  }
  if (o.code.empty()) return "no report code";
  if (o.outputs != 1) return "name one output: --pdf, --csv or --xlsx";
  return {};
}

bool dateArg(const std::string& text, xb::Date& d) {
  d = xb::ctod(text);
  return !d.blank() && text.size() == 10;
}

// Applies --from, --to and --set to the range variables; "" when all were
// valid, else what was wrong.
std::string applyRanges(const Options& o) {
  xb::Publics& p = xb::publics();
  xb::Date d;
  if (!o.from.empty()) {
    if (!dateArg(o.from, d)) return "--from needs a date DD/MM/YYYY";
    p.set("dDayBeg", xb::Value::date(d));
  }
  if (!o.to.empty()) {
    if (!dateArg(o.to, d)) return "--to needs a date DD/MM/YYYY";
    p.set("dDayEnd", xb::Value::date(d));
  }
  for (const auto& [name, value] : o.sets) {
    const report::RangeVar* v = nullptr;
    for (const report::RangeVar& r : report::rangeVars())
      if (xb::iequals(r.name, name)) v = &r;
    if (!v || xb::iequals(name, "cRepNam")) return "--set: " + name + " is not a range of the report dialog";
    if (v->width == 0) {
      if (!dateArg(value, d)) return "--set " + name + " needs a date DD/MM/YYYY";
      p.set(v->name, xb::Value::date(d));
      continue;
    }
    std::string text = xb::fromUtf8(value);
    if (xb::iequals(name, "cEject")) {
      text = xb::upper(text);
      if (!report::ejectValid(text)) return "--set cEject takes Y or N";
    }
    // As the dialog's entries hold them: blank-filled to the entry's width.
    p.setText(v->name, xb::padRight(text, size_t(v->width)));
  }
  return {};
}

// The user the report runs for: the one named, or the first with every right.
bool setUser(xb::WorkAreas& ws, const std::string& wanted) {
  xb::WorkArea* u = ws.find("Userlist");
  if (!u) return false;
  const std::string code = xb::upper(xb::fromUtf8(wanted));
  bool found = false;
  if (!code.empty()) {
    found = u->seek(xb::padRight(code, size_t(u->field(0).len)));
  } else {
    for (u->goTop(); !u->eof(); u->skip(1))
      if (u->get("TRUSTEE").str() == users::allRights()) {
        found = true;
        break;
      }
  }
  if (!found) return false;
  xb::Publics& p = xb::publics();
  p.setText("cUser", u->get("CODE").str());
  p.setText("cStaff", u->get("NAME").str());
  p.setText("cTrustee", u->get("TRUSTEE").str());
  return true;
}

int runReport(const std::vector<std::string>& args) {
  if (admin::reportWantsDb(args)) return admin::runReportFromDb(args, runReport);
  Options o;
  if (std::string why = parse(args, o); !why.empty()) return usage(why);
  const std::string code = xb::upper(xb::fromUtf8(o.code));
  const bool layoutDriven = xb::upperChar(code[0]) == 'D';
  if (layoutDriven && o.out.kind != report::Output::Kind::Pdf) {
    std::fprintf(stderr, "kalmo-admin report: %s is a layout-driven report: it is written as PDF only (--pdf)\n",
                 o.code.c_str());
    return 2;
  }
  o.out.dpi = 600;        // as the weigh ticket's copy
  o.out.fullPage = true;  // the whole sheet is printable
  o.out.path = std::filesystem::absolute(o.out.path).string();
  // Written beside OUT and renamed over it only when whole: a failed run
  // leaves no broken file, and nothing but a regular file is replaced.
  admin::OutFile outFile(o.out.path);
  if (!outFile.error().empty()) {
    std::fprintf(stderr, "kalmo-admin report: %s\n", outFile.error().c_str());
    return 1;
  }
  o.out.path = outFile.temp();

  // Fonts and the PDF writer need a GUI application.
  QTemporaryDir runtime;
  admin::useOffscreenPlatform(runtime);
  const auto app = admin::guiApplication();

  admin::StderrMessages msgs("kalmo-admin report", false);
  // A run-time error's quit ends the run, not the process, so that the
  // temporary file goes and the status says so.
  bool quit = false;
  errors::setExit([&quit](int) { quit = true; });
  struct ExitBack {
    ~ExitBack() { errors::setExit({}); }
  } exitBack;
  long selected = -1;
  xb::WorkAreas& ws = xb::station();
  admin::SiteAccess access;  // before the tables, after them the work folder goes
  try {
    config::loadSettings(o.ini, true);
    access.apply();
    if (!report::openReportTables(ws)) return 1;
    if (!setUser(ws, o.user)) {
      std::fprintf(stderr, "kalmo-admin report: %s\n",
                   o.user.empty() ? "no user holds every right; name one with --user"
                                  : ("no user " + o.user).c_str());
      return 1;
    }
    report::setRangeDefaults(ws);
    if (std::string why = applyRanges(o); !why.empty()) return usage(why);
    xb::WorkArea& list = *ws.find("Replist");
    if (!list.seek(xb::padRight(code, size_t(list.field(0).len)))) {
      std::fprintf(stderr, "kalmo-admin report: no report %s in the report list\n", o.code.c_str());
      return 1;
    }
    xb::publics().setText("cRepNam", list.get("CODE").str());
    ws.select("WDATA");
    selected = report::runChosenReport(ws, o.out);
    report::releaseRangeVars();
    ws.closeAll();
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "kalmo-admin report: %s: %s\n", xb::toUtf8(e.description).c_str(),
                 xb::toUtf8(e.fileName.empty() ? e.operation : e.fileName).c_str());
    return 1;
  }
  if (quit || selected < 0 || (selected > 0 && !outFile.written())) {
    if (msgs.shown == 0 && !quit) std::fprintf(stderr, "kalmo-admin report: nothing was written\n");
    return 1;
  }
  // An empty report is written when the engine made one (a page head).
  if (outFile.written() && !outFile.commit()) {
    std::fprintf(stderr, "kalmo-admin report: %s\n", outFile.error().c_str());
    return 1;
  }
  return selected == 0 ? kEmptyReport : 0;
}

admin::Registrar reg("report", kUsage, runReport);

}  // namespace
