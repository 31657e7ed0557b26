// The report dialog's menu entry, its button and the report area of the main
// picture; the button and the area refuse without right 2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "app/menu.h"
#include "report_fixture.h"
#include "users/rights.h"

namespace {

using ReportEntries = ReportFixture;

std::string rights(std::initializer_list<int> granted) {
  std::string r(20, ' ');
  for (int n : granted) r[size_t(n - 1)] = '\x02';
  return r;
}

// Whether `act` opened the report dialog (closed again at once).
bool opensDialog(const std::function<void()>& act) {
  // Set by the timer callback, which runs inside the modal loop that act starts, and read only
  // after act has returned.
  bool opened = false;
  QTimer watch;
  // Every 10 ms the timer looks at the active modal widget, notes whether its title is the report
  // dialog's, and closes it. Closing is what lets act return; without it a dialog would block the
  // test forever.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    // The "opened ||" keeps a match once seen, so a later modal window with another title cannot
    // reset it to false.
    opened = opened || w->windowTitle() == QString::fromUtf8("ส่วนการจัดทำรายงาน");
    w->close();
  });
  watch.start(10);
  act();
  return opened;
}

TEST_F(ReportEntries, MenuButtonAndPictureAreaOpenTheReportDialog) {
  xb::station().closeAll();
  const auto bar = app::menuTable([] {});
  // The report menu is found by its caption, and the button below by the end of its bitmap path,
  // so neither depends on its position in the table. The ASSERTs stop the test before an end
  // iterator is dereferenced.
  const auto menu = std::find_if(bar.begin(), bar.end(), [](const kit::MenuItem& m) { return m.caption == "&รายงาน"; });
  ASSERT_NE(menu, bar.end());
  EXPECT_EQ(menu->name, "oMenu02");
  ASSERT_GE(menu->items.size(), 2u);
  const kit::MenuItem& entry = menu->items.front();
  EXPECT_EQ(entry.caption, "ราย&งาน");
  EXPECT_EQ(entry.message, "ส่วนจัดทำรายงานข้อมูลการชั่ง");
  const auto buttons = app::buttonTable([] {});
  const auto button = std::find_if(buttons.begin(), buttons.end(),
                                   [](const kit::BarButton& b) { return b.bitmap.ends_with("bitmaps\\Report2.bmp"); });
  ASSERT_NE(button, buttons.end());
  EXPECT_EQ(button->tooltip, "รายงาน");
  EXPECT_EQ(button->message, "ส่วนจัดทำรายงาน");
  EXPECT_FALSE(button->group);
  const auto areas = app::pictureAreas();

  // Only right 2 is granted, which is enough for every entry to open the dialog.
  xb::publics().setText("cTrustee", rights({2}));
  EXPECT_TRUE(menu->enabled());
  EXPECT_TRUE(opensDialog(entry.action));
  EXPECT_TRUE(opensDialog(button->action));
  EXPECT_TRUE(opensDialog([&] { app::MAPSEL(areas, 350, 500); }));
  // (350, 500) lies inside the report area and (384, 572) lies on its edge. (322, 500) differs
  // from the first point only in x and falls outside it.
  EXPECT_TRUE(opensDialog([&] { app::MAPSEL(areas, 384, 572); }));  // bounds included
  EXPECT_FALSE(opensDialog([&] { app::MAPSEL(areas, 322, 500); }));
  EXPECT_TRUE(msgs.shown().empty());

  // Rights 1 and 3 are granted but not 2. The menu is disabled, so its entry is not tried. The
  // button and the area each refuse with one message, which is why exactly two messages are
  // expected.
  xb::publics().setText("cTrustee", rights({1, 3}));
  EXPECT_FALSE(menu->enabled());
  EXPECT_FALSE(opensDialog(button->action));
  EXPECT_FALSE(opensDialog([&] { app::MAPSEL(areas, 350, 500); }));
  ASSERT_EQ(msgs.shown().size(), 2u);
  EXPECT_EQ(msgs.last(), users::kNoRightMessage);
}

}  // namespace
