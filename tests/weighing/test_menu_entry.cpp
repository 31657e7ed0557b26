// The weighing screen's entry in the main menu, its button and the weighing
// area of the main picture, each under right 1.
#include <QApplication>
#include <QTimer>

#include "app/menu.h"
#include "screen_fixture.h"
#include "users/rights.h"
#include "weighing/process.h"

class WeighingEntries : public weighingtest::ScreenTest {
 protected:
  // Whether `act` opened the weighing screen (closed again at once). The
  // screen is modal, so it is open while `act` runs or not at all.
  bool opensScreen(const std::function<void()>& act) {
    bool opened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) return;
      opened = opened || w == weighing::ProcessDialog::active();
      w->close();
    });
    watch.start(10);
    act();
    return opened;
  }
};

TEST_F(WeighingEntries, MenuButtonAndPictureAreaOpenTheScreenWithRightOne) {
  const auto bar = app::menuTable([] {});
  ASSERT_FALSE(bar.empty());
  const kit::MenuItem& entry = bar.front();
  EXPECT_EQ(entry.caption, "&บันทึกการชั่ง");
  EXPECT_EQ(entry.message, "ส่วนบันทึกการชั่งน้ำหนัก");
  EXPECT_EQ(entry.name, "oMenu01");
  const auto buttons = app::buttonTable([] {});
  ASSERT_FALSE(buttons.empty());
  const kit::BarButton& button = buttons.front();
  EXPECT_TRUE(button.bitmap.ends_with("bitmaps\\Process.bmp"));
  EXPECT_EQ(button.tooltip, "บันทึกการชั่ง");
  EXPECT_EQ(button.message, "ส่วนบันทึกการชั่งน้ำหนัก");
  EXPECT_TRUE(button.group);
  const auto areas = app::pictureAreas();

  xb::publics().setText("cTrustee", weighingtest::rights({1}));
  EXPECT_TRUE(entry.enabled());
  EXPECT_TRUE(opensScreen(entry.action));
  EXPECT_TRUE(opensScreen(button.action));
  EXPECT_TRUE(opensScreen([&] { app::MAPSEL(areas, 250, 100); }));
  EXPECT_TRUE(opensScreen([&] { app::MAPSEL(areas, 169, 218); }));  // bounds included
  EXPECT_FALSE(opensScreen([&] { app::MAPSEL(areas, 100, 100); }));
  EXPECT_TRUE(msgs.shown().empty());

  xb::publics().setText("cTrustee", weighingtest::rights({2, 3}));
  EXPECT_FALSE(entry.enabled());
  EXPECT_FALSE(opensScreen(button.action));
  EXPECT_FALSE(opensScreen([&] { app::MAPSEL(areas, 250, 100); }));
  ASSERT_EQ(msgs.shown().size(), 2u);
  EXPECT_EQ(msgs.last(), users::kNoRightMessage);
  EXPECT_EQ(xb::station().find("WDATA"), nullptr);
}
