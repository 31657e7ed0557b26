#include "settings/varset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>

#include <array>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <filesystem>
#include <system_error>
#include <vector>

#include "config/tini.h"
#include "data/access.h"
#include "data/tables.h"
#include "data/tickets.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/qtext.h"
#include "scale/frame.h"
#include "scale/preset.h"
#include "scale/settings.h"
#include "sound/sound.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/utilities.h"

namespace settings {

namespace {

constexpr const char* kDeadLock = "Variable dead lock !";
constexpr const char* kDeadLockCaption = "Access file error";
const char* const kFolders[] = {"cDrv1", "cDrv2", "cDrv3", "cDrv4"};

xb::Publics& vars() { return xb::publics(); }

// The motion settings of each scale port, beside its settings string: [Comm]
// key and variable stems (the port number follows) and the value a missing
// key stands for.
enum MotionKind { kPreset, kStable, kTolerance };
const struct {
  const char *key, *var, *dflt;
} kMotion[] = {{"Preset#", "cCPreset", ""}, {"Stable#", "cCStable", "1"}, {"Tolerance#", "cCTol", "0"}};

std::string motionKey(MotionKind k, int port) { return kMotion[k].key + std::to_string(port); }
std::string motionVar(MotionKind k, int port) { return kMotion[k].var + std::to_string(port); }

// The form in which two spellings of one setting are the same: a known preset
// by its name ("and" is "AND"), a number in its shortest form (" 1.0" is "1").
xb::Bytes canonical(MotionKind k, const xb::Bytes& v) {
  if (k != kPreset) return xb::shortestNumber(xb::readNumber(v));
  const auto p = scale::presetByName(xb::alltrim(v));
  return p ? xb::Bytes(scale::presetName(*p)) : xb::alltrim(v);
}

// The values of the motion settings when the dialog opened, [port-1][kind];
// missing variables are made with the default, so the fields can bind them.
using MotionValues = std::array<std::array<xb::Bytes, 3>, 4>;
MotionValues openMotion() {
  MotionValues m;
  for (int port = 1; port <= 4; ++port)
    for (MotionKind k : {kPreset, kStable, kTolerance}) {
      const std::string var = motionVar(k, port);
      const xb::Value* v = vars().find(var);
      if (!v || !v->isText()) vars().setText(var, v && v->isNumber() ? xb::shortestNumber(v->num()) : kMotion[k].dflt);
      m[size_t(port - 1)][k] = vars().text(var);
    }
  return m;
}

// A number kept as text in its variable (as the settings file holds it), edited as a number.
kit::Binding numberText(const std::string& var) {
  return {[var] { return xb::Value::number(xb::readNumber(vars().text(var))); },
          [var](const xb::Value& n) { vars().setText(var, xb::shortestNumber(n.num())); }};
}

bool motionValid(MotionKind k, const xb::Bytes& v) {
  if (k == kStable) return stablePeriodValid(xb::readNumber(v));
  if (k == kTolerance) return toleranceValid(xb::readNumber(v));
  return true;  // the preset list offers known names only
}

// The preset choice of a port: none (the port string's frame) and every
// preset. A name no preset has, as the file may hold, is shown as it is and
// marked, so the dialog never changes a setting the user did not touch.
QComboBox* presetChoice(QWidget* parent, const std::string& var) {
  auto* box = new QComboBox(parent);
  for (scale::Preset p : scale::kAllPresets)
    box->addItem(p == scale::Preset::Settings ? kit::qu(kPresetNone) : QString::fromLatin1(scale::presetName(p)),
                 QString::fromLatin1(scale::presetName(p)));
  const xb::Bytes now = vars().text(var);
  if (const auto p = scale::presetByName(xb::alltrim(now))) {
    box->setCurrentIndex(box->findData(QString::fromLatin1(scale::presetName(*p))));
  } else {
    box->addItem(kit::qu(xb::toUtf8(xb::alltrim(now)) + kPresetUnknown), kit::qu(xb::toUtf8(now)));
    box->setCurrentIndex(box->count() - 1);
  }
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, var] {
    vars().setText(var, xb::fromUtf8(box->currentData().toString().toStdString()));
  });
  return box;
}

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
  for (const char* v : {"cCDev1", "cCDev2", "cCDev3", "cCDev4"}) fit(v, 60);
  for (const char* v : {"cCPort", "cMethod", "cSound", "cAuditR", "cPrinter", "cLiveScl"})
    vars().setText(v, xb::padRight(xb::alltrim(vars().text(v)), 1));
  if (!vars().find("cIOAddr") || vars().get("cIOAddr").type() != xb::Type::Number)
    vars().setNumber("cIOAddr", xb::readNumber(vars().text("cIOAddr")));
}

