// kalmo-admin check TABLE INDEX: is the index sound and in step with the table?
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"

namespace {

int runCheck(const std::vector<std::string>& args) {
  if (args.size() != 2) return admin::usage("check TABLE INDEX");
  return admin::onTable(args[0], false, true, args[1], [](xb::WorkArea& w) {
    auto problems = w.checkIndex();
    for (auto& p : problems) std::printf("%s\n", p.c_str());
    if (!problems.empty()) return 1;
    std::printf("ok: %u keys for %u records\n", w.ordKeyCount(), w.recCount());
    return 0;
  });
}

admin::Registrar reg("check", "TABLE INDEX   verify an index against its table (exit 1 when damaged)",
                     runCheck);

}  // namespace
