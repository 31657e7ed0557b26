// kalmo-admin check TABLE INDEX: is the index sound and in step with the table?
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

// Needs exactly the table and the index. It refuses an index that foreignIndex ties to another
// table. Otherwise it prints each problem checkIndex reports and returns 1 when there are any, or
// prints the key and record counts and returns 0.
int runCheck(const std::vector<std::string>& args) {
  if (args.size() != 2) return admin::usage("check TABLE INDEX");
  return admin::onAreas(args[0], false, true, args[1], [&](xb::WorkAreas& ws) {
    xb::WorkArea& w = ws.current();
    std::string foreign = admin::foreignIndex(ws, args[0], args[1]);
    if (!foreign.empty()) {
      std::printf("the index belongs to another table: %s (%u keys for %u records)\n", foreign.c_str(),
                  w.ordKeyCount(), w.recCount());
      std::fprintf(stderr,
                   "kalmo-admin: %s is not an index of %s; build this table's own index with the table "
                   "alone (kalmo-admin index --replace TABLE KEYEXPR %s)\n",
                   args[1].c_str(), args[0].c_str(), args[1].c_str());
      return 1;
    }
    uint32_t unfinished = 0;
    // checkIndex counts into unfinished the blank deleted records that have no key. These are
    // taken off the record count, so 10 records with 2 unfinished and 8 keys print "ok: 8 keys for
    // 8 records".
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

// Adds the command under the name "check" with its usage text, and runCheck's return value serves
// as the exit status.
admin::Registrar reg("check", "TABLE INDEX   verify an index against its table (exit 1 when damaged)",
                     runCheck);

}  // namespace
