// The run-time error handler: the message line, the absorbed kinds, the log
// and the outcomes the failed operation sees.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "errors/errorlog.h"
#include "errors/handler.h"
#include "data/access.h"
#include "errors/trace.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/workarea.h"

namespace {

// A test double for the dialog: it records every DialogContent it is asked to show and every stop
// text. It answers each choice with the preset `answer`, so a test both scripts the user's choice
// and can inspect what the handler offered.
struct ScriptedUi : errors::Ui {
  errors::Outcome answer = errors::Outcome::Quit;
  std::vector<errors::DialogContent> shown;
  std::vector<std::string> stops;
  // Every dialog gets the same answer, so a test that needs a different outcome sets `answer`
  // before each handle call.
  errors::Outcome choose(const errors::DialogContent& c) override {
    shown.push_back(c);
    return answer;
  }
  void stop(const std::string& t) override { stops.push_back(t); }
};

class Handler : public ::testing::Test {
 protected:
  // Points the handler at this fixture's fake UI, its work areas and a log file inside the
  // temporary folder. The exit hook records codes instead of ending the test process. With the
  // main window marked as running, a Retry answer stays a real retry.
  void SetUp() override {
    errors::setUi(&ui);
    errors::setWorkAreas(&areas);
    errors::setLogFile((dir / "Error.log").string());
    errors::setExit([this](int code) { exitCodes.push_back(code); });
    errors::setMainWindowRunning(true);
  }
  // Resets every global the handler reads, so a later test, including the plain TESTs without this
  // fixture, never sees pointers into a destroyed fixture.
  void TearDown() override {
    errors::setUi(nullptr);
    errors::setWorkAreas(nullptr);
    errors::setLogFile({});
    errors::setExit({});
    errors::setMainWindowRunning(false);
  }
  // Binary mode keeps the CR LF line ends exactly as written, so the log test can check them.
  std::string readLog() {
    std::ifstream in(dir / "Error.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The log file exists only once the handler has written a report; absorbed errors leave it
  // missing.
  bool logWritten() { return std::filesystem::exists(dir / "Error.log"); }

  testutil::TempDir dir;
  xb::WorkAreas areas;
  ScriptedUi ui;
  std::vector<int> exitCodes;
};

// Builds an open failure as the table driver raises it, always retryable, so the sharing tests
// vary only the OS code and whether a default is allowed.
xb::Error openError(int os, bool canDefault) {
  xb::Error e(xb::EG_OPEN, "Open error", {}, "DBFNTX", 1001, os);
  e.fileName = "C:\\KALMO\\WDATA.DBF";
  e.canDefault = canDefault;
  e.canRetry = true;
  return e;
}

}  // namespace

TEST(ErrorMessage, LineFromItsParts) {
  struct Case {
    int os;
    std::string subsystem, description, operation, file, expected;
  } cases[] = {
      {2, "DBFNTX", "Open error", "USE", "C:\\KALMO\\WDATA.DBF",
       "(DOS Error 2) DBFNTX/1001  Open error: C:\\KALMO\\WDATA.DBF"},
      {0, "BASE", "Argument error", "SUBSTR", "", "Error BASE/1001  Argument error: SUBSTR"},
      {0, "", "", "", "", "Error \?\?\?/1001"},
      {0, "TERM", "Bad thing", "", "", "Error TERM/1001  Bad thing"},
  };
  for (const Case& c : cases) {
    xb::Error e(xb::EG_ARG, c.description, c.operation, c.subsystem, 1001, c.os);
    e.fileName = c.file;
    EXPECT_EQ(errors::errorMessage(e), c.expected);
  }
}

// Absorbed kinds are a zero divide, and an open failure with OS code 32 or 5 that may default, and
// an append lock failure. The zero divide returns Default and leaves the net error flag clear. The
// other two return Default and set the flag. None of them shows a dialog, writes the log or exits.
TEST_F(Handler, AbsorbedKindsAreSilent) {
  xb::Error zero(xb::EG_ZERODIV, "Zero divisor", "/", "BASE", 1340);
  EXPECT_EQ(errors::handle(zero), errors::Outcome::Default);
  EXPECT_FALSE(areas.netErr());

  for (int os : {32, 5}) {
    // The flag is cleared before each case, so the assertion sees only this call's effect.
    areas.setNetErr(false);
    EXPECT_EQ(errors::handle(openError(os, true)), errors::Outcome::Default) << os;
    EXPECT_TRUE(areas.netErr()) << os;
  }

  areas.setNetErr(false);
  xb::Error append(xb::EG_APPENDLOCK, "Append lock failed", "APPEND", "DBFNTX", 1024);
  append.canDefault = true;
  EXPECT_EQ(errors::handle(append), errors::Outcome::Default);
  EXPECT_TRUE(areas.netErr());

  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(logWritten());
  EXPECT_TRUE(exitCodes.empty());
}

// Both cases must take the normal path: one dialog, a log written, and the net error flag left
// clear.
TEST_F(Handler, OtherOpenFailuresReachTheDialog) {
  // A missing file (2) is no sharing failure, nor is a sharing failure that
  // cannot go on with a default.
  for (auto e : {openError(2, true), openError(32, false)}) {
    ui.shown.clear();
    // Removing the log first makes logWritten prove that this case wrote it, not the one before.
    std::filesystem::remove(dir / "Error.log");  // each case writes its own
    areas.setNetErr(false);
    ui.answer = errors::Outcome::Default;
    errors::handle(e);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_FALSE(areas.netErr());
    EXPECT_TRUE(logWritten());
  }
}

// The handler returns the user's choice. Only Quit calls the exit hook, and it passes code 1.
TEST_F(Handler, OutcomesAndExitCode) {
  xb::Error e(xb::EG_DATATYPE, "Data type error", "+", "BASE", 1081);
  e.canRetry = true;
  e.canDefault = true;

  ui.answer = errors::Outcome::Retry;
  EXPECT_EQ(errors::handle(e), errors::Outcome::Retry);
  ui.answer = errors::Outcome::Default;
  EXPECT_EQ(errors::handle(e), errors::Outcome::Default);
  EXPECT_TRUE(exitCodes.empty());

  ui.answer = errors::Outcome::Quit;
  EXPECT_EQ(errors::handle(e), errors::Outcome::Quit);
  EXPECT_EQ(exitCodes, std::vector<int>{1});

  // Before the main window runs, Retry ends the program like Quit.
  exitCodes.clear();
  // With no main window, a Retry answer becomes Quit and the program ends with code 1 as well.
  errors::setMainWindowRunning(false);
  ui.answer = errors::Outcome::Retry;
  EXPECT_EQ(errors::handle(e), errors::Outcome::Quit);
  EXPECT_EQ(exitCodes, std::vector<int>{1});

  // The dialog offers only what the operation allows.
  ASSERT_FALSE(ui.shown.empty());
  // The last dialog was for `e`, which allows both Retry and Default. The syntax error below
  // allows neither, and its dialog must offer neither.
  EXPECT_TRUE(ui.shown.back().canRetry && ui.shown.back().canDefault);
  xb::Error plain(xb::EG_SYNTAX, "Syntax error", "1+", "BASE", 1449);
  ui.answer = errors::Outcome::Quit;
  errors::handle(plain);
  EXPECT_FALSE(ui.shown.back().canRetry || ui.shown.back().canDefault);
}

// A second error is raised while the first dialog is open. The handler must not open a second
// dialog. It answers the inner error with Quit and calls the exit hook once with code 1.
TEST_F(Handler, ErrorInsideTheDialogEndsAtOnce) {
  struct NestingUi : ScriptedUi {
    errors::Outcome choose(const errors::DialogContent& c) override {
      ScriptedUi::choose(c);
      xb::Error again(xb::EG_ARG, "Argument error", "LEN");
      // The inner outcome is kept so the test can check it after the outer handle returns.
      inner = errors::handle(again);
      return errors::Outcome::Default;
    }
    errors::Outcome inner = errors::Outcome::Default;
  } nesting;
  errors::setUi(&nesting);
  xb::Error e(xb::EG_ARG, "Argument error", "SUBSTR");
  e.canDefault = true;
  errors::handle(e);
  EXPECT_EQ(nesting.shown.size(), 1u);  // never a second dialog
  EXPECT_EQ(nesting.inner, errors::Outcome::Quit);
  EXPECT_EQ(exitCodes, std::vector<int>{1});
}

// Real tables, indexes and a relation give the "DataBases in use" section content. The test then
// checks the order of the sections and of the stack, the CR LF line ends, and that values of
// variables never appear.
TEST_F(Handler, LogHasEverySectionInOrderAndNoSecrets) {
  // An open table with its index shows under "DataBases in use".
  const std::string dbf = (dir / "WDATA.DBF").string();
  xb::createTable(dbf, {{"TICKET", 'C', 10, 0}, {"GROSS", 'N', 10, 3}});
  // In xBase, selecting area 0 moves to the lowest unused area, so each table below opens in its
  // own area.
  areas.select(0);
  ASSERT_TRUE(areas.use(dbf, "WDATA"));
  areas.current().createIndex((dir / "WDATA.NTX").string(), "ticket");
  // ... and a relation into a code table.
  const std::string company = (dir / "COMPANY.DBF").string();
  xb::createTable(company, {{"CODE", 'C', 6, 0}});
  xb::WorkArea& wdata = areas.current();
  areas.select(0);
  ASSERT_TRUE(areas.use(company, "COMPANY"));
  areas.current().createIndex((dir / "COMPANY.NTX").string(), "code");
  const int companyArea = areas.currentNumber();
  // WDATA is related to COMPANY through the ticket expression. The log must show this as "Into
  // <area>: COMPANY", using the area number saved above.
  wdata.setRelation(areas.current(), "ticket");
  areas.select(wdata.number());

  // Secrets live in variables and settings; the log never shows values.
  xb::publics().setText("cTrustee", "\x02\x02 secret-rights");
  xb::publics().setText("cLegacyKeyProbe", "S3CR3T-KEY");

  // Two nested traces make a two-entry call stack. The inner one is younger, so it must be listed
  // first.
  errors::Trace outer("PROCESS");
  std::string log;
  {
    errors::Trace inner("PROGETU");
    xb::Error e(xb::EG_NOFIELD, "Variable does not exist", "GROSSX", "BASE", 1003);
    errors::handle(e);
    // The log is read while both traces are still alive; handle has already written it.
    log = readLog();
  }
  const char* titles[] = {"Application", "Stack Calls", "System", "Variables in use",
                          "Linked RDDs", "DataBases in use", "Classes in use:", "Memory Analysis"};
  // `at` moves past each heading found, so the titles must occur in this order. For "System", the
  // heading searched is "System\r\n======\r\n": an underline of '=' as long as the title.
  size_t at = 0;
  for (const char* t : titles) {
    const std::string head = std::string(t) + "\r\n" + std::string(std::strlen(t), '=') + "\r\n";
    const size_t pos = log.find(head, at);
    ASSERT_NE(pos, std::string::npos) << t;
    at = pos + head.size();
  }
  EXPECT_NE(log.find("   Error description: Error BASE/1003  Variable does not exist: GROSSX\r\n"),
            std::string::npos);
  // Innermost operation first.
  const size_t a = log.find("   Called from: test_handler.cpp => PROGETU(");
  const size_t b = log.find("   Called from: test_handler.cpp => PROCESS(");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_NE(log.find("=> WDATA          RddName: DBFNTX"), std::string::npos);
  EXPECT_NE(log.find("=> ticket"), std::string::npos);
  // The expression is padded to a fixed column: "ticket", then 29 spaces, then "Into", three
  // spaces, the area number and the alias.
  EXPECT_NE(log.find("     Relations in use\r\n        => ticket" + std::string(29, ' ') + "Into   " +
                     std::to_string(companyArea) + ": COMPANY\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("   CPU type: "), std::string::npos);
  EXPECT_NE(log.find(" bytes\r\n"), std::string::npos);
  EXPECT_EQ(log.find("secret-rights"), std::string::npos);
  EXPECT_EQ(log.find("S3CR3T-KEY"), std::string::npos);
  // Lines end CR LF, never a bare LF.
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n') {
      ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "at " << i;
    }
  }

  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, errors::kDialogTitle);
  // The dialog carries the same two stack lines as the log.
  EXPECT_EQ(ui.shown[0].stackLines.size(), 2u);
  xb::publics().erase("cTrustee");
  xb::publics().erase("cLegacyKeyProbe");
}

// attempt runs the function and passes any thrown Error to the handler. With Retry answered it
// runs the function again, so the third call returns 7. The absorbed zero divide below yields the
// fallback given as the second argument.
TEST_F(Handler, AttemptRetriesThenFallsBack) {
  int calls = 0;
  ui.answer = errors::Outcome::Retry;
  const int got = errors::attempt(
      [&]() -> int {
        if (++calls < 3) {
          xb::Error e(xb::EG_LOCK, "Lock error", "RLOCK");
          e.canRetry = true;
          e.canDefault = true;
          throw e;
        }
        return 7;
      },
      0);
  EXPECT_EQ(got, 7);
  EXPECT_EQ(calls, 3);

  EXPECT_EQ(errors::attempt([]() -> double { throw xb::Error(xb::EG_ZERODIV, "Zero divisor"); }, 0.0),
            0.0);
}

// A comma goes after every three digits counted from the right; values under 1000 get none.
TEST(ErrorLog, GroupsThousands) {
  EXPECT_EQ(errors::groupThousands(0), "0");
  EXPECT_EQ(errors::groupThousands(999), "999");
  EXPECT_EQ(errors::groupThousands(1234567), "1,234,567");
}

// NET_USE on a table that does not exist raises an open error with OS code 2, which is not
// absorbed. The dialog shows, the log names the file, the net error flag stays clear, and attempt
// returns its fallback, false.
TEST_F(Handler, MissingTableGivenToNetUseShowsTheDialogAndWritesTheLog) {
  areas.select(1);
  ui.answer = errors::Outcome::Default;
  const bool opened = errors::attempt(
      [&] { return data::NET_USE(areas, (dir / "NOSUCH").string(), false, 1.0); }, false);
  EXPECT_FALSE(opened);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].descriptionLine.find("(DOS Error 2)"), std::string::npos)
      << ui.shown[0].descriptionLine;
  EXPECT_NE(readLog().find("NOSUCH"), std::string::npos);
  EXPECT_FALSE(areas.netErr());
}

