// kalmo-admin ticket [--ini FILE] TICKET [--user CODE] [--pdf OUT.pdf]: prints
// a stored weighing's ticket as the weighing screen's print button does for
// that user (default: the first user holding every right), or puts the page
// into a PDF file: a copy for the office, neither counted nor audited.
#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "config/settings.h"
#include "data/tables.h"
#include "errors/handler.h"
#include "layout/serialticket.h"
#include "layout/ticket.h"
#include "offscreen.h"
#include "outfile.h"
#include "site_access.h"
#include "sound/sound.h"
#include "stderr_messages.h"
#include "users/rights.h"
#include "xbase/error.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

constexpr const char* kUsage =
    "[--ini FILE] TICKET [--user CODE] [--pdf OUT.pdf]   print a weighing's ticket";
constexpr const char* kName = "kalmo-admin ticket";

struct Options {
  std::string ini;
  std::string ticket;  // ten digits
  std::string user;
  std::string pdf;
};

bool parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size() && !args[i + 1].empty();
    if (a == "--ini" && hasValue && o.ini.empty()) {
      o.ini = args[++i];
    } else if (a == "--user" && hasValue && o.user.empty()) {
      o.user = args[++i];
    } else if (a == "--pdf" && hasValue && o.pdf.empty()) {
      o.pdf = args[++i];
    } else if (!a.empty() && a[0] != '-' && o.ticket.empty()) {
      o.ticket = a;
    } else {
      return false;
    }
  }
  if (o.ticket.empty() || o.ticket.size() > 10 ||
      o.ticket.find_first_not_of("0123456789") != std::string::npos)
    return false;
  o.ticket = std::string(10 - o.ticket.size(), '0') + o.ticket;
  return true;
}

// A command-line run stays quiet: the tones that start a ticket are not played.
class Silence : public sound::SoundOutput {
 public:
  void play(const sound::Pcm&, bool) override {}
};

// The weighing screen's tables, opened shared in its order.
bool openTables(xb::WorkAreas& ws) {
  using T = data::Table;
  for (T t : {T::AUDIT, T::COMPANY, T::PRODUCT, T::CARTYPE, T::SUBCON, T::USERLIST, T::WDATA}) {
    ws.select(0);
    if (!data::openTable(ws, t, false)) return false;
  }
  return true;
}

// Logs the user in without a password (the administrator runs this command on
// the installation's own files): the named user, else the first one holding
// rights 1 to 9.
bool logIn(xb::WorkAreas& ws, const std::string& code) {
  xb::WorkArea& u = *ws.find("USERLIST");
  bool found = false;
  if (!code.empty()) {
    found = u.seek(xb::padRight(xb::upper(xb::fromUtf8(code)), 6));
  } else {
    for (u.goTop(); !u.eof() && !found; u.skip()) {
      const xb::Bytes t = u.get("TRUSTEE").str();
      found = true;
      for (int pos = 1; pos <= 9; ++pos) found = found && users::granted(t, pos);
      if (found) break;
    }
  }
  if (!found) {
    std::fprintf(stderr, "%s: %s\n", kName,
                 code.empty() ? "no user holds every right; name one with --user"
                              : ("no user " + code).c_str());
    return false;
  }
  xb::Publics& p = xb::publics();
  p.setText("cUser", u.get("CODE").str());
  p.setText("cStaff", u.get("NAME").str());
  p.setText("cTrustee", u.get("TRUSTEE").str());
  return true;
}

// Makes the weighing with the ticket number current (the newest when several
// weighing types number their tickets separately) and positions the code
// tables on its codes, as the weighing screen's display does.
bool findWeighing(xb::WorkAreas& ws, const std::string& ticket) {
  xb::WorkArea& w = *ws.find("WDATA");
  uint32_t hit = 0;
  int count = 0;
  for (w.goTop(); !w.eof(); w.skip())
    if (w.get("TICKET").str() == ticket) hit = w.recno(), ++count;
  if (!hit) {
    std::fprintf(stderr, "%s: no weighing with ticket %s\n", kName, ticket.c_str());
    return false;
  }
  if (count > 1)
    std::fprintf(stderr, "%s: %d weighings carry ticket %s; the newest is printed\n", kName, count,
                 ticket.c_str());
  w.go(hit);
  const std::pair<const char*, const char*> links[] = {{"USERLIST", "STAFF"},
                                                       {"COMPANY", "COMPANY"},
                                                       {"PRODUCT", "PRODUCT"},
                                                       {"CARTYPE", "CARTYPE"},
                                                       {"SUBCON", "SUBCON"}};
  for (auto [alias, field] : links) ws.find(alias)->seek(w.get(field).str());
  ws.select("WDATA");
  return true;
}

