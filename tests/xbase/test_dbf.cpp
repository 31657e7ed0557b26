// DBF tables: the bytes Kalmo writes, field values, record counts, errors,
// file names as the system writes them, SDF import and delimited export.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/magic.h>
#include <linux/seccomp.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <fstream>

#include "testutil.h"
#include "xbase/dbf.h"
#include "xbase/os.h"
#include "xbase/workarea.h"

namespace {

using xb::Value;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void spit(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

const std::vector<xb::FieldDef> kFields = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"DT", 'D', 8, 0}, {"FLAG", 'L', 1, 0}};

TEST(DbfPath, WindowsNamesFindFilesInAnyCase) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "Kalmo" / "data");
  spit(dir / "Kalmo" / "data" / "wdata.dbf", "x");
  std::string root = dir.str();
  struct Case { std::string in, out; };
  for (const Case& c : std::vector<Case>{
           {root + "\\KALMO\\DATA\\WData.DBF", root + "/Kalmo/data/wdata.dbf"},
           {root + "/kalmo/Data/WDATA.dbf", root + "/Kalmo/data/wdata.dbf"},
           {root + "\\KALMO\\DATA\\New.Dbf", root + "/Kalmo/data/New.Dbf"},  // created as given
           {root + "\\NOPE\\x.dbf", root + "/NOPE/x.dbf"},
       })
    EXPECT_EQ(xb::resolvePath(c.in), c.out) << c.in;
}

TEST(DbfPath, DriveLettersMapThroughTheEnvironment) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "site");
  spit(dir / "site" / "consec.dbf", "x");
  ::setenv("KALMO_DRIVE_Q", (dir / "site").c_str(), 1);
  EXPECT_EQ(xb::resolvePath("q:\\CONSEC.DBF"), (dir / "site" / "consec.dbf").string());
  EXPECT_EQ(xb::resolvePath("Q:CONSEC.DBF"), (dir / "site" / "consec.dbf").string());
  ::unsetenv("KALMO_DRIVE_Q");
  EXPECT_EQ(xb::resolvePath("Q:\\tmp\\x"), "/tmp/x");  // unmapped: from the root
}

TEST(Dbf, CreatedTableHasTheClassicBytes) {
  testutil::TempDir dir;
  xb::createTable((dir / "t").string(), kFields);  // ".DBF" added
  std::string b = slurp(dir / "t.DBF");
  ASSERT_EQ(b.size(), 32u + 4 * 32 + 2 + 1);
  EXPECT_EQ(b[0], '\x03');
  EXPECT_EQ(uint8_t(b[8]) | uint8_t(b[9]) << 8, 32 + 4 * 32 + 2);  // header length
  EXPECT_EQ(uint8_t(b[10]), 1 + 10 + 8 + 8 + 1);                   // record length
  EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(uint8_t(b[64 + 16]), 8);
  EXPECT_EQ(uint8_t(b[64 + 17]), 2);
  EXPECT_EQ(b[32 + 4 * 32], '\x0d');
  EXPECT_EQ(b[32 + 4 * 32 + 1], '\0');
  EXPECT_EQ(b.back(), '\x1a');
  int y, m, d;
  xb::dateToYmd(xb::today(), y, m, d);
  EXPECT_EQ(uint8_t(b[1]), y - 1900);

  EXPECT_THROW(xb::createTable((dir / "bad").string(), {{"TOOLONGNAME1", 'C', 5, 0}}), xb::Error);
  EXPECT_THROW(xb::createTable((dir / "bad").string(), {{"X", 'C', 255, 0}}), xb::Error);
  EXPECT_THROW(xb::createTable((dir / "bad").string(), {{"X", 'M', 10, 0}}), xb::Error);
}

