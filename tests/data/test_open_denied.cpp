// A table or index this account may not open: OPEN reports that it cannot
// open the file, at once (waiting cannot change a permission), and the
// program goes on.
#include <grp.h>
#include <sys/stat.h>

#include <chrono>

#include "data/access.h"
#include "datatest.h"
#include "xbase/workarea.h"

namespace {

// Runs `body` in a child process under an account that does not own the
// files (root may open anything, so the child takes the rights of "nobody"),
// returning its result (0 = success).
template <class Body>
int asOtherAccount(Body body) {
  return waitStation(runStation([&] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      return 97;
    return body();
  }));
}

class OpenDenied : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ::chmod(dir.path().c_str(), 0755);
    create(data::Table::COMPANY);
    xb::station().closeAll();
  }
  // OPEN in the child: 0 when it gave false after exactly the message.
  int openFails(double limit, const std::string& denied) {
    return asOtherAccount([&] {
      kit::ScriptedMessages shown;
      const auto start = std::chrono::steady_clock::now();
      const bool opened =
          data::OPEN(folder(), "Company", "code", false, "รหัสบริษัท", "Company", {}, limit);
      const double secs =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (opened) return 1;
      // The message names the cause and the file the account may not open.
      const std::string said = shown.shown().empty() ? std::string() : shown.last();
      if (shown.shown().size() != 1 || said.rfind("ไม่สามารถเปิดแฟ้ม รหัสบริษัท: ไม่มีสิทธิ์เข้าถึง ", 0) != 0 ||
          said.find(denied) == std::string::npos)
        return 2;
      if (shown.shown()[0].caption != "ส่วนการเปิดแฟ้ม") return 3;
      if (secs > limit / 2) return 4;  // not after the whole wait
      return xb::station().find("Company") ? 5 : 0;
    });
  }
};

}  // namespace

TEST_F(OpenDenied, TableThatMayNotBeOpenedIsReportedAtOnce) {
  ::chmod((dir / "Company.DBF").c_str(), 0);
  EXPECT_EQ(openFails(30, "/Company.DBF"), 0);
}

TEST_F(OpenDenied, IndexThatMayNotBeOpenedIsReportedAndTheTableClosed) {
  ::chmod((dir / "Company.DBF").c_str(), 0666);
  ::chmod((dir / "Company.NTX").c_str(), 0);
  EXPECT_EQ(openFails(30, "/Company.NTX"), 0);
}
