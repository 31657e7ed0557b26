// The main window shell: menu from a table with guards, the bitmap button bar,
// the picture's clicks, the message bar, the close question.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "kit/mainwindow.h"
#include "testutil.h"

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(MainWindow, MenuFromATableWithGuards) {
  bool right1 = true, right2 = false;
  int processRuns = 0, notepadRuns = 0;
  kit::MainWindow w;
  // Each entry has either an action or a list of items. name is used by menuEntry, and enabled is
  // a guard evaluated when the menu is built and again by applyMenuGuards.
  w.setMenu({
      {.caption = "&บันทึกการชั่ง", .message = "ส่วนบันทึกการชั่งน้ำหนัก",
       .action = [&] { ++processRuns; }, .name = "oMenu01", .enabled = [&] { return right1; }},
      {.caption = "&รายงาน", .message = "ส่วนการทำรายงานต่างๆ",
       .items = {{.caption = "ราย&งาน", .action = [] {}}, kit::MenuItem::line(),
                 {.caption = "&บันทึกการแก้ไข", .action = [] {}}},
       .name = "oMenu02", .enabled = [&] { return right2; }},
      {.caption = "&กำหนดค่า",
       .items = {{.caption = "&NotePad", .message = "ส่วนเรียกใช้ Text editor",
                  .action = [&] { ++notepadRuns; }}}},
  });
  auto bar = w.menuBar()->actions();
  ASSERT_EQ(bar.size(), 3);
  EXPECT_EQ(bar[0]->text(), u("&บันทึกการชั่ง"));
  EXPECT_EQ(bar[0]->statusTip(), u("ส่วนบันทึกการชั่งน้ำหนัก"));
  EXPECT_EQ(w.menuEntry("oMenu01"), bar[0]);
  EXPECT_TRUE(w.menuEntry("oMenu01")->isEnabled());
  // The guard already applied during setMenu: with right2 false, the reports entry starts
  // disabled.
  EXPECT_FALSE(w.menuEntry("oMenu02")->isEnabled());
  auto reports = bar[1]->menu()->actions();
  // MenuItem::line() adds a separator, which counts among the submenu's three actions.
  ASSERT_EQ(reports.size(), 3);
  EXPECT_TRUE(reports[1]->isSeparator());
  bar[0]->trigger();
  EXPECT_EQ(processRuns, 1);
  bar[2]->menu()->actions()[0]->trigger();
  EXPECT_EQ(notepadRuns, 1);

  // Rights change: the guards apply again.
  right1 = false;
  right2 = true;
  w.applyMenuGuards();
  EXPECT_FALSE(w.menuEntry("oMenu01")->isEnabled());
  EXPECT_TRUE(w.menuEntry("oMenu02")->isEnabled());
  // An unknown name yields nullptr rather than an action.
  EXPECT_EQ(w.menuEntry("nothing"), nullptr);
}

