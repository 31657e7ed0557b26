#pragma once
// The audit trail: who changed what on a weighing ticket. AUDITADD writes the
// records; the viewer (viewer.h) looks at them, searches, exports a date range,
// purges a date range and prints them (report.h).
//
// The audit table AUDIT (data folder, alias Audit, index "dtos(date)+time"):
//   DATE     D      the system date of writing
//   TIME     C 8    hh:mm:ss of writing
//   TICKET   C      ticket number of the weighing as stored before the change
//   STAFF    C      cUser
//   OLDDATA  C      value before the change, as text
//   NEWDATA  C      value after the change, as text
//   DESCRIP  C      the item changed or done
// Audit texts are Windows-874 bytes, as stored; item texts below are UTF-8.
#include <functional>
#include <string>

#include "data/access.h"
#include "xbase/date.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace audit {

// Item texts (DESCRIP) written by the weighing screen and the ticket printer.
inline constexpr const char* kItemCarType = "ประเภทการชั่ง";
inline constexpr const char* kItemCompany = "รหัสบริษัท";
inline constexpr const char* kItemProduct = "รหัสสินค้า";
inline constexpr const char* kItemTicket = "เลขลำดับเข้า";
inline constexpr const char* kItemDate = "วันที่ชั่ง";
inline constexpr const char* kItemTime = "เวลาชั่ง";
inline constexpr const char* kItemGross = "น้ำหนักรวม";
inline constexpr const char* kItemTare = "น้ำหนักภาชนะ";
inline constexpr const char* kItemMarkDeleted = "สั่งลบข้อมูล";
inline constexpr const char* kItemUnmarkDeleted = "ยกเลิกการสั่งลบ";
inline constexpr const char* kItemReprint = "พิมพ์บัตรชั่งใหม่";
// A purge of the audit trail: DESCRIP is this, a blank and the range
// (dd/mm/yyyy-dd/mm/yyyy); OLDDATA the number of records removed.
inline constexpr const char* kItemPurge = "ลบบันทึก";
// A new password set for a user who forgot theirs, by a holder of the
// user-maintenance right (STAFF): NEWDATA is that user's code; the password
// is never written.
inline constexpr const char* kItemPasswordReset = "ตั้งรหัสผ่านใหม่";

// Writes one audit record when oldValue and newValue differ; nothing when they
// are equal. The audit table must be open under its alias. Appends with
// ADD_REC(0) and locks with REC_LOCK(0), assigns the fields (texts cut at the
// field widths), commits, and leaves the record locked: the caller's next
// release of all locks frees it. The audit table is the current work area on
// return (also when nothing was written). All texts are cp874 bytes.
// Returns true when a record was written.
bool AUDITADD(xb::WorkAreas& ws, const xb::Bytes& ticket, const xb::Bytes& oldValue,
              const xb::Bytes& newValue, const xb::Bytes& item);
bool AUDITADD(const xb::Bytes& ticket, const xb::Bytes& oldValue, const xb::Bytes& newValue,
              const xb::Bytes& item);

// A weight as the audit compares and records it: rounded to whole units (half
// away from zero), right-aligned in 15 characters.
xb::Bytes weightText(double weight);
// The old value of a reprint record: the print count as digits + " copys".
xb::Bytes reprintText(int count);

// The text AUDITFIND searches: DATE as dd/mm/yyyy, TIME, TICKET, STAFF,
// DESCRIP, OLDDATA and NEWDATA joined with nothing between, upper-cased.
xb::Bytes searchText(xb::WorkArea& a);
// Moves forward from the record after the current one to the first whose
// search text contains `text` (trimmed, upper-cased; cp874). True when found;
// otherwise shows "ไม่พบข้อมูลตามที่ระบุ !" and goes back to the record it
// started on. A blank text does nothing and returns false.
bool findNext(xb::WorkArea& a, const xb::Bytes& text);

// Writes the records of the audit table whose DATE lies in [from, to], in
// index order, to `path` in the delimited format: fields in table order, texts
// in double quotes without trailing blanks, dates YYYYMMDD (blank: nothing),
// commas between, CR LF after each line, one 0x1A at the end; bytes as stored.
// The current record is kept. Returns the number of records written; throws
// xb::Error when the file cannot be written.
uint32_t exportRange(xb::WorkArea& a, xb::Date from, xb::Date to, const std::string& path);

// The date-range dialog the export, purge and report ask through: a title,
// both dates starting at today; false when not confirmed. Unless a script is
// installed (tests), rangeDialog() (rangedialog.h) asks.
struct AuditUi {
  std::function<bool(const std::string& title, xb::Date& from, xb::Date& to)> askRange;
};
AuditUi& auditUi();
bool askRange(const std::string& title, xb::Date& from, xb::Date& to);

// AUDITSAVE: the range, the file through the kit's file dialog (starting in
// the backup folder cDrv3, filter "Audit trail" with today's ddmmyyyy.TXT), the
// overwrite question, the export and its message. The audit work area's
// current record is kept. Returns true when a file was written.
bool saveRange(xb::WorkAreas& ws);

// AUDITDEL: the range, the question, then an exclusive open, mark and pack of
// the records of the range, an audit record of the purge itself (kItemPurge)
// and the message; in every case after the question
// all tables are closed and the audit table is opened shared again on its
// first record. Returns true when the records were purged.
// `openLimit` is OPEN's wait for the exclusive open, in seconds.
bool purgeRange(xb::WorkAreas& ws, double openLimit = data::kOpenLimit);

// Opens the audit table shared through OPEN (description "บันทึกการแก้ไข"), on
// its first record. False after OPEN's message.
bool openAudit(xb::WorkAreas& ws, bool exclusive = false);

}  // namespace audit
