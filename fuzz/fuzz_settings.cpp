// Fuzzes the settings-file reader (and its writer, which rewrites the file
// around what it read): any bytes a site may hold in its settings file must
// give values or defaults, never a crash, a hang or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/tini.h"

namespace {

const std::string& scratch() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_settings." + std::to_string(::getpid()) + ".ini";
  }();
  return path;
}

struct RemoveAtExit {
  ~RemoveAtExit() { std::remove(scratch().c_str()); }
} removeAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string& path = scratch();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  config::TIni ini(path);
  static const char* const keys[][2] = {
      {"Path", "Table"}, {"Path", "Work"}, {"path", "EXE"}, {"Misc", "PrnFac"},
      {"Font", "Ticket"}, {"Main", ""},    {"", "Table"},   {"Misc", "Key"},
  };
  for (auto& k : keys) (void)ini.Read(k[0], k[1]);
  (void)ini.Get("Path", "BackUp", "/srv/kalmo/backup/");  // writes the default back when missing
  (void)ini.Set("Misc", "PrnFac", 4.5);
  (void)ini.Set("New Section", "Key", "value");
  for (auto& k : keys) (void)ini.Read(k[0], k[1]);
  return 0;
}
