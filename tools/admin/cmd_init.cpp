// kalmo-admin init DIR [--admin CODE] [--demo N]: a complete new installation
// in DIR: the empty tables with their indexes, a settings file whose folders
// point into DIR, pictures and sounds, demo code tables and a first
// administrator holding every right.
//
// The administrator's password comes from the environment variable
// KALMO_ADMIN_PASSWORD (a command line is visible to every user of the
// machine); without it a random one is generated and printed once.
//
// The site belongs to a group of operators (--group, default "kalmo" when the
// system has it, else the caller's primary group): every folder is setgid and
// group-writable, every file group-readable and group-writable, whatever the
// caller's umask, so that every operator of the group can work in it.
#include <grp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "command.h"
#include "data/tables.h"
#include "init_assets.h"
#include "init_reports.h"
#include "offscreen.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dir;
  std::string admin = "ADMIN";
  long demo = 0;
  std::string group;  // empty: the default
};

constexpr const char* kUsage =
    "DIR [--admin CODE] [--demo N] [--group NAME]   create a new installation in DIR";

bool parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--admin" && i + 1 < args.size()) {
      o.admin = xb::upper(args[++i]);
    } else if (a == "--demo" && i + 1 < args.size()) {
      char* end = nullptr;
      o.demo = std::strtol(args[++i].c_str(), &end, 10);
      if (*end || o.demo < 0 || o.demo > 1000000) {
        std::fprintf(stderr, "kalmo-admin init: --demo wants a count from 0 to 1000000\n");
        return false;
      }
    } else if (a == "--group" && i + 1 < args.size() && !args[i + 1].empty()) {
      o.group = args[++i];
    } else if (!a.empty() && a[0] != '-' && o.dir.empty()) {
      o.dir = a;
    } else {
      std::fprintf(stderr, "usage: kalmo-admin init %s\n", kUsage);
      return false;
    }
  }
  if (o.dir.empty()) {
    std::fprintf(stderr, "usage: kalmo-admin init %s\n", kUsage);
    return false;
  }
  // A user code names the user's work files, so it must be a plain file-name stem.
  if (o.admin.empty() || o.admin.size() > 6 ||
      o.admin.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos) {
    std::fprintf(stderr, "kalmo-admin init: the administrator code must be 1 to 6 letters or digits\n");
    return false;
  }
  return true;
}

// The password typed at the login: up to 6 characters. Empty when unusable.
std::string adminPassword(bool& generated) {
  generated = false;
  if (const char* env = std::getenv("KALMO_ADMIN_PASSWORD")) {
    const std::string pw = xb::fromUtf8(env);
    if (xb::alltrim(pw).empty() || pw.size() > users::kPasswordLength) {
      std::fprintf(stderr,
                   "kalmo-admin init: KALMO_ADMIN_PASSWORD must hold 1 to 6 characters\n");
      return {};
    }
    return pw;
  }
  // Letters and digits that cannot be mistaken for one another.
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  if (sodium_init() < 0) return {};
  std::string pw;
  for (int i = 0; i < 6; ++i) pw += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  generated = true;
  return pw;
}

