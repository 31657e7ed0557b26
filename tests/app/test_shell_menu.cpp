// Everything the main window offers, walked from one list: every menu entry,
// separator, button and picture area in window order, with its caption,
// message-bar text, tooltip, group gap, rights guard and what using it does,
// for a user with every right and for a user with none.
//
// A row whose function has not been built yet has landed = false and must be
// absent from the window; when the function joins the window, its rows are
// marked landed here (the test says which).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/menu.h"
#include "app/startup.h"
#include "config/settings.h"
#include "kit/launch.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "modal.h"
#include "testutil.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;

namespace {

// Text of the message shown when a user without the right uses an entry; use() recognises a
// refusal by this exact text.
constexpr const char* kRefusal = "คุณไม่มีอำนาจในหัวข้อนี้";

// None: always enabled and usable. EnabledWith: enabled only for a user with rights, and
// app::menuEntry returns it for its `right`. RefuseWithout: always enabled, but using it without
// rights shows kRefusal and nothing else.
enum class Guard { None, EnabledWith, RefuseWithout };
// What using an entry does.
enum class Does {
  Submenu,   // opens its pull-down menu
  Dialog,    // a modal dialog titled `what` ("" while its title is not known here)
  Calendar,  // the calendar (the kit's date prompt)
  Font,      // the font dialog
  Printer,   // the printer set-up (or, with no printer installed, the kit's word on it)
  Program,   // starts the program `what` ("calc" or "notepad")
  Exit,      // the exit question
  Question,  // the yes/no question `what` (answered No here)
  FileChoice,  // the file dialog titled `what` (cancelled here)
};

// One row per bar entry, pull-down entry or separator, in window order; a pull-down's rows are
// matched to their bar entry through `in`, so the caption, including its '&', must equal the bar
// row's caption exactly.
struct MenuRow {
  const char* in;       // "bar", or the caption of the bar entry whose pull-down holds it
  const char* caption;  // "-" for a separator
  const char* message;
  Guard guard;
  // The number given to app::menuEntry for EnabledWith rows; for other guards it is not looked up.
  int right;
  Does does;
  const char* what;
  bool landed;
};

// One toolbar button; `group` means a gap comes before it, except for the first button.
struct ButtonRow {
  const char* bitmap;
  const char* tooltip;
  const char* message;
  bool group;
  // Any nonzero value makes the button refuse a user with no rights.
  int refuseWithout;  // 0: none
  Does does;
  const char* what;
  bool landed;
};

// Inclusive corners in main-picture pixels, compared field by field with app::pictureAreas(); the
// walk uses each area at its centre.
struct AreaRow {
  int left, top, right, bottom;
  int refuseWithout;
  const char* what;  // the dialog's title
  bool landed;
};

using G = Guard;
using D = Does;

// Separators use D::Submenu only as a placeholder, because walk skips them before using anything.
const MenuRow kMenu[] = {
    {"bar", "&บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", G::EnabledWith, 1, D::Dialog,
     "ส่วนบันทึกการชั่งน้ำหนัก", true},
    {"bar", "&รายงาน", "ส่วนการทำรายงานต่างๆ", G::EnabledWith, 2, D::Submenu, "", true},
    {"&รายงาน", "ราย&งาน", "ส่วนจัดทำรายงานข้อมูลการชั่ง", G::None, 0, D::Dialog, "ส่วนการจัดทำรายงาน", true},
    {"&รายงาน", "-", "", G::None, 0, D::Submenu, "", true},
    {"&รายงาน", "&บันทึกการแก้ไข", "ส่วนข้อมูลบันทึกการแก้ไข", G::RefuseWithout, 9, D::Dialog,
     "บันทึกการแก้ไขข้อมูลการชั่ง", true},
    {"bar", "ตารางร&หัส", "ส่วนกำหนดรหัสข้อมูลต่างๆ", G::EnabledWith, 3, D::Submenu, "", true},
    {"ตารางร&หัส", "&บริษัท", "ส่วนกำหนดรหัสบริษัท", G::None, 0, D::Dialog, "ตารางข้อมูลรหัสบริษัท", true},
    {"ตารางร&หัส", "&สินค้า", "ส่วนกำหนดรหัสสินค้า", G::None, 0, D::Dialog, "ตารางข้อมูลรหัสสินค้า", true},
    {"ตารางร&หัส", "&ประเภท", "ส่วนกำหนดประเภทของการชั่ง", G::None, 0, D::Dialog,
     "ตารางรหัสข้อมูลประเภทการชั่ง", true},
    {"ตารางร&หัส", "&Group", "ส่วนกำหนดรหัสGroup", G::None, 0, D::Dialog, "ตารางข้อมูลรหัสGroup", true},
    {"ตารางร&หัส", "-", "", G::None, 0, D::Submenu, "", true},
    {"ตารางร&หัส", "&รายงาน", "ส่วนกำหนดรหัสและชื่อของรายงาน", G::None, 0, D::Dialog,
     "ตารางข้อมูลรหัสรายงาน", true},
    {"ตารางร&หัส", "-", "", G::None, 0, D::Submenu, "", true},
    {"ตารางร&หัส", "&ผู้ใช้โปรแกรม", "ส่วนกำหนดรหัสผู้ใช้โปรแกรม", G::None, 0, D::Dialog,
     "ตารางข้อมูลรหัสผู้ใช้โปรแกรม", true},
    {"bar", "แ&ฟ้มข้อมูล", "ส่วนจัดการระบบแฟ้มข้อมูล", G::EnabledWith, 4, D::Submenu, "", true},
    {"แ&ฟ้มข้อมูล", "&บำรุงรักษา", "ส่วนบำรุงรักษาแฟ้มข้อมูล", G::None, 0, D::Dialog,
     "การบำรุงรักษาแฟ้มข้อมูล", true},
    {"แ&ฟ้มข้อมูล", "-", "", G::None, 0, D::Submenu, "", true},
    {"แ&ฟ้มข้อมูล", "&สำเนา", "ส่วนการทำสำเนาแฟ้มข้อมูล", G::None, 0, D::Dialog, "  ส่วนทำสำเนาข้อมูล", true},
    {"แ&ฟ้มข้อมูล", "&ลบข้อมูล", "ส่วนการสั่งลบข้อมูลการชั่ง", G::None, 0, D::Question, "คุณต้องการลบข้อมูล !",
     true},
    {"แ&ฟ้มข้อมูล", "&อ่านข้อมูล", "ส่วนการอ่านข้อมูลการชั่งจากสำเนา", G::None, 0, D::FileChoice,
     "เลือกแฟ้มสำเนาข้อมูลการชั่ง", true},
    {"bar", "&กำหนดค่า", "ส่วนการกำหนดและตั้งค่าตัวแปรต่างๆ", G::None, 0, D::Submenu, "", true},
    {"&กำหนดค่า", "&วันที่/เวลา", "ส่วนกำหนดค่าวันที่และเวลาของระบบ", G::EnabledWith, 5, D::Calendar, "", true},
    {"&กำหนดค่า", "กำหนด&ค่าระบบ", "ส่วนกำหนดค่าตัวแปรของระบบ", G::EnabledWith, 6, D::Dialog,
     "ส่วนการกำหนดค่าตัวแปรต่างๆ", true},
    {"&กำหนดค่า", "-", "", G::None, 0, D::Submenu, "", true},
    {"&กำหนดค่า", "เครื่อง&พิมพ์", "ส่วนการตั้งค่าเครื่องพิมพ์", G::RefuseWithout, 6, D::Printer, "", true},
    {"&กำหนดค่า", "-", "", G::None, 0, D::Submenu, "", true},
    {"&กำหนดค่า", "อักษรรายงาน 1", "ส่วนกำหนดรูปแบบอักษรข้อมูลรายงาน", G::RefuseWithout, 6, D::Font, "", true},
    {"&กำหนดค่า", "อักษรรายงาน 2", "ส่วนกำหนดรูปแบบอักษรกลุ่มรายงาน", G::RefuseWithout, 6, D::Font, "", true},
    {"&กำหนดค่า", "อักษรรายงาน 3", "ส่วนกำหนดรูปแบบอักษรหัวรายงาน", G::RefuseWithout, 6, D::Font, "", true},
    {"&กำหนดค่า", "-", "", G::None, 0, D::Submenu, "", true},
    {"&กำหนดค่า", "อักษรบัตรชั่ง 1", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #1", G::RefuseWithout, 6, D::Font, "", true},
    {"&กำหนดค่า", "อักษรบัตรชั่ง 2", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #2", G::RefuseWithout, 6, D::Font, "", true},
    {"&กำหนดค่า", "อักษรบัตรชั่ง 3", "ส่วนกำหนดรูปแบบอักษรบัตรชั่ง #3", G::RefuseWithout, 6, D::Font, "", true},
    {"&กำหนดค่า", "-", "", G::None, 0, D::Submenu, "", true},
    {"&กำหนดค่า", "&NotePad", "ส่วนเรียกใช้ Text editor", G::None, 0, D::Program, "notepad", true},
    {"bar", "&ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", G::None, 0, D::Exit, "", true},
};

// Left-to-right toolbar order. Process.bmp, Prjadd.bmp, Calc.bmp and door.bmp start groups.
const ButtonRow kButtons[] = {
    {"Process.bmp", "บันทึกการชั่ง", "ส่วนบันทึกการชั่งน้ำหนัก", true, 1, D::Dialog,
     "ส่วนบันทึกการชั่งน้ำหนัก", true},
    {"Report2.bmp", "รายงาน", "ส่วนจัดทำรายงาน", false, 2, D::Dialog, "ส่วนการจัดทำรายงาน", true},
    {"Prjadd.bmp", "บำรุงรักษา", "ส่วนซ่อมบำรุงรักษาแฟ้มข้อมูล", true, 4, D::Dialog,
     "การบำรุงรักษาแฟ้มข้อมูล", true},
    {"Timer.bmp", "ตั้งวันและเวลา", "ส่วนกำหนดวันที่และเวลาของระบบ", false, 5, D::Calendar, "", true},
    {"Folder.bmp", "ตั้งค่าตัวแปร", "ส่วนกำหนดค่าตัวแปรของระบบ", false, 6, D::Dialog,
     "ส่วนการกำหนดค่าตัวแปรต่างๆ", true},
    {"Calc.bmp", "เครื่องคิดเลข", "เรียกใช้เครื่องคิดเลข", true, 0, D::Program, "calc", true},
    {"report.bmp", "ตั้งค่าเครื่องพิมพ์", "กำหนดและตั้งค่าเครื่องพิมพ์", false, 6, D::Printer, "", true},
    {"newfile.bmp", "Notepad", "เรียกใช้ Text Editor", false, 0, D::Program, "notepad", true},
    {"door.bmp", "ออกจากโปรแกรม", "เสร็จการทำงานและออกจากโปรแกรม", true, 0, D::Exit, "", true},
};

// The same two rectangles that the init test finds drawn in MAIN.BMP.
const AreaRow kAreas[] = {
    {76, 169, 218, 318, 1, "ส่วนบันทึกการชั่งน้ำหนัก", true},  // the weighing screen
    {479, 323, 572, 384, 2, "ส่วนการจัดทำรายงาน", true},  // the report selection
};

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// What happened while an entry was used.
struct Seen {
  // Whether any modal dialog opened; `title` is the first one's title.
  bool modal = false;
  QString title;
  bool calendar = false, font = false, printer = false, program = false, refused = false;
  // Only the first question and the first file-dialog title are kept, so a later one cannot hide
  // what came first.
  std::string question, fileTitle;  // the first of each asked
};

class MainWindowList : public ::testing::Test {
 protected:
  // Both tests share one installation, made once; its success is kept in initOk and asserted in
  // each SetUp.
  static void SetUpTestSuite() {
    // Allocated with new so the folder outlives each test; TearDownTestSuite deletes it.
    tmp = new testutil::TempDir;
    site = (tmp->path() / "site").string();
    setenv("KALMO_ADMIN_PASSWORD", "ab12cd", 1);
    const std::string cmd = std::string(KALMO_BINARY_DIR) + "/tools/kalmo-admin init " + site + " >/dev/null 2>&1";
    // Output is thrown away; only the exit status counts.
    initOk = std::system(cmd.c_str()) == 0;
    unsetenv("KALMO_ADMIN_PASSWORD");
  }
  static void TearDownTestSuite() {
    delete tmp;
    tmp = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(initOk);
    oldCwd = fs::current_path();
    fs::current_path(site);
    // The relative name resolves against the installation, made the working directory just above.
    config::loadSettings("KALMO.INI");
    xb::publics().setText("cSound", "N");
    xb::publics().setText("cTable", "Group");
    xb::publics().setText("cWriter", xb::fromUtf8(app::kWriter));
    // Calc and Notepad become touch commands that create calc.started or notepad.started in the
    // installation, so a start shows up as a new file.
    for (const char* p : {"Calc", "Notepad"})
      kit::setProgram(p, "touch " + site + "/" + xb::lower(p) + ".started");
  }
  void TearDown() override {
    // Empty commands undo the mapping so other tests start no programs.
    for (const char* p : {"Calc", "Notepad"}) kit::setProgram(p, "");
    xb::station().closeAll();
    xb::publics().clear();
    fs::current_path(oldCwd);
  }

  // Uses an entry (fire) and notes what followed.
  Seen use(const std::function<void()>& fire, const char* program) {
    Seen seen;
    msgs.clear();
    // Prompts asked before this use are skipped by starting from this count.
    const size_t asked = prompts.asked().size();
    const fs::path marker = program ? fs::path(site) / (std::string(program) + ".started") : fs::path();
    // A marker left by an earlier use of the same program would count as a start, so it is removed
    // first.
    if (program) fs::remove(marker);
    {
      // The watch counts the modal dialogs opened while fire() runs.
      testutil::ModalWatch watch;
      fire();
      seen.modal = watch.seen > 0;
      seen.title = watch.firstTitle;
    }
    for (size_t i = asked; i < prompts.asked().size(); ++i) {
      // Prompt kinds: 'D' is the calendar, 'C' the font dialog, 'F' a file dialog.
      seen.calendar |= prompts.asked()[i].kind == 'D';
      seen.font |= prompts.asked()[i].kind == 'C';
      if (prompts.asked()[i].kind == 'F' && seen.fileTitle.empty()) seen.fileTitle = prompts.asked()[i].title;
    }
    for (const auto& m : msgs.shown()) {
      seen.refused |= m.text == kRefusal;
      seen.printer |= m.caption == "PRINTING";  // no printer here: the kit says so
      if (m.kind == kit::ScriptedMessages::Kind::NoYes && seen.question.empty()) seen.question = m.text;
    }
    // A modal whose title contains "print" in any case also counts as the printer set-up.
    seen.printer |= seen.modal && seen.title.contains("Print", Qt::CaseInsensitive);
    // Waits up to 150 × 20 ms = 3 s for the marker, since the program starts in the background.
    for (int i = 0; program && i < 150 && !seen.program; ++i) {
      QTest::qWait(20);
      seen.program = fs::exists(marker);
    }
    return seen;
  }

  // Checks that using an entry did `does` (or was refused).
  void expectDone(const Seen& s, Does does, const char* what, bool refused, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(s.refused, refused);
    if (refused) {
      EXPECT_FALSE(s.modal || s.calendar || s.font || s.printer || s.program) << s.title.toStdString();
      return;
    }
    switch (does) {
      case Does::Dialog:
        EXPECT_TRUE(s.modal);
        if (*what) {
          EXPECT_EQ(s.title, qs(what));
        }
        break;
      case Does::Exit: EXPECT_EQ(s.title, qs("  ออกจากโปรแกรม")); break;
      case Does::Calendar: EXPECT_TRUE(s.calendar); break;
      case Does::Font: EXPECT_TRUE(s.font); break;
      case Does::Printer: EXPECT_TRUE(s.printer); break;
      case Does::Program: EXPECT_TRUE(s.program) << what; break;
      case Does::Question: EXPECT_EQ(s.question, what); break;
      case Does::FileChoice: EXPECT_EQ(s.fileTitle, what); break;
      case Does::Submenu: break;
    }
  }

  void walk(bool everyRight);

  // Shared by both tests, so inline statics keep one copy.
  static inline testutil::TempDir* tmp = nullptr;
  static inline std::string site;
  static inline bool initOk = false;
  fs::path oldCwd;
  kit::ScriptedMessages msgs;
  kit::ScriptedPrompts prompts;
};

// For example ("menu", "&รายงาน", true) gives "menu &รายงาน (every right)".
std::string trace(const char* kind, const char* name, bool everyRight) {
  return std::string(kind) + " " + name + (everyRight ? " (every right)" : " (no right)");
}

void MainWindowList::walk(bool everyRight) {
  // A user with no right gets 20 blanks as rights.
  xb::publics().setText("cTrustee", everyRight ? users::allRights() : std::string(20, ' '));
  std::unique_ptr<kit::MainWindow> w(app::buildMainWindow());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

  // ---- The menu: the bar, then each pull-down, in order.
  QList<QAction*> bar = w->menuBar()->actions();
  // Only landed bar rows are expected; unlanded bar captions must not appear in the bar at all.
  std::vector<const MenuRow*> barRows;
  for (const MenuRow& r : kMenu)
    if (std::string(r.in) == "bar" && r.landed) barRows.push_back(&r);
  for (const MenuRow& r : kMenu) {
    if (std::string(r.in) != "bar" || r.landed) continue;
    for (QAction* a : bar)
      EXPECT_NE(a->text(), qs(r.caption)) << r.caption << " has landed: mark its rows landed";
  }
  // Counts must match before the bar is indexed by position.
  ASSERT_EQ(bar.size(), qsizetype(barRows.size()));
  for (size_t b = 0; b < barRows.size(); ++b) {
    const MenuRow& top = *barRows[b];
    QAction* a = bar[qsizetype(b)];
    SCOPED_TRACE(trace("menu", top.caption, everyRight));
    EXPECT_EQ(a->text(), qs(top.caption));
    EXPECT_EQ(a->statusTip(), qs(top.message));
    // The right number must find this very action.
    if (top.guard == Guard::EnabledWith) {
      EXPECT_EQ(app::menuEntry(*w, top.right), a);
    }
    // A bar entry is out of reach only when it needs a right the user lacks.
    const bool topUsable = top.guard != Guard::EnabledWith || everyRight;
    EXPECT_EQ(a->isEnabled(), topUsable);
    // Entries without a pull-down, such as the weighing entry and the exit, are used straight from
    // the bar.
    if (top.does != Does::Submenu) {
      const char* program = top.does == Does::Program ? top.what : nullptr;
      if (topUsable) expectDone(use([a] { a->trigger(); }, program), top.does, top.what, false, top.caption);
      continue;
    }
    ASSERT_NE(a->menu(), nullptr);
    QStringList expected, actual;
    for (const MenuRow& r : kMenu)
      if (std::string(r.in) == top.caption && r.landed) expected << qs(r.caption);
    // Separators are listed as "-" so they compare with the "-" rows.
    for (QAction* s : a->menu()->actions()) actual << (s->isSeparator() ? QString("-") : s->text());
    for (const MenuRow& r : kMenu)
      if (std::string(r.in) == top.caption && !r.landed && std::string(r.caption) != "-") {
        EXPECT_FALSE(actual.contains(qs(r.caption))) << r.caption << " has landed: mark its rows landed";
      }
    // Order and separators must match exactly; the loop below indexes the actions by position,
    // relying on this.
    ASSERT_EQ(actual, expected);

    // i walks the pull-down's actions in step with the landed rows for this bar entry.
    qsizetype i = 0;
    for (const MenuRow& r : kMenu) {
      if (std::string(r.in) != top.caption || !r.landed) continue;
      QAction* s = a->menu()->actions()[i++];
      if (s->isSeparator()) continue;
      const std::string where = trace("entry", r.caption, everyRight);
      SCOPED_TRACE(where);
      EXPECT_EQ(s->statusTip(), qs(r.message));
      if (r.guard == Guard::EnabledWith) {
        EXPECT_EQ(app::menuEntry(*w, r.right), s);
      }
      const bool enabled = r.guard != Guard::EnabledWith || everyRight;
      EXPECT_EQ(s->isEnabled(), enabled);
      // Entries under a disabled bar entry, or disabled themselves, are not used.
      if (!topUsable || !enabled) continue;  // out of reach
      // With no right, in the กำหนดค่า pull-down the date and system entries are disabled and
      // skipped, the printer and font entries are used and must be refused, and NotePad is used
      // and must start.
      const bool refused = r.guard == Guard::RefuseWithout && !everyRight;
      const char* program = r.does == Does::Program ? r.what : nullptr;
      expectDone(use([s] { s->trigger(); }, program), r.does, r.what, refused, where);
    }
  }

  // ---- The button bar, left to right, with the gaps before groups.
  auto* toolBar = w->findChild<QToolBar*>();
  ASSERT_NE(toolBar, nullptr);
  std::vector<const ButtonRow*> rows;
  for (const ButtonRow& r : kButtons) {
    if (r.landed) rows.push_back(&r);
    else
      for (QToolButton* b : w->barButtons())
        EXPECT_NE(b->toolTip(), qs(r.tooltip)) << r.bitmap << " has landed: mark its row landed";
  }
  // Only landed buttons may be present.
  ASSERT_EQ(w->barButtons().size(), rows.size());
  bool afterGap = false;
  size_t n = 0;
  // The toolbar's actions include the gaps; a gap has no QToolButton, which marks the next button
  // as after a gap.
  for (QAction* a : toolBar->actions()) {
    QWidget* wid = toolBar->widgetForAction(a);
    auto* b = qobject_cast<QToolButton*>(wid);
    if (!b) {
      afterGap = true;
      continue;
    }
    const ButtonRow& r = *rows[n];
    const std::string where = trace("button", r.bitmap, everyRight);
    SCOPED_TRACE(where);
    // Process.bmp starts a group but comes first, so no gap is expected; Prjadd.bmp is third and
    // must follow a gap.
    EXPECT_EQ(afterGap, r.group && n > 0);
    afterGap = false;
    ++n;
    EXPECT_EQ(b->toolTip(), qs(r.tooltip));
    EXPECT_EQ(b->statusTip(), qs(r.message));
    EXPECT_FALSE(b->icon().isNull());  // its picture from the installation
    EXPECT_TRUE(b->isEnabled());       // buttons refuse on use instead
    // Buttons stay enabled for everyone, so a guarded button is pressed and must refuse.
    const bool refused = r.refuseWithout != 0 && !everyRight;
    const char* program = r.does == Does::Program ? r.what : nullptr;
    expectDone(use([b] { b->click(); }, program), r.does, r.what, refused, where);
  }

  // ---- The click areas of the main picture.
  const auto areas = app::pictureAreas();
  size_t landed = 0;
  for (const AreaRow& r : kAreas) {
    if (!r.landed) continue;
    // Stops before reading past the areas the program offers.
    ASSERT_LT(landed, areas.size());
    const app::PictureArea& a = areas[landed++];
    EXPECT_EQ(a.left, r.left);
    EXPECT_EQ(a.top, r.top);
    EXPECT_EQ(a.right, r.right);
    EXPECT_EQ(a.bottom, r.bottom);
    EXPECT_EQ(a.refuseWithout, r.refuseWithout);
    // Both listed areas carry a refusal, so every area refuses a user with no rights.
    const bool refused = !everyRight;
    // Passes the vertical midpoint first, then the horizontal one: 243 and 147 for the first area.
    expectDone(use([&] { app::MAPSEL(areas, (r.top + r.bottom) / 2, (r.left + r.right) / 2); }, nullptr),
               Does::Dialog, r.what, refused, trace("area", r.what, everyRight));
  }
  // An area the program offers but this list lacks fails here.
  EXPECT_EQ(areas.size(), landed) << "a picture area has landed: mark its row landed";
  // After the walk, any close of the window is accepted without the exit question.
  w->setCanClose([] { return true; });
}

}  // namespace

// Every landed entry must be enabled and do its work.
TEST_F(MainWindowList, EveryEntryForAUserWithEveryRight) { walk(true); }

// Guarded entries must be disabled or refuse, and unguarded ones still work.
TEST_F(MainWindowList, EveryEntryForAUserWithNoRight) { walk(false); }
