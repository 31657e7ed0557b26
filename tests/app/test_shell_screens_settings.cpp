// Screenshots of the main window with each pull-down menu open, and of the
// settings dialogs (every tab of the system settings, the font dialog, the
// calendar, the printer set-up), for a person to look at. Runs only when
// KALMO_SCREENSHOT_DIR names a folder and KALMO_SCREENSHOT_INSTALL an
// installation made by kalmo-admin init; e.g. under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" test_shell --gtest_filter=SettingsScreens.*
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/startup.h"
#include "config/settings.h"
#include "kit/fonts.h"
#include "kit/mainwindow.h"
#include "kit/qtmessages.h"
#include "modal.h"
#include "settings/dtset.h"
#include "settings/fontsel.h"
#include "settings/prnset.h"
#include "settings/varset.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

void shoot(const std::string& name) {
  QTest::qWait(400);
  const std::string dir = std::getenv("KALMO_SCREENSHOT_DIR");
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(dir + "/" + name));
}

}  // namespace

TEST(SettingsScreens, MainMenuAndSettingsDialogs) {
  const char* out = std::getenv("KALMO_SCREENSHOT_DIR");
  const char* inst = std::getenv("KALMO_SCREENSHOT_INSTALL");
  if (!out || !inst) GTEST_SKIP() << "screenshots not asked for";
  std::filesystem::current_path(inst);
  config::loadSettings("KALMO.INI");
  xb::publics().setText("cWriter", xb::fromUtf8(app::kWriter));
  xb::publics().setText("cSound", "N");
  xb::publics().setText("cTrustee", users::allRights());
  kit::installFontSubstitutions();
  kit::installQtMessages();

  std::unique_ptr<kit::MainWindow> w(app::buildMainWindow());
  app::showMainWindow(*w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  shoot("main-window.png");
  int n = 0;
  for (QAction* a : w->menuBar()->actions()) {
    ++n;
    if (!a->menu()) continue;
    w->menuBar()->setActiveAction(a);
    shoot("menu-" + std::to_string(n) + ".png");
    a->menu()->hide();
  }

  auto modal = testutil::onNextModal([](QWidget* dlg) {
    auto* tabs = dlg->findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      shoot("varset-" + std::to_string(i + 1) + ".png");
    }
  });
  settings::VARSET();
  modal = testutil::onNextModal([](QWidget*) { shoot("fontsel.png"); });
  settings::FONTSEL(4);
  modal = testutil::onNextModal([](QWidget*) { shoot("dtset.png"); });
  settings::DTSET();
  modal = testutil::onNextModal([](QWidget*) { shoot("prnset.png"); });
  settings::PRNSET();
  w->setCanClose([] { return true; });
}
