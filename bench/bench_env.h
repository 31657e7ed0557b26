// What the benchmarks of the weighing table share: its fields as stations
// write them, its index key, the two environment settings and a scratch folder
//   KALMO_BENCH_DIR  folder for the files (default /tmp)
//   KALMO_BENCH_RECS record count (each benchmark gives its own default)
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "xbase/workarea.h"

namespace bench {

inline const std::vector<xb::FieldDef> kWdata = {
    {"CARTYPE", 'C', 10, 0}, {"COMPANY", 'C', 10, 0}, {"PRODUCT", 'C', 10, 0}, {"SUBCON", 'C', 10, 0},
    {"REMARK1", 'C', 20, 0}, {"REMARK2", 'C', 20, 0}, {"REMARK3", 'C', 20, 0}, {"TICKET", 'C', 10, 0},
    {"DATE", 'D', 8, 0},     {"TIME", 'C', 8, 0},     {"GROSS", 'N', 10, 3}, {"TARE", 'N', 10, 3},
    {"STAFF", 'C', 6, 0},    {"PRINT", 'N', 2, 0}};
inline const char* const kKey = "dtos(date)+time+ticket";

inline std::string dirPath() {
  const char* d = std::getenv("KALMO_BENCH_DIR");
  return d && *d ? d : "/tmp";
}

inline uint32_t recs(uint32_t byDefault) {
  const char* n = std::getenv("KALMO_BENCH_RECS");
  return n ? uint32_t(std::atol(n)) : byDefault;
}

// This process's folder for its files, KALMO_BENCH_DIR/kalmo-bench-NAME-PID:
// made on the first call and removed, with what it holds, when the program
// ends (later calls return the same folder).
inline const std::string& scratchDir(const char* name) {
  struct Dir {
    std::string path;
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir d{[name] {
    std::string p = dirPath() + "/kalmo-bench-" + name + "-" + std::to_string(::getpid());
    std::filesystem::create_directories(p);
    return p;
  }()};
  return d.path;
}

}  // namespace bench
