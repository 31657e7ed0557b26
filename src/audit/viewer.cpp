/*
 * Runs the audit viewer. AUDITLIST opens the audit table and builds a dialog around a browse whose
 * columns read fields from whatever work area holds the "Audit" alias at that moment. It then
 * wires buttons and a search field to the find, copy, purge and report operations. Print, copy and
 * delete go through guardedRun and errors::attempt, and each operation refreshes the browse
 * afterwards. g_viewer points at the dialog only while it runs, and the table is closed once the
 * dialog returns.
 */
#include "audit/viewer.h"

#include <QGridLayout>
#include <QPushButton>

#include <memory>
#include <vector>

#include "audit/audit.h"
#include "audit/report.h"
#include "data/access.h"
#include "errors/handler.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/get.h"
#include "users/rights.h"
#include "xbase/trace.h"
#include "xbase/value.h"

namespace audit {

namespace {

// Set just before the dialog is built and reset to nullptr as soon as run() returns; openViewer
// hands it out.
kit::Dialog* g_viewer = nullptr;

// The browse reads the audit table through its alias: the purge closes and
// reopens it, possibly in another work area.
class AuditSource : public kit::BrowseSource {
 public:
  explicit AuditSource(xb::WorkAreas& ws) : ws_(ws) {}
  // Looks the alias up on every call instead of caching a pointer, so a table reopened in another
  // work area is still followed. With no Audit area, movements do nothing, eof and bof give true,
  // recno gives 1, key numbers give 0 and deleted gives false.
  xb::WorkArea* area() { return ws_.find("Audit"); }
  void goTop() override { if (auto* a = area()) a->goTop(); }
  void goBottom() override { if (auto* a = area()) a->goBottom(); }
  void skip(long n) override { if (auto* a = area()) a->skip(n); }
  void go(uint32_t r) override { if (auto* a = area()) a->go(r); }
  uint32_t recno() override { auto* a = area(); return a ? a->recno() : 1; }
  bool eof() override { auto* a = area(); return !a || a->eof(); }
  bool bof() override { auto* a = area(); return !a || a->bof(); }
  uint32_t ordKeyNo() override { auto* a = area(); return a ? a->ordKeyNo() : 0; }
  uint32_t ordKeyCount() override { auto* a = area(); return a ? a->ordKeyCount() : 0; }
  bool deleted() override { auto* a = area(); return a && a->deleted(); }

