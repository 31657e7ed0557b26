#pragma once
// PASSUSER: the password dialog of the user edit dialog. Changes the password
// of the current USERLIST record of the program's work areas.
namespace users {

void PASSUSER();

}  // namespace users
