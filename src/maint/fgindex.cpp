#include "maint/fgindex.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include <cctype>

#include "data/access.h"
#include "errors/handler.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/qtext.h"
#include "maint/weighings.h"
#include "sound/sound.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace maint {

namespace {

constexpr const char* kCaption = "ส่วนบำรุงรักษาแฟ้มข้อมูล";
constexpr double kLimit = 5.0;  // seconds for the exclusive open

kit::Dialog* g_dialog = nullptr;  // oIndexDlg
QLabel* g_status = nullptr;       // oIndexSay

std::string flagName(int n) { return "lIndex" + std::to_string(n); }

// The status line shows cIndexMsg (cp874) and repaints at once: the
// processing runs on the window's thread.
void showStatus(const std::string& utf8) {
  xb::publics().setText("cIndexMsg", xb::fromUtf8(utf8));
  if (g_status) {
    g_status->setText(kit::qu(utf8));
    g_status->repaint();
  }
}

std::string folder(const char* var) { return xb::alltrim(xb::publics().text(var)); }

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<MaintTable> maintTables() {
  const std::string extra = xb::toUtf8(xb::alltrim(xb::publics().text("cTable")));
  return {
      {"ตารางรหัส&บริษัท", "cDrv1", "COMPANY", "COMPANY", "ตารางรหัสบริษัท", "CODE"},
      {"ตารางรหัส&สินค้า", "cDrv1", "PRODUCT", "PRODUCT", "ตารางรหัสสินค้า", "CODE"},
      {"ตารางรหัส&ประเภท", "cDrv1", "CARTYPE", "CARTYPE", "ตารางรหัสประเภท", "CODE"},
      {"ตารางรหัส&" + extra, "cDrv1", "SUBCON", "SUBCON", "ตารางรหัส" + extra, "CODE"},
      {"ตารางรหัส&ผู้ใช้", "cDrv1", "USERLIST", "USERLIST", "ตารางรหัสผู้ใช้โปรแกรม", "CODE"},
      {"แฟ้มข้อมูลการ&ชั่ง", "cDrv2", "WDATA", "WDATA", "ข้อมูลการชั่งน้ำหนัก", "DTOS(DATE)+TIME+TICKET"},
      {"แฟ้มข้อมูลการ&บันทึก", "cDrv2", "AUDIT", "AUDIT", "บันทึกการแก้ไข", "DTOS(DATE)+TIME"},
      {"", "cDrv1", "REPLIST", "REPLIST", "ตารางรหัสรายงาน", "CODE"},
  };
}

void FINDEX(bool flag, const std::string& folder, const std::string& table, const std::string& index,
            const std::string& description, const std::string& key) {
  const std::string indexFile = folder + index + ".NTX", tableFile = folder + table + ".DBF";
  xb::WorkAreas& ws = xb::station();
  ws.closeAll();
  ws.select(1);
  if (!flag) return;
  showStatus("แฟ้ม " + description);
  if (!xb::fileExists(xb::resolvePath(tableFile))) {
    kit::MsgAlert("ไม่พบแฟ้ม" + description, kCaption);
  } else {
    ws.select(0);
    // A table that cannot be opened for any other reason than a station
    // holding it (no write permission, a damaged header) is reported by the
    // handler and passed over like a busy one: the other tables still get
    // their turn.
    const bool opened = errors::attempt(
        [&] {
          try {
            return data::NET_USE(ws, folder + table, true, kLimit);
          } catch (xb::Error e) {
            e.canDefault = true;
            throw e;
          }
        },
        false);
    if (!opened) {
      kit::MsgAlert(description + "ถูกใช้งานอยู่", kCaption);
    } else {
      errors::attempt(
          [&] {
            xb::WorkArea& w = ws.current();
            // The old index is marked unfinished before the pack replaces the
            // table: a stop before the new index is in place leaves an index
            // that the next open builds again on its key, never a table under
            // another table's keys nor one whose key is lost.
            const std::string ip = xb::resolvePath(indexFile);  // the name it has now
            xb::markIndexUnfinished(ip);
            w.pack();
            w.createIndex(ip, key);
            w.commit();
            // The weight origins kept beside the weighings follow them, while
            // the weighings are still held alone: no station saves a weighing
            // (and its origin) between the two. Origins a station holds past
            // the limit wait for the next pack; meanwhile those of weighings
            // gone match no weighing.
            if (upper(table) == "WDATA") packOrigins(w, kLimit);
            w.unlock();
            ws.close();
            return true;
          },
          false);
      ws.closeAll();
    }
  }
  sound::TONE(800, 1);
}

void FGINDEX2() {
  removeLeftovers();
  const auto tables = maintTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    const MaintTable& t = tables[i];
    const xb::Value* flag = xb::publics().find(flagName(int(i) + 1));
    FINDEX(flag && flag->isLogical() && flag->boolean(), folder(t.folderVar), t.table, t.index,
           t.description, t.key);
  }
  if (g_dialog) g_dialog->accept();
}

void FGINDEX() {
  const auto tables = maintTables();
  for (size_t i = 1; i <= tables.size(); ++i) xb::publics().set(flagName(int(i)), xb::Value::logical(true));
  xb::station().closeAll();
  xb::station().select(1);
  {
    kit::Dialog dlg("การบำรุงรักษาแฟ้มข้อมูล");
    kit::Form& f = dlg.body();
    int row = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
      if (tables[i].box.empty()) continue;
      QCheckBox* c = new QCheckBox(kit::qu(tables[i].box), &f);
      c->setChecked(true);
      const std::string name = flagName(int(i) + 1);
      QObject::connect(c, &QCheckBox::toggled, c,
                       [name](bool on) { xb::publics().set(name, xb::Value::logical(on)); });
      f.grid()->addWidget(c, row++, 0);
    }
    g_status = f.say(row, 0, "");
    kit::setColors(g_status, 16777215, 16711680);  // white on blue
    g_dialog = &dlg;
    showStatus("ส่วนบำรุงรักษาแฟ้ม");
    dlg.addButton("เ&ริ่ม", [] { FGINDEX2(); });
    dlg.addButton("&ยกเลิก", [&] { dlg.reject(); }, {.cancel = true});
    dlg.onInit([] { sound::TSOUND(5); });
    dlg.run();
  }
  g_dialog = nullptr;
  g_status = nullptr;
  for (size_t i = 1; i <= tables.size(); ++i) xb::publics().erase(flagName(int(i)));
  xb::publics().erase("cIndexMsg");
}

}  // namespace maint
