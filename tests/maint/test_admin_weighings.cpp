// kalmo-admin backup, delete and restore through the built program: counts on
// standard output, refusals on standard error with status 1, usage with 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "maint_fixture.h"

#ifndef KALMO_ADMIN
#error "KALMO_ADMIN must name the built kalmo-admin (see tests/maint/CMakeLists.txt)"
#endif

namespace {

// Result of one kalmo-admin run: status is the exit code, or -1 when popen failed or the process
// did not exit normally; out is standard output, err the captured standard error.
struct AdminRun {
  int status;
  std::string out, err;
};

class AdminWeighings : public MaintFixture {
 protected:
  void SetUp() override {
    MaintFixture::SetUp();
    // The site file, with CRLF line ends, points the table, program and backup paths at the
    // temporary folder, so kalmo-admin works on this fixture's tables and backup folder.
    std::ofstream(dir / "site.ini", std::ios::binary)
        << "[Path]\r\nTable=" << folder() << "\r\nExe=" << folder() << "\r\nBackUp=" << folder()
        << "backup/\r\n";
    // Four weighings: three in January with the third marked deleted, and one in February outside
    // the range the tests use.
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    add(w, ymd(2024, 1, 5), "08:00:00", "0000000001");
    add(w, ymd(2024, 1, 6), "08:00:00", "0000000002");
    add(w, ymd(2024, 1, 7), "08:00:00", "0000000003", /*marked=*/true);
    add(w, ymd(2024, 2, 1), "08:00:00", "0000000004");
  }
  // Runs kalmo-admin with the arguments (quoted for the shell) and --ini.
  AdminRun admin(const std::string& cmd, const std::string& args) {
    const std::string err = (dir / "err").string();
    // Single quotes keep paths with spaces whole for the shell; standard error goes to a file
    // while standard output comes through the pipe.
    std::string line = std::string("'") + KALMO_ADMIN + "' " + cmd + " --ini '" + (dir / "site.ini").string() +
                       "' " + args + " 2>'" + err + "'";
    AdminRun r{-1, {}, {}};
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    char buf[512];
    // Reading to end of file before pclose keeps the child from blocking on a full pipe.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(err);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
  }
  // Opens the weighing table afresh, so the tickets reflect what kalmo-admin left on disk.
  std::vector<std::string> now() {
    xb::WorkAreas ws;
    return tickets(open(ws, wdata(), false));
  }
};

TEST_F(AdminWeighings, BackupDeleteAndRestoreSayWhatTheyDid) {
  const std::string b = folder() + "backup/WDJAN.dbf";
  AdminRun r = admin("backup", "--from 01/01/2024 --to 31/01/2024 '" + b + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // Two, not three: the marked ticket 0000000003 is in the January range but is not written to the
  // backup.
  EXPECT_EQ(r.out, "2 weighings written to " + b + "\n");
  r = admin("delete", "--from 01/01/2024 --to 31/01/2024 --yes");
  EXPECT_EQ(r.status, 0) << r.err;
  // Three: tickets 1 and 2 from the range plus the marked ticket 3, leaving only ticket 4.
  EXPECT_EQ(r.out, "3 weighings removed (the range and every weighing marked deleted)\n");
  EXPECT_EQ(now(), (std::vector<std::string>{"0000000004"}));
  r = admin("restore", "'" + b + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 weighings restored, 0 skipped (already there, repeated or marked deleted)\n");
  r = admin("restore", "'" + b + "'");
  // The second restore finds both tickets already present, so it skips both and adds nothing.
  EXPECT_EQ(r.out, "0 weighings restored, 2 skipped (already there, repeated or marked deleted)\n");
  EXPECT_EQ(now(), (std::vector<std::string>{"0000000001", "0000000002", "0000000004"}));
}

TEST_F(AdminWeighings, RefusalsAndWrongCommandLines) {
  struct Case {
    const char* cmd;
    std::string args;
    int status;
    std::string err;  // what standard error begins with
  };
  const Case cases[] = {
      {"backup", "--from 01/01/2024 --to 31/01/2024 '" + folder() + "wdata.dbf'", 1,
       "kalmo-admin backup: " + folder() + "wdata.dbf is a table or index of the site"},
      {"backup", "--from 01/01/2024 --to 31/01/2024 '" + folder() + "backup'", 1, "kalmo-admin backup: "},
      {"backup", "--from 01/01/2024 '" + folder() + "backup/X.dbf'", 2,
       "kalmo-admin backup: name the range with --from and --to\nusage: kalmo-admin backup "},
      {"backup", "--from 1/1/24 --to 31/01/2024 X.dbf", 1, "kalmo-admin backup: --from needs a date DD/MM/YYYY"},
      {"delete", "--from 01/01/2024 --to 31/01/2024", 2, "kalmo-admin delete: removing weighings for good needs --yes"},
      {"delete", "--from 01/02/2024 --to 31/01/2024 --yes", 1, "kalmo-admin delete: --from is after --to"},
      {"restore", "'" + folder() + "backup/NONE.dbf'", 1, "kalmo-admin restore: no backup "},
      {"restore", "", 2, "kalmo-admin restore: name the file\nusage: kalmo-admin restore [--ini FILE] BACKUP.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    AdminRun r = admin(c.cmd, c.args);
    EXPECT_EQ(r.status, c.status);
    // Only the start of standard error is compared, since paths or usage text may follow.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // No refusal changed anything: all four weighings remain and the backup folder is still empty.
  EXPECT_EQ(now().size(), 4u);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "backup"));
}

}  // namespace
