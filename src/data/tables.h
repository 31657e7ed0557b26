#pragma once
// The system's tables in one place: file and index names, the folder setting
// each lives under, fields with type, width and decimals, the index key and
// alias, and the description its open messages name. Everything that opens,
// creates or copies one of these tables takes it from here.
//
// Existing tables whose widths (or field order) differ keep working: the
// system addresses fields by name; these definitions only shape new files.
#include <string>
#include <string_view>
#include <vector>

#include "data/access.h"
#include "xbase/workarea.h"

namespace data {

enum class Table { WDATA, AUDIT, COMPANY, PRODUCT, CARTYPE, SUBCON, USERLIST, REPLIST, CONSEC };

struct TableDef {
  Table id;
  const char* name;         // base name as the system writes it ("WData"); file = folder + name + ".DBF"
  const char* alias;        // the alias expressions address it by ("WDATA")
  const char* folderVar;    // the path setting it lives under ("cDrv1", "cDrv2")
  const char* indexName;    // index file = folder + indexName + ".NTX"; "" when it has none
  const char* key;          // the index key expression; "" when it has no index
  const char* description;  // UTF-8, for the open messages (see describe())
  std::vector<xb::FieldDef> fields;
};

const TableDef& tableDef(Table t);
const std::vector<TableDef>& allTables();

// The folder a table lives in: the text of its path setting with surrounding
// blanks removed (a settings dialog may hold it blank-filled), as a file name.
std::string folderOf(const TableDef& def);
// folderOf(def) + def.name, the form NET_USE and OPEN take.
std::string tablePath(const TableDef& def);

// The description named in the open messages. The extra table's carries its
// caption, the setting Assign/Table (`cTable`), joined without a blank.
std::string describe(const TableDef& def);

// Opens the table through OPEN with its own folder, key, index and alias, and
// its own description unless `description` is given. False after OPEN's message.
bool openTable(Table t, bool exclusive, const std::string& description = {});
bool openTable(xb::WorkAreas& ws, Table t, bool exclusive, const std::string& description = {},
               double limit = kOpenLimit);

// The fields of WDATA that a weighing carries outside the table (the column
// report's work table, restored records): 1 to 13, without PRINT.
std::vector<xb::FieldDef> weighingFieldsWithoutPrint();

// Writes an empty table in `folder` (a folder prefix ending with a separator)
// with its index file, replacing files of those names. The running-number
// table gets its one record with CODE "1", so numbering starts global at 1.
void createEmptyTable(Table t, const std::string& folder);

}  // namespace data
