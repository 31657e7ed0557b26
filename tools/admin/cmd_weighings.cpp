// kalmo-admin backup | delete | restore: the backup, range delete and restore
// of weighings that the file-maintenance menu offers, for a scheduler (a
// nightly backup from a timer). The same operations and the same guards as
// the dialogs: the backup refuses a target that is a table or index of the
// site or a file in use, delete and restore need the weighing table alone.
// Counts go to standard output; refusals and errors to standard error with
// exit status 1; a wrong command line gives the usage and status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "config/settings.h"
#include "data/access.h"
#include "data/tables.h"
#include "maint/weighings.h"
#include "xbase/date.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace {

constexpr double kLimit = 5.0;  // seconds to wait for the weighing table
constexpr const char* kWeighingKey = "dtos(wdata->date)+wdata->time+wdata->ticket";

struct Options {
  std::string ini, from, to, file;
  bool yes = false;
};

// Parses [--ini FILE] and the options `allowed` names ("from", "to", "yes"),
// with at most one operand. "" when valid, else what was wrong.
std::string parse(const std::vector<std::string>& args, bool wantRange, bool wantYes, bool wantFile,
                  Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size() || args[i + 1].empty() || !into.empty()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--ini") {
      if (!value(o.ini)) return "--ini needs a file";
    } else if (wantRange && a == "--from") {
      if (!value(o.from)) return "--from needs a date";
    } else if (wantRange && a == "--to") {
      if (!value(o.to)) return "--to needs a date";
    } else if (wantYes && a == "--yes") {
      o.yes = true;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (wantFile && o.file.empty()) {
      o.file = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  if (wantRange && (o.from.empty() || o.to.empty())) return "name the range with --from and --to";
  if (wantFile && o.file.empty()) return "name the file";
  return {};
}

bool dateArg(const std::string& text, xb::Date& d) {
  d = xb::ctod(text);
  return !d.blank() && text.size() == 10;
}

int usage(const char* cmd, const char* text, const std::string& why) {
  std::fprintf(stderr, "kalmo-admin %s: %s\nusage: kalmo-admin %s %s\n", cmd, why.c_str(), cmd, text);
  return 2;
}

int fail(const char* cmd, const std::string& why) {
  std::fprintf(stderr, "kalmo-admin %s: %s\n", cmd, why.c_str());
  return 1;
}

std::string drive(const char* var) { return xb::alltrim(xb::publics().text(var)); }

// Reads the settings and the range; "" when both are good.
std::string setUp(const Options& o, bool range, xb::Date& from, xb::Date& to) {
  try {
    config::loadSettings(o.ini);
  } catch (const xb::Error& e) {
    return e.description;
  }
  if (range) {
    if (!dateArg(o.from, from)) return "--from needs a date DD/MM/YYYY";
    if (!dateArg(o.to, to)) return "--to needs a date DD/MM/YYYY";
    if (from > to) return "--from is after --to";
  }
  return {};
}

// Opens the weighing table (alone or shared) with its index in ws; the index
// is built when it is missing. "" when open, else why not.
std::string openWeighings(xb::WorkAreas& ws, bool alone) {
  const data::TableDef& d = data::tableDef(data::Table::WDATA);
  const std::string base = drive(d.folderVar) + d.name;
  if (!xb::fileExists(xb::resolvePath(base + ".DBF"))) return "no weighing table " + base + ".DBF";
  ws.select(0);
  if (!data::NET_USE(ws, base, alone, kLimit, "WDATA"))
    return alone ? "the weighing table is in use by another station (this command needs it alone)"
                 : "the weighing table is held by another station";
  const std::string ntx = drive(d.folderVar) + d.indexName + ".NTX";
  xb::WorkArea& w = ws.current();
  if (!xb::fileExists(xb::resolvePath(ntx)))
    w.createIndex(ntx, kWeighingKey);
  else
    w.setIndex(ntx);
  return {};
}

std::string engineError(const xb::Error& e) {
  std::string s = e.description;
  if (!e.operation.empty()) s += ": " + e.operation;
  return s;
}

constexpr const char* kBackupUsage = "[--ini FILE] --from DD/MM/YYYY --to DD/MM/YYYY OUT.dbf";
constexpr const char* kDeleteUsage = "[--ini FILE] --from DD/MM/YYYY --to DD/MM/YYYY --yes";
constexpr const char* kRestoreUsage = "[--ini FILE] BACKUP.dbf";

int runBackup(const std::vector<std::string>& args) {
  Options o;
  if (std::string why = parse(args, true, false, true, o); !why.empty()) return usage("backup", kBackupUsage, why);
  xb::Date from, to;
  if (std::string why = setUp(o, true, from, to); !why.empty()) return fail("backup", why);
  try {
    maint::removeLeftovers();
    switch (maint::backupTargetProblem(o.file)) {
      case maint::TargetProblem::SiteFile:
        return fail("backup", o.file + " is a table or index of the site; choose another name");
      case maint::TargetProblem::InUse:
        return fail("backup", o.file + " is in use");
      case maint::TargetProblem::None:
        break;
    }
    xb::WorkAreas ws;
    if (std::string why = openWeighings(ws, false); !why.empty()) return fail("backup", why);
    const uint32_t n = maint::backupRange(ws.current(), o.file, from, to);
    std::printf("%u weighings written to %s\n", n, o.file.c_str());
    return 0;
  } catch (const xb::Error& e) {
    return fail("backup", engineError(e));
  }
}

int runDelete(const std::vector<std::string>& args) {
  Options o;
  if (std::string why = parse(args, true, true, false, o); !why.empty()) return usage("delete", kDeleteUsage, why);
  if (!o.yes) return usage("delete", kDeleteUsage, "removing weighings for good needs --yes");
  xb::Date from, to;
  if (std::string why = setUp(o, true, from, to); !why.empty()) return fail("delete", why);
  try {
    maint::removeLeftovers();
    xb::WorkAreas ws;
    if (std::string why = openWeighings(ws, true); !why.empty()) return fail("delete", why);
    const uint32_t n = maint::deleteRange(ws.current(), from, to);
    std::printf("%u weighings removed (the range and every weighing marked deleted)\n", n);
    return 0;
  } catch (const xb::Error& e) {
    return fail("delete", engineError(e));
  }
}

int runRestore(const std::vector<std::string>& args) {
  Options o;
  if (std::string why = parse(args, false, false, true, o); !why.empty())
    return usage("restore", kRestoreUsage, why);
  xb::Date from, to;
  if (std::string why = setUp(o, false, from, to); !why.empty()) return fail("restore", why);
  try {
    maint::removeLeftovers();
    if (!xb::fileExists(xb::resolvePath(o.file))) return fail("restore", "no backup " + o.file);
    xb::WorkAreas ws;
    if (std::string why = openWeighings(ws, true); !why.empty()) return fail("restore", why);
    xb::WorkArea& w = ws.current();
    ws.select(0);
    if (!data::NET_USE(ws, o.file, true, kLimit, "source")) return fail("restore", o.file + " is in use");
    const maint::RestoreCounts c = maint::restoreBackup(w, ws.current());
    std::printf("%u weighings restored, %u skipped (already there, repeated or marked deleted)\n", c.restored,
                c.skipped);
    return 0;
  } catch (const xb::Error& e) {
    return fail("restore", engineError(e));
  }
}

admin::Registrar regBackup("backup", "[--ini FILE] --from DD/MM/YYYY --to DD/MM/YYYY OUT.dbf   back up weighings",
                           runBackup);
admin::Registrar regDelete("delete", "[--ini FILE] --from DD/MM/YYYY --to DD/MM/YYYY --yes   remove weighings",
                           runDelete);
admin::Registrar regRestore("restore", "[--ini FILE] BACKUP.dbf   restore weighings from a backup", runRestore);

}  // namespace
