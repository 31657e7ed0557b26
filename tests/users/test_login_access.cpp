// A user table the account may not read: the login names the cause and the
// file and asks for no password (it could only call a right one wrong).
// Access is refused for real: the checks run in a child process that has
// dropped to an unprivileged user when the tests run as root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/tables.h"
#include "kit/messages.h"
#include "testutil.h"
#include "users/login.h"
#include "users/passentry.h"
#include "users/password.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs `check` in a child without privileges; its exit status: 0 passed,
// 77 could not drop privileges, other: the failure's number.
int inUnprivilegedChild(const std::function<int()>& check) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(77);
    ::_exit(check());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class LoginAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.str() + "/";
    xb::publics().setText("cDrv1", folder);
    xb::publics().setText("cSound", "N");
    data::createEmptyTable(data::Table::USERLIST, folder);
    xb::WorkAreas ws;
    ws.select(1);
    ASSERT_TRUE(ws.use(folder + "Userlist", "USERLIST"));
    ws.current().setIndex(folder + "Userlist.NTX");
    ASSERT_TRUE(ws.current().append());
    ws.current().put("CODE", xb::Value::text("ADMIN"));
    ws.current().put("PASS_W", xb::Value::text(users::hashPassword("secret")));
    ws.current().put("TRUSTEE", xb::Value::text(users::allRights()));
    ws.current().commit();
    ws.closeAll();
  }
  void TearDown() override {
    ::chmod(dir.str().c_str(), 0700);
    for (const char* v : {"cDrv1", "cSound", "cUser", "cTrustee"}) xb::publics().erase(v);
  }
  testutil::TempDir dir;
  std::string folder;
};

}  // namespace

TEST_F(LoginAccess, UnreadableUserTableIsNamedAndNoPasswordIsAsked) {
  const std::string table = folder + "Userlist.DBF";
  const std::string told = "ไม่สามารถเปิดแฟ้ม Userlist: ไม่มีสิทธิ์เข้าถึง " + table;
  struct Case {
    const char* what;
    mode_t folderMode, tableMode;
  } cases[] = {
      {"the table may not be read", 0755, 0600},
      {"the folder may not be entered", 0700, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chmod(dir.str().c_str(), c.folderMode), 0);
    ASSERT_EQ(::chmod(table.c_str(), c.tableMode), 0);
    // USERCHK: OPEN's message with the cause and the file, and the table's
    // failure told apart from a wrong password.
    int rc = inUnprivilegedChild([&] {
      kit::ScriptedMessages msgs;
      xb::WorkAreas ws;
      if (users::checkUser(ws, "ADMIN", "secret") != users::UserCheck::NoTable) return 2;
      if (msgs.shown().size() != 1) return 3;
      if (msgs.shown()[0].text != told || msgs.shown()[0].caption != "ส่วนการเปิดแฟ้ม") return 4;
      return 0;
    });
    if (rc == 77) GTEST_SKIP() << "could not drop privileges here";
    EXPECT_EQ(rc, 0) << "2: not told apart, 3: not one message, 4: another text";
    // The login: that message alone, and no dialog asking for a password.
    rc = inUnprivilegedChild([&] {
      kit::ScriptedMessages msgs;
      bool asked = false;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
          asked = true;
          w->close();
        }
      });
      watch.start(10);
      if (users::PASSENTRY()) return 2;
      if (asked) return 3;
      if (msgs.shown().size() != 1 || msgs.shown()[0].text != told) return 4;
      return 0;
    });
    EXPECT_EQ(rc, 0) << "2: logged in, 3: asked for a password, 4: not the one message";
  }
}
