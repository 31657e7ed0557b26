// kalmo-admin check TABLE INDEX: is the index sound and in step with the table?
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runCheck(const std::vector<std::string>& args) {
  if (args.size() != 2) return admin::usage("check TABLE INDEX");
  return admin::onTable(args[0], false, true, args[1], [&](xb::WorkArea& w) {
    uint32_t unfinished = 0;
    auto problems = w.checkIndex(&unfinished);
    for (auto& p : problems) std::printf("%s\n", p.c_str());
    if (!problems.empty()) {
      std::fprintf(stderr,
                   "kalmo-admin: the index is damaged; rebuild it with the table alone:\n"
                   "  kalmo-admin index %s \"%s\" %s\n",
                   args[0].c_str(), w.indexKey().c_str(), args[1].c_str());
      return 1;
    }
    std::printf("ok: %u keys for %u records\n", w.ordKeyCount(), w.recCount() - unfinished);
    if (unfinished)
      std::printf("%u unfinished appends: blank records marked deleted that stations stopped while "
                  "saving left behind; they hold no data and have no key (a pack removes them)\n",
                  unfinished);
    return 0;
  });
}

admin::Registrar reg("check", "TABLE INDEX   verify an index against its table (exit 1 when damaged)",
                     runCheck);

}  // namespace
