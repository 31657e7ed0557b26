#include "app/startup.h"

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QGuiApplication>

#include "app/menu.h"
#include "config/settings.h"
#include "config/tini.h"
#include "errors/handler.h"
#include "errors/trace.h"
#include "kit/dialog.h"
#include "kit/fonts.h"
#include "kit/launch.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "layout/layout.h"
#include "sound/sound.h"
#include "users/passentry.h"
#include "users/usermaint.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace app {

namespace {

// Windows colour values (red in the low byte).
constexpr int kYellow = 0x00FFFF;
constexpr int kRed = 0x0000FF;

// The window icon: a small weighbridge indicator.
QIcon mainIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(30, 90, 160));
  p.setPen(QPen(Qt::black, 1));
  p.drawRoundedRect(2, 4, 28, 18, 3, 3);
  p.setBrush(QColor(120, 255, 120));
  p.drawRect(6, 8, 20, 8);
  p.setBrush(QColor(120, 120, 120));
  p.drawRect(2, 25, 28, 4);
  return QIcon(pm);
}

// The calculator and the text editor may be chosen per installation in the
// settings file ([Programs] "Calc" and "Notepad"); without them the kit picks
// an installed one. Read only: nothing is written back.
void configurePrograms() {
  config::TIni ini(xb::publics().text("varFile"));
  for (const char* name : {"Calc", "Notepad"})
    if (auto v = ini.Read("Programs", name); v && !xb::alltrim(*v).empty())
      kit::setProgram(name, xb::toUtf8(xb::alltrim(*v)));
}

std::string utf8Var(const char* name) { return xb::toUtf8(xb::publics().text(name)); }

void shutDown() {
  users::setMenuRightsApplier({});
  errors::setMainWindowRunning(false);
  xb::station().closeAll();
  xb::publics().clear();
}

}  // namespace

bool FINISH() {
  errors::Trace trace("FINISH");
  kit::Dialog dlg("  ออกจากโปรแกรม");
  kit::Form& f = dlg.body();
  f.bitmap(0, 0, xb::alltrim(xb::publics().text("cDrv1")) + "bitmaps\\goodbye.bmp");
  f.say(1, 0, "คุณต้องการออกจากโปรแกรม")->setAlignment(Qt::AlignCenter);
  dlg.addButton("&ตกลง", [&] { dlg.accept(); });
  dlg.addButton("&ยกเลิก", [&] { dlg.reject(); }, {.cancel = true});
  dlg.onInit([] { sound::TSOUND(8); });
  if (!dlg.run()) return false;
  sound::TSOUND(9, 0);
  return true;
}

kit::MainWindow* buildMainWindow() {
  auto* w = new kit::MainWindow;
  w->setWindowTitle(QString::fromUtf8(kMainTitle) + QString::fromStdString(utf8Var("chLine")));
  w->setWindowIcon(mainIcon());
  w->setBackground(QBrush(QColor(200, 208, 220), Qt::Dense5Pattern));
  auto close = [w] { w->close(); };
  BUILDMENU(*w, menuTable(close));
  w->setButtonBar(buttonTable(close));

  const QSize screen = kit::screenSize();
  const Placement at = placeMainPicture(screen.width(), screen.height());
  const auto areas = pictureAreas();
  w->setPicture(xb::resolvePath("BitMaps/MAIN.BMP"), QPoint(at.pictureLeft, at.pictureTop),
                QSize(600, 400), [areas](int row, int col) { MAPSEL(areas, row, col); });
  w->addText(kCreditPrefix + utf8Var("cWriter"), QRect(at.captionLeft, at.captionTop, 332, 19),
             kYellow, kRed);
  w->setDefaultMessage(kSupplierText);
  w->setCanClose(FINISH);
  w->onFirstShow([] {
    errors::setMainWindowRunning(true);
    sound::TSOUND(2);
  });
  return w;
}

void showMainWindow(QWidget& w) {
  // Without a window manager (a kiosk session) nothing maximises the window:
  // give it the whole screen first.
  if (QScreen* s = QGuiApplication::primaryScreen()) w.setGeometry(s->availableGeometry());
  w.showMaximized();
}

int MAIN(const std::string& settingsArg) {
  errors::Trace trace("MAIN");
  config::loadSettings(settingsArg);  // also the date format rules and the first variables
  xb::station().closeAll();
  // A work folder that cannot take work files is said now, by its fault, not
  // later as a work file "in use"; the settings dialog can still mend it.
  if (const std::string why = layout::workFolderProblem(); !why.empty())
    kit::MsgAlert(why, "  ค่าตั้งของสถานี");

  auto& p = xb::publics();
  kit::setDialogFont(kit::buildDialogFont(xb::toUtf8(p.text("cFont0")),
                                          xb::readNumber(p.text("cWidth0")),
                                          xb::readNumber(p.text("cHeight0"))));
  p.setText("cTrustee", std::string(20, ' '));
  p.setText("cUser", "");
  p.setText("cWriter", xb::fromUtf8(kWriter));
  configurePrograms();

  if (!users::PASSENTRY()) {
    shutDown();
    return 0;
  }
  kit::buildFontsAndPens();
  {
    std::unique_ptr<kit::MainWindow> w(buildMainWindow());
    showMainWindow(*w);
    QApplication::exec();
  }
  shutDown();
  return 0;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  for (;;) {
    try {
      return QApplication::notify(receiver, event);
    } catch (const xb::Error& e) {
      if (errors::handle(e) != errors::Outcome::Retry) return false;
    } catch (const std::exception& e) {
      xb::Error err(0, e.what(), {}, "KALMO");
      if (errors::handle(err) != errors::Outcome::Retry) return false;
    }
  }
}

}  // namespace app
