// Saving and marking while another station (a process of its own) holds the
// whole weighing table: the refusal reaches the error dialog, nothing is
// written, no audit entry or ticket number is spent, and the screen stays
// where the operator can try again or give up.
#include "screen_fixture.h"

#include "kit/messages.h"

using weighingtest::Weighing;

namespace {

const std::vector<Weighing> kTwo = {
    {"0000000005", "01/03/2024", "08:00:00", "T1", "C1", "P1", "S1", 30000, 10000},
    {"0000000006", "02/03/2024", "09:30:00", "T2", "C1", "P1", "", 25000, 5000},
};

}  // namespace

class LockedSave : public weighingtest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    addWeighings(kTwo);
    xb::publics().setText("cAuditR", "Y");
    errors::setMainWindowRunning(true);  // so the dialog may offer Retry
  }
  void TearDown() override {
    release();
    errors::setMainWindowRunning(false);
    ScreenTest::TearDown();
  }

  weighing::Screen& openWaiting() {
    screen = std::make_unique<weighing::Screen>(xb::station(), [this] {
      weighing::Hooks h = hooks();
      h.lockWait = 0.2;
      return h;
    }());
    EXPECT_TRUE(screen->open());
    screen->PRODISP();
    return *screen;
  }

  // Another station locks the whole weighing table until release().
  void hold() {
    holder_ = runStation([this] {
      xb::WorkAreas ws;
      if (!data::openTable(ws, data::Table::WDATA, false)) return 1;
      if (!ws.current().lockFile()) return 2;
      held_.send();
      release_.wait();
      return 0;
    });
    ASSERT_TRUE(held_.wait());
  }
  void release() {
    if (holder_ <= 0) return;
    release_.send();
    EXPECT_EQ(waitStation(holder_), 0);
    holder_ = 0;
  }

  // A field of every weighing in index order as another station reads it now
  // ("*" after a marked one).
  std::vector<std::string> stored(const char* fieldName) {
    xb::WorkAreas other;
    EXPECT_TRUE(data::openTable(other, data::Table::WDATA, false));
    xb::WorkArea& w = other.current();
    std::vector<std::string> out;
    for (w.goTop(); !w.eof(); w.skip(1))
      out.push_back(xb::toUtf8(xb::rtrim(w.get(fieldName).str())) + (w.deleted() ? "*" : ""));
    EXPECT_TRUE(w.checkIndex().empty());
    return out;
  }

  bool lockRefusalShown(size_t n) {
    if (errorUi.shown.size() != n) return false;
    for (const auto& c : errorUi.shown)
      if (c.descriptionLine.find("Lock failure") == std::string::npos || !c.canRetry || !c.canDefault)
        return false;
    return true;
  }

  Pipe held_, release_;
  pid_t holder_ = 0;
};

// Answers the error dialog with Retry after the other station has let go.
struct ReleasingUi : weighingtest::ErrorUi {
  std::function<void()> onShow;
  errors::Outcome choose(const errors::DialogContent& c) override {
    shown.push_back(c);
    if (onShow) onShow();
    return errors::Outcome::Retry;
  }
};

TEST_F(LockedSave, NewWeighingRefusedKeepsTheEntryAndSpendsNoNumber) {
  auto& s = openWaiting();
  s.PROADD();
  type("cCarType", "T1");
  type("cCompany", "C1");
  s.readTare();
  s.readGross();
  scale::setMovingWeightTaken(2, 32000);
  hold();
  s.PROGETU();
  EXPECT_TRUE(lockRefusalShown(1));
  EXPECT_FALSE(s.browsing());
  EXPECT_EQ(s.step(), 1);
  EXPECT_TRUE(s.enabled(weighing::Push::Save));
  EXPECT_TRUE(s.enabled(weighing::Push::Cancel));
  EXPECT_EQ(stored("TICKET"), (std::vector<std::string>{"0000000005", "0000000006"}));
  EXPECT_TRUE(auditRows().empty());

  // Tried again from the screen as it stands, after the other station let go.
  release();
  s.PROGETU();
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(text("cTicket"), "0000000001");  // the first number: the refusal took none
  // (weighings in the order of their date: today's comes last)
  EXPECT_EQ(stored("TICKET"), (std::vector<std::string>{"0000000005", "0000000006", "0000000001"}));
  EXPECT_EQ(field("TICKET"), "0000000001");
  EXPECT_EQ(auditRows().size(), 1u);  // the moving weight, once
}

TEST_F(LockedSave, NewWeighingRetriedFromTheDialogIsSavedOnce) {
  ReleasingUi ui;
  ui.onShow = [this] { release(); };
  errors::setUi(&ui);
  auto& s = openWaiting();
  s.PROADD();
  type("cCarType", "T2");
  s.readGross();
  hold();
  s.PROGETU();
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(stored("TICKET"), (std::vector<std::string>{"0000000005", "0000000006", "0000000001"}));
}

TEST_F(LockedSave, NewWeighingCancelledAfterARefusalLeavesNothing) {
  auto& s = openWaiting();
  s.PROADD();
  type("cCarType", "T1");
  s.readGross();
  hold();
  s.PROGETU();
  ASSERT_TRUE(lockRefusalShown(1));
  s.cancel();
  release();
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(field("TICKET"), "0000000006");  // back on the record shown before
  EXPECT_EQ(stored("TICKET"), (std::vector<std::string>{"0000000005", "0000000006"}));
  s.PROADD();
  EXPECT_EQ(text("cTicket"), "0000000001");
}

TEST_F(LockedSave, CorrectionRefusedWritesNeitherRecordNorAuditEntry) {
  auto& s = openWaiting();  // on ticket 6
  s.PROEDIT();
  type("cProduct", "P9");
  hold();
  s.PROGETU();
  EXPECT_TRUE(lockRefusalShown(1));
  EXPECT_FALSE(s.browsing());
  EXPECT_EQ(s.step(), 3);
  EXPECT_EQ(stored("PRODUCT"), (std::vector<std::string>{"P1", "P1"}));
  EXPECT_TRUE(auditRows().empty());

  // Given up: the record on display is the stored one.
  s.cancel();
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(text("cProduct"), "P1");
  release();

  s.PROEDIT();
  type("cProduct", "P9");
  s.PROGETU();
  EXPECT_EQ(stored("PRODUCT"), (std::vector<std::string>{"P1", "P9"}));
  const std::vector<std::vector<std::string>> want = {{"0000000006", "P1", "P9", "รหัสสินค้า"}};
  EXPECT_EQ(auditRows(), want);
}

TEST_F(LockedSave, MarkRefusedChangesNothing) {
  auto& s = openWaiting();
  hold();
  msgs.answer(true);
  s.PRODEL();
  EXPECT_TRUE(lockRefusalShown(1));
  EXPECT_EQ(stored("TICKET"), (std::vector<std::string>{"0000000005", "0000000006"}));
  EXPECT_EQ(text("cDisStat"), "");
  EXPECT_TRUE(auditRows().empty());
  release();

  msgs.answer(true);
  s.PRODEL();
  EXPECT_EQ(stored("TICKET"), (std::vector<std::string>{"0000000005", "0000000006*"}));
  EXPECT_EQ(text("cDisStat"), "สั่งลบข้อมูล");
  EXPECT_EQ(auditRows().size(), 1u);
}
