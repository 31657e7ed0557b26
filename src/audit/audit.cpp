/*
 * Records, finds, exports and purges the audit trail kept in the table open under alias "Audit".
 * AUDITADD appends one record for each change whose old and new texts differ. searchText and
 * findNext search forward through a joined, upper-cased text of each record. exportRange writes a
 * date range to a fixed delimited file. saveRange and purgeRange wrap the export and the
 * mark-and-pack in the date-range question (askRange, which a script set in auditUi can answer),
 * the confirmations and the messages. The export and save put the record pointer back; purgeRange
 * closes every table and reopens the audit table shared.
 */
#include "audit/audit.h"

#include <cstdio>
#include <fstream>

#include "data/access.h"
#include "audit/rangedialog.h"
#include "data/tables.h"
#include "errors/handler.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/format.h"
#include "xbase/os.h"
#include "xbase/publics.h"

namespace audit {

namespace {

const char* const kAlias = "Audit";

xb::WorkArea& auditArea(xb::WorkAreas& ws) {
  // Throws instead of returning false, so every caller needs the audit table already open; on
  // success the audit area is the current one.
  if (!ws.select(kAlias)) throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", kAlias);
  return ws.current();
}

// Both ends are included; a start after the end matches no record.
bool inRange(xb::WorkArea& a, xb::Date from, xb::Date to) {
  const xb::Date d = a.get("DATE").dateValue();
  return d >= from && d <= to;
}

}  // namespace

bool AUDITADD(xb::WorkAreas& ws, const xb::Bytes& ticket, const xb::Bytes& oldValue,
              const xb::Bytes& newValue, const xb::Bytes& item) {
  xb::Trace trace("AUDITADD");
  xb::WorkArea& a = auditArea(ws);
  // This returns before any append, but auditArea has already selected the audit area, so it is
  // current even when nothing is written.
  if (oldValue == newValue) return false;
  // If either call fails, nothing is written and the result is false. The lock is not released
  // here.
  if (!data::ADD_REC(ws, 0) || !data::REC_LOCK(ws, 0)) return false;
  a.put("DATE", xb::Value::date(xb::today()));
  a.put("TIME", xb::Value::text(xb::timeNow()));
  a.put("TICKET", xb::Value::text(ticket));
  a.put("STAFF", xb::Value::text(xb::publics().text("cUser")));
  a.put("OLDDATA", xb::Value::text(oldValue));
  a.put("NEWDATA", xb::Value::text(newValue));
  a.put("DESCRIP", xb::Value::text(item));
  a.commit();
  return true;
}

bool AUDITADD(const xb::Bytes& ticket, const xb::Bytes& oldValue, const xb::Bytes& newValue,
              const xb::Bytes& item) {
  return AUDITADD(xb::station(), ticket, oldValue, newValue, item);
}

// Rounds to whole units, then right-aligns in 15 characters: 1234.5 becomes 1235, shown as 11
// blanks and four digits.
xb::Bytes weightText(double weight) { return xb::strNumber(xb::roundHalfUp(weight, 0), 15, 0); }

// For example, a count of 3 gives "3 copys".
xb::Bytes reprintText(int count) { return std::to_string(count) + " copys"; }

xb::Bytes searchText(xb::WorkArea& a) {
  // The date comes first as dtoc text. Fields are joined with no separator, so a needle can match
  // across the edge of two fields.
  xb::Bytes s = xb::dtoc(a.get("DATE").dateValue());
  for (const char* f : {"TIME", "TICKET", "STAFF", "DESCRIP", "OLDDATA", "NEWDATA"}) s += a.get(f).str();
  return xb::upper(s);
}

bool findNext(xb::WorkArea& a, const xb::Bytes& text) {
  const xb::Bytes needle = xb::upper(xb::alltrim(text));
  // A blank needle returns at once, with no message and no move.
  if (needle.empty()) return false;
  const uint32_t start = a.recno();
  // The scan starts on the next record, so the current record is never tested; a repeated call
  // finds the following match.
  for (a.skip(1); !a.eof(); a.skip(1))
    if (searchText(a).find(needle) != xb::Bytes::npos) return true;
  kit::MsgInfo("ไม่พบข้อมูลตามที่ระบุ !", "  ส่วนการค้นหาข้อมูลการแก้ไข");
  a.go(start);
  return false;
}

uint32_t exportRange(xb::WorkArea& a, xb::Date from, xb::Date to, const std::string& path) {
  // Written here rather than through the engine's generic export: the format is
  // this system's external interface and is pinned byte for byte.
  std::string out;
  uint32_t n = 0;
  // The pointer is put back before the file is opened, so a write error thrown below leaves the
  // record where it was.
  const uint32_t keep = a.recno();
  // Every record is read in index order and filtered by date; there is no seek to the start of the
  // range.
  for (a.goTop(); !a.eof(); a.skip(1)) {
    if (!inRange(a, from, to)) continue;
    for (int i = 0; i < a.fieldCount(); ++i) {
      if (i > 0) out += ',';
      const xb::Value v = a.get(i);
      switch (a.field(i).type) {
        case 'D':
          // A blank date writes nothing between its commas.
          if (!v.dateValue().blank()) out += xb::dtos(v.dateValue());
          break;
        case 'C': out += '"' + xb::rtrim(v.str()) + '"'; break;
        case 'L': out += v.boolean() ? 'T' : 'F'; break;
        // Numbers are formatted at the field's width and decimals, then trimmed: a field of length
        // 10 with 2 decimals holding 5 writes 5.00.
        default: out += xb::alltrim(xb::strNumber(v.num(), a.field(i).len, a.field(i).dec));
      }
    }
    out += "\r\n";
    ++n;
  }
  // The end marker is written even when no record is in range.
  out += '\x1A';
  a.go(keep);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) xb::shareWithFolderGroup(path);
  // Any failure to open, write or flush throws EG_WRITE naming the path; part of the file may
  // already be on disk.
  if (!f || !f.write(out.data(), std::streamsize(out.size())) || !f.flush())
    throw xb::Error(xb::EG_WRITE, "Write error", path);
  return n;
}