// The fields of the fixed list whose values a rule limits: [Comm]/[Misc] key,
// variable, rule and what a refusal on leaving the field says (none: the
// focus just stays).
struct Checked {
  const char *key, *var;
  bool (*valid)(const xb::Bytes&);
  const char* refusal;
};
bool portValid(const xb::Bytes& v) { return scale::portSettingsValid(v); }
const Checked kChecked[] = {
    {"Port#1", "cCPort1", portValid, kPortInvalid},     {"Port#2", "cCPort2", portValid, kPortInvalid},
    {"Port#3", "cCPort3", portValid, kPortInvalid},     {"Port#4", "cCPort4", portValid, kPortInvalid},
    {"Device#1", "cCDev1", deviceValid, kDeviceInvalid}, {"Device#2", "cCDev2", deviceValid, kDeviceInvalid},
    {"Device#3", "cCDev3", deviceValid, kDeviceInvalid}, {"Device#4", "cCDev4", deviceValid, kDeviceInvalid},
    {"Default", "cCPort", defaultScaleValid, kDefaultScaleRange},
    {"LiveScale", "cLiveScl", yesNoValid, nullptr},
    {"Method", "cMethod", methodValid, nullptr},        {"Sound", "cSound", yesNoValid, nullptr},
    {"Audit", "cAuditR", yesNoValid, nullptr},          {"Printer", "cPrinter", yesNoValid, nullptr},
};
const Checked& checked(const char* var) {
  for (const Checked& c : kChecked)
    if (std::string_view(c.var) == var) return c;
  throw std::logic_error(std::string("no rule for ") + var);
}

// The checked fields' values when the dialog opened (as the fields show them).
std::vector<xb::Bytes> openChecked() {
  std::vector<xb::Bytes> v;
  for (const Checked& c : kChecked) v.push_back(vars().text(c.var));
  return v;
}

// A field changed to a value its rule refuses goes back to what it held when
// the dialog opened (a value the file held is kept, even one the rule would
// refuse: the user did not touch it). The keys put back are added to `notKept`.
void keepValid(const std::vector<xb::Bytes>& opened, std::vector<std::string>& notKept) {
  for (size_t i = 0; i < std::size(kChecked); ++i) {
    const Checked& c = kChecked[i];
    const xb::Bytes now = vars().text(c.var);
    if (now == opened[i] || c.valid(now)) continue;
    vars().setText(c.var, opened[i]);
    notKept.push_back(c.key);
  }
}

