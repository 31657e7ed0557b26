#include "app/station.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/tini.h"
#include "kit/prompts.h"
#include "xbase/os.h"
#include "xbase/text.h"

namespace fs = std::filesystem;

namespace app {

namespace {

constexpr const char* kChooseTitle = "เลือกไฟล์ค่าตั้งของสถานี (KALMO.INI)";
constexpr const char* kFilter = "ไฟล์ค่าตั้ง|*.ini;*.INI|ทุกไฟล์|*";

std::string remembered() {
  std::ifstream in(rememberedSettingsPath());
  std::string line;
  std::getline(in, line);
  return line;
}

void remember(const std::string& file) {
  const fs::path p = rememberedSettingsPath();
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  // A station that cannot remember still starts; it asks again next time.
  std::ofstream(p, std::ios::trunc) << file << '\n';
}

}  // namespace

std::string rememberedSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".config";
  }
  return (base / "kalmo" / "settings-file").string();
}

std::string stationSettings(bool ask) {
  const std::string old = remembered();
  std::error_code ec;
  if (!ask && !old.empty() && fs::is_regular_file(old, ec)) return old;

  std::string start = old.empty() ? std::string() : fs::path(old).parent_path().string();
  if (start.empty() || !fs::is_directory(start, ec)) {
    const char* home = std::getenv("HOME");
    start = home ? home : "/";
  }
  // Only an existing file: a mistyped name would start the station on a new
  // settings file full of defaults instead of the site's.
  std::string chosen;
  do {
    chosen = kit::cGetFile(kFilter, kChooseTitle, start);
    if (chosen.empty()) return {};
  } while (!fs::is_regular_file(chosen, ec));
  chosen = fs::absolute(chosen, ec).lexically_normal().string();
  remember(chosen);
  return chosen;
}

std::string workingFolderOf(const std::string& settingsFile) {
  std::error_code ec;
  if (auto table = TIni(xb::fromUtf8(settingsFile)).Read("Path", "Table")) {
    const std::string folder = xb::resolvePath(xb::toUtf8(xb::alltrim(*table)));
    if (!folder.empty() && fs::is_directory(folder, ec)) return folder;
  }
  return fs::absolute(settingsFile, ec).parent_path().string();
}

}  // namespace app