std::string folderText(const fs::path& p) {
  std::string s = p.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

void writeSettings(const fs::path& dir) {
  // The program writes every other key with its default on its first start;
  // the [Main] heading comes first so that the sections keep their usual order.
  std::ofstream out(dir / "KALMO.INI", std::ios::binary);
  out << "[Main]\r\n[Path]\r\n"
      << "Table=" << folderText(dir) << "\r\n"
      << "Exe=" << folderText(dir) << "\r\n"
      << "BackUp=" << folderText(dir / "backup") << "\r\n"
      << "Work=" << folderText(dir / "work") << "\r\n"
      << admin::ticketFontSettings()
      // Report fonts are printer pixels times PrnFac; the reports lay out at
      // 600 dots per inch, where 4 prints the default heights at about 8 points.
      // 64 lines a page (the line height then still fits those fonts, Thai
      // marks included) use two thirds of the sheet; 45 left half of it blank.
      << "[Misc]\r\nPrnFac=4\r\nPageL=64\r\n"
      // Column reports keep half an inch from the sheet's edges.
      << "[Page]\r\nTop=0.5\r\nBottom=0.5\r\nLeft=0.5\r\nRight=0.5\r\n";
  if (!out) throw xb::Error(xb::EG_CREATE, "Create error", "KALMO.INI");
}

// Opens a freshly made table alone, with its index as the order.
xb::WorkArea& openAlone(xb::WorkAreas& ws, const fs::path& dir, data::Table t) {
  const data::TableDef& d = data::tableDef(t);
  ws.select(1);
  if (!ws.use(folderText(dir) + d.name, d.alias, true))
    throw xb::Error(xb::EG_OPEN, "Open error", d.name, "DBFNTX", 0, 32);
  if (*d.indexName) ws.current().setIndex(folderText(dir) + d.indexName + ".NTX");
  return ws.current();
}

using Row = std::vector<std::pair<const char*, xb::Value>>;

void fill(const fs::path& dir, data::Table t, const std::vector<Row>& rows) {
  xb::WorkAreas ws;
  xb::WorkArea& w = openAlone(ws, dir, t);
  for (const Row& r : rows) {
    if (!w.append()) throw xb::Error(xb::EG_APPENDLOCK, "Append lock failed", w.alias());
    for (const auto& [field, value] : r) w.put(field, value);
  }
  w.commit();
  ws.closeAll();
}

xb::Value thai(const char* utf8) { return xb::Value::text(xb::fromUtf8(utf8)); }
xb::Value text(const std::string& s) { return xb::Value::text(s); }

struct Code {
  const char* code;
  const char* name;
};
const Code kTypes[] = {{"IN", "ชั่งเข้า"}, {"OUT", "ชั่งออก"}};
const Code kCompanies[] = {{"C001", "บริษัท ข้าวทองการเกษตร จำกัด"},
                           {"C002", "ห้างหุ้นส่วน ศรีสยามพืชผล"},
                           {"C003", "สหกรณ์การเกษตรบ้านนา จำกัด"},
                           {"C004", "บริษัท มันสำปะหลังไทย จำกัด"},
                           {"C005", "ร้านเจริญค้าวัสดุ"}};
const Code kProducts[] = {{"RICE", "ข้าวเปลือก"},  {"CASSAVA", "มันสำปะหลัง"}, {"CANE", "อ้อย"},
                          {"CORN", "ข้าวโพดเลี้ยงสัตว์"}, {"SAND", "ทรายก่อสร้าง"}};
const Code kGroups[] = {{"G01", "กลุ่มเกษตรกรภาคกลาง"}, {"G02", "กลุ่มเกษตรกรภาคอีสาน"},
                        {"G03", "ลูกค้าทั่วไป"}};

void fillCodes(const fs::path& dir, const std::string& adminCode, const std::string& password) {
  std::vector<Row> rows;
  for (const Code& c : kTypes)
    rows.push_back({{"CODE", text(c.code)}, {"NAME", thai(c.name)}, {"QIN", xb::Value::number(1)}});
  fill(dir, data::Table::CARTYPE, rows);

  rows.clear();
  for (const Code& c : kCompanies)
    rows.push_back({{"CODE", text(c.code)},
                    {"NAME", thai(c.name)},
                    {"ADDR1", thai("99 หมู่ 1 ถนนพหลโยธิน")},
                    {"ADDR2", thai("อำเภอเมือง จังหวัดนครสวรรค์ 60000")}});
  fill(dir, data::Table::COMPANY, rows);

  rows.clear();
  for (const Code& c : kProducts) rows.push_back({{"CODE", text(c.code)}, {"NAME", thai(c.name)}});
  fill(dir, data::Table::PRODUCT, rows);

  rows.clear();
  for (const Code& c : kGroups)
    rows.push_back({{"CODE", text(c.code)}, {"NAME", thai(c.name)}, {"DESCRIP", thai(c.name)}});
  fill(dir, data::Table::SUBCON, rows);

  fill(dir, data::Table::USERLIST,
       {{{"CODE", text(adminCode)},
         {"NAME", thai("ผู้ดูแลระบบ")},
         {"PASS_W", text(users::hashPassword(password))},
         {"TRUSTEE", text(users::allRights())}}});
}

// n weighings spread over the past six months, in time order, numbered from 1;
// the running number continues after them.
void fillWeighings(const fs::path& dir, long n, const std::string& adminCode) {
  std::mt19937 rng(20261216);
  auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); };
  const xb::Date last = xb::today();
  // A weighbridge weighs a few dozen trucks a day: about 25 a day over the
  // last days, at most the past six months, so a daily report has full pages.
  const int span = static_cast<int>(std::clamp(n / 25, 1L, 182L));
  xb::WorkAreas ws;
  xb::WorkArea& w = openAlone(ws, dir, data::Table::WDATA);
  for (long i = 0; i < n; ++i) {
    const long secondsIntoSpan = (i * span * 86400L) / std::max(n, 1L);
    const xb::Date day{last.jd - span + static_cast<int32_t>(secondsIntoSpan / 86400)};
    const int hour = 7 + static_cast<int>(secondsIntoSpan % 86400) * 11 / 86400;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", hour, pick(60), pick(60));
    char ticket[16];
    std::snprintf(ticket, sizeof ticket, "%010ld", i + 1);
    // In the scale's divisions of 10 kg, as a weighbridge weighs.
    const double tare = 8000 + 10 * pick(700);
    const double gross = tare + 5000 + 10 * pick(2500);
    if (!w.append()) throw xb::Error(xb::EG_APPENDLOCK, "Append lock failed", "WDATA");
    w.put("CARTYPE", text(kTypes[pick(2)].code));
    w.put("COMPANY", text(kCompanies[pick(5)].code));
    w.put("PRODUCT", text(kProducts[pick(5)].code));
    w.put("SUBCON", text(kGroups[pick(3)].code));
    w.put("REMARK1", text("PO-" + std::to_string(10000 + pick(90000))));
    w.put("TICKET", text(ticket));
    w.put("DATE", xb::Value::date(day));
    w.put("TIME", text(time));
    w.put("GROSS", xb::Value::number(gross, 10, 3));
    w.put("TARE", xb::Value::number(tare, 10, 3));
    w.put("STAFF", text(adminCode));
    w.put("PRINT", xb::Value::number(1, 2, 0));
  }
  w.commit();
  ws.closeAll();

  xb::WorkArea& c = openAlone(ws, dir, data::Table::CONSEC);
  c.goTop();
  c.put("CODE", text(std::to_string(n + 1)));
  c.commit();
  ws.closeAll();
}

