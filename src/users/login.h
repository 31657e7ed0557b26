#pragma once
// The user check behind the login dialog.
#include <string>
#include <string_view>

#include "xbase/workarea.h"

namespace users {

// The login dialog's texts (UTF-8).
inline constexpr const char* kLoginTitle = "  ส่วนการระบุชื่อผู้ใช้โปรแกรม";
inline constexpr const char* kLoginFailed = "ชื่อและรหัสผ่านไม่ถูกต้อง";
inline constexpr const char* kLoginFailedCaption = "  ส่วนบันทึกรหัสผ่าน";

// USERCHK: looks the user up in USERLIST (table folder, shared, through OPEN),
// verifies the password and sets cUser, cStaff and cTrustee: the record's CODE,
// NAME and TRUSTEE on success, empty texts on failure. code and password are
// the dialog's two 6-character entries (cp874 bytes); both are turned to upper
// case and blank-filled to 6. A record marked deleted, a blank password entry,
// a wrong password and a table that cannot be opened (after OPEN's message)
// all fail. USERLIST is closed again in every case.
bool USERCHK(xb::WorkAreas& ws, std::string_view code, std::string_view password);
bool USERCHK(std::string_view code, std::string_view password);

// USERCHK's answer told apart: a table that could not be opened (OPEN has
// said why, with the file) is no wrong password and must not be called one.
enum class UserCheck { Ok, Wrong, NoTable };
UserCheck checkUser(xb::WorkAreas& ws, std::string_view code, std::string_view password);

// Opens USERLIST as USERCHK does and closes it again; false after OPEN's
// message when it cannot be opened. The login asks for no password then.
bool userTableReadable(xb::WorkAreas& ws);

}  // namespace users
