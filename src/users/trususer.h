#pragma once
// TRUSUSER: the rights editor of the user edit dialog. Edits positions 1 to 9
// of TRUSTEE of the current USERLIST record of the program's work areas; the
// boxes are saved however the dialog is closed.
namespace users {

void TRUSUSER();

}  // namespace users
