// kalmo-admin index [--replace] TABLE KEYEXPR INDEXFILE: builds an index
// (table opened alone).
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runIndex(const std::vector<std::string>& argv) {
  std::vector<std::string> args;
  bool replace = false;
  for (const std::string& a : argv) {
    if (a == "--replace") replace = true;
    else args.push_back(a);
  }
  if (args.size() != 3) return admin::usage("index [--replace] TABLE KEYEXPR INDEXFILE");
  const std::string& table = args[0];
  const std::string& target = args[2];
  return admin::onAreas(table, true, false, {}, [&](xb::WorkAreas& ws) {
    xb::WorkArea& w = ws.current();
    // An index that exists already is replaced only when nothing says it is
    // another table's: a live index of another table replaced by this one
    // would send that table's stations to the wrong records.
    std::string path = target;
    if (path.find('.', path.find_last_of("/\\") + 1) == std::string::npos) path += ".NTX";
    if (xb::fileExists(xb::resolvePath(path))) {
      std::string foreign;
      try {
        w.setIndex(path);
        foreign = admin::foreignIndex(ws, table, path);
      } catch (const xb::Error& e) {
        if (e.osCode == 32) {
          std::fprintf(stderr, "kalmo-admin: %s is in use by another station; it is left as it is\n",
                       path.c_str());
          return 1;
        }
        // A damaged index is what a rebuild is for.
      }
      w.clearIndexes();
      if (!foreign.empty() && !replace) {
        std::fprintf(stderr,
                     "kalmo-admin: %s belongs to another table: %s; it is left as it is\n"
                     "  (give --replace to build over it all the same)\n",
                     path.c_str(), foreign.c_str());
        return 1;
      }
    }
    uint32_t keys = w.createIndex(target, args[1], false, admin::progress("indexing"));
    w.commit();
    std::printf("%u keys\n", keys);
    return 0;
  });
}

admin::Registrar reg("index",
                     "[--replace] TABLE KEYEXPR INDEXFILE   build an index over a table (an existing index "
                     "of another table or in use is refused; --replace overrides the first)",
                     runIndex);

}  // namespace