// The handler runs where the error was caught, after the C++ stack has
// unwound: the list still starts at the operation in which it arose.
TEST_F(Handler, StackListStartsWhereTheErrorArose) {
  // MAIN is still alive at the catch. The two inner traces are destroyed by unwinding before
  // handle runs, yet the list must still name them, innermost first.
  errors::Trace main("MAIN");
  auto raise = [] {
    errors::Trace outer("AUDITLIST");
    errors::Trace inner("AUDITSAVE");
    throw xb::Error(xb::EG_WRITE, "Write error", "X.TXT");
  };
  try {
    raise();
  } catch (const xb::Error& e) {
    errors::handle(e);
  }
  ASSERT_EQ(ui.shown.size(), 1u);
  const auto& lines = ui.shown[0].stackLines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("=> AUDITSAVE("), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("=> AUDITLIST("), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("=> MAIN("), std::string::npos) << lines[2];
  const std::string log = readLog();
  EXPECT_LT(log.find("=> AUDITSAVE("), log.find("=> MAIN("));

  // The table layer's operations are named in the list.
  ui.shown.clear();
  areas.select(1);
  // NET_USE adds a trace of its own. With MAIN still alive, the list holds two lines: NET_USE from
  // access.cpp, then MAIN.
  errors::attempt([&] { return data::NET_USE(areas, (dir / "NOSUCH").string(), false, 1.0); },
                  false);
  ASSERT_EQ(ui.shown.size(), 1u);
  ASSERT_EQ(ui.shown[0].stackLines.size(), 2u);
  EXPECT_NE(ui.shown[0].stackLines[0].find("access.cpp => NET_USE("), std::string::npos)
      << ui.shown[0].stackLines[0];
}

