#include "app/menu.h"

#include <QAction>

#include <cstdio>

#include "audit/viewer.h"
#include "codes/operations.h"
#include "kit/launch.h"
#include "users/rights.h"
#include "users/usermaint.h"
#include "weighing/process.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace app {

namespace {

void startProgram(const char* name) { kit::launch(name); }  // a failure is not reported

std::string menuVariable(int n) {
  char name[8];
  std::snprintf(name, sizeof name, "oMenu%02d", n);
  return name;
}

kit::MenuItem item(std::string caption, std::string message, std::function<void()> action) {
  kit::MenuItem m;
  m.caption = std::move(caption);
  m.message = std::move(message);
  m.action = std::move(action);
  return m;
}

// "&รายงาน": the audit viewer refuses without position 9.
kit::MenuItem reportsMenu() {
  kit::MenuItem m;
  m.caption = "&รายงาน";
  m.message = "ส่วนการทำรายงานต่างๆ";
  m.items = {
      item("&บันทึกการแก้ไข", "ส่วนข้อมูลบันทึกการแก้ไข", guarded([] { audit::AUDITLIST(); }, 9)),
  };
  return m;
}

// "ตารางร&หัส": each code table as a stand-alone maintenance dialog, started
// on its first record. The extra table's entry is named after cTable as it
// stands when the menu is built.
kit::MenuItem codeTablesMenu() {
  const std::string extra = xb::toUtf8(xb::publics().text("cTable"));
  kit::MenuItem m;
  m.caption = "ตารางร&หัส";
  m.message = "ส่วนกำหนดรหัสข้อมูลต่างๆ";
  m.items = {
      item("&บริษัท", "ส่วนกำหนดรหัสบริษัท", [] { codes::COMPANY("", true); }),
      item("&สินค้า", "ส่วนกำหนดรหัสสินค้า", [] { codes::PRODUCT("", true); }),
      item("&ประเภท", "ส่วนกำหนดประเภทของการชั่ง", [] { codes::CARTYPE("", true); }),
      item("&" + extra, "ส่วนกำหนดรหัส" + extra, [] { codes::SUBCON("", true); }),
      kit::MenuItem::line(),
      item("&รายงาน", "ส่วนกำหนดรหัสและชื่อของรายงาน", [] { codes::REPLIST("", true); }),
      kit::MenuItem::line(),
      item("&ผู้ใช้โปรแกรม", "ส่วนกำหนดรหัสผู้ใช้โปรแกรม", [] { codes::USERLIST("", true); }),
  };
  return m;
}

}  // namespace

// ---- The tables: rows in window order; a function is added when it exists ---

std::vector<kit::MenuItem> menuTable(std::function<void()> closeMainWindow) {
  std::vector<kit::MenuItem> bar;
  bar.push_back(enabledWith(1, item("&บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก",
                                    [] { weighing::PROCESS(); })));
  bar.push_back(enabledWith(2, reportsMenu()));
  bar.push_back(enabledWith(3, codeTablesMenu()));
  bar.push_back({.caption = "&กำหนดค่า",
                 .message = "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ",
                 .items = {
                     {.caption = "&NotePad",
                      .message = "ส่วนเรียกใช้ Text editor",
                      .action = [] { startProgram("notepad"); }},
                 }});
  bar.push_back({.caption = "&ออกจากโปรแกรม",
                 .message = "เสร็จการทำงานและออกจากโปรแกรม",
                 .action = std::move(closeMainWindow)});
  return bar;
}

std::vector<kit::BarButton> buttonTable(std::function<void()> closeMainWindow) {
  const std::string dir = bitmapFolder();
  return {
      {dir + "Process.bmp", "บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", true,
       guarded([] { weighing::PROCESS(); }, 1)},
      {dir + "Calc.bmp", "เครื่องคิดเลข", "เรียกใช้เครื่องคิดเลข", true, [] { startProgram("Calc"); }},
      {dir + "newfile.bmp", "Notepad", "เรียกใช้ Text Editor", false,
       [] { startProgram("NotePad"); }},
      {dir + "door.bmp", "ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", true,
       std::move(closeMainWindow)},
  };
}

std::vector<PictureArea> pictureAreas() {
  return {
      {76, 169, 218, 318, [] { weighing::PROCESS(); }, 1},  // the weighing screen
  };
}

// ---- The mechanism ----------------------------------------------------------

std::function<void()> guarded(std::function<void()> action, int right) {
  return [action = std::move(action), right] {
    if (users::refuseUnless(right)) action();
  };
}

kit::MenuItem enabledWith(int n, kit::MenuItem item) {
  item.name = menuVariable(n);
  item.enabled = [n] { return users::granted(n); };
  return item;
}

void BUILDMENU(kit::MainWindow& window, std::vector<kit::MenuItem> table) {
  window.setMenu(table);
  window.applyMenuGuards();
  users::setMenuRightsApplier([w = &window] { w->applyMenuGuards(); });
}

QAction* menuEntry(const kit::MainWindow& window, int n) {
  return window.menuEntry(menuVariable(n));
}

void MAPSEL(const std::vector<PictureArea>& areas, int row, int col) {
  for (const PictureArea& a : areas) {
    if (col < a.left || col > a.right || row < a.top || row > a.bottom) continue;
    if (a.refuseWithout == 0 || users::refuseUnless(a.refuseWithout)) a.action();
    return;
  }
}

Placement placeMainPicture(int w, int h) {
  const int top = (h - 400) / 3;
  return {top, (w - 600) / 2, top + 410, (w - 332) / 2};
}

std::string bitmapFolder() { return xb::alltrim(xb::publics().text("cDrv1")) + "bitmaps\\"; }

}  // namespace app
