// MAIN from start to end on a new installation: a login that does not succeed
// ends at once; a login opens the main window, which runs until the exit is
// confirmed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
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
  auto login = testutil::onNextModal([](QWidget* dlg) {
    EXPECT_NE(dlg->findChild<kit::Get*>("password"), nullptr);  // the login dialog
    buttonOf(dlg, "&ยกเลิก")->click();
  });
  EXPECT_EQ(app::MAIN("KALMO.INI"), 0);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(dynamic_cast<kit::MainWindow*>(w), nullptr);
  // The first start wrote every missing key back.
  std::ifstream in(site / "KALMO.INI");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("Font0="), std::string::npos);
}

TEST_F(Main, LoginMainWindowAndConfirmedExit) {
  auto login = testutil::onNextModal([](QWidget* dlg) {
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
  // The login's password check may take a while on a busy machine, so the
  // window is looked for until it appears; a run without it ends the loop.
  QString title;
  bool asked = false;
  testutil::DialogWatch exitQuestion;
  QElapsedTimer since;
  since.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget()) return;  // the login is still open
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mw = dynamic_cast<kit::MainWindow*>(w); mw && mw->isVisible()) {
        poll.stop();
        title = mw->windowTitle();
        exitQuestion = testutil::onNextModal([&](QWidget* dlg) {
          asked = true;
          buttonOf(dlg, "&ตกลง")->click();
        });
        mw->close();
        return;
      }
    if (since.elapsed() > 60000) {
      poll.stop();
      ADD_FAILURE() << "the main window did not appear within 60 s";
      QApplication::exit(1);
    }
  });
  poll.start(20);
  EXPECT_EQ(app::MAIN("KALMO.INI"), 0);
  EXPECT_TRUE(title.startsWith(QString::fromUtf8(" โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : ")));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(msgs.shown().empty());
}
