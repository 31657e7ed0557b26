#pragma once
// The site tables as the head office stores them: which DBF field goes into
// which column, and how a field's bytes become a COPY value.
#include <string>
#include <string_view>
#include <vector>

#include "data/tables.h"

namespace hq {

enum class ColKind { Text, Date, Time, Number };

struct ColDef {
  const char* field;   // in the site's table
  const char* column;  // in the database
  ColKind kind;
};

// A table whose rows are tracked one by one (weighings, audit).
struct TrackedDef {
  data::Table table;
  const char* stateKind;   // sync_state.kind
  const char* sqlTable;    // kalmo.weighings
  const char* idColumn;    // weighing_id
  const char* nextColumn;  // the sites column holding the next identity
  std::vector<ColDef> cols;
  // The weighings: each row also carries its weights' origins (columns
  // tare_origin, gross_origin) from the site's origins table, the letter
  // where the entry still holds for the weights, NULL otherwise and at a
  // site that keeps none. An origin enters the row's hash, so a changed one
  // is a change the next run sends.
  bool origins = false;
};
const TrackedDef& weighingsDef();
const TrackedDef& auditDef();

// A code table, replaced as a whole for the site when it changed.
struct CodeDef {
  data::Table table;
  const char* sqlTable;
  std::vector<ColDef> cols;  // the first is the code
};
const std::vector<CodeDef>& codeDefs();

// One field's bytes as a text-format COPY value (escaped; "\N" for NULL).
// Texts: Windows-874 to UTF-8, trailing blanks dropped. Dates "YYYY-MM-DD"
// (NULL when blank or no date), times "hh:mm:ss" (NULL when not a time),
// numbers as written (a blank one is 0, one that does not fit is NULL).
void appendCopyValue(std::string& out, std::string_view bytes, ColKind kind);

// The other way: a COPY value back into a field's bytes (Windows-874 text).
std::string fromCopyText(std::string_view escaped);

}  // namespace hq
