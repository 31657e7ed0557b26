// Files and folders made in a site's folder get the folder's group and group
// read and write access whatever the umask; elsewhere the umask decides.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testutil.h"
#include "xbase/os.h"
#include "xbase/workarea.h"

namespace {

struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

struct stat statOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st;
}

// A group other than this process's own, when root may hand files to it.
gid_t otherGroup() { return ::geteuid() == 0 ? gid_t(::getegid() + 4242) : ::getegid(); }

}  // namespace

TEST(SiteFiles, SharedFolderGivesGroupAndAccessWhateverTheUmask) {
  testutil::TempDir dir;
  const std::string site = dir.str() + "/site";
  ASSERT_EQ(::mkdir(site.c_str(), 0700), 0);
  ASSERT_EQ(::chown(site.c_str(), uid_t(-1), otherGroup()), 0);
  ASSERT_EQ(::chmod(site.c_str(), 02770), 0);
  Umask strict(077);

  // Through the one place: a table, an index, a rewritten copy, a folder.
  xb::createTable(site + "/T.DBF", {{"CODE", 'C', 6, 0}});
  const int fd = xb::createFile(site + "/plain.bin");
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_EQ(xb::makeFolder(site + "/work/deeper"), 0);
  xb::createTable(site + "/work/deeper/W.DBF", {{"CODE", 'C', 6, 0}});
  {
    xb::WorkAreas ws;
    ws.select(1);
    ASSERT_TRUE(ws.use(site + "/T.DBF", "T", true));
    ws.current().createIndex(site + "/T.NTX", "CODE");
    ws.current().pack();
    ws.closeAll();
  }
  for (const char* f : {"/T.DBF", "/T.NTX", "/plain.bin", "/work/deeper/W.DBF"}) {
    SCOPED_TRACE(f);
    const struct stat st = statOf(site + f);
    EXPECT_EQ(st.st_gid, otherGroup());
    EXPECT_EQ(st.st_mode & 0660, 0660u);
    EXPECT_EQ(st.st_mode & 0007, 0u);  // others: as the umask said
  }
  for (const char* d : {"/work", "/work/deeper"}) {
    SCOPED_TRACE(d);
    const struct stat st = statOf(site + d);
    EXPECT_EQ(st.st_gid, otherGroup());
    EXPECT_EQ(st.st_mode & 02770, 02770u);
  }

  // A file written by other means is given the same access by name.
  const std::string log = site + "/Error.log";
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(logFd, 0);
  ::close(logFd);
  xb::shareWithFolderGroup(log);
  EXPECT_EQ(statOf(log).st_mode & 0660, 0660u);
}

TEST(SiteFiles, PrivateFolderIsLeftToTheUmask) {
  testutil::TempDir dir;
  Umask strict(077);
  xb::createTable(dir.str() + "/T.DBF", {{"CODE", 'C', 6, 0}});
  ASSERT_EQ(xb::makeFolder(dir.str() + "/sub"), 0);
  EXPECT_EQ(statOf(dir.str() + "/T.DBF").st_mode & 0777, 0600u);
  EXPECT_EQ(statOf(dir.str() + "/sub").st_mode & 07777, 0700u);
  EXPECT_FALSE(xb::sharedFolder(dir.str()));
  EXPECT_FALSE(xb::sharedFolder("/tmp"));  // writable by everybody: no group to share with
}
