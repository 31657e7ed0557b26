// kalmo-admin init: a new installation the program can log in to at once.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "users/login.h"
#include "users/rights.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;

namespace {

// Exit status of one tool run (-1 when popen failed or the child did not exit normally), with
// everything it printed on stdout and stderr in `out`.
struct InitRun {
  int rc;
  std::string out;
};

// Runs kalmo-admin init with the password variable set as given (null: unset).
InitRun init(const std::string& args, const char* password) {
  // Overwrite is 1, so a value left from an earlier run is replaced; a null password unsets the
  // variable, and the tool then makes up a password itself.
  if (password)
    setenv("KALMO_ADMIN_PASSWORD", password, 1);
  else
    unsetenv("KALMO_ADMIN_PASSWORD");
  // The 2>&1 sends error messages into the same pipe, so `out` also holds refusals and anything
  // said about the password.
  const std::string cmd = std::string(KALMO_BINARY_DIR) + "/tools/kalmo-admin init " + args + " 2>&1";
  InitRun r{0, {}};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) r.out += buf;
  // -1 stands for "no process"; WIFEXITED is false for it, so it reaches rc as -1.
  const int status = p ? pclose(p) : -1;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Cleared after each run so no later run or in-process login sees the password.
  unsetenv("KALMO_ADMIN_PASSWORD");
  return r;
}

// Reads the whole file in binary, so CR-LF pairs and WAV bytes stay as they are; a file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points cDrv1 (with a trailing slash) and varFile at the installation in dir, then lets USERCHK
// decide on a fresh set of work areas; the publics it sets stay behind for the caller to read or
// clear.
bool logsIn(const fs::path& dir, const char* code, const std::string& pw) {
  xb::publics().setText("cDrv1", dir.string() + "/");
  xb::publics().setText("varFile", (dir / "KALMO.INI").string());
  xb::WorkAreas ws;
  return users::USERCHK(ws, code, pw);
}

}  // namespace

