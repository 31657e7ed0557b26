// The DBF and NTX readers on damaged files: the input is split into a table
// and an index, both are opened, walked, sought and checked. Every failure
// must be an xb::Error; no crash, no hang.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/workarea.h"

static std::string dir() {
  static std::string d = [] {
    char tmpl[] = "/tmp/kalmo-fuzz-XXXXXX";
    char* p = ::mkdtemp(tmpl);
    return std::string(p ? p : "/tmp");
  }();
  return d;
}

static void put(const std::string& path, const uint8_t* p, size_t n) {
  xb::OsFile f;
  f.create(path);
  if (n) f.write(0, p, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First two bytes: where the table ends and the index begins.
  size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
  data += 2;
  size -= 2;
  std::string t = dir() + "/f.dbf", x = dir() + "/f.ntx";
  put(t, data, split);
  put(x, data + split, size - split);
  for (bool exclusive : {false, true}) {
    xb::WorkAreas ws;
    try {
      if (!ws.use(t, "F", exclusive)) continue;
      xb::WorkArea& w = ws.current();
      int guard = 0;
      for (w.goTop(); !w.eof() && guard < 2000; w.skip(1), ++guard)
        for (int i = 0; i < w.fieldCount(); ++i) w.get(i);
      try {
        w.setIndex(x);
        guard = 0;
        for (w.goTop(); !w.eof() && guard < 2000; w.skip(1), ++guard) w.ordKeyNo();
        for (w.goBottom(); !w.bof() && !w.eof() && guard < 4000; w.skip(-1), ++guard) {
        }
        w.seek("2024", true);
        w.seek("");
        uint32_t keys = w.ordKeyCount();
        w.ordKeyGoto(keys / 2 + 1);  // straight to a position through the branch counts
        w.ordKeyGoto(keys);
        w.ordKeyGoto(keys + 1);
        w.checkIndex();
        if (exclusive && w.recCount() < 500) {
          // Key maintenance on whatever the pages hold.
          w.goTop();
          if (!w.eof() && w.fieldCount() > 0 && w.field(0).type == 'C') {
            w.put(0, xb::Value::text("zz"));
            w.commit();
          }
          w.append();
          w.commit();
        }
      } catch (const xb::Error&) {
      }
    } catch (const xb::Error&) {
    }
  }
  return 0;
}
