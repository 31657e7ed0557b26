// kalmo-admin check TABLE INDEX: is the index sound and in step with the table?
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runCheck(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: kalmo-admin check TABLE INDEX\n");
    return 2;
  }
  try {
    xb::WorkAreas ws;
    if (!admin::openTable(ws, args[0], false, true)) return 1;
    xb::WorkArea& w = ws.current();
    w.setIndex(args[1]);
    auto problems = w.checkIndex();
    for (auto& p : problems) std::printf("%s\n", p.c_str());
    if (problems.empty()) {
      std::printf("ok: %u keys for %u records\n", w.ordKeyCount(), w.recCount());
      return 0;
    }
    return 1;
  } catch (const xb::Error& e) {
    admin::reportError(e);
    return 1;
  }
}

admin::Registrar reg("check", "TABLE INDEX   verify an index against its table (exit 1 when damaged)",
                     runCheck);

}  // namespace
