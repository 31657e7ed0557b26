// The file-maintenance menu and the maintenance button of the main window.
#include <gtest/gtest.h>

#include "app/menu.h"
#include "kit/messages.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

TEST(MaintMenu, EntriesFollowRightFourAndTheButtonRefusesWithoutIt) {
  // The menu and button tables are built with empty callbacks; the file menu is found by its
  // caption.
  const auto bar = app::menuTable([] {});
  const kit::MenuItem* files = nullptr;
  for (const auto& m : bar)
    if (m.caption == "แ&ฟ้มข้อมูล") files = &m;
  ASSERT_TRUE(files);
  EXPECT_EQ(files->name, "oMenu04");
  EXPECT_EQ(files->message, "ส่วนจัดการระบบแฟ้มข้อมูล");
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& i : files->items) items.push_back({i.caption, i.message});
  // The five entries in order, with an empty caption and message between the first entry and the
  // other three.
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                       {"&บำรุงรักษา", "ส่วนบำรุงรักษาแฟ้มข้อมูล"},
                       {"", ""},
                       {"&สำเนา", "ส่วนการทำสำเนาแฟ้มข้อมูล"},
                       {"&ลบข้อมูล", "ส่วนการสั่งลบข้อมูลการชั่ง"},
                       {"&อ่านข้อมูล", "ส่วนการอ่านข้อมูลการชั่งจากสำเนา"}}));
  std::string rights = users::allRights();
  // Index 3 is the fourth right; blanking it in cTrustee must disable the whole file menu.
  rights[3] = ' ';
  xb::publics().setText("cTrustee", rights);
  EXPECT_FALSE(files->enabled());
  const auto buttons = app::buttonTable([] {});
  const kit::BarButton* maint = nullptr;
  for (const auto& b : buttons)
    if (b.bitmap.ends_with("Prjadd.bmp")) maint = &b;
  ASSERT_TRUE(maint);
  EXPECT_EQ(maint->tooltip, "บำรุงรักษา");
  EXPECT_EQ(maint->message, "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล");
  EXPECT_TRUE(maint->group);
  // Captures the refusal message that the action shows instead of opening a dialog.
  kit::ScriptedMessages msgs;
  maint->action();  // refused: no dialog opens
  EXPECT_EQ(msgs.last(), "คุณไม่มีอำนาจในหัวข้อนี้");
  // Full rights are put back, which re-enables the menu and leaves cTrustee full for later tests.
  xb::publics().setText("cTrustee", users::allRights());
  EXPECT_TRUE(files->enabled());
}

}  // namespace
