// A station for the multi-process tests: appends weighings to a shared table
// through its index, or packs it, as a separate process would at a site.
//   xbase_station append TABLE INDEX COUNT TAG   prints each ticket once committed
//   xbase_station pack TABLE INDEX              prints "packing" as the pack begins,
//                                               "packed" when done
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xbase/text.h"
#include "xbase/workarea.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string mode = argv[1], table = argv[2], index = argv[3];
  xb::WorkAreas ws;
  try {
    if (mode == "append" && argc == 6) {
      int count = std::atoi(argv[4]);
      std::string tag = argv[5];
      while (!ws.use(table, "WDATA")) {
      }
      xb::WorkArea& w = ws.current();
      w.setIndex(index);
      for (int i = 0; i < count; ++i) {
        while (!w.append()) {
        }
        std::string ticket = tag + xb::padLeft(std::to_string(i), 10 - tag.size(), '0');
        w.put("DATE", xb::Value::date(xb::dateFromYmd(2024, 1 + i % 12, 1 + i % 28)));
        w.put("TIME", xb::Value::text("12:00:00"));
        w.put("TICKET", xb::Value::text(ticket));
        w.put("GROSS", xb::Value::number(i));
        w.commit();
        w.unlock();
        std::printf("%s\n", ticket.c_str());
        std::fflush(stdout);
      }
      return 0;
    }
    if (mode == "pack") {
      while (!ws.use(table, "WDATA", true)) {
      }
      ws.current().setIndex(index);
      std::printf("packing\n");
      std::fflush(stdout);
      ws.current().pack();
      ws.closeAll();
      std::printf("packed\n");
      std::fflush(stdout);
      return 0;
    }
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "station: %s: %s\n", e.description.c_str(), e.operation.c_str());
    return 1;
  }
  return 2;
}
