#pragma once
// Helpers shared by the tests: temporary folders and fixture copies.
#include <filesystem>
#include <string>
#include <stdlib.h>

namespace testutil {

// A fresh temporary folder, removed when the object goes; inside `base` when
// given (the system's temporary folder may live in memory).
class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline TempDir::TempDir(const std::filesystem::path& base) {
  std::string tmpl = (base / "kalmo-test-XXXXXX").string();
  char* p = ::mkdtemp(tmpl.data());
  path_ = p ? std::filesystem::path(p) : base;
}

inline TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

inline std::filesystem::path fixturesDir() { return KALMO_FIXTURES_DIR; }

// Copies a fixture file into dir with write permission (the shared folder is read-only).
inline std::filesystem::path copyFixture(const TempDir& dir, const std::string& name,
                                         const std::string& as = {}) {
  auto dst = dir.path() / (as.empty() ? name : as);
  std::filesystem::copy_file(fixturesDir() / name, dst,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(dst, std::filesystem::perms::owner_read |
                                        std::filesystem::perms::owner_write);
  return dst;
}

}  // namespace testutil
