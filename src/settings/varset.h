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
// changed, the running number to CONSEC under its record lock. A CONSEC that
// stays held by other stations for 10 seconds gives "Variable dead lock !"
// ("Access file error"): at the start the dialog is not shown, at the end only
// the running number is lost. `limit` is that wait in seconds.
void VARSET(double limit = 10.0);

// The dialog's rules, shared by its fields and by the close.
bool methodValid(const xb::Bytes& v);  // "1" or "2"
bool yesNoValid(const xb::Bytes& v);   // "Y" or "N"
// A folder setting can be used: empty (the working folder) or an existing
// folder, written the Windows way ("C:\KALMO\", any letter case).
bool folderExists(const xb::Bytes& folder);

inline constexpr const char* kVarsetTitle = "ส่วนการกำหนดค่าตัวแปรต่างๆ";
// Told when a folder typed in the dialog does not exist (UTF-8; the folder follows).
inline constexpr const char* kNoFolder = "ไม่พบโฟลเดอร์ ";
inline constexpr const char* kNoFolderKept = "ไม่พบโฟลเดอร์ที่กำหนด จึงใช้ค่าเดิม : ";

}  // namespace settings