AuditUi& auditUi() {
  // A function-local static: one instance for the process, which tests fill with a script.
  static AuditUi ui;
  return ui;
}

bool askRange(const std::string& title, xb::Date& from, xb::Date& to) {
  // Both dates start at today, whatever the caller passed in.
  from = to = xb::today();
  const AuditUi& ui = auditUi();
  return ui.askRange ? ui.askRange(title, from, to) : rangeDialog(title, from, to);
}

bool openAudit(xb::WorkAreas& ws, bool exclusive) {
  ws.select(0);
  if (!data::openTable(ws, data::Table::AUDIT, exclusive, "บันทึกการแก้ไข")) return false;
  ws.current().goTop();
  return true;
}

bool saveRange(xb::WorkAreas& ws) {
  xb::Date from, to;
  if (!askRange("  สำเนาบันทึกการแก้ไข", from, to)) return false;
  xb::WorkArea& a = auditArea(ws);
  // This record is restored at the end whatever happens: cancel, No to the overwrite question, or
  // an export given up.
  const uint32_t keep = a.recno();
  int y, m, d;
  xb::dateToYmd(xb::today(), y, m, d);
  char pattern[32];
  // The suggested name is today's day and month as two digits each and the year as four digits,
  // followed by .TXT.
  std::snprintf(pattern, sizeof pattern, "%02d%02d%04d.TXT", d, m, y);
  // The question before writing over a file is the one below, not the dialog's.
  const std::string path = kit::cPutFile(std::string("Audit trail|") + pattern,
                                         "บันทึกเป็นแฟ้มข้อมูล ?",
                                         xb::alltrim(xb::publics().text("cDrv3")), false);
  bool written = false;
  if (!path.empty()) {
    bool go = true;
    // Answering No skips the export; the function then returns false.
    if (xb::fileExists(path))
      go = kit::MsgNoYes("บันทึกทับแฟ้ม " + path + " เดิม ?", "  ส่วนการบันทึกการแก้ไข");
    // A file the user chose that cannot be written can be tried again (after
    // freeing the disk, say) or given up, which leaves the viewer as it was.
    if (go && errors::withUserFile([&] { exportRange(a, from, to, path); return true; }, false)) {
      kit::MsgInfo("ทำสำเนาบันทึกการแก้ไขแล้ว !", "  ส่วนทำสำเนาบันทึกการแก้ไข");
      written = true;
    }
  }
  a.go(keep);
  return written;
}

bool purgeRange(xb::WorkAreas& ws, double openLimit) {
  xb::Date from, to;
  if (!askRange("  ลบบันทึกการแก้ไข", from, to)) return false;
  // If the user refuses, the function returns before any table is closed.
  if (!kit::MsgNoYes("คุณยืนยันการสั่งลบข้อมูลการแก้ไข ?", "  คำเตือน !")) return false;
  // Closes all tables so that this station's own shared open of the audit table does not stand in
  // the way of the exclusive open.
  ws.closeAll();
  bool purged = false;
  ws.select(0);
  // When the open fails, purged stays false, but the tables are still closed and the audit table
  // is reopened shared below.
  if (data::openTable(ws, data::Table::AUDIT, true, "บันทึกการแก้ไข", openLimit)) {
    xb::WorkArea& a = ws.current();
    uint32_t removed = 0;
    for (a.goTop(); !a.eof(); a.skip(1))
      if (inRange(a, from, to)) a.markDeleted(), ++removed;
    a.pack();
    // The purge leaves a trace of itself: who (STAFF), which range and how
    // many records went.
    AUDITADD(ws, "", xb::fromUtf8(std::to_string(removed) + " รายการ"), "",
             xb::fromUtf8(std::string(kItemPurge) + " ") + xb::dtoc(from) + "-" + xb::dtoc(to));
    kit::MsgInfo("ทำการลบบันทึกข้อมูลการแก้ไขแล้ว !", "  ส่วนลบบันทึกการแก้ไข");
    purged = true;
  }
  ws.closeAll();
  // The result of this reopen does not change the return value.
  openAudit(ws, false);
  return purged;
}

}  // namespace audit
