#pragma once
// Reindex and pack: the maintenance dialog FGINDEX ticks the tables to
// process; each ticked table is opened exclusively, packed (the records
// marked deleted go for good) and its index built afresh.
//
// Application-wide variables while the dialog is open: the flags lIndex1 to
// lIndex8 (8, the report list, always true) and the status text cIndexMsg,
// which FGINDEX2 and FINDEX read by name. The dialog and its status line are
// held here for the same time (oIndexDlg, oIndexSay).
#include <string>
#include <vector>

namespace maint {

// One table of the maintenance list.
struct MaintTable {
  std::string box;          // caption of its check box (UTF-8); "" for the report list
  const char* folderVar;    // the path setting it lives under
  const char* table;        // table file (without ".DBF")
  const char* index;        // index file (without ".NTX")
  std::string description;  // in messages (UTF-8)
  const char* key;          // stored in the rebuilt index
};
// The eight tables in processing order; the extra table's caption and
// description end with the setting cTable.
std::vector<MaintTable> maintTables();

void FGINDEX();
void FGINDEX2();
// Processes one table: folder is the folder prefix (ending with a separator).
void FINDEX(bool flag, const std::string& folder, const std::string& table, const std::string& index,
            const std::string& description, const std::string& key);

}  // namespace maint
