// kalmo-admin keys TABLE INDEX: the keys in index order.
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"
#include "xbase/text.h"

namespace {

int runKeys(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: kalmo-admin keys TABLE INDEX\n");
    return 2;
  }
  try {
    xb::WorkAreas ws;
    if (!admin::openTable(ws, args[0], false, true)) return 1;
    xb::WorkArea& w = ws.current();
    w.setIndex(args[1]);
    std::string line;
    w.forEachKey([&](std::string_view key, uint32_t rec) {
      line = std::to_string(rec) + '\t' + xb::toUtf8(key) + '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
      return true;
    });
    return 0;
  } catch (const xb::Error& e) {
    return admin::reportError(e);
  }
}

admin::Registrar reg("keys", "TABLE INDEX   the keys of an index in order", runKeys);

}  // namespace
