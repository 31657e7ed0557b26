// "&บันทึกการแก้ไข" in the main menu under "&รายงาน": refused without right 9.
#include <gtest/gtest.h>

#include <QTest>

#include "app/menu.h"
#include "audit/audit.h"
#include "data/tables.h"
#include "kit/messages.h"
#include "modal.h"
#include "testutil.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

// Looks for "&บันทึกการแก้ไข" only among the items of top-level "&รายงาน" menus and returns a
// pointer into bar, so the result is valid only while bar lives; it returns nullptr when the entry
// is absent.
const kit::MenuItem* auditEntry(const std::vector<kit::MenuItem>& bar) {
  for (const auto& m : bar)
    if (m.caption == "&รายงาน")
      for (const auto& i : m.items)
        if (i.caption == "&บันทึกการแก้ไข") return &i;
  return nullptr;
}

}  // namespace

TEST(AuditMenuEntry, RefusedWithoutRightNineAndOpensTheViewerWithIt) {
  testutil::TempDir dir;
  for (const char* v : {"cDrv1", "cDrv2", "cDrv4"}) xb::publics().setText(v, dir.str() + "/");
  data::createEmptyTable(data::Table::AUDIT, dir.str() + "/");
  kit::ScriptedMessages msgs;
  const auto bar = app::menuTable([] {});
  const kit::MenuItem* entry = auditEntry(bar);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->message, "ส่วนข้อมูลบันทึกการแก้ไข");

  std::string rights = users::allRights();
  // Rights are one character each, so index 8 is right 9; blanking only it keeps every other
  // right.
  rights[8] = ' ';
  xb::publics().setText("cTrustee", rights);
  {
    // While this guard lives, any dialog that opens fails the test, so the refusal must come
    // through the scripted message alone.
    auto none = testutil::failOnModal();
    entry->action();
  }
  EXPECT_EQ(msgs.last(), "คุณไม่มีอำนาจในหัวข้อนี้");

  xb::publics().setText("cTrustee", users::allRights());
  QString title;
  auto modal = testutil::onNextModal([&](QWidget* w) { title = w->windowTitle(); });
  entry->action();
  EXPECT_EQ(title, QString::fromUtf8("บันทึกการแก้ไขข้อมูลการชั่ง"));
  // Closes every station work area, including any the viewer opened.
  xb::station().closeAll();
}
