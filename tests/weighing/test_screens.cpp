// Screenshots of the weighing screen browsing, in a new weighing and in a
// correction, and of its search list, on a real installation, for a person
// to look at (Thai must render, nothing may be cut off, disabled fields must
// stay readable). Runs only when KALMO_SCREENSHOT_DIR names a folder and
// KALMO_SCREENSHOT_INSTALL an installation made by kalmo-admin init --demo;
// e.g. under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" test_weighing --gtest_filter=Screens.*
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

#include "app/core/settings.h"
#include "kit/get.h"
#include "modal.h"
#include "users/rights.h"
#include "weighing/process.h"
#include "xbase/publics.h"

namespace {

void shoot(const char* name) {
  QTest::qWait(300);
  const std::string dir = std::getenv("KALMO_SCREENSHOT_DIR");
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(dir + "/" + name));
}

}  // namespace

TEST(Screens, WeighingScreenAndSearchList) {
  const char* out = std::getenv("KALMO_SCREENSHOT_DIR");
  const char* inst = std::getenv("KALMO_SCREENSHOT_INSTALL");
  if (!out || !inst) GTEST_SKIP() << "screenshots not asked for";
  std::filesystem::current_path(inst);
  app::loadSettings("KALMO.INI");
  auto& p = xb::publics();
  p.setText("cSound", "N");
  p.setText("cUser", "ADMIN ");
  p.setText("cTrustee", users::allRights());

  auto modal = testutil::onNextModal([](QWidget* w) {
    auto* d = static_cast<weighing::ProcessDialog*>(w);
    shoot("weighing-browsing.png");
    d->image(weighing::Image::Add)->click();
    d->button(weighing::Push::ReadTare)->click();
    d->button(weighing::Push::ReadGross)->click();
    shoot("weighing-new.png");
    d->button(weighing::Push::Cancel)->click();
    d->image(weighing::Image::Edit)->click();
    shoot("weighing-correction.png");
    d->button(weighing::Push::Cancel)->click();
    auto search = testutil::onNextModal([](QWidget* list) {
      shoot("weighing-search.png");
      list->close();
    });
    d->image(weighing::Image::Search)->click();
    d->image(weighing::Image::Exit)->click();
  }, 20000);
  weighing::PROCESS();
}
