// The viewer after a print or a purge that was cancelled stands where it
// stood; an export to a file that cannot be written can be tried again or
// given up, and neither ends the program.
#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>

#include "audit/audit.h"
#include "audit/viewer.h"
#include "audit_fixture.h"
#include "errors/handler.h"
#include "kit/prompts.h"
#include "modal.h"
#include "users/rights.h"

namespace {

using testutil::buttonOf;

class ViewerCancel : public AuditFixture {
 protected:
  void SetUp() override {
    AuditFixture::SetUp();
    xb::publics().setText("cTrustee", users::allRights());
    for (const char* t : {"T1", "T2", "T3"}) ASSERT_TRUE(audit::AUDITADD(ws(), t, "old", "new", "x"));
    ws().closeAll();
  }
  static std::string ticket() {
    xb::WorkArea* a = xb::station().find("Audit");
    return a && !a->eof() ? xb::rtrim(a->get("TICKET").str()) : "";
  }
};

struct ScriptedErrors : errors::Ui {
  std::function<errors::Outcome(const errors::DialogContent&)> answer;
  std::vector<errors::DialogContent> shown;
  errors::Outcome choose(const errors::DialogContent& c) override {
    shown.push_back(c);
    return answer(c);
  }
  void stop(const std::string&) override {}
};

}  // namespace

TEST_F(ViewerCancel, CancelledPrintOrPurgeLeavesTheViewerWhereItStood) {
  bool confirm = false;
  audit::auditUi().askRange = [&](const std::string&, xb::Date&, xb::Date&) { return confirm; };
  auto modal = testutil::onNextModal([&](QWidget* w) {
    buttonOf(w, "&ล่างสุด")->click();
    ASSERT_EQ(ticket(), "T3");
    buttonOf(w, "&พิมพ์")->click();  // range dialog cancelled
    EXPECT_EQ(ticket(), "T3");
    buttonOf(w, "&ลบ")->click();  // range dialog cancelled
    EXPECT_EQ(ticket(), "T3");
    confirm = true;
    msgs.answer(false);
    buttonOf(w, "&ลบ")->click();  // the question answered No
    EXPECT_EQ(ticket(), "T3");
    EXPECT_EQ(msgs.last(), "คุณยืนยันการสั่งลบข้อมูลการแก้ไข ?");
  });
  audit::AUDITLIST();
}

TEST_F(ViewerCancel, ExportToAFileThatCannotBeWrittenCanBeRetriedOrGivenUp) {
  ScriptedErrors ui;
  std::vector<int> exits;
  errors::setUi(&ui);
  errors::setExit([&](int code) { exits.push_back(code); });
  errors::setMainWindowRunning(true);
  kit::ScriptedPrompts prompts;
  audit::auditUi().askRange = [](const std::string&, xb::Date& f, xb::Date& t) {
    f = xb::Date{};
    t = xb::today();
    return true;
  };
  const std::string target = folder() + "gone/audit.txt";  // a folder that is not there

  auto modal = testutil::onNextModal([&](QWidget* w) {
    // Given up: no file, no message, the viewer stays open.
    ui.answer = [](const errors::DialogContent&) { return errors::Outcome::Default; };
    prompts.answerFile(target);
    buttonOf(w, "&สำเนา")->click();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].canRetry && ui.shown[0].canDefault);
    EXPECT_TRUE(msgs.shown().empty());
    EXPECT_TRUE(w->isVisible());

    // Tried again once the folder is there: written.
    ui.answer = [&](const errors::DialogContent&) {
      std::filesystem::create_directory(dir / "gone");
      return errors::Outcome::Retry;
    };
    prompts.answerFile(target);
    buttonOf(w, "&สำเนา")->click();
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(msgs.last(), "ทำสำเนาบันทึกการแก้ไขแล้ว !");
  });
  audit::AUDITLIST();
  EXPECT_TRUE(exits.empty());
  errors::setUi(nullptr);
  errors::setExit({});
  errors::setMainWindowRunning(false);
}
