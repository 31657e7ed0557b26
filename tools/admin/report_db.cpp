/*
 * Runs a report over weighings brought out of the head-office database. runReportFromDb parses its
 * own options and copies the installation's report list, layouts and user table into a private
 * temporary folder. hq::materialise then fills that folder with the chosen sites' weighings, and a
 * settings file is written whose folders all point there. Finally `runReport` is called with the
 * remaining arguments plus --ini naming that settings file. The temporary folder lasts until
 * runReport returns.
 */
#include "report_db.h"

#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "data/tables.h"
#include "hq/materialise.h"
#include "hq/pg.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace fs = std::filesystem;

namespace admin {

namespace {

std::string upperName(const fs::path& p) { return xb::upper(p.filename().string()); }

// The settings file again with its four folders pointing into `folder`.
void writeSettingsInto(const std::string& from, const std::string& to, const std::string& folder) {
  std::ifstream in(from, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string out, line, section;
  std::istringstream lines(text.str());
  bool pathDone = false;
  // The four folder keys are written right after the [Path] header, whatever its case. The
  // section's old folder keys are dropped, every other line is kept, and all lines end in CR LF.
  // Without a [Path] section, one is added at the end.
  const std::string paths = "Table=" + folder + "\r\nExe=" + folder + "\r\nBackUp=" + folder + "\r\nWork=" + folder + "\r\n";
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      section = xb::upper(line);
      out += line + "\r\n";
      if (section == "[PATH]") {
        out += paths;
        pathDone = true;
      }
      continue;
    }
    // The key is the trimmed, upper-cased text before '=', so a line " table = X " in [Path] is
    // dropped as TABLE.
    const std::string key = xb::upper(xb::alltrim(line.substr(0, line.find('='))));
    if (section == "[PATH]" && (key == "TABLE" || key == "EXE" || key == "BACKUP" || key == "WORK")) continue;
    out += line + "\r\n";
  }
  if (!pathDone) out += "[Path]\r\n" + paths;
  std::ofstream o(to, std::ios::binary);
  o << out;
  if (!o) throw xb::Error(xb::EG_CREATE, "Create error", to);
}

}  // namespace

bool reportWantsDb(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--db") return true;
  return false;
}

int runReportFromDb(const std::vector<std::string>& args, int (*runReport)(const std::vector<std::string>&)) {
  std::string conninfo, ini;
  std::vector<std::string> sites, rest;
  // --db, --ini and --site take the next argument as their value; a missing or empty value exits
  // with 2. --site may be repeated, each time adding a site, while a repeated --db or --ini keeps
  // the last value. Every other argument passes through in order.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* into = nullptr;
    std::string site;
    if (a == "--db") into = &conninfo;
    else if (a == "--ini") into = &ini;
    else if (a == "--site") into = &site;
    if (!into) {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      std::fprintf(stderr, "kalmo-admin report: %s needs a value\n", a.c_str());
      return 2;
    }
    *into = args[++i];
    if (into == &site) sites.push_back(site);
  }
  QTemporaryDir tmp;  // readable by this user alone
  if (!tmp.isValid()) {
    std::fprintf(stderr, "kalmo-admin report: no temporary folder\n");
    return 1;
  }
  const std::string folder = tmp.path().toStdString() + "/";
  try {
    const std::string iniFile = config::loadSettings(ini);
    // The installation's own files: report list, layouts, users.
    const fs::path tables = data::folderOf(data::tableDef(data::Table::REPLIST));
    std::string users;
    std::error_code ec;
    // Directory errors go to ec instead of throwing. Names are matched upper-cased, so report.txt
    // and REPLIST.dbf are copied too. USERLIST is passed on without its extension.
    for (const auto& e : fs::directory_iterator(tables, ec)) {
      if (!e.is_regular_file()) continue;
      const std::string n = upperName(e.path());
      if (n == "USERLIST.DBF") users = (e.path().parent_path() / e.path().stem()).string();
      if (n == "REPLIST.DBF" || n == "REPLIST.NTX" || (n.size() > 4 && n.substr(n.size() - 4) == ".TXT"))
        fs::copy_file(e.path(), folder + e.path().filename().string(), fs::copy_options::overwrite_existing);
    }
    hq::Pg db(conninfo);
    const hq::Materialised m = hq::materialise(db, sites, folder, users);
    std::fprintf(stderr, "kalmo-admin report: %ld weighings from the database\n", m.weighings);
    writeSettingsInto(iniFile, folder + "KALMO.INI", folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalmo-admin report: %s\n", e.what());
    return 1;
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "kalmo-admin report: %s: %s\n", xb::toUtf8(e.description).c_str(),
                 xb::toUtf8(e.fileName.empty() ? e.operation : e.fileName).c_str());
    return 1;
  }
  // --ini was consumed above, so the report's only --ini is the temporary settings file.
  rest.push_back("--ini");
  rest.push_back(folder + "KALMO.INI");
  return runReport(rest);
}

}  // namespace admin
