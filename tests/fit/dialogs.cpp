// The one list of the program's dialogs for the fit test. Each entry opens
// its dialog as a user reaches it; add new dialogs here.
#include "dialogs.h"

#include <QTabWidget>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "audit/rangedialog.h"
#include "audit/viewer.h"
#include "codes/codebrowser.h"
#include "codes/members.h"
#include "config/settings.h"
#include "data/access.h"
#include "errors/errordialog.h"
#include "kit/prompts.h"
#include "kit/qtmessages.h"
#include "modal.h"
#include "scale/reader.h"
#include "settings/varset.h"
#include "users/passentry.h"
#include "users/passuser.h"
#include "users/rights.h"
#include "users/trususer.h"
#include "users/usermaint.h"
#include "weighing/process.h"
#include "xbase/publics.h"
#include "xbase/workarea.h"

namespace fit {

namespace {

using testutil::onNextModal;

// The code table of a member in maintenance mode, as the menu opens it.
void codeTable(codes::MemberId id) { codes::browseCodes(codes::member(id), "", true); }

// The add/edit dialog of a member: its table's button `button` ("เ&พิ่ม" 2,
// "แ&ก้ไข" 3) on the first record.
void inCodeTable(codes::MemberId id, int button, const Check& check) {
  // The outer watch fires when the code table opens. It moves to the first record, arms the inner
  // watch, clicks the button, then closes the table so that codeTable below returns.
  auto outer = onNextModal([=](QWidget*) {
    codes::CodeBrowser* b = codes::CodeBrowser::active();
    // With no active browser the check never runs, and the fit test reports the dialog as not
    // opened.
    if (!b) return;
    b->top();
    // `inner` must live through the click, since the click opens the nested dialog modally.
    auto inner = onNextModal(check);
    b->button(button)->click();
    b->close();
  });
  codeTable(id);
}

// The user table open and current on the administrator's record, as the
// user edit dialog leaves it for the password dialog and the rights editor.
void onAdmin() {
  // The folder setting is trimmed before it is used as a path.
  const std::string folder = xb::alltrim(xb::publics().text("cDrv1"));
  data::OPEN(folder, "UserList", "code", false, "users", "UserList");
  xb::station().current().seek("ADMIN");
}

std::string memberName(codes::MemberId id) { return codes::member(id).op; }

// The fixed entries come first. Each code table member then adds two entries, one to browse and
// one to add. The settings dialog adds one entry per tab, and the user list adds one edit entry.
// Every `open` keeps its watch alive across the call that opens the dialog.
std::vector<DialogCase> build() {
  std::vector<DialogCase> list = {
      {"PASSENTRY", [](const Check& c) { auto watch = onNextModal(c); users::PASSENTRY(); }},
      {"FINISH", [](const Check& c) { auto watch = onNextModal(c); app::FINISH(); }},
      {"ERRORDIALOG",
       [](const Check& c) {
         errors::QtUi ui;
         auto watch = onNextModal(c);
         // The content is built by hand: a long description line, three stack lines, and both
         // retry and default enabled, so the layout of a full dialog is checked.
         ui.choose({errors::kDialogTitle,
                    "   Error description: (DOS Error 5) DBFNTX/1001  Open error: "
                    "C:\\KALMO\\DATA\\A LONG FOLDER NAME\\ANOTHER LONG FOLDER NAME\\WDATA.DBF",
                    {"   Called from: access.cpp => NET_USE(75)",
                     "   Called from: access.cpp => OPEN(125)",
                     "   Called from: startup.cpp => MAIN(120)"},
                    true,
                    true,
                    "Error.log"});
       }},
      {"PASSUSER", [](const Check& c) { onAdmin(); auto watch = onNextModal(c); users::PASSUSER(); }},
      {"TRUSUSER", [](const Check& c) { onAdmin(); auto watch = onNextModal(c); users::TRUSUSER(); }},
      {"AUDITLIST", [](const Check& c) { auto watch = onNextModal(c); audit::AUDITLIST(); }},
      {"AUDIT range",
       [](const Check& c) {
         xb::Date from, to;
         auto watch = onNextModal(c);
         audit::rangeDialog("  สำเนาบันทึกการแก้ไข", from, to);
       }},
      {"MsgInfo",
       [](const Check& c) { auto watch = onNextModal(c); kit::MsgInfo(users::passtxt::kBusy, "  ส่วนการกำหนดรหัสผ่าน"); }},
      {"MsgNoYes",
       [](const Check& c) { auto watch = onNextModal(c); kit::MsgNoYes("คุณยืนยันการสั่งลบข้อมูลการแก้ไข ?", "  คำเตือน !"); }},
      {"MsgGet",
       [](const Check& c) {
         xb::Value v = xb::Value::text(std::string(20, ' '));
         auto watch = onNextModal(c);
         kit::MsgGet("ส่วนการค้นหาข้อมูล", "ค้นหาข้อความ", v);
       }},
      {"MsgDate", [](const Check& c) { auto watch = onNextModal(c); kit::MsgDate(); }},
      {"cGetFile",
       [](const Check& c) {
         auto watch = onNextModal(c);
         kit::cGetFile("Audit trail|*.TXT", "บันทึกเป็นแฟ้มข้อมูล ?",
                       xb::alltrim(xb::publics().text("cDrv3")));
       }},
      {"ChooseFont", [](const Check& c) { auto watch = onNextModal(c); kit::ChooseFont({"Tahoma", -16, 0}); }},
      {"READWX", [](const Check& c) { auto watch = onNextModal(c); scale::READWX(1); }},
      {"PROCESS", [](const Check& c) { auto watch = onNextModal(c); weighing::PROCESS(); }},
  };
  for (codes::MemberId id : codes::allMembers()) {
    list.push_back({memberName(id), [id](const Check& c) { auto watch = onNextModal(c); codeTable(id); }});
    list.push_back({"EDIT" + memberName(id) + " add",
                    [id](const Check& c) { inCodeTable(id, 2, c); }});
  }
  // Each tab of the settings dialog: the folder is as large as its largest
  // page, but only the page shown is checked.
  const char* varsetTabs[] = {"Register", "Path", "Comm.port", "Assign", "Misc."};
  // The bound 5 must match the length of varsetTabs. The watch switches to that page before the
  // check, so only that page's widgets are visible.
  for (int tab = 0; tab < 5; ++tab)
    list.push_back({std::string("VARSET ") + varsetTabs[tab], [tab](const Check& c) {
                      auto watch = onNextModal([tab, c](QWidget* dlg) {
                        dlg->findChild<QTabWidget*>()->setCurrentIndex(tab);
                        c(dlg);
                      });
                      settings::VARSET();
                    }});
  // Only UserList gets an edit case, through button 3 on its first record.
  list.push_back({"EDITUSERLIST edit",
                  [](const Check& c) { inCodeTable(codes::MemberId::UserList, 3, c); }});
  return list;
}

}  // namespace

// Runs the admin tool's init with 20 demo weighings in `dir`. The password goes in through the
// environment and is removed right after. A failed init is only reported on stderr; the settings
// load and session values follow either way.
void prepareInstallation(const std::string& dir) {
  setenv("KALMO_ADMIN_PASSWORD", "fit123", 1);
  const std::string cmd = std::string(KALMO_BINARY_DIR) + "/tools/kalmo-admin init " + dir +
                          " --demo 20 >/dev/null 2>&1";
  // std::system returns the shell's wait status, so any failing exit gives a nonzero rc.
  const int rc = std::system(cmd.c_str());
  unsetenv("KALMO_ADMIN_PASSWORD");
  if (rc != 0) std::fprintf(stderr, "kalmo-admin init failed: %d\n", rc);
  config::loadSettings(dir + "/KALMO.INI");
  // Session values as after a login: the user ADMIN padded with a space, every right, and cSound
  // set to "N".
  xb::publics().setText("cUser", "ADMIN ");
  xb::publics().setText("cTrustee", users::allRights());
  xb::publics().setText("cSound", "N");
  kit::installQtMessages();
}

// The list is built once, on the first call; the static holds it for every later call.
const std::vector<DialogCase>& allDialogs() {
  static const std::vector<DialogCase> list = build();
  return list;
}

}  // namespace fit
