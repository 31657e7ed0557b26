// kalmo-admin index TABLE KEYEXPR INDEXFILE: builds an index (table opened alone).
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runIndex(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: kalmo-admin index TABLE KEYEXPR INDEXFILE\n");
    return 2;
  }
  try {
    xb::WorkAreas ws;
    if (!admin::openTable(ws, args[0], true, false)) return 1;
    xb::WorkArea& w = ws.current();
    w.createIndex(args[2], args[1], false, admin::progress("indexing"));
    w.commit();
    std::printf("%u keys\n", w.ordKeyCount());
    return 0;
  } catch (const xb::Error& e) {
    return admin::reportError(e);
  }
}

admin::Registrar reg("index", "TABLE KEYEXPR INDEXFILE   build an index over a table", runIndex);

}  // namespace
