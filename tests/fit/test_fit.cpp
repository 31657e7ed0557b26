// Every dialog of the program fits a 1024x768 screen, the size of many
// weighbridge PCs: the dialog and each of its controls lie inside the screen
// and inside the dialog. With KALMO_SCREENSHOT_DIR set, a picture of the
// screen is saved for each dialog (for a person to look at; under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" test_fit).
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <sstream>

#include "dialogs.h"
#include "testutil.h"
#include "xbase/workarea.h"

namespace {

std::string text(const QRect& r) {
  std::ostringstream s;
  s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return s.str();
}

// Widgets inside a scroll area are reached by scrolling it; the scroll area
// itself must fit.
bool insideScrollArea(QWidget* w, QWidget* top) {
  for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (qobject_cast<QAbstractScrollArea*>(p)) return true;
  return false;
}

void expectFits(QWidget* dlg, const std::string& name) {
  QTest::qWait(50);  // laid out and placed
  const QRect screen = dlg->screen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1024, 768)) << "the test needs a 1024x768 screen";
  const QRect frame = dlg->frameGeometry();
  EXPECT_TRUE(screen.contains(frame)) << name << ": the dialog at " << text(frame);
  const QRect inner(dlg->mapToGlobal(QPoint(0, 0)), dlg->size());
  for (QWidget* c : dlg->findChildren<QWidget*>()) {
    if (c->isWindow() || !c->isVisibleTo(dlg) || insideScrollArea(c, dlg)) continue;
    const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
    EXPECT_TRUE(screen.contains(r) && inner.contains(r))
        << name << ": " << c->metaObject()->className() << " \""
        << c->property("text").toString().toStdString() << "\" at " << text(r) << " in "
        << text(inner);
  }
  if (const char* dir = std::getenv("KALMO_SCREENSHOT_DIR")) {
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
}

}  // namespace

TEST(Fit, EveryDialogFitsA1024x768Screen) {
  testutil::TempDir dir;
  fit::prepareInstallation((dir / "site").string());
  for (const fit::DialogCase& d : fit::allDialogs()) {
    bool seen = false;
    d.open([&](QWidget* w) {
      seen = true;
      expectFits(w, d.name);
    });
    EXPECT_TRUE(seen) << d.name << " did not open";
    xb::station().closeAll();
  }
}
