#pragma once
// The system settings dialog: the everyday settings of a workstation (folders,
// serial ports, captions, switches) and the global running number.
#include <string>

#include "xbase/text.h"

namespace settings {

// VARSET: reads the running number from CONSEC (held exclusively only for
// that moment), shows the five-tab dialog that edits the application-wide
// variables in place, and when it closes (by "&ตกลง", Escape or the close box:
// there is no cancel) writes the settings to `varFile` and, when it was
// changed, the running number to CONSEC under its record lock. Every field
// with a rule is checked again on close: one still holding a value its rule
// refuses (left by Escape or the close box) keeps its old value, and the user
// is told which were not kept, as for a running number CONSEC cannot hold. A CONSEC that
// stays held by other stations for 10 seconds gives "Variable dead lock !"
// ("Access file error"): at the start the dialog is not shown, at the end only
// the running number is lost. `limit` is that wait in seconds.
void VARSET(double limit = 10.0);

// The dialog's rules, shared by its fields and by the close.
bool methodValid(const xb::Bytes& v);  // "1" or "2"
// A global running number may not hand out a ticket already issued: 0 (the
// weighing types number their own) or above the highest ticket in WDATA.
// Tells kNumberIssued when refused.
bool runningNumberValid(const xb::Bytes& number);
bool yesNoValid(const xb::Bytes& v);   // "Y" or "N"
// The scale the weight dialog polls: 1 to 4, or 0 for "ask every time".
bool defaultScaleValid(const xb::Bytes& v);
// The device behind a scale port: a full path ("/dev/ttyUSB0"), no blanks in it.
bool deviceValid(const xb::Bytes& v);
// A folder setting can be used: empty (the working folder) or an existing
// folder, written the Windows way ("C:\KALMO\", any letter case).
bool folderExists(const xb::Bytes& folder);

// The motion settings of a scale port: the seconds a weight must hold still
// (above 0, at most 60: the reader looks no further back) and the tolerance in
// weight units (not negative; 0 means one step of the weight digits).
bool stablePeriodValid(double seconds);
bool toleranceValid(double units);

inline constexpr const char* kVarsetTitle = "ส่วนการกำหนดค่าตัวแปรต่างๆ";
// Told when a folder typed in the dialog does not exist (UTF-8; the folder follows).
inline constexpr const char* kNoFolder = "ไม่พบโฟลเดอร์ ";
inline constexpr const char* kNoFolderKept = "ไม่พบโฟลเดอร์ที่กำหนด จึงใช้ค่าเดิม : ";
// The motion settings beside each port (UTF-8).
inline constexpr const char* kPresetHeader = "รูปแบบข้อมูล";
inline constexpr const char* kStableHeader = "เวลานิ่ง (วินาที)";
inline constexpr const char* kToleranceHeader = "ช่วงคลาดเคลื่อน";
inline constexpr const char* kPresetNone = "ตามค่าพอร์ต";      // the port string's own frame
inline constexpr const char* kPresetUnknown = " (ไม่รู้จัก)";   // after a name no preset has
inline constexpr const char* kStableRange = "เวลานิ่งต้องมากกว่า 0 และไม่เกิน 60 วินาที";
inline constexpr const char* kToleranceNegative = "ช่วงคลาดเคลื่อนต้องไม่ติดลบ (0 = หนึ่งขั้นของตัวเลขน้ำหนัก)";
// Told when the running number is at or below a ticket already issued (the highest follows).
inline constexpr const char* kNumberIssued = "เลขที่ต้องมากกว่าเลขที่บัตรชั่งที่ออกไปแล้ว : ";
// Told when the dialog closed while fields held values their rules refuse
// (the keys follow, separated by commas): those keep their old values.
inline constexpr const char* kInvalidKept = "ค่าไม่ถูกต้อง จึงใช้ค่าเดิม : ";
inline constexpr const char* kPortInvalid =
    "ค่าพอร์ตไม่ถูกต้อง: ความเร็ว,พาริตี (N E O M S),บิตข้อมูล (5-8),บิตหยุด (1-2),"
    "รหัสอักษรเริ่ม (0-255),ความยาวส่วนหัว,ความยาวน้ำหนัก (อย่างน้อย 1)";
inline constexpr const char* kDeviceHeader = "อุปกรณ์";
inline constexpr const char* kDeviceInvalid = "อุปกรณ์ของพอร์ตต้องเป็นชื่อเต็ม เช่น /dev/ttyS0 หรือ /dev/ttyUSB0";
// Beside the live reader switch: what each answer does.
inline constexpr const char* kLiveScaleMessage =
    "Y = อ่านน้ำหนักจากเครื่องชั่ง, N = โปรแกรมสาธิตสุ่มน้ำหนักให้ (ไม่ใช่น้ำหนักจริง)";
inline constexpr const char* kDefaultScaleRange = "เครื่องชั่งต้องเป็น 1 ถึง 4 (0 = ถามทุกครั้ง)";
// Told when a changed running number could not be stored because CONSEC has
// no record to hold it (the number follows).
inline constexpr const char* kNumberNotKept = "แฟ้ม CONSEC ไม่มีระเบียน จึงไม่ได้บันทึกเลขที่ : ";

}  // namespace settings
