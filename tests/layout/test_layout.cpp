// Layout files: the fixed-column field readers, locating ticket and report
// layouts, loading a layout into the user's work table, and layout
// expressions whose errors name the file and line.
#include <gtest/gtest.h>

#include <chrono>

#include "layout/layout.h"
#include "layout_fixture.h"
#include "xbase/os.h"

namespace {

using layout::LoadLayout;

TEST(LayoutFields, NumberFieldsReadAsXbaseNumbers) {
  struct Case {
    const char* line;
    double value;
  } cases[] = {
      {"SAYR1 00150", 150}, {"SAYR1   150", 150}, {"SAYR1 150  ", 150}, {"SAYR1 12ab ", 12},
      {"SAYR1      ", 0},   {"SAYR1 -12.5", -12.5}, {"SAYR1 1.2.3", 1.2}, {"SAYR1 abc12", 0},
      {"SAYR1 1500099", 15000},  // only five columns count
      {"SAYR1", 0},              // past the end of a short line
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(layout::number(c.line, 7), c.value) << c.line;
}

TEST(LayoutFields, CommandExpressionAndFileName) {
  std::string line = xb::padRight("sayc1 00100 00200 chLine + 'x'", 200);
  EXPECT_EQ(layout::commandWord(line, 1, 5), "SAYC1");
  EXPECT_EQ(layout::commandWord(line, 1, 4), "SAYC");
  EXPECT_EQ(layout::expression(line, 19), "chLine + 'x'");
  EXPECT_EQ(layout::expression("IMAGE", 19), "");
  EXPECT_EQ(layout::columns("AB", 1, 4), "AB  ");
  EXPECT_EQ(layout::fileName(xb::padRight("WMFIM   logo.wmf ", 200)), "logo.wmf");
  EXPECT_EQ(layout::fileName("WMFIM"), "");
}

TEST(LayoutFields, SafeStems) {
  for (const char* bad : {"..", "../x", "a/b", "a\\b", "C:x", "x..y"})
    EXPECT_FALSE(layout::safeStem(bad)) << bad;
  for (const char* good : {"", "TRUCK", "IN 1", "A.B"}) EXPECT_TRUE(layout::safeStem(good)) << good;
  // A NUL would cut the file name short; other control characters make names
  // no one can type.
  using namespace std::string_view_literals;
  for (std::string_view bad : {"R01.txt\0"sv, "AD\0MI"sv, "\0"sv, "A\tB"sv, "A\nB"sv, "A\x7f"sv})
    EXPECT_FALSE(layout::safeStem(bad)) << bad.size();
  EXPECT_TRUE(layout::safeStem("\xa1\xd2\xc3"));  // Thai letters stay
}

class LayoutFiles : public LayoutFixture {};

TEST_F(LayoutFiles, TicketLayoutByTypeCodeWithFallBack) {
  using layout::TicketKind;
  // Neither exists: the fall-back name, which the caller then finds missing.
  EXPECT_EQ(layout::ticketLayoutFile(" TRUCK ", TicketKind::Page), folder() + "ticket.txt");
  EXPECT_EQ(layout::ticketLayoutFile("TRUCK", TicketKind::Serial), folder() + "Ticket.Bar");
  write("truck.TXT", "x");
  write("TRUCK.bar", "x");
  write("ABCDEFGH.txt", "x");
  EXPECT_EQ(layout::ticketLayoutFile(" TRUCK     ", TicketKind::Page),
            folder() + "truck.TXT");  // the name on the disk
  EXPECT_EQ(layout::ticketLayoutFile("TRUCK", TicketKind::Serial),
            folder() + "TRUCK.bar");
  EXPECT_EQ(layout::ticketLayoutFile("ABCDEFGHIJ", TicketKind::Page), folder() + "ABCDEFGH.txt");
  EXPECT_EQ(layout::ticketLayoutFile("OTHER", TicketKind::Page), folder() + "ticket.txt");
  EXPECT_EQ(layout::ticketLayoutFile("", TicketKind::Page), folder() + "ticket.txt");
  // A code that would lead out of the folder has no layout of its own: the
  // shared one serves its weighings.
  write("evil.txt", "x");
  for (const char* code : {"../evil", "C:evil", "A/B", "A\\B", ".."}) {
    EXPECT_EQ(layout::ticketLayoutFile(code, TicketKind::Page), folder() + "ticket.txt") << code;
    EXPECT_EQ(layout::ticketLayoutFile(code, TicketKind::Serial), folder() + "Ticket.Bar") << code;
  }
  EXPECT_EQ(layout::reportLayoutFile("  D01 "), folder() + "D01.txt");
  write("d02.TXT", "x");
  EXPECT_EQ(layout::reportLayoutFile("D02"), folder() + "d02.TXT");
  EXPECT_EQ(layout::reportLayoutFile("a\\b"), "");
  // A code with a NUL must not name the file its first part names: it has no
  // layout of its own, and the shared one serves its weighings.
  write("R01.txt", "x");
  EXPECT_EQ(layout::ticketLayoutFile(std::string("R01.txt\0", 8), TicketKind::Page), folder() + "ticket.txt");
  EXPECT_EQ(layout::reportLayoutFile(std::string("R01\0", 4)), "");
}

TEST_F(LayoutFiles, LinesBecomeRecordsOf200Characters) {
  const std::string longLine(250, 'L');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"no end on the last line", "one\r\ntwo", {"one", "two"}},
      {"end-of-file character", "one\r\ntwo\r\n\x1a", {"one", "two"}},
      {"last line and end-of-file character", "one\r\ntwo\x1a", {"one", "two"}},
      {"blank lines", "\r\n   \r\nx\r\n", {"", "", "x"}},
      {"long line cut, next line kept", longLine + "\r\nnext\r\n", {longLine.substr(0, 200), "next"}},
      {"empty file", "", {}},
      {"Thai bytes kept", xb::fromUtf8("SAYR1 00100 00100 'น้ำหนัก'\r\n"),
       {xb::fromUtf8("SAYR1 00100 00100 'น้ำหนัก'")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = write("ticket.txt", c.bytes);
    ASSERT_TRUE(LoadLayout(file, "P_", "ticprn"));
    xb::WorkArea& w = xb::station().current();
    EXPECT_EQ(xb::station().find("ticprn"), &w);
    EXPECT_EQ(w.recno(), 1u);  // the first record (or the end of an empty table)
    std::vector<std::string> want;
    for (const std::string& l : c.lines) want.push_back(xb::padRight(l, 200));
    EXPECT_EQ(records(w), want);
    EXPECT_TRUE(std::filesystem::exists(dir / "P_ADMIN.DBF"));
    xb::station().closeAll();
  }
}

TEST_F(LayoutFiles, ReloadReplacesTheWorkTableAndReusesAnOpenAlias) {
  std::string file = write("r.txt", "a\r\nb\r\nc\r\n");
  ASSERT_TRUE(LoadLayout(file, "R_", "RepPrn"));
  EXPECT_EQ(xb::station().current().recCount(), 3u);
  // Loading again while the alias is still open (the column report keeps it).
  write("r.txt", "z\r\n");
  ASSERT_TRUE(LoadLayout(file, "R_", "RepPrn"));
  xb::WorkArea& w = xb::station().current();
  EXPECT_EQ(records(w), std::vector<std::string>{xb::padRight("z", 200)});
  EXPECT_TRUE(std::filesystem::exists(dir / "R_ADMIN.DBF"));
}

TEST_F(LayoutFiles, ForeignOrDamagedWorkFilesAreReplaced) {
  std::string file = write("ticket.txt", "line\r\n");
  xb::createTable(folder() + "P_ADMIN.DBF", {{"OTHER", 'N', 5, 0}});
  ASSERT_TRUE(LoadLayout(file, "P_", "ticprn"));
  EXPECT_EQ(records(xb::station().current()), std::vector<std::string>{xb::padRight("line", 200)});
  xb::station().closeAll();
  write("p_admin.dbf", "not a table at all");  // found regardless of case
  ASSERT_TRUE(LoadLayout(file, "P_", "ticprn"));
  EXPECT_EQ(xb::station().current().recCount(), 1u);
}

TEST_F(LayoutFiles, RefusedWithoutAUsableWorkTable) {
  std::string file = write("ticket.txt", "line\r\n");
  xb::publics().setText("cUser", "../x");
  EXPECT_FALSE(LoadLayout(file, "P_", "ticprn"));
  xb::publics().setText("cUser", "ADMIN");
  xb::publics().setText("cDrv4", folder() + "missing/");
  EXPECT_FALSE(LoadLayout(file, "P_", "ticprn"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(LayoutFiles, SameUserOnAnotherStationWaitsThenGivesUp) {
  std::string file = write("ticket.txt", "mine\r\n");
  ASSERT_TRUE(LoadLayout(file, "P_", "ticprn"));
  // The other station's run holds the work table; its content must survive.
  xb::WorkAreas other;
  write("t2.txt", "theirs\r\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LoadLayout(other, folder() + "t2.txt", "P_", "ticprn"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  EXPECT_EQ(records(xb::station().current()), std::vector<std::string>{xb::padRight("mine", 200)});
  xb::station().closeAll();
  EXPECT_TRUE(LoadLayout(other, folder() + "t2.txt", "P_", "ticprn"));
  EXPECT_EQ(records(other.current()), std::vector<std::string>{xb::padRight("theirs", 200)});
  other.closeAll();
}

// A layout beyond the bounds (bytes, lines) is a read error naming the file
// and the bound, reported once; the work table does not grow with it. At the
// bound it loads.
TEST_F(LayoutFiles, LayoutsBeyondTheirBoundsAreRefused) {
  std::string blankLines;
  for (size_t i = 0; i < layout::kMaxLayoutLines; ++i) blankLines += "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;  // nullptr: loads
  } cases[] = {
      {"lines.txt", blankLines + "x", "layout too long: 10001 lines"},
      {"bytes.txt", std::string(layout::kMaxLayoutBytes + 1, 'x'), "layout too large"},
      {"atbound.txt", blankLines, nullptr},
  };
  for (const Case& c : cases) {
    errs.shown.clear();
    const std::string file = write(c.name, c.bytes);
    bool reported = false;
    const bool loaded = LoadLayout(xb::station(), file, "P_", "ticprn", &reported);
    EXPECT_EQ(loaded, c.says == nullptr) << c.name;
    if (!c.says) continue;
    EXPECT_TRUE(reported) << c.name;
    ASSERT_EQ(errs.shown.size(), 1u) << c.name;
    const std::string& d = errs.shown[0].descriptionLine;
    EXPECT_NE(d.find(c.says), std::string::npos) << d;
    EXPECT_NE(d.find(c.name), std::string::npos) << d;
    EXPECT_LT(std::filesystem::file_size(dir / "P_ADMIN.DBF"), 3u * 1000 * 1000) << c.name;
  }
}

TEST_F(LayoutFiles, ExpressionErrorsNameTheFileAndLine) {
  xb::publics().setText("chLine", "ACME");
  layout::Origin where{"/x/ticket.txt", 7};
  auto v = layout::evaluate(xb::station(), "chLine + '!'", where, 'C');
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->str(), "ACME!");
  EXPECT_TRUE(errs.shown.empty());

  EXPECT_FALSE(layout::evaluate(xb::station(), "chLine +", where, 'C').has_value());
  ASSERT_EQ(errs.shown.size(), 1u);
  EXPECT_NE(errs.shown[0].descriptionLine.find("/x/ticket.txt, line 7"), std::string::npos)
      << errs.shown[0].descriptionLine;

  // A number where a text is wanted is an error too.
  EXPECT_FALSE(layout::evaluate(xb::station(), "1+1", where, 'C').has_value());
  ASSERT_EQ(errs.shown.size(), 2u);
  EXPECT_NE(errs.shown[1].descriptionLine.find("line 7"), std::string::npos);
  EXPECT_TRUE(layout::evaluate(xb::station(), "1+1", where).has_value());
}

}  // namespace