// A table opened alone and filled after the open is read past its mapping, a
// block of records at a time while the reads go forward: every change made
// through the table after a block was read is seen by the reads that follow.
TEST(Dbf, ExclusiveReadsAheadSeeLaterChanges) {
  testutil::TempDir dir;
  const std::string dbf = (dir / "t.dbf").string();
  xb::createTable(dbf, {{"NAME", 'C', 10, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(dbf, {}, true));
  xb::WorkArea& w = ws.current();
  auto name = [](uint32_t r) { return xb::padRight("N" + std::to_string(r), 10); };
  std::string recs;
  for (uint32_t r = 1; r <= 5000; ++r) recs += " " + name(r);  // several blocks
  w.appendRecord(recs);
  bool changed = false;
  auto readAll = [&](const char* when) {
    SCOPED_TRACE(when);
    uint32_t r = 0;
    for (w.goTop(); !w.eof(); w.skip(1)) {
      ++r;
      const std::string want = r == 17 && changed ? xb::padRight("CHANGED", 10) : name(r);
      if (w.get("NAME").str() != want) return ADD_FAILURE() << "record " << r << ": " << w.get("NAME").str();
    }
    EXPECT_EQ(r, w.recCount());
  };
  readAll("as appended");
  // Record 17 lies in the block read from record 2 on; it changes while the
  // walk stands on record 16.
  w.go(15);
  w.skip(1);
  EXPECT_EQ(w.get("NAME").str(), name(16));
  w.go(17);
  w.put("NAME", Value::text("CHANGED"));
  changed = true;
  w.go(16);
  w.skip(1);
  EXPECT_EQ(w.get("NAME").str(), xb::padRight("CHANGED", 10));
  readAll("after a change");
  // Records appended after a block was read, and a table cut short.
  w.go(4999);
  w.skip(1);
  w.appendRecord(" " + name(5001));
  w.skip(1);
  EXPECT_EQ(w.get("NAME").str(), name(5001));
  readAll("after an append");
  w.zap();
  w.appendRecord(" " + name(1) + " " + name(2));
  readAll("after a zap");
  EXPECT_EQ(w.recCount(), 2u);
}

TEST(Dbf, FieldsAreStoredInTheirClassicForms) {
  testutil::TempDir dir;
  std::string path = (dir / "f.dbf").string();
  xb::createTable(path, kFields);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(path, {}, true));
  xb::WorkArea& w = ws.current();
  ASSERT_TRUE(w.append());
  w.put("name", Value::text(xb::fromUtf8("สมชาย ใจดีมากมาย")));  // cut at 10 bytes
  w.put("AMOUNT", Value::number(-12.5));
  w.put("Dt", Value::date(xb::dateFromYmd(2024, 2, 29)));
  w.put("FLAG", Value::logical(true));
  w.commit();
  EXPECT_EQ(w.record(), std::string(" ") + xb::fromUtf8("สมชาย ใจดี") + "  -12.5020240229T");
  ASSERT_TRUE(w.append());  // a blank record reads as empty values
  EXPECT_EQ(w.record(), std::string(28, ' '));
  EXPECT_EQ(w.get("AMOUNT").num(), 0);
  EXPECT_TRUE(w.get("DT").dateValue().blank());
  EXPECT_FALSE(w.get("FLAG").boolean());
  struct NumCase { double v; const char* stored; };
  for (NumCase c : {NumCase{2.345, "    2.35"}, NumCase{-0.001, "    0.00"}, NumCase{99999.99, "99999.99"},
                    NumCase{123456.7, "********"}, NumCase{-9999.995, "********"}}) {
    w.put("AMOUNT", Value::number(c.v));
    EXPECT_EQ(w.record().substr(11, 8), c.stored) << c.v;
  }
  Value a = w.get("AMOUNT");
  w.put("AMOUNT", Value::number(7));
  a = w.get("AMOUNT");
  EXPECT_EQ(a.width(), 8);
  EXPECT_EQ(a.decimals(), 2);
  try {
    w.put("NAME", Value::number(1));
    FAIL() << "a number went into a text field";
  } catch (const xb::Error& e) {
    EXPECT_EQ(e.genCode, xb::EG_DATATYPE);
  }
  try {
    w.get("NOSUCH");
    FAIL();
  } catch (const xb::Error& e) {
    EXPECT_EQ(e.genCode, xb::EG_NOFIELD);
  }
}

TEST(Dbf, RecordCountFollowsTheFileNotTheHeader) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  std::string b = slurp(dir / "TINY.DBF");
  const size_t hdr = 32 + 5 * 32 + 2, rl = 1 + 4 + 1 + 10 + 8 + 8;
  ASSERT_EQ(b.size(), hdr + 12 * rl + 1);
  // The header says 5; the file holds 12 records and a half.
  b[4] = 5;
  b.pop_back();
  b += std::string(rl / 2, 'x');
  spit(dir / "TINY.DBF", b);
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "tiny").string()));
  EXPECT_EQ(ws.current().recCount(), 12u);
  ws.current().go(13);
  EXPECT_TRUE(ws.current().eof());
  // A shared append writes over the broken tail and adds no 0x1A.
  ASSERT_TRUE(ws.current().append());
  EXPECT_EQ(ws.current().recno(), 13u);
  ws.current().commit();
  ws.closeAll();
  b = slurp(dir / "TINY.DBF");
  EXPECT_EQ(b.size(), hdr + 13 * rl);
  EXPECT_EQ(uint8_t(b[4]), 13);
  // An exclusive append ends the file with 0x1A.
  ASSERT_TRUE(ws.use((dir / "tiny").string(), {}, true));
  ws.current().append();
  ws.closeAll();
  b = slurp(dir / "TINY.DBF");
  EXPECT_EQ(b.size(), hdr + 14 * rl + 1);
  EXPECT_EQ(b.back(), '\x1a');
  EXPECT_EQ(uint8_t(b[4]), 14);
}