// The group the site belongs to; false (after saying why) for an unknown name.
bool siteGroup(const std::string& name, gid_t& gid) {
  if (name.empty()) {
    const struct group* g = ::getgrnam("kalmo");
    gid = g ? g->gr_gid : ::getgid();
    return true;
  }
  if (const struct group* g = ::getgrnam(name.c_str())) {
    gid = g->gr_gid;
    return true;
  }
  std::fprintf(stderr, "kalmo-admin init: there is no group %s\n", name.c_str());
  return false;
}

std::string groupName(gid_t gid) {
  const struct group* g = ::getgrgid(gid);
  return g ? g->gr_name : std::to_string(gid);
}

// Gives the site's top folder to the group: setgid and group-writable, so
// that what is made in it later gets the group and its access (xb::createFile).
void shareTop(const fs::path& dir, gid_t gid) {
  if (::chown(dir.c_str(), uid_t(-1), gid) != 0)
    throw std::runtime_error("cannot give " + dir.string() + " to the group " + groupName(gid) +
                             ": " + std::strerror(errno));
  const mode_t um = ::umask(0);
  ::umask(um);
  if (::chmod(dir.c_str(), S_ISGID | 0770 | (0005 & ~um)) != 0)
    throw std::runtime_error("cannot set the access of " + dir.string() + ": " + std::strerror(errno));
}