TEST(Init, CreatesACompleteInstallation) {
  testutil::TempDir tmp;
  const fs::path dir = tmp / "site";
  // Names the administrator "boss" instead of the default and asks for 30 demo weighing records.
  const InitRun r = init(dir.string() + " --admin boss --demo 30", "pw1");
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out.find("Password"), std::string::npos);  // a given password is never echoed

  for (const char* f : {"WData.DBF", "WData.NTX", "Audit.DBF", "Audit.NTX", "Company.DBF",
                        "Product.DBF", "Cartype.DBF", "Subcon.DBF", "Userlist.DBF",
                        "Userlist.NTX", "Replist.DBF", "consec.DBF", "KALMO.INI"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  const std::string ini = slurp(dir / "KALMO.INI");
  // Paths in the settings file end in a slash and each line ends in CR-LF.
  EXPECT_NE(ini.find("Table=" + dir.string() + "/\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Work=" + (dir / "work").string() + "/\r\n"), std::string::npos);
  EXPECT_EQ(ini.find("pw1"), std::string::npos);

  // The main picture, and something drawn inside each click area.
  QImage main(QString::fromStdString((dir / "bitmaps" / "MAIN.BMP").string()));
  ASSERT_EQ(main.size(), QSize(600, 400));
  // Corners are inclusive; these are the two areas the main window reacts to.
  for (QRect area : {QRect(QPoint(76, 169), QPoint(218, 318)), QRect(QPoint(479, 323), QPoint(572, 384))}) {
    std::set<QRgb> colours;
    // Samples every third pixel: the first area gives 48 columns by 50 rows, 2400 samples, and
    // more than 20 distinct colours among them counts as a drawing.
    for (int y = area.top(); y <= area.bottom(); y += 3)
      for (int x = area.left(); x <= area.right(); x += 3) colours.insert(main.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << area.x();
  }
  for (const char* f : {"welcome.bmp", "goodbye.bmp", "Process.bmp", "Report2.bmp", "Prjadd.bmp",
                        "Timer.bmp", "Folder.bmp", "Calc.bmp", "report.bmp", "newfile.bmp",
                        "door.bmp", "prev.bmp", "next.bmp", "top.bmp", "bottom.bmp", "config.bmp",
                        "del.bmp", "inspsma.bmp"})
    EXPECT_FALSE(QImage(QString::fromStdString((dir / "bitmaps" / f).string())).isNull()) << f;

  // Twelve numbered sounds and the welcome chime, all different.
  std::set<std::string> sounds;
  for (int n = 1; n <= 12; ++n) {
    char name[32];
    // %02d gives TSound01.wav to TSound12.wav.
    std::snprintf(name, sizeof name, "TSound%02d.wav", n);
    const std::string wav = slurp(dir / "sounds" / name);
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << name;
    sounds.insert(wav);
  }
  sounds.insert(slurp(dir / "sounds" / "loop1.wav"));
  // 12 numbered files plus loop1.wav: 13 entries in the set means no two files are the same.
  EXPECT_EQ(sounds.size(), 13u);

  // The administrator logs in with every right.
  EXPECT_TRUE(logsIn(dir, "BOSS", "PW1"));
  EXPECT_EQ(xb::publics().text("cTrustee"), users::allRights());
  // With --admin given, the default ADMIN account does not exist.
  EXPECT_FALSE(logsIn(dir, "ADMIN", "PW1"));

  xb::WorkAreas ws;
  ws.select(1);
  ASSERT_TRUE(ws.use((dir / "WData").string(), "WDATA"));
  EXPECT_EQ(ws.current().recCount(), 30u);
  ASSERT_TRUE(ws.use((dir / "consec").string(), "CONSEC"));
  ws.current().goTop();
  // 30 demo records take the numbers up to 30, so the counter holds 31.
  EXPECT_EQ(xb::alltrim(ws.current().get("CODE").str()), "31");  // numbering goes on after the demo
  ASSERT_TRUE(ws.use((dir / "Product").string(), "PRODUCT"));
  EXPECT_GT(ws.current().recCount(), 0u);
  ws.current().goTop();
  EXPECT_GE(static_cast<unsigned char>(ws.current().get("NAME").str()[0]), 0xA1u);  // Thai
  ws.closeAll();

  // Never over an existing installation.
  const std::string before = slurp(dir / "Userlist.DBF");
  // A second init on the same folder exits with 1 and leaves the user list byte for byte
  // unchanged.
  const InitRun again = init(dir.string(), "other");
  EXPECT_EQ(again.rc, 1);
  EXPECT_EQ(slurp(dir / "Userlist.DBF"), before);
  // The logins above left cDrv1, varFile and cTrustee set; clearing them keeps the next test
  // apart.
  xb::publics().clear();
}

TEST(Init, GeneratesAPasswordShownOnce) {
  testutil::TempDir tmp;
  const InitRun r = init((tmp / "a").string(), nullptr);
  ASSERT_EQ(r.rc, 0) << r.out;
  std::smatch m;
  // The made-up password is six upper-case letters or digits, printed after this fixed phrase.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Password \\(shown only this once\\): ([A-Z0-9]{6})")))
      << r.out;
  EXPECT_TRUE(logsIn(tmp / "a", "ADMIN", m[1].str()));
  // The code itself is not accepted as the password.
  EXPECT_FALSE(logsIn(tmp / "a", "ADMIN", "ADMIN"));
  xb::publics().clear();
}

TEST(Init, RefusesBadInput) {
  testutil::TempDir tmp;
  struct Case {
    std::string args;
    const char* password;
  } cases[] = {
      {(tmp / "b").string(), "seven77"},                   // longer than the 6-character field
      {(tmp / "c").string(), "   "},                       // blank
      {(tmp / "d").string() + " --admin ../x", "pw"},      // not a file-name stem
      {(tmp / "e").string() + " --admin TOOLONG", "pw"},
      {(tmp / "f").string() + " --demo -3", "pw"},
  };
  // Each bad input must fail, and no folder may be left behind by it.
  for (const Case& c : cases) {
    const InitRun r = init(c.args, c.password);
    EXPECT_NE(r.rc, 0) << c.args;
  }
  for (const char* d : {"b", "c", "d", "e", "f"}) EXPECT_FALSE(fs::exists(tmp / d)) << d;
  // An existing folder that is not empty but holds no installation is also refused with 1, and no
  // settings file is written into it.
  fs::create_directories(tmp / "g");
  std::ofstream(tmp / "g" / "notes.txt") << "keep";
  EXPECT_EQ(init((tmp / "g").string(), "pw").rc, 1);
  EXPECT_FALSE(fs::exists(tmp / "g" / "KALMO.INI"));
}