TEST(Dbf, OpenFailuresAreTypedErrors) {
  testutil::TempDir dir;
  xb::WorkAreas ws;
  auto code = [&](const std::string& path, int& os) {
    try {
      ws.use(path);
    } catch (const xb::Error& e) {
      os = e.osCode;
      return e.genCode;
    }
    return 0;
  };
  int os = 0;
  EXPECT_EQ(code((dir / "missing").string(), os), xb::EG_OPEN);
  EXPECT_EQ(os, 2);
  EXPECT_FALSE(ws.netErr());
  struct Bad { const char* what; std::string bytes; };
  std::string good = slurp(testutil::fixturesDir() / "TINY.DBF");
  std::string zeroHdr = good;
  zeroHdr[8] = zeroHdr[9] = 0;
  std::string longRec = good;
  longRec[10] = 1;  // record shorter than its fields
  for (const Bad& b : {Bad{"empty", ""}, Bad{"short", good.substr(0, 20)}, Bad{"header length", zeroHdr},
                       Bad{"record length", longRec}, Bad{"cut in the fields", good.substr(0, 100)}}) {
    spit(dir / "bad.dbf", b.bytes);
    EXPECT_EQ(code((dir / "bad.dbf").string(), os), xb::EG_CORRUPTION) << b.what;
  }
  // A damaged index is an error too, not a crash.
  testutil::copyFixture(dir, "TINY.DBF");
  std::string ntx = slurp(testutil::fixturesDir() / "TINY.NTX");
  ntx[0x12] = 0x7f;  // more keys a page than fit
  spit(dir / "bad.ntx", ntx);
  ASSERT_TRUE(ws.use((dir / "TINY.DBF").string()));
  EXPECT_THROW(ws.current().setIndex((dir / "bad.ntx").string()), xb::Error);
  ntx = slurp(testutil::fixturesDir() / "TINY.NTX");
  ntx[4] = 0;
  ntx[5] = 0x30;  // root page past the end of the file
  spit(dir / "bad.ntx", ntx);
  EXPECT_THROW(ws.current().setIndex((dir / "bad.ntx").string()), xb::Error);
}

TEST(Dbf, SdfImportLoadsLinesIntoFields) {
  testutil::TempDir dir;
  std::string path = (dir / "p_u1.dbf").string();
  xb::createTable(path, {{"Code", 'C', 12, 0}});
  struct Case { const char* what; std::string text; std::vector<std::string> lines; };
  for (const Case& c : std::vector<Case>{
           {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
           {"last line without end", "one\r\ntwo", {"one", "two"}},
           {"trailing 0x1A", "one\r\ntwo\r\n\x1a", {"one", "two"}},
           {"longer line cut", "0123456789ABCDEF\r\nx\r\n", {"0123456789AB", "x"}},
           {"empty lines count", "a\r\n\r\nb\r\n", {"a", "", "b"}},
           {"bare LF", "a\nb\n", {"a", "b"}},
           {"empty file", "", {}},
       }) {
    spit(dir / "layout.txt", c.text);
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(path, "ticprn", true));
    ws.current().zap();
    EXPECT_EQ(ws.current().appendSdf((dir / "LAYOUT.TXT").string()), c.lines.size()) << c.what;
    std::vector<std::string> got;
    for (ws.current().goTop(); !ws.current().eof(); ws.current().skip(1))
      got.push_back(xb::rtrim(ws.current().get("CODE").str()));
    EXPECT_EQ(got, c.lines) << c.what;
  }
}

