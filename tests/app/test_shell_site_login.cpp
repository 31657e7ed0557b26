// A login on a site made elsewhere, as the account that runs the test: the
// package check makes a site with the installed kalmo-admin as root and runs
// this as an operator of the site's group (KALMO_LOGIN_SITE names the site,
// KALMO_LOGIN_PASSWORD the administrator's password). Skipped without them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "kit/get.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "modal.h"

TEST(SiteLogin, OperatorOfTheGroupLogsIn) {
  const char* site = std::getenv("KALMO_LOGIN_SITE");
  const char* password = std::getenv("KALMO_LOGIN_PASSWORD");
  if (!site || !password) GTEST_SKIP() << "KALMO_LOGIN_SITE and KALMO_LOGIN_PASSWORD name the site";
  kit::ScriptedMessages msgs;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(site);
  bool loginShown = false;
  auto login = testutil::onNextModal([&](QWidget* dlg) {
    auto* c = dlg->findChild<kit::Get*>("code");
    auto* p = dlg->findChild<kit::Get*>("password");
    loginShown = c && p;
    if (!loginShown) return;
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
    c->setFocus();
    QTest::keyClicks(c, "admin");
    p->setFocus();
    QTest::keyClicks(p, password);
    testutil::buttonOf(dlg, "&ตกลง")->click();
  }, 30000);
  bool mainWindow = false;
  testutil::DialogWatch exitQuestion;
  QElapsedTimer since;
  since.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mw = dynamic_cast<kit::MainWindow*>(w); mw && mw->isVisible()) {
        poll.stop();
        mainWindow = true;
        exitQuestion = testutil::onNextModal([](QWidget* dlg) { testutil::buttonOf(dlg, "&ตกลง")->click(); });
        mw->close();
        return;
      }
    if (since.elapsed() > 60000) {
      poll.stop();
      QApplication::exit(1);
    }
  });
  poll.start(20);
  EXPECT_EQ(app::MAIN("KALMO.INI"), 0);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(loginShown);
  EXPECT_TRUE(mainWindow) << "no main window after the login";
  for (const auto& m : msgs.shown()) ADD_FAILURE() << "told: " << m.text;
}