// Every file and folder of the new site, whatever wrote it, with the group
// and group access of its folder (parents before their contents).
void shareTree(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) xb::shareWithFolderGroup(e.path().string());
}

bool writeAssets(const fs::path& dir) {
  // Pictures: the main picture and the welcome picture are read from the
  // working folder, the rest from the table folder; here both are DIR, and
  // names match regardless of case.
  const fs::path bmp = dir / "bitmaps";
  bool ok = admin::writeMainPicture((bmp / "MAIN.BMP").string()) &&
            admin::writeWelcomePicture((bmp / "welcome.bmp").string()) &&
            admin::writeGoodbyePicture((bmp / "goodbye.bmp").string());
  for (const std::string& name : admin::buttonBitmapNames())
    ok = ok && admin::writeButtonBitmap((bmp / name).string(), name);
  const fs::path snd = dir / "sounds";
  for (int n = 1; n <= 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "TSound%02d.wav", n);
    ok = ok && admin::writeCueSound((snd / name).string(), n);
  }
  ok = ok && admin::writeTicketLayouts(folderText(dir));
  return ok && admin::writeCueSound((snd / "loop1.wav").string(), 0);
}

int runInit(const std::vector<std::string>& args) {
  Options o;
  if (!parse(args, o)) return 2;
  std::error_code ec;
  if (fs::exists(o.dir, ec) && !(fs::is_directory(o.dir, ec) && fs::is_empty(o.dir, ec))) {
    std::fprintf(stderr,
                 "kalmo-admin init: %s already exists and is not empty; nothing was changed\n",
                 o.dir.c_str());
    return 1;
  }
  gid_t gid = 0;
  if (!siteGroup(o.group, gid)) return 1;
  bool generated = false;
  const std::string password = adminPassword(generated);
  if (password.empty()) return 1;

  // Texts in the pictures need a font database, hence a GUI application.
  QTemporaryDir runtime;
  admin::useOffscreenPlatform(runtime);
  const auto app = admin::guiApplication();

  try {
    o.dir = fs::absolute(o.dir).lexically_normal();
    fs::create_directories(o.dir);
    shareTop(o.dir, gid);
    for (const char* sub : {"bitmaps", "sounds", "work", "backup"})
      if (int err = xb::makeFolder((o.dir / sub).string()))
        throw std::runtime_error("cannot make " + (o.dir / sub).string() + ": " + std::strerror(err));
    for (const data::TableDef& d : data::allTables())
      data::createEmptyTable(d.id, folderText(o.dir));
    fillCodes(o.dir, o.admin, password);
    admin::writeDemoReports(o.dir);
    if (o.demo > 0) fillWeighings(o.dir, o.demo, o.admin);
    if (!writeAssets(o.dir)) {
      std::fprintf(stderr, "kalmo-admin init: the pictures and sounds could not be written\n");
      return 1;
    }
    writeSettings(o.dir);
    shareTree(o.dir);
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "kalmo-admin init: %s: %s\n", e.description.c_str(), e.operation.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalmo-admin init: %s\n", e.what());
    return 1;
  }

  std::printf("Created a new installation in %s\n", o.dir.c_str());
  std::printf("Settings file: %s\n", (o.dir / "KALMO.INI").c_str());
  if (o.demo > 0) std::printf("Demo weighings: %ld\n", o.demo);
  std::printf("Operators' group: %s\n", groupName(gid).c_str());
  std::printf("Administrator: %s\n", o.admin.c_str());
  if (generated)
    std::printf("Password (shown only this once): %s\n", password.c_str());
  return 0;
}

admin::Registrar reg("init", kUsage, runInit);

}  // namespace
