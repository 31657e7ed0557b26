// MAIN from start to end on a new installation: a login that does not succeed
// ends at once; a login opens the main window, which runs until the exit is
// confirmed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/startup.h"
#include "kit/get.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "modal.h"
#include "testutil.h"
#include "xbase/publics.h"

namespace fs = std::filesystem;

namespace {

using testutil::buttonOf;

class Main : public ::testing::Test {
 protected:
  void SetUp() override {
    site = tmp / "site";
    setenv("KALMO_ADMIN_PASSWORD", "pw", 1);
    const std::string cmd =
        std::string(KALMO_BINARY_DIR) + "/tools/kalmo-admin init " + site.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    unsetenv("KALMO_ADMIN_PASSWORD");
    // Silence, whatever the new settings file says.
    std::ofstream(site / "KALMO.INI", std::ios::app) << "[Misc]\r\nSound=N\r\n";
    previous = fs::current_path();
    fs::current_path(site);
  }
  void TearDown() override { fs::current_path(previous); }

  testutil::TempDir tmp;
  fs::path site, previous;
  kit::ScriptedMessages msgs;
};

}  // namespace

TEST_F(Main, CancelledLoginEndsWithoutTheMainWindow) {
  testutil::onNextModal([](QWidget* dlg) { buttonOf(dlg, "&ยกเลิก")->click(); });
  EXPECT_EQ(app::MAIN("KALMO.INI"), 0);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(dynamic_cast<kit::MainWindow*>(w), nullptr);
  // The first start wrote every missing key back.
  std::ifstream in(site / "KALMO.INI");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("Font0="), std::string::npos);
}

TEST_F(Main, LoginMainWindowAndConfirmedExit) {
  testutil::onNextModal([](QWidget* dlg) {
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
    auto* c = dlg->findChild<kit::Get*>("code");
    auto* p = dlg->findChild<kit::Get*>("password");
    c->setFocus();
    QTest::keyClicks(c, "admin");
    p->setFocus();
    QTest::keyClicks(p, "pw");
    buttonOf(dlg, "&ตกลง")->click();
  });
  // Once the main window runs: check it, then leave through the exit question.
  QString title;
  bool asked = false;
  QTimer::singleShot(1500, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mw = dynamic_cast<kit::MainWindow*>(w); mw && mw->isVisible()) {
        title = mw->windowTitle();
        testutil::onNextModal([&](QWidget* dlg) {
          asked = true;
          buttonOf(dlg, "&ตกลง")->click();
        });
        mw->close();
      }
  });
  EXPECT_EQ(app::MAIN("KALMO.INI"), 0);
  EXPECT_TRUE(title.startsWith(QString::fromUtf8(" โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : ")));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(msgs.shown().empty());
}
