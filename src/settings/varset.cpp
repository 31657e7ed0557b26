#include "settings/varset.h"

#include <QTabWidget>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/core/tini.h"
#include "app/sound.h"
#include "data/access.h"
#include "data/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/os.h"
#include "xbase/publics.h"

namespace settings {

namespace {

constexpr const char* kDeadLock = "Variable dead lock !";
constexpr const char* kDeadLockCaption = "Access file error";
const char* const kFolders[] = {"cDrv1", "cDrv2", "cDrv3", "cDrv4"};

xb::Publics& vars() { return xb::publics(); }

// Runs `work` on CONSEC's first record, the table open exclusively in a free
// work area for that moment only. False after the dead-lock message when it
// could not be opened within `limit` seconds.
template <typename Work>
bool withConsec(double limit, Work work) {
  xb::WorkAreas& ws = xb::station();
  const data::TableDef& def = data::tableDef(data::Table::CONSEC);
  const int before = ws.currentNumber();
  ws.select(0);
  if (!data::NET_USE(ws, data::tablePath(def), /*exclusive=*/true, limit, def.alias)) {
    ws.select(before);
    kit::MsgAlert(kDeadLock, kDeadLockCaption);
    return false;
  }
  ws.current().go(1);
  work(ws);
  ws.close();
  ws.select(before);
  return true;
}

// A text variable blank-filled (or cut) to `width`, so its field has room.
void fit(const char* name, size_t width) { vars().setText(name, xb::padRight(vars().text(name), width)); }
void trim(const char* name) { vars().setText(name, xb::alltrim(vars().text(name))); }

// Fields whose picture has a fixed width edit a text of that width.
void fitToPictures() {
  for (const char* v : {"chLine", "cDrv1", "cDrv2", "cDrv3", "cDrv4"}) fit(v, 60);
  for (const char* v : {"cTable", "cRmk1", "cRmk2", "cRmk3"}) fit(v, 30);
  for (const char* v : {"cCPort1", "cCPort2", "cCPort3", "cCPort4"})
    if (vars().text(v).size() < 23) fit(v, 23);
  for (const char* v : {"cPPort", "cPLenght"})
    if (vars().text(v).size() < 5) fit(v, 5);
  for (const char* v : {"cCPort", "cMethod", "cSound", "cAuditR", "cPrinter"})
    vars().setText(v, xb::padRight(xb::alltrim(vars().text(v)), 1));
  if (!vars().find("cIOAddr") || vars().get("cIOAddr").type() != xb::Type::Number)
    vars().setNumber("cIOAddr", xb::readNumber(vars().text("cIOAddr")));
}

// Every key the dialog owns, in the order they are written; all of them are
// written, changed or not. A file that cannot be written is not reported.
void writeSettings() {
  app::TIni ini(vars().text("varFile"));
  const struct {
    const char *section, *key, *var;
  } keys[] = {
      {"Path", "Table", "cDrv1"},     {"Path", "Exe", "cDrv2"},        {"Path", "BackUp", "cDrv3"},
      {"Path", "Work", "cDrv4"},      {"Comm", "Port#1", "cCPort1"},   {"Comm", "Port#2", "cCPort2"},
      {"Comm", "Port#3", "cCPort3"},  {"Comm", "Port#4", "cCPort4"},   {"Comm", "LPT", "cPPort"},
      {"Comm", "Feed", "cPLenght"},   {"Comm", "Default", "cCPort"},   {"Comm", "I/O", "cIOAddr"},
      {"Assign", "Table", "cTable"},  {"Assign", "Remark#1", "cRmk1"}, {"Assign", "Remark#2", "cRmk2"},
      {"Assign", "Remark#3", "cRmk3"}, {"Misc", "Method", "cMethod"},  {"Misc", "Sound", "cSound"},
      {"Misc", "Audit", "cAuditR"},   {"Misc", "Printer", "cPrinter"},
  };
  for (const auto& k : keys) {
    const xb::Value v = vars().get(k.var);
    if (v.type() == xb::Type::Number) ini.Set(k.section, k.key, v.num());
    else ini.Set(k.section, k.key, v.str());
  }
}

void showDialog(xb::Value& number, const std::vector<xb::Bytes>& openedFolders) {
  kit::Dialog dlg(kVarsetTitle);
  QTabWidget* tabs =
      dlg.body().folder(0, 0, {"&Register", "&Path", "&Comm.port", "&Assign", "&Misc."});
  auto pub = [](const char* name) { return kit::Binding::publicVar(name); };

  kit::Form* reg = kit::Form::page(tabs, 0);
  reg->labelledGet(0, "&บริษัท", pub("chLine"), "@S35")->setWhen([] { return false; });
  reg->labelledGet(1, "เ&ลขที่", kit::Binding::of(number), "9999999999");

  kit::Form* path = kit::Form::page(tabs, 1);
  const char* pathLabels[] = {"&ตารางรหัส", "โ&ปรแกรม", "&สำเนา", "&ทำงาน"};
  for (int i = 0; i < 4; ++i) {
    const char* var = kFolders[i];
    const xb::Bytes opened = openedFolders[size_t(i)];
    // 35 characters visible, the rest scrolls, so the dialog fits the screen.
    path->labelledGet(i, pathLabels[i], pub(var), "@!S35")->setValid([var, opened] {
      const xb::Bytes now = vars().text(var);
      if (xb::alltrim(now) == xb::alltrim(opened) || folderExists(now)) return true;
      kit::MsgAlert(kNoFolder + xb::toUtf8(xb::alltrim(now)), kVarsetTitle);
      return false;
    });
  }

  kit::Form* comm = kit::Form::page(tabs, 2);
  const char* portLabels[] = {"Port#&1", "Port#&2", "Port#&3", "Port#&4"};
  const char* ports[] = {"cCPort1", "cCPort2", "cCPort3", "cCPort4"};
  for (int i = 0; i < 4; ++i) comm->labelledGet(i, portLabels[i], pub(ports[i]), "99999,!,9,9,999,999,999");
  comm->labelledGet(4, "เครื่อง&ชั่ง", pub("cCPort"), "9");
  comm->labelledGet(5, "I/O &Port", pub("cIOAddr"), "99999");
  comm->labelledGet(6, "&LPT Set", pub("cPPort"), "99999");
  comm->labelledGet(7, "Line &Feed", pub("cPLenght"), "99999");

  kit::Form* assign = kit::Form::page(tabs, 3);
  assign->labelledGet(0, "&ตารางพิเศษ", pub("cTable"));
  assign->labelledGet(1, "หมายเหตุ&1", pub("cRmk1"));
  assign->labelledGet(2, "หมายเหตุ&2", pub("cRmk2"));
  assign->labelledGet(3, "หมายเหตุ&3", pub("cRmk3"));

  kit::Form* misc = kit::Form::page(tabs, 4);
  misc->labelledGet(0, "&วิธีการชั่ง", pub("cMethod"), "9")->setValid([] {
    return methodValid(vars().text("cMethod"));
  });
  int row = 1;
  for (auto [label, var] : {std::pair{"เ&สียงพูด", "cSound"}, std::pair{"&บันทึกแก้ไข", "cAuditR"},
                            std::pair{"เครื่อง&พิมพ์", "cPrinter"}}) {
    misc->labelledGet(row++, label, pub(var), "!")->setValid([var = var] {
      return yesNoValid(vars().text(var));
    });
  }

  dlg.addButton("&ตกลง", [&dlg] { dlg.accept(); });
  dlg.onInit([] { app::TSOUND(7); });
  dlg.run();
}

}  // namespace

bool methodValid(const xb::Bytes& v) { return v == "1" || v == "2"; }
bool yesNoValid(const xb::Bytes& v) { return v == "Y" || v == "N"; }

bool folderExists(const xb::Bytes& folder) {
  const xb::Bytes f = xb::alltrim(folder);
  if (f.empty()) return true;
  std::error_code ec;
  return std::filesystem::is_directory(xb::resolvePath(f), ec);
}

void VARSET(double limit) {
  xb::Bytes copied;
  if (!withConsec(limit, [&](xb::WorkAreas& ws) {
        if (!ws.current().eof()) copied = ws.current().get("CODE").str();
      }))
    return;
  xb::Value number = xb::Value::text(xb::padRight(copied, 10));

  fitToPictures();
  std::vector<xb::Bytes> opened;
  for (const char* v : kFolders) opened.push_back(vars().text(v));

  showDialog(number, opened);

  for (const char* v : {"chLine", "cDrv1", "cDrv2", "cDrv3", "cDrv4", "cTable", "cRmk1", "cRmk2", "cRmk3"})
    trim(v);
  // A folder that does not exist is not saved: it keeps its old value. (Its
  // field refuses it; this catches a dialog closed while the field held it.)
  for (size_t i = 0; i < 4; ++i) {
    const xb::Bytes now = vars().text(kFolders[i]);
    if (now == xb::alltrim(opened[i]) || folderExists(now)) continue;
    vars().setText(kFolders[i], xb::alltrim(opened[i]));
    kit::MsgAlert(kNoFolderKept + xb::toUtf8(now), kVarsetTitle);
  }
  writeSettings();

  if (number.str() == xb::padRight(copied, 10)) return;  // numbers issued meanwhile stay in force
  withConsec(limit, [&](xb::WorkAreas& ws) {
    xb::WorkArea& c = ws.current();
    if (c.eof() || !data::REC_LOCK(ws, 0)) return;
    c.put("CODE", number);
    c.commit();  // written before the lock goes, so no station reads the old number after it
    c.unlock();
  });
}

}  // namespace settings
