// kalmo-admin pack TABLE [INDEXFILE]: removes the marked records (table opened alone).
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runPack(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: kalmo-admin pack TABLE [INDEXFILE]\n");
    return 2;
  }
  try {
    xb::WorkAreas ws;
    if (!admin::openTable(ws, args[0], true, false)) return 1;
    xb::WorkArea& w = ws.current();
    if (args.size() == 2) w.setIndex(args[1]);
    uint32_t before = w.recCount();
    w.pack(admin::progress("packing"));
    w.commit();
    std::printf("%u records kept, %u removed\n", w.recCount(), before - w.recCount());
    return 0;
  } catch (const xb::Error& e) {
    return admin::reportError(e);
  }
}

admin::Registrar reg("pack", "TABLE [INDEXFILE]   remove marked records and rebuild the index", runPack);

}  // namespace
