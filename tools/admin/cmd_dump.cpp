// kalmo-admin dump TABLE [--index FILE]: the records, one line each.
#include <cstdio>
#include <string>

#include "command.h"
#include "engine_util.h"
#include "xbase/text.h"

namespace {

int runDump(const std::vector<std::string>& args) {
  std::string table, index;
  // A third plain argument ends the command with status 2 and no usage text.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--index" && i + 1 < args.size())
      index = args[++i];
    else if (table.empty())
      table = args[i];
    else
      return 2;
  }
  if (table.empty()) return admin::usage("dump TABLE [--index FILE]");
  return admin::onTable(table, false, true, index, [](xb::WorkArea& w) {
    std::string line;
    for (w.goTop(); !w.eof(); w.skip(1)) {
      line = std::to_string(w.recno());
      line += w.deleted() ? "\t*" : "\t-";
      std::string_view rec = w.record();
      // Byte 0 of an xBase record is the deletion flag, so the fields start at byte 1.
      size_t off = 1;
      for (int i = 0; i < w.fieldCount(); ++i) {
        const xb::FieldDef& f = w.field(i);
        std::string_view raw = rec.substr(off, size_t(f.len));
        // Fields lie end to end in field order: with lengths 10 and 8, the second field runs from
        // byte 11 to 18.
        off += size_t(f.len);
        line += '\t';
        switch (f.type) {
          // Only character fields are converted to UTF-8 and keep their leading blanks; every
          // other type is printed trimmed on both sides, as stored.
          case 'C': line += xb::toUtf8(xb::rtrim(raw)); break;
          // Any other byte, blank or '?' included, prints as F.
          case 'L': line += (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y') ? 'T' : 'F'; break;
          default: line += xb::alltrim(raw);
        }
      }
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
  });
}

admin::Registrar reg("dump", "TABLE [--index FILE]   records in physical or index order", runDump);

}  // namespace
