#pragma once
// A private PostgreSQL server for tests and benchmarks: a cluster made with
// initdb in a temporary folder, listening only on a Unix socket in that
// folder, stopped and removed when the object goes. The server refuses to run
// as root, so under root the cluster belongs to the `postgres` account and
// its programs run through runuser.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testutil {

class PgServer {
 public:
  // extra: more server settings, "-c name=value ...".
  explicit PgServer(const std::string& extra = "-c fsync=off -c synchronous_commit=off -c full_page_writes=off") {
    bin_ = findBin();
    if (bin_.empty()) {
      why_ = "no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql; scripts/setup.sh installs them";
      return;
    }
    char tmpl[] = "/tmp/kalmo-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) {
      why_ = "no temporary folder";
      return;
    }
    dir_ = tmpl;
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw) {
        why_ = "running as root and there is no postgres account to run the server";
        return;
      }
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why_ = "cannot give the server's folder to postgres";
        return;
      }
      as_ = "runuser -u postgres -- ";
    }
    ::chmod(dir_.c_str(), 0700);
    const std::string log = dir_ + "/server.log";
    if (!run(bin_ + "/initdb -D '" + dir_ + "/data' -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync") ||
        !run(bin_ + "/pg_ctl -D '" + dir_ + "/data' -l '" + log + "' -w -o \"-k '" + dir_ +
             "' -c listen_addresses='' " + extra + "\" start")) {
      why_ = "the private server did not start (see " + log + ")";
      return;
    }
    started_ = true;
  }
  ~PgServer() {
    if (started_) run(bin_ + "/pg_ctl -D '" + dir_ + "/data' -m immediate -w stop");
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool ok() const { return started_; }
  const std::string& why() const { return why_; }  // when not ok()
  // The connection string of a database on this server.
  std::string conninfo(const std::string& db = "postgres") const {
    return "host=" + dir_ + " user=postgres dbname=" + db;
  }
  // Creates a database; false when it fails.
  bool createDb(const std::string& name) const {
    return run(bin_ + "/createdb -h '" + dir_ + "' -U postgres " + name);
  }
  const std::string& dir() const { return dir_; }
  const std::string& bin() const { return bin_; }

 private:
  static std::string findBin() {
    std::error_code ec;
    std::string best;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::string b = e.path().string() + "/bin";
      if (std::filesystem::exists(b + "/initdb") && std::filesystem::exists(b + "/pg_ctl") && b > best) best = b;
    }
    return best;
  }
  bool run(const std::string& cmd) const {
    const std::string full = as_ + cmd + " >>'" + dir_ + "/commands.log' 2>&1";
    return std::system(full.c_str()) == 0;
  }
  std::string bin_, dir_, as_, why_;
  bool started_ = false;
};

}  // namespace testutil
