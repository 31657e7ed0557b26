#pragma once
// The login dialog.

namespace users {

// PASSENTRY: runs the login dialog until a user has logged in or the dialog is
// closed. "&ตกลง" checks the two fields with USERCHK; a failure shows
// "ชื่อและรหัสผ่านไม่ถูกต้อง" and keeps the dialog open with the fields as they
// were (no limit on attempts). "&ยกเลิก", Escape and the close box end it
// without a check. After a login "sounds/loop1.wav" of the working folder is
// played without waiting, whatever the sound setting. All tables are closed
// before it returns; true when a user logged in (cUser not empty).
bool PASSENTRY();

}  // namespace users
