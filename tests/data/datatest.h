#pragma once
// A fresh installation folder for each test: the path settings point into a
// temporary folder, the program's work areas start empty, and every message
// is recorded instead of shown.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/tables.h"
#include "kit/messages.h"
#include "testutil.h"
#include "xbase/publics.h"

// A temporary folder in memory where the machine has one: these tests are
// about sharing, not durability, and every commit flushes to disk, which on
// a busy disk turns a thousand allocations into many seconds.
class MemDir {
 public:
  MemDir() {
    std::error_code ec;
    const bool shm = std::filesystem::is_directory("/dev/shm", ec);
    std::string tmpl = ((shm ? std::filesystem::path("/dev/shm")
                             : std::filesystem::temp_directory_path()) /
                        "kalmo-test-XXXXXX").string();
    if (char* p = ::mkdtemp(tmpl.data())) path_ = p;
  }
  ~MemDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  MemDir(const MemDir&) = delete;
  MemDir& operator=(const MemDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xb::station().closeAll();
    for (const char* v : {"cDrv1", "cDrv2", "cDrv4"}) xb::publics().setText(v, folder());
  }
  void TearDown() override { xb::station().closeAll(); }

  std::string folder() const { return dir.str() + "/"; }
  std::string path(const data::TableDef& d) const { return folder() + d.name; }
  void create(data::Table t) { data::createEmptyTable(t, folder()); }
  // Copies a fixture into the folder, writable.
  std::filesystem::path copyFixture(const std::string& name) {
    const auto to = dir / name;
    std::filesystem::copy_file(testutil::fixturesDir() / name, to,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
    return to;
  }

  MemDir dir;
  kit::ScriptedMessages msgs;
};

// Another station in a child process: runs `body` there and ends the child
// with its result (0 = success). The parent must hold no open table when it
// forks, or the child would share its file locks.
template <class Body>
pid_t runStation(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
      rc = 98;
    }
    ::_exit(rc);
  }
  return pid;
}

inline int waitStation(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A one-way signal between the two processes.
struct Pipe {
  int fd[2]{-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() { ::close(fd[0]); ::close(fd[1]); }
  void send() { char c = 1; EXPECT_EQ(::write(fd[1], &c, 1), 1); }
  bool wait() { char c; return ::read(fd[0], &c, 1) == 1; }
};
