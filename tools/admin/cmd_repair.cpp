// kalmo-admin repair TABLE: mends a table whose file size, header and record
// length disagree (cut short by a full disk or a bad copy), keeping every
// whole record; the damaged file stays beside it as TABLE.damaged.
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"
#include "xbase/dbf.h"
#include "xbase/os.h"

namespace {

int runRepair(const std::vector<std::string>& args) {
  if (args.size() != 1) return admin::usage("repair TABLE");
  try {
    xb::TableRepair r = xb::Table::repair(xb::resolvePath(args[0]));
    if (r.problem.empty()) {
      std::printf("%s: sizes agree; nothing to repair\n", args[0].c_str());
      return 0;
    }
    std::printf("%s: %s\n", args[0].c_str(), r.problem.c_str());
    std::printf("repaired: %u whole records kept (the header counted %u)", r.records, r.headerCount);
    if (r.cutBytes) std::printf(", %llu bytes of a partial record dropped", (unsigned long long)r.cutBytes);
    std::printf("\nthe damaged file is kept as %s\n", r.keptAs.c_str());
    std::printf("rebuild the table's indexes with kalmo-admin index before stations use it\n");
    return 0;
  } catch (const xb::Error& e) {
    return admin::reportError(e);
  }
}

admin::Registrar reg("repair", "TABLE   mend a table whose size does not match its header, keeping every whole record",
                     runRepair);

}  // namespace
