// kalmo-admin eval: output on one line in UTF-8, errors on standard error with
// status 1, settings loaded with --ini, which the command only reads.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "adminrun.h"
#include "testutil.h"

// The tests run the built tool; without it they would silently not exist.
#ifndef KALMO_ADMIN
#error "KALMO_ADMIN must name the built kalmo-admin (see tests/config/CMakeLists.txt)"
#endif

TEST(AdminEval, PrintsValuesAndErrors) {
  struct {
    const char* args;
    int status;
    const char* out;
  } cases[] = {
      {"eval 'upper(\"kalmo \") + dtoc(ctod(\"16/12/26\"))'", 0, "KALMO 16/12/2026\n"},
      {"eval '10 / 4'", 0, "2.5\n"},
      {"eval '1 / 0'", 0, "0\n"},
      {"eval 'ctod(\"1/2/2026\") + 1'", 0, "02/02/2026\n"},
      {"eval '\"a\" $ \"abc\"'", 0, ".T.\n"},
      {"eval 'BAHT(21)'", 0, "(ยี่สิบเอ็ดบาทถ้วน)\n"},
      {"eval 'LEN(\"กขค\")'", 0, "3\n"},  // typed in UTF-8, one byte each inside
      {"eval 'nope'", 1, "kalmo-admin eval: Variable does not exist: NOPE: nope\n"},
      {"eval '1 +'", 1, "kalmo-admin eval: Syntax error: unexpected end of expression at position 4: 1 +\n"},
      {"eval", 2, "usage: kalmo-admin eval [--ini FILE] EXPRESSION\n"},
  };
  for (auto& c : cases) {
    AdminRun r = admin(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

TEST(AdminEval, LoadsSettingsWithIni) {
  testutil::TempDir dir;
  std::ofstream(dir / "SITE2.ini", std::ios::binary) << "[Main]\r\nName=Weigh Co\r\n";
  AdminRun r = admin("eval --ini '" + dir.str() + "/site2' 'chLine + \"/\" + cDrv1'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Weigh Co/C:\\KALMO\\\n");
  std::ifstream in(dir / "SITE2.ini", std::ios::binary);
  std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ini, "[Main]\r\nName=Weigh Co\r\n");  // a command that only reads writes nothing

  // A mistyped name is refused, not made into a new file of defaults; so is
  // anything that is no regular settings file.
  std::filesystem::create_directory(dir / "folder.ini");
  struct {
    const char* name;
    const char* says;
  } refused[] = {{"site3", "Settings file not found"},
                 {"folder.ini", "Settings file is a folder"},
                 {"zero.ini", "Settings file is not a regular file"}};
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
  for (auto& c : refused) {
    const std::string name = dir.str() + "/" + c.name;
    r = admin("eval --ini '" + name + "' 1");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "site3.ini"));
}
