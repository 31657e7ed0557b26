// Faults on the operator's path: duplicate ticket numbers from a correction,
// the rights behind each guarded action, the type table lost to a failed
// reopening, and the deletion mark decided under the lock.
#include "screen_fixture.h"

#include "kit/messages.h"
#include "users/rights.h"

using weighing::Field;
using weighing::Push;
using weighingtest::Weighing;

namespace {

const std::vector<Weighing> kThree = {
    {"0000000005", "01/03/2024", "08:00:00", "T1", "C1", "P1", "S1", 30000, 10000},
    {"0000000006", "01/03/2024", "09:30:00", "T2", "ZZ", "P1", "", 25000.5, 5000},
    {"0000000007", "02/03/2024", "07:15:00", "T1", "c2", "P1", "S1", 1234.4, 200},
};

// Every right but `missing`.
std::string allBut(int missing) {
  std::string s = users::allRights();
  s[size_t(missing - 1)] = ' ';
  return s;
}

void setGlobalCounter(const std::string& folder, const char* code) {
  xb::WorkAreas other;
  ASSERT_TRUE(data::NET_USE(other, folder + "consec", true, 1));
  other.current().go(1);
  other.current().put("CODE", xb::Value::text(code));
  other.current().commit();
  other.closeAll();
}

// Answers every question Yes, after running `during` (another station acting
// while the question is open).
struct AskThen : kit::Messages {
  std::function<void()> during;
  std::vector<std::string> asked, told;
  kit::Messages* previous = kit::setMessages(this);
  ~AskThen() override { kit::setMessages(previous); }
  void info(const std::string& t, const std::string&) override { told.push_back(t); }
  void alert(const std::string& t, const std::string&) override { told.push_back(t); }
  bool noYes(const std::string& t, const std::string&) override {
    asked.push_back(t);
    if (during) during();
    return true;
  }
};

}  // namespace

class OperatorPath : public weighingtest::ScreenTest {
 protected:
  // Sets or clears the mark of the last weighing as another station.
  void markElsewhere(bool mark) {
    xb::WorkAreas other;
    ASSERT_TRUE(data::openTable(other, data::Table::WDATA, false));
    xb::WorkArea& w = other.current();
    w.goBottom();
    ASSERT_TRUE(w.lockRecord());
    mark ? w.markDeleted() : w.recall();
    w.commit();
    other.closeAll();
  }
  bool markedOnDisk() {
    xb::WorkAreas other;
    EXPECT_TRUE(data::openTable(other, data::Table::WDATA, false));
    other.current().goBottom();
    return other.current().deleted();
  }
};

TEST_F(OperatorPath, ACorrectionCannotTakeTheNumberOfAnotherWeighing) {
  addWeighings(kThree);
  addWeighings({{"0000000008", "03/03/2024", "07:00:00", "T1", "C1", "P1", "S1", 9, 1, "ADMIN", true}});
  auto& s = open();
  s.PROTOP();  // ticket 5
  for (const char* taken : {"0000000007", "0000000008" /* marked, but still its number */}) {
    SCOPED_TRACE(taken);
    s.PROEDIT();
    type("cTicket", taken);
    msgs.clear();
    s.PROGETU();
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].text, std::string(weighing::kTicketInUse) + taken);
    EXPECT_EQ(s.step(), 3);  // the entry stays open to be mended
    EXPECT_EQ(field("TICKET"), "0000000005");
    s.cancel();
  }
  // A number no other weighing carries, and the weighing's own, are saved.
  s.PROEDIT();
  type("cTicket", "0000000050");
  s.PROGETU();
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(field("TICKET"), "0000000050");
  s.PROEDIT();
  type("cRemark1", "x");
  s.PROGETU();
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(field("REMARK1"), "x");
}

TEST_F(OperatorPath, LeavingTheTypeInACorrectionKeepsTheTicketsNumber) {
  setGlobalCounter(folder(), "0");  // per-type numbering: T2's next is 7, T1's 41
  addWeighings(kThree);
  auto& s = open();
  s.PROTOP();  // ticket 5, type T1
  s.PROEDIT();
  type("cCarType", "T2");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cTicket"), "0000000005");
  s.PROGETU();
  EXPECT_EQ(field("TICKET"), "0000000005");
  EXPECT_EQ(field("CARTYPE"), "T2");
  // The next new weighing of the type still gets the type's own next number.
  s.PROADD();
  type("cCarType", "T2");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cTicket"), "0000000007");
}