TEST(MainWindow, ButtonBarAndMessageBar) {
  testutil::TempDir dir;
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(Qt::blue);
  // Saved as Process.bmp but referred to below as PROCESS.BMP, so finding the file depends on a
  // case-insensitive lookup.
  ASSERT_TRUE(img.save(QString::fromStdString((dir / "Process.bmp").string()), "BMP"));
  int pressed = 0;
  kit::MainWindow w;
  w.setDefaultMessage("บริษัท ตัวอย่าง จำกัด โทร 02-000-0000");
  // Entries give the picture path, tooltip, message text, a flag and an action. The gap checks
  // below show the third entry's true flag opens a gap before it, and the second's false leaves
  // none.
  w.setButtonBar({
      {(dir / "PROCESS.BMP").string(), "บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", true, [&] { ++pressed; }},
      {(dir / "missing.bmp").string(), "รายงาน", "ส่วนจัดทำรายงาน", false, [&] { pressed += 10; }},
      {(dir / "door.bmp").string(), "ออกจากโปรแกรม", "", true, [] {}},
  });
  ASSERT_EQ(w.barButtons().size(), 3u);
  for (auto* b : w.barButtons()) EXPECT_EQ(b->size(), QSize(34, 34));
  EXPECT_FALSE(w.barButtons()[0]->icon().isNull());  // found whatever the case of its name
  EXPECT_TRUE(w.barButtons()[1]->icon().isNull());    // missing: blank, still works
  EXPECT_EQ(w.barButtons()[1]->toolTip(), u("รายงาน"));
  w.resize(600, 400);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The pointer enters the window before moving onto a button, so each button sees the pointer
  // arrive before the click.
  QTest::mouseMove(w.clientArea(), QPoint(5, 5));  // the pointer comes in before it clicks
  QTest::mouseMove(w.barButtons()[1]);
  QTest::mouseClick(w.barButtons()[1], Qt::LeftButton);
  QTest::mouseMove(w.barButtons()[0]);
  QTest::mouseClick(w.barButtons()[0], Qt::LeftButton);
  // 11 = 10 from the second button plus 1 from the first. A button with no picture still runs its
  // action.
  EXPECT_EQ(pressed, 11);
  // A gap before the third button (it starts a group), none between the first two.
  const int gap01 = w.barButtons()[1]->x() - w.barButtons()[0]->geometry().right();
  const int gap12 = w.barButtons()[2]->x() - w.barButtons()[1]->geometry().right();
  // The third button starts a group, so its gap is more than 5 pixels wider than the one between
  // the first two.
  EXPECT_GT(gap12, gap01 + 5);

  // The pointer resting on a button shows its message text; leaving brings the
  // default back.
  QTest::mouseMove(w.clientArea(), QPoint(5, 5));
  QApplication::processEvents();
  EXPECT_EQ(w.messageText(), u("บริษัท ตัวอย่าง จำกัด โทร 02-000-0000"));
  QTest::mouseMove(w.barButtons()[1]);
  QApplication::processEvents();
  EXPECT_EQ(w.messageText(), u("ส่วนจัดทำรายงาน"));
  QTest::mouseMove(w.clientArea(), QPoint(5, 5));
  QApplication::processEvents();
  EXPECT_EQ(w.messageText(), u("บริษัท ตัวอย่าง จำกัด โทร 02-000-0000"));
  // A menu entry's text comes the same way (an event from the entry).
  QStatusTipEvent tip(u("ส่วนบันทึกการชั่งน้ำหนัก"));
  // A status-tip event sent to any widget in the window ends up in the window's own message text.
  QApplication::sendEvent(w.barButtons()[0], &tip);
  EXPECT_EQ(w.messageText(), u("ส่วนบันทึกการชั่งน้ำหนัก"));
  EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());  // not Qt's left-aligned overlay
  EXPECT_EQ(w.indicator("DATE")->text(), QDate::currentDate().toString("dd/MM/yyyy"));
  // The clock indicator shows eight characters.
  EXPECT_EQ(w.indicator("CLOCK")->text().size(), 8);
}

TEST(MainWindow, PictureClicksCloseQuestionAndFirstShow) {
  testutil::TempDir dir;
  QImage img(600, 400, QImage::Format_RGB32);
  img.fill(Qt::white);
  img.save(QString::fromStdString((dir / "MAIN.BMP").string()), "BMP");
  int row = -1, col = -1, shows = 0;
  bool mayClose = false;
  kit::MainWindow w;
  // The picture is placed at 212,122 with size 600×400 inside the client area. The callback gets
  // the click as (row, col).
  QLabel* pic = w.setPicture((dir / "MAIN.BMP").string(), {212, 122}, {600, 400},
                             [&](int r, int c) { row = r; col = c; });
  // Colours are read with the low byte as red and the next as green. The first, 65535, gives the
  // text yellow (255,255,0). The second, 255, gives the background red (255,0,0).
  QLabel* credit = w.addText(" ออกแบบและพัฒนาโดย    ", {346, 532, 332, 19}, 65535, 255);
  w.setCanClose([&] { return mayClose; });
  w.onFirstShow([&] { ++shows; });
  w.resize(1024, 768);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(pic->geometry(), QRect(212, 122, 600, 400));
  EXPECT_EQ(pic->parentWidget(), w.clientArea());
  EXPECT_EQ(credit->geometry(), QRect(346, 532, 332, 19));
  EXPECT_EQ(credit->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(credit->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  QTest::mouseClick(pic, Qt::LeftButton, {}, QPoint(100, 250));
  // Row is the click's y and col its x, both relative to the picture: the click at (100,250) gives
  // row 250, col 100.
  EXPECT_EQ(row, 250);
  EXPECT_EQ(col, 100);

  w.close();
  // The guard refused, so the window stays visible.
  EXPECT_TRUE(w.isVisible());
  mayClose = true;
  w.close();
  EXPECT_FALSE(w.isVisible());
  w.show();
  QApplication::processEvents();
  // Shown a second time, yet the first-show callback ran only once.
  EXPECT_EQ(shows, 1);
  w.hide();
}