 private:
  xb::WorkAreas& ws_;
};

// Hands op to errors::attempt, wrapped to return true as attempt's callable does, with false as
// attempt's second argument; the outcome is not used.
template <class F>
void guardedRun(F&& op) {
  errors::attempt([&] { op(); return true; }, false);
}

}  // namespace

kit::Dialog* openViewer() { return g_viewer; }

// A blank or all-space text skips findNext, which also needs the Audit alias to be open. The
// browse is refreshed and refocused either way.
void AUDITFIND(xb::WorkAreas& ws, kit::Browse& browse, const xb::Bytes& text) {
  xb::Trace trace("AUDITFIND");
  if (!xb::alltrim(text).empty())
    if (xb::WorkArea* a = ws.find("Audit")) findNext(*a, text);
  browse.refresh();
  browse.setFocus();
}

void AUDITSAVE(xb::WorkAreas& ws, kit::Browse& browse) {
  xb::Trace trace("AUDITSAVE");
  saveRange(ws);
  browse.refresh();
}

void AUDITDEL(xb::WorkAreas& ws, kit::Browse& browse) {
  xb::Trace trace("AUDITDEL");
  // Once past the question the purge reopens the table on its first record;
  // cancelled before, it leaves the viewer where it stood.
  purgeRange(ws);
  browse.refresh();
}

// The default overload works on the program's station work areas.
void AUDITLIST() { AUDITLIST(xb::station()); }

void AUDITLIST(xb::WorkAreas& ws) {
  xb::Trace trace("AUDITLIST");
  // On failure every work area is closed, not only the audit one, and no dialog is built.
  if (!openAudit(ws)) {
    ws.closeAll();
    return;
  }
  AuditSource src(ws);
  // field(name) makes a column getter: empty bytes at end of file or with no Audit area, dtoc text
  // for date values, str() for all others.
  auto field = [&src](const char* name) {
    return [&src, name]() -> xb::Bytes {
      xb::WorkArea* a = src.area();
      if (!a || a->eof()) return {};
      const xb::Value v = a->get(name);
      return v.isDate() ? xb::dtoc(v.dateValue()) : v.str();
    };
  };
  std::vector<kit::BrowseColumn> cols = {
      {"วันที่", field("DATE"), 10, false},     {"เวลา", field("TIME"), 8, false},
      {"เลขที่", field("TICKET"), 10, false},    {"พนักงาน", field("STAFF"), 7, false},
      {"รายการ", field("DESCRIP"), 18, false},  {"ข้อมูลเดิม", field("OLDDATA"), 15, false},
      {"ข้อมูลใหม่", field("NEWDATA"), 15, false},
  };

  kit::Dialog dlg("บันทึกการแก้ไขข้อมูลการชั่ง");
  // dlg lives on this stack frame, so the pointer is valid only until it is cleared after run().
  g_viewer = &dlg;
  kit::Form& f = dlg.body();
  // Parented to the form, so the dialog's widget tree owns the browse; the browse, the column
  // getters and every button lambda refer to locals of this function by reference.
  auto* browse = new kit::Browse(src, cols, &f);
  browse->setObjectName("auditBrowse");
  kit::Browse::Colors colors;  // white on red header, green focus, raised cells
  browse->setColors(colors);
  // The row text colour follows the deletion mark of the record being drawn, through SELCOLOR.
  browse->setTextColor([&src] { return data::SELCOLOR(src.deleted()); });
  kit::setMessage(browse, "รายการบันทึกการแก้ไขข้อมูล");
  // Row 0 spans eight grid columns, the same as row 1: seven buttons plus the search field in
  // column 6.
  f.grid()->addWidget(browse, 0, 0, 1, 8);

  // A 40-blank text value; the search Get edits it in place, and the find button reads it back
  // with str().
  xb::Value search = xb::Value::text(std::string(40, ' '));
  // Every button goes on row 1 of the form, at the given column and with its message-bar text.
  auto button = [&](int col, const char* caption, const char* message, std::function<void()> act) {
    QPushButton* b = f.button(1, col, caption, std::move(act), {.message = message});
    return b;
  };
  QPushButton* top = button(0, "&บนสุด", "ไปยังตำแหน่งข้อมูลแรกสุด", [&] {
    src.goTop();
    browse->refresh();
  });
  QPushButton* bottom = button(1, "&ล่างสุด", "ไปยังตำแหน่งข้อมูลหลังสุด", [&] {
    src.goBottom();
    browse->refresh();
  });
  QPushButton* print = button(2, "&พิมพ์", "ส่วนการพิมพ์รายงานการแก้ไขข้อมูล", [&] {
    // A printed report leaves the table on its first record; a cancelled one
    // where it stood. Either way the browse shows it again.
    guardedRun([&] { AUDITREP(ws); });
    browse->refresh();
  });
  QPushButton* copy = button(3, "&สำเนา", "ทำสำเนาการบันทึกข้อมูลการแก้ไข",
                             [&] { guardedRun([&] { AUDITSAVE(ws, *browse); }); });
  QPushButton* del = button(4, "&ลบ", "ทำการลบบันทึกข้อมูลการแก้ไข",
                            [&] { guardedRun([&] { AUDITDEL(ws, *browse); }); });
  QPushButton* quit = button(5, "&ออก", "ออกจากส่วนบันทึกข้อมูลการแก้ไข", [&] { dlg.accept(); });
  kit::Get* field40 = f.get(1, 6, kit::Binding::of(search));
  field40->setObjectName("auditSearch");
  QPushButton* find = button(7, "&ค้นหา", "ส่วนทำการค้นหาข้อมูลบันทึกการแก้ไขข้อมูล",
                             [&] { AUDITFIND(ws, *browse, search.str()); });
  // Tab order: the browse, the buttons left to right with "&ค้นหา" last, then
  // the search field that stands to its left.
  QWidget* order[] = {browse, top, bottom, print, copy, del, quit, find, field40};
  for (size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  // Without right 3 only top, bottom and print are disabled; copy, delete, find and quit stay
  // usable.
  if (!users::granted(3)) {
    for (QPushButton* b : {top, bottom, print}) b->setEnabled(false);
  }
  dlg.onInit([&] { browse->setFocus(); });
  // The dialog opens on the first record of the table's order.
  src.goTop();
  browse->refresh();
  dlg.run();
  g_viewer = nullptr;
  // Closes only when the Audit alias can still be selected, because a purge reopens the table and
  // may put it in another work area.
  if (ws.select("Audit")) ws.close();
}

}  // namespace audit
