// kalmo-admin pack TABLE [INDEXFILE]: removes the marked records (table opened alone).
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runPack(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return admin::usage("pack TABLE [INDEXFILE]");
  return admin::onTable(args[0], true, false, args.size() == 2 ? args[1] : "", [](xb::WorkArea& w) {
    // The count is taken before packing so that the removed records come out as a difference: 120
    // before and 100 after prints 100 kept, 20 removed.
    uint32_t before = w.recCount();
    w.pack(admin::progress("packing"));
    w.commit();
    std::printf("%u records kept, %u removed\n", w.recCount(), before - w.recCount());
    return 0;
  });
}

admin::Registrar reg("pack", "TABLE [INDEXFILE]   remove marked records and rebuild the index", runPack);

}  // namespace