// Each guarded action, tried by a user who holds every right but the one it
// needs, is refused; with that right as well it is offered.
TEST_F(OperatorPath, EachGuardedActionNeedsItsOwnRight) {
  addWeighings(kThree);
  auto& s = open();
  struct Case {
    const char* what;
    int right;
    std::function<bool()> offered;  // the action was offered (and done where it is one)
  };
  const std::vector<Case> cases = {
      {"correction", 7, [&] { s.edit(); return s.step() == 3; }},
      {"deletion mark", 8, [&] { msgs.answer(false); msgs.clear(); s.remove();
                                 return !msgs.shown().empty() && msgs.shown()[0].kind == kit::ScriptedMessages::Kind::NoYes; }},
      {"tare field", 8, [&] { s.PROEDIT(); return s.enabled(Field::Tare); }},
      {"read tare", 8, [&] { s.PROEDIT(); nextTare = 777; s.readTare();
                             return s.enabled(Push::ReadTare) || num("cTare") == 777; }},
      {"gross field (8)", 8, [&] { s.PROEDIT(); return s.enabled(Field::Gross); }},
      {"gross field (9)", 9, [&] { s.PROEDIT(); return s.enabled(Field::Gross); }},
      {"read gross (8)", 8, [&] { s.PROEDIT(); nextGross = 45000; s.readGross();
                                  return s.enabled(Push::ReadGross) || num("cGross") == 45000; }},
      {"read gross (9)", 9, [&] { s.PROEDIT(); nextGross = 45000; s.readGross();
                                  return s.enabled(Push::ReadGross) || num("cGross") == 45000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xb::publics().setText("cTrustee", allBut(c.right));
    EXPECT_FALSE(c.offered());
    if (!s.browsing()) s.cancel();
    xb::publics().setText("cTrustee", users::allRights());
    EXPECT_TRUE(c.offered());
    if (!s.browsing()) s.cancel();
  }
  // Nothing reached the stored weighing.
  EXPECT_EQ(wdata().get("GROSS").num(), 1234.4);
  EXPECT_EQ(wdata().get("TARE").num(), 200);
}

// Per-type numbering must not lose the type table: a screen that read
// through a closed CARTYPE afterwards took the program down.
TEST_F(OperatorPath, TheTypeTableStaysUsableAfterAPerTypeNumber) {
  setGlobalCounter(folder(), "0");
  addWeighings(kThree);
  auto& s = open();
  s.PROADD();
  std::filesystem::remove(dir / "Cartype.DBF");  // a reopening now fails
  type("cCarType", "T2");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cTicket"), "0000000007");
  s.cancel();  // displays the record again
  EXPECT_EQ(text("cCarName"), "รถขาเข้า");
  s.PROADD();
  type("cCarType", "T1");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cCarName"), "รถขาเข้า");
  s.readGross();
  s.PROGETU();
  EXPECT_EQ(field("TICKET"), "0000000041");
  EXPECT_NE(xb::station().find("CARTYPE"), nullptr);
}

TEST_F(OperatorPath, TheMarkIsDecidedUnderTheLock) {
  addWeighings(kThree);
  xb::publics().setText("cAuditR", "Y");
  auto& s = open();  // ticket 7, not marked
  {
    // Another station marks it while the question "mark it?" is open: the
    // mark stays and no entry is written.
    AskThen ask;
    ask.during = [&] { markElsewhere(true); };
    s.PRODEL();
    EXPECT_EQ(ask.asked, (std::vector<std::string>{"สั่งทำเครื่องหมายลบข้อมูลนี้"}));
  }
  EXPECT_TRUE(markedOnDisk());
  EXPECT_EQ(text("cDisStat"), "สั่งลบข้อมูล");
  EXPECT_TRUE(auditRows().empty());
  {
    // And taken back elsewhere while "take the mark back?" is open.
    AskThen ask;
    ask.during = [&] { markElsewhere(false); };
    s.PRODEL();
    EXPECT_EQ(ask.asked, (std::vector<std::string>{"ยกเลิกการสั่งลบข้อมูลนี้"}));
  }
  EXPECT_FALSE(markedOnDisk());
  EXPECT_TRUE(auditRows().empty());
}
