// Settings files as sites have them: saved as "Unicode" (UTF-16 with its
// byte-order mark) or UTF-8 with one, lines ending in a bare CR, and DOS
// editors' ^Z, vertical tabs and form feeds around values.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/tini.h"
#include "testutil.h"

using config::TIni;
using testutil::TempDir;

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// ASCII text as UTF-16 LE / BE bytes.
std::string le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}
std::string be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += {'\0', c};
  return out;
}

}  // namespace

TEST(TIniForms, Utf16FileIsReadAndWrittenBackAsUtf16) {
  TempDir dir;
  auto file = dir / "KALMO.INI";
  // "[Main]", "Name=" + Thai "กข" (U+0E01 U+0E02), "[Misc]", "Sound=N"
  const std::string name = le("Name=") + "\x01\x0E\x02\x0E";
  spit(file, "\xFF\xFE" + le("[Main]\r\n") + name + le("\r\n[Misc]\r\nSound=N\r\n"));
  TIni ini(file.string());
  EXPECT_EQ(ini.Read("Misc", "Sound"), "N");
  EXPECT_EQ(ini.Read("Main", "Name"), "\xA1\xA2");  // handed over in Windows-874
  EXPECT_EQ(ini.Get("Misc", "Sound", "Y"), "N");
  ASSERT_TRUE(ini.Set("Misc", "Audit", "Y"));
  ASSERT_TRUE(ini.Set("Main", "Address1", "\xA3"));  // Thai ฃ in Windows-874
  ASSERT_TRUE(ini.Set("Page", "Top", 0.2));
  EXPECT_EQ(slurp(file), "\xFF\xFE" + le("[Main]\r\n") + name + le("\r\nAddress1=") + "\x03\x0E" +
                             le("\r\n[Misc]\r\nSound=N\r\nAudit=Y\r\n[Page]\r\nTop=0.2\r\n"));

  // Big-endian UTF-16 and UTF-8 with its mark keep their form too.
  spit(file, "\xFE\xFF" + be("[Misc]\r\nSound=N\r\n"));
  EXPECT_EQ(ini.Read("Misc", "Sound"), "N");
  ASSERT_TRUE(ini.Set("Misc", "Sound", "Y"));
  EXPECT_EQ(slurp(file), "\xFE\xFF" + be("[Misc]\r\nSound=Y\r\n"));
  spit(file, "\xEF\xBB\xBF[Main]\r\nName=\xE0\xB8\x81\r\n");
  EXPECT_EQ(ini.Read("Main", "Name"), "\xA1");
  ASSERT_TRUE(ini.Set("Main", "Name", "\xA2"));
  EXPECT_EQ(slurp(file), "\xEF\xBB\xBF[Main]\r\nName=\xE0\xB8\x82\r\n");
}

// Text that Windows-874 cannot hold survives a write to another key.
TEST(TIniForms, Utf16TextOutsideTheCodePageSurvivesARewrite) {
  TempDir dir;
  auto file = dir / "t.ini";
  const std::string euro = le("Name=") + std::string("\xAC\x20\x3D\xD8\x00\xDE", 6);  // U+20AC, U+1F600
  spit(file, "\xFF\xFE" + le("[Main]\r\n") + euro + le("\r\n"));
  TIni ini(file.string());
  ASSERT_TRUE(ini.Set("Main", "Tax ID", "1"));
  EXPECT_EQ(slurp(file), "\xFF\xFE" + le("[Main]\r\n") + euro + le("\r\nTax ID=1\r\n"));
}

TEST(TIniForms, BareCarriageReturnsEndLines) {
  TempDir dir;
  auto file = dir / "t.ini";
  spit(file, "[S]\rk=v\r[T]\rx=1\r");
  TIni ini(file.string());
  EXPECT_EQ(ini.Read("S", "k"), "v");
  EXPECT_EQ(ini.Get("S", "k", "d"), "v");
  EXPECT_EQ(ini.Read("T", "x"), "1");
  ASSERT_TRUE(ini.Set("S", "k", "w"));  // replaced, not appended a second time
  EXPECT_EQ(slurp(file), "[S]\r\nk=w\r\n[T]\r\nx=1\r\n");
  // Mixed endings in one file.
  spit(file, "[S]\r\nk=v\r[T]\nx=1");
  EXPECT_EQ(ini.Read("S", "k"), "v");
  EXPECT_EQ(ini.Read("T", "x"), "1");
}

TEST(TIniForms, DosControlCharactersAroundValuesAreBlanks) {
  TempDir dir;
  auto file = dir / "t.ini";
  spit(file, "[Misc]\r\nSound=Y\x1a\r\n\fAudit\v=\vN \f\r\n[Comm]\r\nFeed=35\r\n\x1a");
  TIni ini(file.string());
  EXPECT_EQ(ini.Read("Misc", "Sound"), "Y");
  EXPECT_EQ(ini.Read("Misc", "Audit"), "N");
  EXPECT_EQ(ini.Read("Comm", "Feed"), "35");
  // A new section goes before the closing ^Z, which stays last.
  ASSERT_TRUE(ini.Set("Page", "Top", "0.2"));
  ASSERT_TRUE(ini.Set("Comm", "Timer", "300"));
  EXPECT_EQ(slurp(file),
            "[Misc]\r\nSound=Y\x1a\r\n\fAudit\v=\vN \f\r\n[Comm]\r\nFeed=35\r\nTimer=300\r\n"
            "[Page]\r\nTop=0.2\r\n\x1a\r\n");
}
