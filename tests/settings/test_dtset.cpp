// Setting the computer's date. The clock of this machine is never changed:
// the accepted path runs against a recording setter, and the refusal of the
// platform's own call is tried in a child process without any privilege.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/prompts.h"
#include "settings/dtset.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/date.h"
#include "xbase/systime.h"

namespace {

struct Call {
  int y, m, d;
};

// Installs a setter that records its calls and answers `result`.
class RecordingSetter {
 public:
  explicit RecordingSetter(int result) {
    previous_ = settings::setDateSetter([this, result](int y, int m, int d) {
      calls.push_back({y, m, d});
      return result;
    });
  }
  ~RecordingSetter() { settings::setDateSetter(previous_); }
  std::vector<Call> calls;

 private:
  settings::DateSetter previous_;
};

// True when this process holds no capability at all (CapEff 0).
bool withoutCapabilities() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("CapEff:", 0) == 0) return line.find_first_not_of("0\t ", 7) == std::string::npos;
  return false;
}

}  // namespace

TEST(DtSet, ChosenDayIsSetAndRefusalsAreExplained) {
  xb::publics().setText("cTrustee", users::allRights());
  kit::ScriptedMessages msgs;
  kit::ScriptedPrompts prompts;
  const xb::Date today = xb::today();
  struct Case {
    std::optional<xb::Date> chosen;  // nullopt: the calendar closed without a choice
    int result;                      // what the platform answers
    bool setCalled;
    const char* told;                // nullptr: nothing
  } cases[] = {
      {std::nullopt, 0, false, nullptr},
      {today, 0, false, nullptr},
      {xb::dateFromYmd(2031, 2, 28), 0, true, nullptr},
      {xb::dateFromYmd(2031, 2, 28), EPERM, true, settings::kDateNoRight},
      {xb::dateFromYmd(1969, 12, 31), EINVAL, true, settings::kDateRefused},
  };
  for (const Case& c : cases) {
    RecordingSetter setter(c.result);
    msgs.clear();
    prompts.answerDate(c.chosen);
    settings::DTSET();
    EXPECT_EQ(prompts.asked().back().kind, 'D');
    EXPECT_EQ(prompts.asked().back().value.dateValue(), today);  // started on today
    ASSERT_EQ(setter.calls.size(), c.setCalled ? 1u : 0u);
    if (c.setCalled) {
      int cy, cm, cd;
      xb::dateToYmd(*c.chosen, cy, cm, cd);
      EXPECT_EQ(setter.calls[0].y, cy);
      EXPECT_EQ(setter.calls[0].m, cm);
      EXPECT_EQ(setter.calls[0].d, cd);
    }
    if (c.told) {
      ASSERT_EQ(msgs.shown().size(), 1u);
      EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Alert);
      EXPECT_EQ(msgs.shown()[0].text, c.told);
      EXPECT_EQ(msgs.shown()[0].caption, settings::kDateCaption);
    } else {
      EXPECT_TRUE(msgs.shown().empty());
    }
  }
}

// Without the privilege, the platform's call refuses and DTSET says so. Run in
// a child that has dropped to an unprivileged user, so this machine's clock
// cannot change even when the tests run as root.
TEST(DtSet, UnprivilegedUserIsRefusedByTheSystem) {
  const xb::Date tomorrow{xb::today().jd + 1};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(77);
    if (!withoutCapabilities()) ::_exit(77);  // never try the real call with any privilege
    int y, m, d;
    xb::dateToYmd(tomorrow, y, m, d);
    if (xb::setSystemDate(y, m, d) != EPERM) ::_exit(2);
    kit::ScriptedMessages msgs;
    kit::ScriptedPrompts prompts;
    settings::setDateSetter({});
    xb::publics().setText("cTrustee", users::allRights());
    prompts.answerDate(tomorrow);
    settings::DTSET();
    const bool told = msgs.shown().size() == 1 && msgs.shown()[0].text == settings::kDateNoRight;
    ::_exit(told ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "could not drop every privilege here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the system call did not refuse; 3: DTSET did not explain";
}
