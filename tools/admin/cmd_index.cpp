// kalmo-admin index TABLE KEYEXPR INDEXFILE: builds an index (table opened alone).
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runIndex(const std::vector<std::string>& args) {
  if (args.size() != 3) return admin::usage("index TABLE KEYEXPR INDEXFILE");
  return admin::onTable(args[0], true, false, {}, [&](xb::WorkArea& w) {
    uint32_t keys = w.createIndex(args[2], args[1], false, admin::progress("indexing"));
    w.commit();
    std::printf("%u keys\n", keys);
    return 0;
  });
}

admin::Registrar reg("index", "TABLE KEYEXPR INDEXFILE   build an index over a table", runIndex);

}  // namespace
