// Screenshots of the weighing screen browsing, in a new weighing and in a
// correction, and of its search list, on a real installation, for a person
// to look at (Thai must render, nothing may be cut off, disabled fields must
// stay readable). Runs only when KALMO_SCREENSHOT_DIR names a folder and
// KALMO_SCREENSHOT_INSTALL an installation made by kalmo-admin init --demo;
// e.g. under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" test_weighing --gtest_filter=Screens.*
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

#include "config/settings.h"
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
  config::loadSettings("KALMO.INI");
  auto& p = xb::publics();
  p.setText("cSound", "N");
  p.setText("cUser", "ADMIN ");
  p.setText("cTrustee", users::allRights());

  bool ran = false, searched = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    ran = true;
    auto* d = static_cast<weighing::ProcessDialog*>(w);
    ASSERT_EQ(d, weighing::ProcessDialog::active());
    shoot("weighing-browsing.png");
    d->image(weighing::Image::Add)->click();
    EXPECT_EQ(d->screen().step(), 1);
    EXPECT_TRUE(d->get(weighing::Field::CarType)->isEnabled());
    d->button(weighing::Push::ReadTare)->click();
    d->button(weighing::Push::ReadGross)->click();
    // Read by the reader the installation chose: the gross lies at or above the tare.
    EXPECT_GE(p.number("cGross"), p.number("cTare"));
    EXPECT_TRUE(d->button(weighing::Push::Save)->isEnabled());
    shoot("weighing-new.png");
    d->button(weighing::Push::Cancel)->click();
    EXPECT_TRUE(d->screen().browsing());
    d->image(weighing::Image::Edit)->click();
    EXPECT_EQ(d->screen().step(), 3);
    EXPECT_TRUE(d->get(weighing::Field::Ticket)->isEnabled());
    shoot("weighing-correction.png");
    d->button(weighing::Push::Cancel)->click();
    auto search = testutil::onNextModal([&](QWidget* list) {
      searched = list->objectName() == "searchList";
      shoot("weighing-search.png");
      list->close();
    });
    d->image(weighing::Image::Search)->click();
    d->image(weighing::Image::Exit)->click();
    EXPECT_FALSE(d->isVisible());
  }, 20000);
  weighing::PROCESS();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(searched);
  for (const char* name : {"weighing-browsing.png", "weighing-new.png", "weighing-correction.png",
                           "weighing-search.png"}) {
    QImage shot(QString::fromStdString(std::string(out) + "/" + name));
    EXPECT_FALSE(shot.isNull()) << name;
    EXPECT_GE(shot.width(), 640) << name;
  }
}
