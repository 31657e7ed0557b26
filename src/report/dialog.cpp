/*
 * Runs the report dialog. REPORT closes every table, opens the seven report tables and sets the
 * range defaults. It then builds a form whose entries are bound to public variables. The code and
 * range entries check themselves through pickCode, which seeks the typed value in a code table and
 * may open a pick list. The OK button runs one report through runChosenReport, which chooses the
 * engine by the code's first letter. On the way out the progress observer is cleared, the range
 * variables are released and every table is closed.
 */
#include "report/dialog.h"

#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include "codes/operations.h"
#include "data/tables.h"
#include "errors/trace.h"
#include "kit/dialog.h"
#include "kit/get.h"
#include "report/columnreport.h"
#include "report/layoutreport.h"
#include "report/ranges.h"
#include "settings/prnset.h"
#include "sound/sound.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace report {

namespace {

// Links a code table's alias to its pick-list routine. kTables is indexed by the dialog's table
// number minus one, so its order must match the numbers passed to pair() and CDPOPUP: 1 Cartype up
// to 5 Replist.
struct CodeTable {
  const char* alias;
  void (*pick)(std::string_view, bool);
};
const CodeTable kTables[] = {{"Cartype", codes::CARTYPE}, {"Company", codes::COMPANY},
                             {"Product", codes::PRODUCT}, {"Subcon", codes::SUBCON},
                             {"Replist", codes::REPLIST}};

}  // namespace

bool openReportTables(xb::WorkAreas& ws) {
  // The user-set name of the fourth code table, placed into that table's open message.
  const std::string extra = xb::toUtf8(xb::alltrim(xb::publics().text("cTable")));
  const struct {
    data::Table table;
    std::string description;
  } order[] = {{data::Table::COMPANY, "ตารางรหัสบริษัท"},
               {data::Table::PRODUCT, "ตารางรหัสสินค้า"},
               {data::Table::CARTYPE, "ตารางรหัสประเภท"},
               {data::Table::SUBCON, "ตารางรหัส" + extra},
               {data::Table::REPLIST, "ตารางรหัสรายงาน"},
               {data::Table::USERLIST, "ตารางรหัสผู้ใช้โปรแกรม"},
               {data::Table::WDATA, "ข้อมูลการชั่ง"}};
  // Tables open shared, in this order, and the loop stops at the first one that fails.
  for (const auto& t : order)
    if (!data::openTable(ws, t.table, false, t.description)) return false;
  return true;
}

bool CDPOPUP(int table, const std::string& variable, kit::Dialog* dialog) {
  return pickCode(table, variable, dialog, false);
}

bool pickCode(int table, const std::string& variable, kit::Dialog* dialog, bool always) {
  xb::WorkAreas& ws = xb::station();
  // Any other table number skips the lookup but still refreshes the dialog and selects WDATA.
  if (table >= 1 && table <= 5) {
    const CodeTable& t = kTables[table - 1];
    if (xb::WorkArea* a = ws.find(t.alias)) {
      ws.select(a->number());
      const std::string value = xb::publics().text(variable);
      // The seek key is the value padded to the width of the table's first field. For example,
      // "AB" against a 6-wide field becomes "AB    ".
      const bool known = a->seek(xb::padRight(value, size_t(a->field(0).len)));
      if (always || !known) {
        t.pick(xb::alltrim(value), false);
        const std::string code = a->eof() ? std::string() : a->get("CODE").str();
        // The picked code is padded back to the variable's earlier length, so the entry keeps its
        // width. A pick list left at end of file writes blanks.
        xb::publics().setText(variable, xb::padRight(code, value.size()));
      }
    }
  }
  if (dialog) dialog->refreshAll();
  // The seek made the code table current, so WDATA is selected again for the engines.
  ws.select("WDATA");
  return true;
}

long runChosenReport(xb::WorkAreas& ws, const Output& out) {
  std::string code = xb::publics().text("cRepNam");
  // When REPLIST is open and not at its end, its current record overrides the typed cRepNam. The
  // result is written back padded to 10.
  if (xb::WorkArea* list = ws.find("Replist"); list && !list->eof()) code = list->get("CODE").str();
  code = xb::alltrim(code);
  xb::publics().setText("cRepNam", xb::padRight(code, 10));
  // For example, "d01" gives upperChar 'D' and runs REPSTART2.
  if (!code.empty() && xb::upperChar(code[0]) == 'D') return REPSTART2(ws, out);
  return REPSTART(ws, out);
}

