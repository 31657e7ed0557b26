/*
 * Builds the main window's menu bar, button bar and picture click areas as tables whose entries
 * call into the program's modules. Two guards keep the rights. enabledWith names an entry oMenuNN
 * and ties its enabled state to users::granted, which BUILDMENU applies now and again through the
 * callback it registers with the users module. guarded instead checks users::refuseUnless each
 * time an entry, button or area is used. MAPSEL finds the click area a picture click falls in, and
 * menuEntry finds an entry again by the oMenuNN name.
 */
#include "app/menu.h"

#include <QAction>

#include <cstdio>

#include "audit/viewer.h"
#include "codes/operations.h"
#include "config/settings.h"
#include "kit/launch.h"
#include "maint/fgindex.h"
#include "maint/fgrange.h"
#include "report/dialog.h"
#include "settings/dtset.h"
#include "settings/fontsel.h"
#include "settings/prnset.h"
#include "settings/varset.h"
#include "users/rights.h"
#include "users/usermaint.h"
#include "weighing/process.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace app {

namespace {

void startProgram(const char* name) { kit::launch(name); }  // a failure is not reported

// The name has five letters, two digits and a terminator, which fits the eight-byte buffer for n
// from 0 to 99, so n = 3 gives "oMenu03"; snprintf cuts off a wider number.
std::string menuVariable(int n) {
  char name[8];
  std::snprintf(name, sizeof name, "oMenu%02d", n);
  return name;
}

// The submenu builders pass an empty action here and fill in the entry's items afterwards.
kit::MenuItem item(std::string caption, std::string message, std::function<void()> action) {
  kit::MenuItem m;
  m.caption = std::move(caption);
  m.message = std::move(message);
  m.action = std::move(action);
  return m;
}

// A button of the bar, its picture in the bitmap folder.
kit::BarButton button(const std::string& file, std::string tooltip, std::string message, bool group,
                      std::function<void()> action) {
  // The folder text is joined straight to the file name, with no separator added between them.
  return {config::bitmapFolder() + file, std::move(tooltip), std::move(message), group, std::move(action)};
}

// "&รายงาน": the report selection, a line, then the audit viewer, which
// refuses without position 9.
kit::MenuItem reportsMenu() {
  kit::MenuItem m = item("&รายงาน", "ส่วนการทำรายงานต่างๆ", {});
  m.items.push_back(item("ราย&งาน", "ส่วนจัดทำรายงานข้อมูลการชั่ง", [] { report::REPORT(); }));
  m.items.push_back(kit::MenuItem::line());

  // The right is checked when the entry is chosen, not when the menu is built, so the entry never
  // appears disabled.
  m.items.push_back(
      item("&บันทึกการแก้ไข", "ส่วนข้อมูลบันทึกการแก้ไข", guarded([] { audit::AUDITLIST(); }, 9)));
  return m;
}

// "ตารางร&หัส": each code table as a stand-alone maintenance dialog, started
// on its first record. The extra table's entry is named after cTable as it
// stands when the menu is built.
kit::MenuItem codeTablesMenu() {
  // The publics text goes through xb::toUtf8 before it is joined to the UTF-8 captions below.
  const std::string extra = xb::toUtf8(xb::publics().text("cTable"));
  kit::MenuItem m = item("ตารางร&หัส", "ส่วนกำหนดรหัสข้อมูลต่างๆ", {});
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

// "&กำหนดค่า": always enabled; the date and the system settings follow
// positions 5 and 6; the printer set-up and the fonts refuse on use without
// position 6 (their functions test it); the editor is open to everyone.
kit::MenuItem settingsMenu() {
  kit::MenuItem m = item("&กำหนดค่า", "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ", {});
  // The lambda captures n by value, so each of the six font entries opens its own slot, 1 to 6.
  auto font = [](const char* caption, const char* message, int n) {
    return item(caption, message, [n] { settings::FONTSEL(n); });
  };
  m.items = {
      enabledWith(5, item("&วันที่/เวลา", "ส่วนกำหนดค่าวันที่และเวลาของระบบ", [] { settings::DTSET(); })),
      enabledWith(6, item("กำหนด&ค่าระบบ", "ส่วนกำหนดค่าตัวแปรของระบบ", [] { settings::VARSET(); })),
      kit::MenuItem::line(),
      item("เครื่อง&พิมพ์", "ส่วนการตั้งค่าเครื่องพิมพ์", [] { settings::PRNSET(); }),
      kit::MenuItem::line(),
      font("อักษรรายงาน 1", "ส่วนกำหนดรูปแบบอักษรข้อมูลรายงาน", 1),
      font("อักษรรายงาน 2", "ส่วนกำหนดรูปแบบอักษรกลุ่มรายงาน", 2),
      font("อักษรรายงาน 3", "ส่วนกำหนดรูปแบบอักษรหัวรายงาน", 3),
      kit::MenuItem::line(),
      font("อักษรบัตรชั่ง 1", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #1", 4),
      font("อักษรบัตรชั่ง 2", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #2", 5),
      font("อักษรบัตรชั่ง 3", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #3", 6),
      kit::MenuItem::line(),
      item("&NotePad", "ส่วนเรียกใช้ Text editor", [] { startProgram("notepad"); }),
  };
  return m;
}

// "แ&ฟ้มข้อมูล": file maintenance.
kit::MenuItem filesMenu() {
  // This is filled in field by field; it is the same as item() with an empty action.
  kit::MenuItem m;
  m.caption = "แ&ฟ้มข้อมูล";
  m.message = "ส่วนจัดการระบบแฟ้มข้อมูล";
  m.items = {
      item("&บำรุงรักษา", "ส่วนบำรุงรักษาแฟ้มข้อมูล", [] { maint::FGINDEX(); }),
      kit::MenuItem::line(),
      item("&สำเนา", "ส่วนการทำสำเนาแฟ้มข้อมูล", [] { maint::FGBACKUP(); }),
      item("&ลบข้อมูล", "ส่วนการสั่งลบข้อมูลการชั่ง", [] { maint::FGDELETE(); }),
      item("&อ่านข้อมูล", "ส่วนการอ่านข้อมูลการชั่งจากสำเนา", [] { maint::FGRESTORE(); }),
  };
  return m;
}

}  // namespace

// ---- The tables: rows in window order ---------------------------------------
//
// Each function joins with its own rows at its own place below (a blank line
// around each place keeps additions of different functions apart).

std::vector<kit::MenuItem> menuTable(std::function<void()> closeMainWindow) {
  std::vector<kit::MenuItem> bar;
  // Only rows 1 to 4 are gated with enabledWith, so they become oMenu01 to oMenu04. The settings
  // and exit entries get no name and stay enabled.
  bar.push_back(enabledWith(1, item("&บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก",
                                    [] { weighing::PROCESS(); })));

  bar.push_back(enabledWith(2, reportsMenu()));
  bar.push_back(enabledWith(3, codeTablesMenu()));
  bar.push_back(enabledWith(4, filesMenu()));

  bar.push_back(settingsMenu());
  bar.push_back(item("&ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", std::move(closeMainWindow)));
  return bar;
}

std::vector<kit::BarButton> buttonTable(std::function<void()> closeMainWindow) {
  std::vector<kit::BarButton> bar;
  // Buttons use the refusal-on-use guard with the same positions as their menu entries, so a
  // button stays clickable when its menu entry is disabled.
  bar.push_back(button("Process.bmp", "บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", true,
                       guarded([] { weighing::PROCESS(); }, 1)));

  bar.push_back(button("Report2.bmp", "รายงาน", "ส่วนจัดทำรายงาน", false,
                       guarded([] { report::REPORT(); }, 2)));

  bar.push_back(button("Prjadd.bmp", "บำรุงรักษา", "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล", true,
                       guarded([] { maint::FGINDEX(); }, 4)));

  bar.push_back(button("Timer.bmp", "ตั้งวันและเวลา", "ส่วนกำหนดวันที่และเวลาของระบบ", false,
                       guarded([] { settings::DTSET(); }, 5)));
  bar.push_back(button("Folder.bmp", "ตั้งค่าตัวแปร", "ส่วนกำหนดค่าตัวแปรของระบบ", false,
                       guarded([] { settings::VARSET(); }, 6)));
  // The calculator, printer and Notepad buttons carry no guard.
  bar.push_back(button("Calc.bmp", "เครื่องคิดเลข", "เรียกใช้เครื่องคิดเลข", true,
                       [] { startProgram("Calc"); }));
  bar.push_back(button("report.bmp", "ตั้งค่าเครื่องพิมพ์", "กำหนดและตั้งค่าเครื่องพิมพ์", false,
                       [] { settings::PRNSET(); }));
  bar.push_back(button("newfile.bmp", "Notepad", "เรียกใช้ Text Editor", false,
                       [] { startProgram("NotePad"); }));
  bar.push_back(button("door.bmp", "ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", true,
                       std::move(closeMainWindow)));
  return bar;
}

std::vector<PictureArea> pictureAreas() {
  std::vector<PictureArea> areas;
  // The fields are left, top, right and bottom. A click at row 200, column 100 falls in this area,
  // because 76 ≤ 100 ≤ 218 and 169 ≤ 200 ≤ 318.
  areas.push_back({76, 169, 218, 318, [] { weighing::PROCESS(); }, 1});  // the weighing screen

  areas.push_back({479, 323, 572, 384, [] { report::REPORT(); }, 2});  // the report selection

  return areas;
}

// ---- The mechanism ----------------------------------------------------------

std::function<void()> guarded(std::function<void()> action, int right) {
  // Both the action and the right are held in the closure, and the rights are read at every call,
  // so a change made in the rights editor counts at once.
  return [action = std::move(action), right] {
    if (users::refuseUnless(right)) action();
  };
}

kit::MenuItem enabledWith(int n, kit::MenuItem item) {
  // menuEntry looks the entry up by this name. The enabled predicate is run again on every call of
  // applyMenuGuards.
  item.name = menuVariable(n);
  item.enabled = [n] { return users::granted(n); };
  return item;
}

void BUILDMENU(kit::MainWindow& window, std::vector<kit::MenuItem> table) {
  // The menu must be set before the guards are applied, because applyMenuGuards works on the
  // entries that are installed.
  window.setMenu(table);
  window.applyMenuGuards();
  // The applier keeps a raw pointer to the window, so the window must outlive every later call
  // from the rights editor.
  users::setMenuRightsApplier([w = &window] { w->applyMenuGuards(); });
}

QAction* menuEntry(const kit::MainWindow& window, int n) {
  return window.menuEntry(menuVariable(n));
}

void MAPSEL(const std::vector<PictureArea>& areas, int row, int col) {
  for (const PictureArea& a : areas) {
    // The bounds count as inside the area. The first area that matches ends the search even when
    // it refuses, so areas that overlap never both run.
    if (col < a.left || col > a.right || row < a.top || row > a.bottom) continue;
    if (a.refuseWithout == 0 || users::refuseUnless(a.refuseWithout)) a.action();
    return;
  }
}

Placement placeMainPicture(int w, int h) {
  const int top = (h - 400) / 3;
  // All division here is integer division. On an 800x600 screen, top = 66, the picture's left =
  // 100, the caption's top = 476 and its left = 234. A screen smaller than 600x400 gives negative
  // values.
  return {top, (w - 600) / 2, top + 410, (w - 332) / 2};
}

}  // namespace app
