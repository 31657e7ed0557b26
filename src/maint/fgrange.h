#pragma once
// Backup, delete and restore of weighings by date range, with their dialogs
// and questions (the work itself: weighings.h).
namespace maint {

void FGBACKUP();
void FGDELETE();
void FGRESTORE();

}  // namespace maint