// Every key the dialog owns, in the order they are written; all of them are
// written, changed or not. A file that cannot be written is not reported.
void writeSettings() {
  config::TIni ini(vars().text("varFile"));
  const struct {
    const char *section, *key, *var;
  } keys[] = {
      {"Path", "Table", "cDrv1"},     {"Path", "Exe", "cDrv2"},        {"Path", "BackUp", "cDrv3"},
      {"Path", "Work", "cDrv4"},      {"Comm", "Port#1", "cCPort1"},   {"Comm", "Port#2", "cCPort2"},
      {"Comm", "Port#3", "cCPort3"},  {"Comm", "Port#4", "cCPort4"},   {"Comm", "LPT", "cPPort"},
      {"Comm", "Feed", "cPLenght"},   {"Comm", "Default", "cCPort"},   {"Comm", "I/O", "cIOAddr"},
      {"Comm", "Device#1", "cCDev1"}, {"Comm", "Device#2", "cCDev2"}, {"Comm", "Device#3", "cCDev3"},
      {"Comm", "Device#4", "cCDev4"}, {"Comm", "LiveScale", "cLiveScl"},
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

// The motion settings are written only when changed in the dialog: a file
// without them (the defaults apply) or with its own spelling of them stays as
// it was, and a value that is not valid keeps the old one.
void writeMotion(const MotionValues& opened, std::vector<std::string>& notKept) {
  config::TIni ini(vars().text("varFile"));
  for (int port = 1; port <= 4; ++port)
    for (MotionKind k : {kPreset, kStable, kTolerance}) {
      const std::string var = motionVar(k, port);
      const xb::Bytes& was = opened[size_t(port - 1)][k];
      const xb::Bytes now = vars().text(var);
      if (canonical(k, now) == canonical(k, was)) continue;
      if (!motionValid(k, now)) {
        vars().setText(var, was);
        notKept.push_back(motionKey(k, port));
        continue;
      }
      ini.Set("Comm", motionKey(k, port), canonical(k, now));
    }
}

// The rule of a checked field as its valid clause: the focus stays in the
// field while it holds a value the rule refuses and the field did not hold
// when the dialog opened, with the refusal's message if any.
std::function<bool()> refuseWith(const Checked& c, const std::vector<xb::Bytes>& opened) {
  const xb::Bytes was = opened[size_t(&c - kChecked)];
  return [&c, was] {
    const xb::Bytes now = vars().text(c.var);
    if (now == was || c.valid(now)) return true;
    if (c.refusal) kit::MsgAlert(c.refusal, kVarsetTitle);
    return false;
  };
}

void showDialog(xb::Value& number, const std::vector<xb::Bytes>& openedFolders,
                const std::vector<xb::Bytes>& openedChecked) {
  kit::Dialog dlg(kVarsetTitle);
  QTabWidget* tabs =
      dlg.body().folder(0, 0, {"&Register", "&Path", "&Comm.port", "&Assign", "&Misc."});
  auto pub = [](const char* name) { return kit::Binding::publicVar(name); };

  kit::Form* reg = kit::Form::page(tabs, 0);
  reg->labelledGet(0, "&บริษัท", pub("chLine"), "@S35")->setWhen([] { return false; });
  reg->labelledGet(1, "เ&ลขที่", kit::Binding::of(number), "9999999999")->setValid([&number] {
    return runningNumberValid(number.str());
  });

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
  comm->say(0, 2, kPresetHeader);
  comm->say(0, 3, kStableHeader);
  comm->say(0, 4, kToleranceHeader);
  comm->say(0, 5, kDeviceHeader);
  const char* devices[] = {"cCDev1", "cCDev2", "cCDev3", "cCDev4"};
  for (int i = 0; i < 4; ++i) {
    const int port = i + 1, row = i + 1;
    comm->labelledGet(row, portLabels[i], pub(ports[i]), "99999,!,9,9,999,999,999")
        ->setValid(refuseWith(checked(ports[i]), openedChecked));
    // Beside the port string, in tab order: how its indicator's frames are
    // read and when its weight counts as at rest.
    QComboBox* preset = presetChoice(comm, motionVar(kPreset, port));
    preset->setObjectName(QString::fromStdString(motionKey(kPreset, port)));
    comm->grid()->addWidget(preset, row, 2, Qt::AlignLeft);
    kit::setMessage(preset, "รูปแบบข้อมูลน้ำหนักของเครื่องชั่ง Port#" + std::to_string(port));
    kit::Get* stable = comm->get(row, 3, numberText(motionVar(kStable, port)), "99.9");
    stable->setObjectName(QString::fromStdString(motionKey(kStable, port)));
    kit::setMessage(stable, "จำนวนวินาทีที่น้ำหนักต้องนิ่งก่อนรับค่า");
    stable->setValid([var = motionVar(kStable, port)] {
      if (motionValid(kStable, vars().text(var))) return true;
      kit::MsgAlert(kStableRange, kVarsetTitle);
      return false;
    });
    kit::Get* tol = comm->get(row, 4, numberText(motionVar(kTolerance, port)), "9999.99");
    tol->setObjectName(QString::fromStdString(motionKey(kTolerance, port)));
    kit::setMessage(tol, "น้ำหนักที่ขยับได้โดยยังถือว่านิ่ง (0 = หนึ่งขั้นของตัวเลขน้ำหนัก)");
    tol->setValid([var = motionVar(kTolerance, port)] {
      if (motionValid(kTolerance, vars().text(var))) return true;
      kit::MsgAlert(kToleranceNegative, kVarsetTitle);
      return false;
    });
    // The serial device the port's indicator is wired to (20 characters
    // visible, the rest scrolls: names under /dev/serial/by-id are long).
    kit::Get* dev = comm->get(row, 5, pub(devices[i]), "@S20");
    dev->setObjectName(QString::fromStdString("Device#" + std::to_string(port)));
    kit::setMessage(dev, "อุปกรณ์ที่เครื่องชั่ง Port#" + std::to_string(port) + " ต่ออยู่ เช่น /dev/ttyUSB0");
    dev->setValid(refuseWith(checked(devices[i]), openedChecked));
  }
  comm->labelledGet(5, "เครื่อง&ชั่ง", pub("cCPort"), "9")->setValid(refuseWith(checked("cCPort"), openedChecked));
  comm->labelledGet(6, "I/O &Port", pub("cIOAddr"), "99999");
  comm->labelledGet(7, "&LPT Set", pub("cPPort"), "99999");
  comm->labelledGet(8, "Line &Feed", pub("cPLenght"), "99999");
  // N: the read buttons take weights the demonstration reader makes up.
  kit::Get* live = comm->labelledGet(9, "เครื่องชั่ง&จริง", pub("cLiveScl"), "!");
  live->setObjectName("LiveScale");
  kit::setMessage(live, kLiveScaleMessage);
  live->setValid(refuseWith(checked("cLiveScl"), openedChecked));

  kit::Form* assign = kit::Form::page(tabs, 3);
  assign->labelledGet(0, "&ตารางพิเศษ", pub("cTable"));
  assign->labelledGet(1, "หมายเหตุ&1", pub("cRmk1"));
  assign->labelledGet(2, "หมายเหตุ&2", pub("cRmk2"));
  assign->labelledGet(3, "หมายเหตุ&3", pub("cRmk3"));

  kit::Form* misc = kit::Form::page(tabs, 4);
  misc->labelledGet(0, "&วิธีการชั่ง", pub("cMethod"), "9")->setValid(refuseWith(checked("cMethod"), openedChecked));
  int row = 1;
  for (auto [label, var] : {std::pair{"เ&สียงพูด", "cSound"}, std::pair{"&บันทึกแก้ไข", "cAuditR"},
                            std::pair{"เครื่อง&พิมพ์", "cPrinter"}}) {
    misc->labelledGet(row++, label, pub(var), "!")->setValid(refuseWith(checked(var), openedChecked));
  }

  // The folder is as wide as its widest page (the ports): the other pages keep
  // their labels beside their fields and leave the room on the right.
  for (kit::Form* page : {reg, path, comm, assign, misc}) page->grid()->setColumnStretch(page->grid()->columnCount(), 1);

  dlg.addButton("&ตกลง", [&dlg] { dlg.accept(); });
  dlg.onInit([] { sound::TSOUND(7); });
  dlg.run();
}

}  // namespace

bool runningNumberValid(const xb::Bytes& number) {
  const double n = xb::readNumber(xb::alltrim(number));
  if (n <= 0) return true;  // 0: each weighing type numbers its own tickets
  const double high = data::highestTicket();
  if (n > high) return true;
  kit::MsgAlert(kNumberIssued + xb::toUtf8(xb::zeroFill(high, 10)), kVarsetTitle);
  return false;
}

bool methodValid(const xb::Bytes& v) { return v == "1" || v == "2"; }
bool yesNoValid(const xb::Bytes& v) { return v == "Y" || v == "N"; }
bool defaultScaleValid(const xb::Bytes& v) {
  const xb::Bytes t = xb::alltrim(v);
  return t.size() == 1 && t[0] >= '0' && t[0] <= '4';
}
bool deviceValid(const xb::Bytes& v) {
  const xb::Bytes t = xb::alltrim(v);
  if (t.size() < 2 || t[0] != '/') return false;
  for (unsigned char c : t)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}
bool stablePeriodValid(double seconds) { return scale::stablePeriodValid(seconds); }
bool toleranceValid(double units) { return units >= 0; }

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
  const std::vector<xb::Bytes> openedChecked = openChecked();
  const MotionValues motion = openMotion();
  std::vector<xb::Bytes> opened;
  for (const char* v : kFolders) opened.push_back(vars().text(v));

  showDialog(number, opened, openedChecked);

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
  std::vector<std::string> notKept;
  keepValid(openedChecked, notKept);
  for (const char* v : {"cCDev1", "cCDev2", "cCDev3", "cCDev4"}) trim(v);
  writeSettings();
  writeMotion(motion, notKept);
  if (!notKept.empty()) {
    std::string keys;
    for (const std::string& k : notKept) keys += (keys.empty() ? "" : ", ") + k;
    kit::MsgAlert(kInvalidKept + keys, kVarsetTitle);
  }

  if (number.str() == xb::padRight(copied, 10)) return;  // numbers issued meanwhile stay in force
  if (!runningNumberValid(number.str())) return;  // told; the number in force stays
  withConsec(limit, [&](xb::WorkAreas& ws) {
    xb::WorkArea& c = ws.current();
    if (c.eof()) {
      kit::MsgAlert(kNumberNotKept + xb::toUtf8(xb::alltrim(number.str())), kVarsetTitle);
      return;
    }
    if (!data::REC_LOCK(ws, 0)) return;
    c.put("CODE", number);
    c.commit();  // written before the lock goes, so no station reads the old number after it
    c.unlock();
  });
}

}  // namespace settings
