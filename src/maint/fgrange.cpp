#include "maint/fgrange.h"

#include <filesystem>

#include "audit/rangedialog.h"
#include "data/access.h"
#include "data/tables.h"
#include "errors/handler.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "maint/weighings.h"
#include "sound/sound.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace maint {

namespace {

constexpr double kLimit = 5.0;  // seconds for the exclusive opens
constexpr const char* kFilter = "Weighing data|WD*.dbf";
constexpr const char* kWeighingKey = "dtos(wdata->date)+wdata->time+wdata->ticket";

std::string drive(const char* var) { return xb::alltrim(xb::publics().text(var)); }

// The line under a done message that says how many weighings it concerned.
std::string countLine(const char* what, uint32_t n) { return std::string("\n") + what + " " + std::to_string(n) + " รายการ"; }

// The name a chosen backup file is written under: ".dbf" added when the name
// has no extension.
std::string withDbf(const std::string& chosen) {
  size_t slash = chosen.find_last_of("/\\"), dot = chosen.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return chosen + ".dbf";
  return chosen;
}

// Opens cDrv2 + "wdata" exclusively in a free area with its index, built
// first when the file is missing. False when another station holds it.
bool openWeighingsAlone(xb::WorkAreas& ws) {
  ws.select(0);
  const std::string base = drive("cDrv2") + "wdata";
  if (!data::NET_USE(ws, base, true, kLimit)) return false;
  const std::string ntx = drive("cDrv2") + "wdata.ntx";
  xb::WorkArea& w = ws.current();
  if (!xb::fileExists(xb::resolvePath(ntx)))
    w.createIndex(ntx, kWeighingKey);
  else
    w.setIndex(ntx);
  return true;
}

}  // namespace

void FGBACKUP() {
  xb::WorkAreas& ws = xb::station();
  ws.closeAll();
  xb::Date from = xb::today(), to = xb::today();
  if (!audit::rangeDialog("  ส่วนทำสำเนาข้อมูล", from, to)) return;
  const std::string chosen = kit::cPutFile(kFilter, "เลือกสร้างแฟ้มสำเนาข้อมูล", drive("cDrv3"), false);
  if (chosen.empty()) return;
  const std::string file = withDbf(chosen);
  removeLeftovers();
  // Checked again by the backup itself; said here before any question.
  switch (backupTargetProblem(file)) {
    case TargetProblem::SiteFile:
      sound::TSOUND(8);
      kit::MsgAlert("แฟ้ม " + chosen + " เป็นแฟ้มข้อมูลของระบบ ใช้เป็นแฟ้มสำเนาไม่ได้", "ส่วนการทำสำเนาข้อมูล");
      return;
    case TargetProblem::InUse:
      sound::TSOUND(8);
      kit::MsgAlert("แฟ้ม " + chosen + " กำลังถูกใช้งาน", "ส่วนการทำสำเนาข้อมูล");
      return;
    case TargetProblem::None:
      break;
  }
  if (xb::fileExists(xb::resolvePath(file))) {
    sound::TSOUND(8);
    if (!kit::MsgNoYes("เขียนทับแฟ้ม " + chosen + " ?", "ส่วนการทำสำเนาข้อมูล")) return;
  }
  const data::TableDef& d = data::tableDef(data::Table::WDATA);
  if (!data::OPEN(ws, drive("cDrv2"), "WDATA", d.key, false, "ข้อมูลการชั่ง", "WDATA")) return;
  uint32_t copied = 0;
  bool done = errors::attempt(
      [&] {
        copied = backupRange(ws.current(), file, from, to);
        return true;
      },
      false);
  if (done)
    kit::MsgInfo("การทำสำเนาข้อมูลเรียบร้อย" + countLine("สำเนาข้อมูลการชั่ง", copied), "ส่วนการทำสำเนาข้อมูล");
  ws.closeAll();
}

void FGDELETE() {
  xb::WorkAreas& ws = xb::station();
  ws.closeAll();
  sound::TSOUND(8);
  if (!kit::MsgNoYes("คุณต้องการลบข้อมูล !", "ส่วนสั่งลบข้อมูล")) return;
  xb::Date from = xb::today(), to = xb::today();
  if (!audit::rangeDialog("ส่วนการลบข้อมูลการชั่ง", from, to)) return;
  sound::TSOUND(8);
  if (!kit::MsgNoYes("คุณยืนยันการสั่งลบข้อมูล !", "ส่วนสั่งลบข้อมูล")) return;
  removeLeftovers();
  uint32_t removed = 0;
  bool done = errors::attempt(
      [&] {
        if (!openWeighingsAlone(ws)) {
          // Said although the delete could stay silent: the user asked for it twice.
          kit::MsgInfo("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน", "ส่วนการลบข้อมูล");
          return false;
        }
        removed = deleteRange(ws.current(), from, to);
        return true;
      },
      false);
  if (done) kit::MsgInfo("การลบข้อมูลการชั่งเรียบร้อย" + countLine("ลบข้อมูลการชั่ง", removed), "ส่วนการลบข้อมูล");
  ws.closeAll();
}

void FGRESTORE() {
  xb::WorkAreas& ws = xb::station();
  ws.closeAll();
  const std::string chosen = kit::cGetFile(kFilter, "เลือกแฟ้มสำเนาข้อมูลการชั่ง", drive("cDrv3"));
  if (chosen.empty()) {
    ws.closeAll();
    return;
  }
  // A typed name may name no file (".dbf" is added to a name without one).
  if (!xb::fileExists(xb::resolvePath(std::filesystem::path(chosen).has_extension() ? chosen : chosen + ".dbf"))) {
    kit::MsgAlert("ไม่พบแฟ้ม " + chosen, "ส่วนอ่านแฟ้มสำเนาข้อมูล");
    ws.closeAll();
    return;
  }
  removeLeftovers();
  RestoreCounts counts;
  bool done = errors::attempt(
      [&] {
        if (!openWeighingsAlone(ws)) {
          kit::MsgInfo("แฟ้มข้อมูลการชั่งกำลังถูกใช้งาน", "ส่วนอ่านแฟ้มสำเนาข้อมูล");
          return false;
        }
        xb::WorkArea& w = ws.current();
        ws.select(0);
        if (!data::NET_USE(ws, chosen, true, kLimit, "source")) {
          kit::MsgInfo("แฟ้ม " + chosen + " กำลังถูกใช้งาน", "ส่วนการอ่านแฟ้นสำเนาข้อมูล");
          return false;
        }
        counts = restoreBackup(w, ws.current());
        return true;
      },
      false);
  if (done)
    kit::MsgInfo("การอ่านข้อมูลเสร็จเรียบร้อย" + countLine("อ่านข้อมูลการชั่งเข้า", counts.restored) +
                     countLine("ข้าม (มีอยู่แล้วหรือถูกสั่งลบ)", counts.skipped),
                 "ส่วนการอ่านแฟ้มสำเนาข้อมูล");
  ws.closeAll();
}

}  // namespace maint
