// One maintenance step in a process of its own, for the tests that kill it:
//   maint_station delete TABLE INDEX FROM TO     (dates YYYYMMDD)
//   maint_station restore TABLE INDEX BACKUP
//   maint_station backup TABLE INDEX BACKUP FROM TO
//   maint_station pack TABLE INDEX
//   maint_station hold TABLE INDEX               (shared, until a line or EOF on stdin)
// Prints "start" once the tables are open and the step begins, and "done"
// once it has finished.
#include <cstdio>
#include <string>

#include "maint/weighings.h"
#include "xbase/date.h"
#include "xbase/workarea.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string mode = argv[1];
  xb::WorkAreas ws;
  auto start = [] {
    std::printf("start\n");
    std::fflush(stdout);
  };
  try {
    if (!ws.use(argv[2], "WDATA", mode != "backup" && mode != "hold")) return 3;
    xb::WorkArea& w = ws.current();
    w.setIndex(argv[3]);
    if (mode == "delete" && argc == 6) {
      start();
      maint::deleteRange(w, xb::stod(argv[4]), xb::stod(argv[5]));
    } else if (mode == "backup" && argc == 7) {
      start();
      maint::backupRange(w, argv[4], xb::stod(argv[5]), xb::stod(argv[6]));
    } else if (mode == "restore" && argc == 5) {
      ws.select(0);
      if (!ws.use(argv[4], "source", true)) return 3;
      start();
      maint::restoreBackup(w, ws.current());
    } else if (mode == "hold" && argc == 4) {
      start();
      char line[16];
      (void)std::fgets(line, sizeof line, stdin);
    } else if (mode == "pack" && argc == 4) {
      start();
      w.pack();
    } else {
      return 2;
    }
    ws.closeAll();
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "maint_station: %s: %s\n", e.description.c_str(), e.operation.c_str());
    return 1;
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