TEST(Dbf, DelimitedExportWritesTheAuditFormat) {
  testutil::TempDir dir;
  std::string path = (dir / "audit.dbf").string();
  xb::createTable(path, {{"DATE", 'D', 8, 0}, {"TIME", 'C', 8, 0}, {"OLDDATA", 'C', 20, 0},
                         {"QTY", 'N', 6, 1}, {"OK", 'L', 1, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(path, {}, true));
  xb::WorkArea& w = ws.current();
  w.append();
  w.put("DATE", Value::date(xb::dateFromYmd(2024, 5, 1)));
  w.put("TIME", Value::text("08:00:01"));
  w.put("OLDDATA", Value::text(xb::fromUtf8("  ก\"ข ")));
  w.put("QTY", Value::number(2.5));
  w.put("OK", Value::logical(true));
  w.append();  // blank date, blank texts
  w.append();
  w.put("TIME", Value::text("skip me"));
  xb::Scope sc;
  sc.forCond = [&] { return w.get("TIME").str() != "skip me "; };
  EXPECT_EQ(w.exportDelimited((dir / "out.txt").string(), sc), 2u);
  EXPECT_EQ(slurp(dir / "out.txt"), "20240501,\"08:00:01\",\"  " + xb::fromUtf8("ก\"ข") +
                                        "\",2.5,T\r\n,\"\",\"\",0.0,F\r\n\x1a");
}

TEST(Dbf, EvalVisitsTheScope) {
  testutil::TempDir dir;
  std::string path = (dir / "e.dbf").string();
  xb::createTable(path, {{"N", 'N', 4, 0}});
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use(path, {}, true));
  xb::WorkArea& w = ws.current();
  for (int i = 1; i <= 10; ++i) {
    w.append();
    w.put("N", Value::number(i));
  }
  std::vector<int> seen;
  auto collect = [&] { seen.push_back(int(w.get("N").num())); };
  struct Case { const char* what; xb::Scope sc; uint32_t start; std::vector<int> want; };
  xb::Scope all, odd, next3, whileSmall, rec7;
  odd.forCond = [&] { return int(w.get("N").num()) % 2 == 1; };
  next3.next = 3;
  whileSmall.rest = true;
  whileSmall.whileCond = [&] { return w.get("N").num() < 6; };
  rec7.record = 7;
  for (const Case& c : std::vector<Case>{{"all", all, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                         {"for", odd, 1, {1, 3, 5, 7, 9}},
                                         {"next", next3, 4, {4, 5, 6}},
                                         {"rest while", whileSmall, 3, {3, 4, 5}},
                                         {"record", rec7, 1, {7}}}) {
    seen.clear();
    w.go(c.start);
    EXPECT_EQ(w.eval(collect, c.sc), c.want.size()) << c.what;
    EXPECT_EQ(seen, c.want) << c.what;
  }
}

TEST(Dbf, CopyToAndAppendFromMoveRecordsBetweenTables) {
  testutil::TempDir dir;
  testutil::copyFixture(dir, "TINY.DBF");
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "TINY.DBF").string(), "TINY"));
  xb::WorkArea& w = ws.current();
  w.go(5);
  EXPECT_EQ(w.copyTo((dir / "COPY").string(), "AMOUNT > 0"), 5u);  // record 4 keeps its mark
  EXPECT_EQ(w.recno(), 5u);  // the pointer comes back
  ws.select(0);
  ASSERT_TRUE(ws.use((dir / "copy").string(), {}, true));
  xb::WorkArea& c = ws.current();
  EXPECT_EQ(c.recCount(), 5u);
  c.go(2);
  EXPECT_TRUE(c.deleted());
  EXPECT_EQ(c.get("NAME").str(), "Bravo     ");
  EXPECT_EQ(c.appendFrom((dir / "TINY.DBF").string(), "FLAG"), 8u);
  EXPECT_EQ(c.recCount(), 13u);
  c.go(13);
  EXPECT_EQ(c.get("ID").num(), 11);
}

}  // namespace

// A commit whose data cannot be made durable must not look like a success.
// The kernel is made to refuse fdatasync (a seccomp filter in a child
// process), as a failing disk or a lost network share would.
TEST(Dbf, AFailedFlushOnCommitIsAnError) {
  // In the build folder: the system's temporary folder may be in memory,
  // where nothing is flushed.
  testutil::TempDir dir(KALMO_BINARY_DIR);
  struct statfs fs;
  if (::statfs(dir.str().c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC))
    GTEST_SKIP() << "the build folder is in memory: nothing is flushed there";
  const std::string dbf = (dir / "t.dbf").string();
  xb::createTable(dbf, {{"N", 'C', 4, 0}});
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fdatasync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(std::size(filter)), filter};
    xb::WorkAreas ws;
    if (!ws.use(dbf)) ::_exit(3);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
      ::_exit(4);
    try {
      ws.current().append();
      ws.current().put("N", xb::Value::text("1"));
      ws.current().commit();
    } catch (const xb::Error& e) {
      ::_exit(e.genCode == xb::EG_WRITE && e.description == "cannot flush the file to disk" ? 0 : 2);
    }
    ::_exit(1);  // reported as a success
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Opens and reports the error's code and description ("" when it opens).
std::string openError(const std::filesystem::path& p, bool exclusive = false, bool readOnly = false) {
  xb::WorkAreas ws;
  try {
    if (!ws.use(p.string(), {}, exclusive, readOnly)) return "in use";
  } catch (const xb::Error& e) {
    return std::to_string(e.genCode) + " " + e.description;
  }
  return "";
}

}  // namespace