bool haveDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform == "offscreen" || platform == "minimal") return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runTicket(const std::vector<std::string>& args) {
  Options o;
  if (!parse(args, o)) {
    std::fprintf(stderr, "usage: kalmo-admin ticket %s\n", kUsage);
    return 2;
  }
  try {
    config::loadSettings(o.ini, true);
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "%s: %s%s%s\n", kName, e.description.c_str(), e.operation.empty() ? "" : ": ",
                 e.operation.c_str());
    return 1;
  }
  const int serialPort = int(layout::settingNumber("cBarcode"));
  const bool preview = o.pdf.empty() && serialPort == 0 &&
                       !config::switchIs(xb::publics().text("cPrinter"), 'Y');
  if (preview && !haveDisplay()) {
    std::fprintf(stderr,
                 "%s: Misc/Printer is not Y, so the ticket would open in a preview, which needs "
                 "a display; use --pdf for a file\n",
                 kName);
    return 1;
  }
  // The PDF is written beside OUT and renamed over it when whole; nothing but
  // a regular file is replaced.
  std::unique_ptr<admin::OutFile> outFile;
  if (!o.pdf.empty()) {
    outFile = std::make_unique<admin::OutFile>(std::filesystem::absolute(o.pdf).string());
    if (!outFile->error().empty()) {
      std::fprintf(stderr, "%s: %s\n", kName, outFile->error().c_str());
      return 1;
    }
  }
  // A run-time error's quit ends the run, not the process, so that the
  // temporary file goes.
  errors::setExit([](int) {});
  struct ExitBack {
    ~ExitBack() { errors::setExit({}); }
  } exitBack;
  // Printing needs a GUI application; without a preview the offscreen platform will do.
  QTemporaryDir runtime;
  if (!preview) admin::useOffscreenPlatform(runtime);
  static int argc = 1;
  static char arg0[] = "kalmo-admin";
  static char* argv[] = {arg0, nullptr};
  QApplication qapp(argc, argv);
  admin::StderrMessages messages(kName, true);
  Silence silence;
  sound::setSoundOutput(&silence);

  xb::WorkAreas& ws = xb::station();
  // A copy into a file only reads the site, so an account that may only read
  // it can make one. Printing counts the print and audits it: that needs
  // write access, and the opens say so when it is missing.
  admin::SiteAccess access;
  if (!o.pdf.empty()) access.apply();
  bool ok = false;
  try {
    if (openTables(ws) && logIn(ws, o.user) && findWeighing(ws, o.ticket)) {
      if (!o.pdf.empty()) {
        layout::PageTicketOptions p;
        p.pdfPath = outFile->temp();
        p.count = false;
        ok = layout::printPageTicket(ws, p) && outFile->written();
        if (ok && !outFile->commit()) {
          std::fprintf(stderr, "%s: %s\n", kName, outFile->error().c_str());
          ok = false;
          messages.shown++;
        }
        if (!ok && messages.shown == 0)
          std::fprintf(stderr, "%s: %s could not be written\n", kName, o.pdf.c_str());
      } else if (serialPort != 0) {
        ok = layout::sendSerialTicket(ws);
        if (!ok) std::fprintf(stderr, "%s: nothing was sent to the serial ticket printer\n", kName);
      } else {
        ok = layout::printPageTicket(ws);
        if (ok && preview) qapp.exec();  // until the preview window is closed
      }
    }
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "%s: %s%s%s\n", kName, e.description.c_str(), e.operation.empty() ? "" : ": ",
                 e.operation.c_str());
    ok = false;
  }
  ws.closeAll();
  sound::setSoundOutput(nullptr);
  return ok ? 0 : 1;
}

admin::Registrar reg("ticket", kUsage, runTicket);

}  // namespace
