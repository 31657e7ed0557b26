// kalmo-admin seek TABLE INDEX TEXT [--soft]
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"
#include "xbase/text.h"

namespace {

// `--soft` may stand anywhere among the arguments, and repeating it changes nothing. Every other
// argument is positional.
int runSeek(const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  bool soft = false;
  for (auto& a : args) {
    if (a == "--soft")
      soft = true;
    else
      pos.push_back(a);
  }
  if (pos.size() != 3) return admin::usage("seek TABLE INDEX TEXT [--soft]");
  // The table opens shared and read-only, with INDEX as its order. If the table is in use or the
  // engine fails, onTable reports it and the command exits with status 1.
  return admin::onTable(pos[0], false, true, pos[1], [&](xb::WorkArea& w) {
    bool found = w.seek(xb::fromUtf8(pos[2]), soft);
    std::printf("found=%c recno=%u eof=%c\n", found ? 'T' : 'F', w.recno(), w.eof() ? 'T' : 'F');
    return 0;
  });
}

admin::Registrar reg("seek", "TABLE INDEX TEXT [--soft]   seek a key (found, record, end of file)",
                     runSeek);

}  // namespace
