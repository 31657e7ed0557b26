// Screenshots of the login dialog, the main window, the exit question and the
// error dialog on a real installation, for a person to look at (Thai must
// render, nothing may be cut off). Runs only when KALMO_SCREENSHOT_DIR names a
// folder and KALMO_SCREENSHOT_INSTALL an installation made by kalmo-admin init
// (its administrator's password in KALMO_ADMIN_PASSWORD); e.g. under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" test_shell --gtest_filter=Screens.*
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/startup.h"
#include "config/settings.h"
#include "errors/errordialog.h"
#include "kit/get.h"
#include "kit/mainwindow.h"
#include "modal.h"
#include "users/passentry.h"
#include "xbase/publics.h"

namespace {

void shoot(const char* name) {
  QTest::qWait(400);
  const std::string dir = std::getenv("KALMO_SCREENSHOT_DIR");
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(dir + "/" + name));
}

using testutil::buttonOf;

}  // namespace

TEST(Screens, LoginMainWindowExitAndError) {
  const char* out = std::getenv("KALMO_SCREENSHOT_DIR");
  const char* inst = std::getenv("KALMO_SCREENSHOT_INSTALL");
  const char* pw = std::getenv("KALMO_ADMIN_PASSWORD");
  if (!out || !inst || !pw) GTEST_SKIP() << "screenshots not asked for";
  std::filesystem::current_path(inst);
  config::loadSettings("KALMO.INI");
  xb::publics().setText("cWriter", xb::fromUtf8(app::kWriter));
  xb::publics().setText("cSound", "N");

  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    shoot("login.png");
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
    auto* c = dlg->findChild<kit::Get*>("code");
    auto* p = dlg->findChild<kit::Get*>("password");
    c->setFocus();
    QTest::keyClicks(c, "admin");
    p->setFocus();
    QTest::keyClicks(p, pw);
    shoot("login-typed.png");
    buttonOf(dlg, "&ตกลง")->click();
  });
  ASSERT_TRUE(users::PASSENTRY());

  std::unique_ptr<kit::MainWindow> w(app::buildMainWindow());
  app::showMainWindow(*w);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  shoot("main.png");

  modal = testutil::onNextModal([](QWidget* dlg) {
    shoot("exit.png");
    buttonOf(dlg, "&ยกเลิก")->click();
  });
  w->close();
  EXPECT_TRUE(w->isVisible());

  errors::Outcome answer;
  std::unique_ptr<QDialog> err(errors::makeErrorDialog(
      {errors::kDialogTitle, "   Error description: (DOS Error 2) DBFNTX/1001  Open error: C:\\KALMO\\WDATA.DBF",
       {"   Called from: process.cpp => PROCESS(41)", "   Called from: startup.cpp => MAIN(140)"},
       true, true, "Error.log"},
      &answer));
  err->show();
  shoot("error.png");
}