void REPORT() {
  errors::Trace trace("REPORT");
  xb::WorkAreas& ws = xb::station();
  ws.closeAll();
  if (!openReportTables(ws)) return;
  setRangeDefaults(ws);
  ws.select("WDATA");

  kit::Dialog dlg("ส่วนการจัดทำรายงาน");
  kit::Form& f = dlg.body();
  // Puts a range's begin and end entries on one row. A positive table number gives both entries a
  // leave-check against that code table.
  auto pair = [&](int row, const std::string& caption, const char* beg, const char* end, const std::string& pic,
                  int table) {
    kit::Get* a = f.get(row, 1, kit::Binding::publicVar(beg), pic);
    kit::Get* b = f.get(row, 2, kit::Binding::publicVar(end), pic);
    f.label(row, 0, caption, a);
    if (table > 0) {
      a->setValid([&dlg, table, beg] { return CDPOPUP(table, beg, &dlg); });
      b->setValid([&dlg, table, end] { return CDPOPUP(table, end, &dlg); });
    }
  };
  kit::Get* rep = f.get(0, 1, kit::Binding::publicVar("cRepNam"), "@!");
  f.label(0, 0, "&รายงาน", rep);
  rep->setValid([&dlg] { return CDPOPUP(5, "cRepNam", &dlg); });
  // The report list, from the field: a button beside it, and F2 in it.
  auto listReports = [&dlg] { pickCode(5, "cRepNam", &dlg, true); };
  QPushButton* list = f.button(0, 2, "รายการรายงาน (F2)", listReports);
  list->setObjectName("reportList");
  // WidgetShortcut makes F2 act only while the report-code entry has focus.
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), rep, nullptr, nullptr, Qt::WidgetShortcut);
  QObject::connect(f2, &QShortcut::activated, rep, listReports);
  kit::Get* eject = f.get(1, 1, kit::Binding::publicVar("cEject"), "!");
  f.label(1, 0, "&ขึ้นหน้าใหม่", eject);
  eject->setValid([] { return ejectValid(xb::publics().text("cEject")); });
  pair(2, "ลำดับเ&ข้า", "cNumBeg", "cNumEnd", "9999999999", 0);
  pair(3, "&วันที่", "dDayBeg", "dDayEnd", "", 0);
  pair(4, "เ&วลา", "cTimBeg", "cTimEnd", "99:99:99", 0);
  pair(5, "&ประเภท", "cTypBeg", "cTypEnd", "@!", 1);
  pair(6, "&บริษัท", "cComBeg", "cComEnd", "@!", 2);
  pair(7, "&สินค้า", "cProBeg", "cProEnd", "@!", 3);
  pair(8, "&" + xb::toUtf8(xb::alltrim(xb::publics().text("cTable"))), "cTabBeg", "cTabEnd", "@!", 4);
  QProgressBar* meter = f.meter(9, 0, 3);
  // The engines report progress through this observer. repaint draws the meter at once rather than
  // waiting for the event loop.
  setProgressObserver([meter](int v) {
    meter->setValue(v);
    meter->repaint();
  });

  bool ran = false;
  dlg.addButton("การ&พิมพ์", [] { settings::PRNSET(); });  // the dialog stays open
  dlg.addButton("&ตกลง", [&] {
    // The flag stops a second press from starting another run before accept closes the dialog.
    if (ran) return;  // one report per opening of the dialog
    ran = true;
    runChosenReport(ws);
    dlg.accept();
  });
  dlg.addButton("&ยกเลิก", [&] { dlg.reject(); }, {.cancel = true});
  dlg.onInit([] { sound::TSOUND(4); });
  dlg.run();

  // The observer holds a pointer to the dialog's meter, so it is cleared once the dialog has
  // finished running.
  setProgressObserver({});
  releaseRangeVars();
  ws.closeAll();
}

}  // namespace report