TEST_F(Handler, MissingSubsystemCodeReadsQuestionMarks) {
  xb::Error e(xb::EG_ARG, "Argument error", "SUBSTR", "BASE", 0);
  EXPECT_EQ(errors::errorMessage(e), "Error BASE/???  Argument error: SUBSTR");
}

// A file the user chose that cannot be written can be tried again or given
// up; neither ends the program. An access denied on it is shown, not taken
// for a busy table.
TEST_F(Handler, UserFileErrorsOfferRetryAndDefault) {
  // Inside withUserFile an error may be retried or defaulted. With Retry answered, the second call
  // returns true after a single dialog.
  int calls = 0;
  auto write = [&] {
    if (++calls < 2) throw xb::Error(xb::EG_WRITE, "Write error", "/nowhere/A.TXT");
    return true;
  };
  ui.answer = errors::Outcome::Retry;
  EXPECT_TRUE(errors::withUserFile(write, false));
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(ui.shown[0].canRetry && ui.shown[0].canDefault);

  ui.answer = errors::Outcome::Default;
  // An open failure with OS code 5 is shown here rather than absorbed. The dialog count reaches 2,
  // the net error flag stays clear, the fallback false comes back and nothing exits.
  EXPECT_FALSE(errors::withUserFile(
      []() -> bool { throw xb::Error(xb::EG_OPEN, "access denied", "B.DBF", "DBFNTX", 0, 5); },
      false));
  EXPECT_EQ(ui.shown.size(), 2u);
  EXPECT_FALSE(areas.netErr());
  EXPECT_TRUE(exitCodes.empty());

  // Other errors inside such an operation keep what they allow.
  ui.answer = errors::Outcome::Default;
  // A syntax error keeps its own flags, neither retry nor default. Even though the script answers
  // Default, the program ends with exit code 1.
  errors::withUserFile([]() -> bool { throw xb::Error(xb::EG_SYNTAX, "Syntax error", "1+"); },
                       false);
  EXPECT_FALSE(ui.shown.back().canRetry || ui.shown.back().canDefault);
  EXPECT_EQ(exitCodes, std::vector<int>{1});
}