// Tables cut short by a full disk or a bad copy, and headers whose lengths
// are off by a few bytes: every open refuses them (readers would show
// garbage, a pack would cut records away) until a repair has written the
// header the fields give with every whole record.
TEST(Dbf, MisSizedTablesAreRefusedUntilRepaired) {
  const std::string good = slurp(testutil::fixturesDir() / "TINY.DBF");
  const size_t hdr = 194, rl = 32;
  ASSERT_EQ(good.size(), hdr + 12 * rl + 1);
  auto withByte = [&](std::string b, size_t at, int delta) {
    b[at] = char(uint8_t(b[at]) + delta);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;
    uint32_t kept;
  } cases[] = {
      {"cut after 9 records", good.substr(0, hdr + 9 * rl), "counts 12 records, the file holds 9", 9},
      {"cut inside record 10", good.substr(0, hdr + 9 * rl + 7), "counts 12 records, the file holds 9", 9},
      {"record length 3 too long", withByte(good, 10, 3), "record length is 35 bytes", 12},
      {"record length 1 too short", withByte(good, 10, -1), "record length is 31 bytes", 12},
      {"header 4 bytes too long", withByte(good, 8, 4), "header length is 198 bytes", 12},
      {"header 3 bytes too short", withByte(good, 8, -3), "header length is 191 bytes", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    const auto path = dir / "TINY.DBF";
    spit(path, c.bytes);
    for (bool excl : {false, true}) {
      for (bool ro : {false, true}) {
        std::string err = openError(path, excl, ro);
        EXPECT_NE(err.find(xb::kSizeMismatch), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(err.rfind(std::to_string(xb::EG_CORRUPTION), 0), 0u) << err;
      }
    }
    EXPECT_EQ(slurp(path), c.bytes);  // refused, not touched

    xb::TableRepair r = xb::Table::repair(path.string());
    EXPECT_NE(r.problem.find(c.why), std::string::npos) << r.problem;
    EXPECT_EQ(r.records, c.kept);
    EXPECT_EQ(slurp(r.keptAs), c.bytes);  // the damaged file stays beside it
    const std::string fixed = slurp(path);
    ASSERT_EQ(fixed.size(), hdr + c.kept * rl + 1);
    EXPECT_EQ(fixed.substr(hdr, c.kept * rl), good.substr(hdr, c.kept * rl));  // every whole record
    EXPECT_EQ(fixed.substr(8, 4), good.substr(8, 4));
    EXPECT_EQ(uint8_t(fixed[4]), c.kept);
    EXPECT_EQ(openError(path, true), "");
    EXPECT_EQ(xb::Table::repair(path.string()).problem, "");  // a sound table is left alone
  }
  // A header count below the records the file holds stays no damage (a
  // station stopped before its header write), and so does the fixture.
  testutil::TempDir dir;
  spit(dir / "lag.dbf", withByte(good, 4, -3));
  EXPECT_EQ(openError(dir / "lag.dbf"), "");
  EXPECT_EQ(openError(testutil::fixturesDir() / "WDATA.DBF", false, true), "");
}

// A FIFO (or any other special file) under a table's or an index's name is
// refused at once instead of holding the open until a writer comes.
TEST(Dbf, SpecialFilesAreNotTables) {
  testutil::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.dbf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo.ntx").c_str(), 0600), 0);
  ::alarm(20);  // before the mend the open waited for good: end the test instead
  EXPECT_EQ(openError(dir / "fifo.dbf"), std::to_string(xb::EG_OPEN) + " not a table file");
  EXPECT_EQ(openError(dir / "fifo.dbf", true, true), std::to_string(xb::EG_OPEN) + " not a table file");
  EXPECT_NE(openError("/dev/zero", false, true), "");
  testutil::copyFixture(dir, "TINY.DBF");
  xb::WorkAreas ws;
  ASSERT_TRUE(ws.use((dir / "TINY.DBF").string(), {}, false, true));
  EXPECT_THROW(ws.current().setIndex((dir / "fifo.ntx").string()), xb::Error);
  ::alarm(0);
}
