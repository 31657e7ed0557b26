#pragma once
// User maintenance beside its dialogs: the password change of PASSUSER, the
// rights editing of TRUSUSER and the widening of an old user table's PASS_W
// column. Each works on the current record of the current work area (the
// user table as the user edit dialog shows it) and writes it at once under a
// record lock, whether or not the edit dialog is confirmed afterwards.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/workarea.h"

namespace users {

// Texts of the password dialog (UTF-8).
namespace passtxt {
inline constexpr const char* kOld = "รหัสเ&ดิม";
inline constexpr const char* kNew = "รหัสใ&หม่";
inline constexpr const char* kAgain = "&ทวนรหัสใหม่";
inline constexpr const char* kCaption = "  ส่วนการกำหนดรหัสผ่าน";
inline constexpr const char* kOk = "&ตกลง";
inline constexpr const char* kCancel = "&ยกเลิก";
inline constexpr const char* kMismatch = "การทวนรหัสใหม่ไม่ถูกต้อง";
inline constexpr const char* kChanged = "การเปลี่ยนรหัสใหม่เรียบร้อย";
inline constexpr const char* kWrongOld = "ระบุรหัสเดิมไม่ถูกต้อง";
// An old user table must be rewritten with a wider PASS_W before the first
// hashed password fits, and that needs every other station out of it.
inline constexpr const char* kBusy =
    "ไม่สามารถบันทึกรหัสผ่านได้ แฟ้มรหัสผู้ใช้โปรแกรมต้องขยายช่องรหัสผ่าน "
    "กรุณาให้เครื่องอื่นเลิกใช้แฟ้มนี้ก่อน";
}  // namespace passtxt

// Texts of the rights editor (UTF-8): the title's start and the nine boxes.
namespace trustxt {
inline constexpr const char* kTitle = "รหัสผู้ใช้ : ";
inline constexpr const char* kOk = "&ตกลง";
inline constexpr std::array<const char*, 9> kBoxes = {
    "การ&บันทึกข้อมูลการชั่ง", "การจัดทำ&รายงานต่างๆ", "การ&กำหนดรหัสข้อมูล",
    "การจัดการแ&ฟ้มข้อมูล",    "การกำหนด&วันและเวลา",  "การกำหนดค่าตัวแ&ปร",
    "การแก้ไข&ข้อมูลการชั่ง",  "การแก้ไข&น้ำหนัก",     "การกำหนดอำนาจผู้ใช้"};
}  // namespace trustxt

// The width PASS_W needs for the hashed form (an Argon2id string is ~97).
inline constexpr int kPassWidth = 128;

// The title of the password dialog: two blanks, then the trimmed code and
// name of the current user record joined by " - " (UTF-8).
std::string passTitle(const xb::WorkArea& users);

enum class PassOutcome { Mismatch, Changed, WrongOld, Busy, Blank, NoRecord, NoRight, NoAudit };

// The confirmed password dialog, in order: new entries that differ; a blank
// stored password or an old entry that verifies as at login (then the new
// one is stored hashed with a fresh salt); a wrong old entry. Each outcome
// sounds the 900 Hz tone and shows its warning. When the table's PASS_W is too
// narrow for the hashed form it is widened first (widenPassword); when that
// cannot be done, Busy, with its warning, and nothing changes. A blank new
// entry (Blank) and a table at its end (NoRecord) change nothing, silently:
// the dialog never lets them through.
PassOutcome changePassword(xb::WorkAreas& ws, std::string_view oldEntry, std::string_view newEntry,
                           std::string_view again, std::string_view legacyKey);

// Whether the password of the current user record may be set without its old
// one: the logged-in user holds the user-maintenance right (position 9) and
// the record is another user's. One's own password always needs the old one.
bool mayResetPassword(const xb::WorkArea& users);

// The password dialog of an administrator for another user who forgot theirs:
// no old entry. Refused with the no-right message (NoRight) unless
// mayResetPassword. Then as changePassword without the old entry (Blank,
// Mismatch, Busy, NoRecord), and every reset leaves an audit record: STAFF the
// logged-in user, NEWDATA the user's code, DESCRIP audit::kItemPasswordReset;
// never the password or its hash. When the audit table cannot be opened
// (OPEN has said why), NoAudit and nothing changes: no reset goes untraced.
PassOutcome resetPassword(xb::WorkAreas& ws, std::string_view newEntry, std::string_view again);

// Rewrites the user table of the current work area with PASS_W `width`
// characters wide: under an exclusive open, every record (marks included) and
// every field value kept, the index rebuilt, the new table put in place in one
// rename. The area is then reopened as it was (shared or exclusive, same
// alias and index) on the same record. False, with nothing changed, when the
// table cannot be had exclusively within `limit` seconds. True at once when
// the column is wide enough.
bool widenPassword(xb::WorkAreas& ws, int width = kPassWidth, double limit = 5.0);

// The rights boxes of a rights string: box n ticked when position n holds
// the character with code 2.
std::array<bool, 9> rightBoxes(std::string_view trustee);
// The new rights string: positions 1 to 9 from the boxes (code 2 or a blank),
// every later position as it was, padded or cut to `width`.
std::string applyRightBoxes(std::string_view trustee, const std::array<bool, 9>& boxes, size_t width);

// Saves the boxes into TRUSTEE of the current user record under a record lock
// and commits. When that record is the logged-in user (CODE equals cUser),
// cTrustee takes the new string at once and the main menu's rights are
// applied again. Returns the string written; "" with nothing written when
// there is no current record.
std::string saveRights(xb::WorkAreas& ws, const std::array<bool, 9>& boxes);

// Applies positions 1 to 6 of cTrustee to the main menu again; the main
// window installs it when it builds its menu (nothing is installed before).
void setMenuRightsApplier(std::function<void()> apply);

// The legacy key the installation verifies old password entries with.
std::string installationLegacyKey();

}  // namespace users
