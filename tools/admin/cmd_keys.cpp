// kalmo-admin keys TABLE INDEX: the keys in index order.
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"
#include "xbase/text.h"

namespace {

int runKeys(const std::vector<std::string>& args) {
  if (args.size() != 2) return admin::usage("keys TABLE INDEX");
  return admin::onTable(args[0], false, true, args[1], [](xb::WorkArea& w) {
    std::string line;
    w.forEachKey([&](std::string_view key, uint32_t rec) {
      // One line per key in the index's order: the record number, a tab, then the key converted to
      // UTF-8.
      line = std::to_string(rec) + '\t' + xb::toUtf8(key) + '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
      return true;
    });
    return 0;
  });
}

admin::Registrar reg("keys", "TABLE INDEX   the keys of an index in order", runKeys);

}  // namespace
