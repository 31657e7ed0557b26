#include "app/station.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/tini.h"
#include "kit/messages.h"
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

fs::path configFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "kalmo";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".config" / "kalmo";
}

// The template as the station's file: a copy written beside it and renamed
// into place, so a station never starts on half a file. An existing station
// file is kept as kalmo.ini.bak.
bool copyTemplate(const std::string& from, const std::string& to) {
  config::TIni source(from);
  if (source.state() != config::TIni::State::Ok) return false;  // no regular, readable settings file
  std::ifstream in(from, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && !in.eof()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  std::string tmp = to + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 &&
            ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && fs::exists(to, ec)) fs::copy_file(to, to + ".bak", fs::copy_options::overwrite_existing, ec);
  if (ok && std::rename(tmp.c_str(), to.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

std::string chooseTemplate(const std::string& old);

}  // namespace

std::string stationSettingsPath() { return (configFolder() / "kalmo.ini").string(); }

std::string rememberedSettingsPath() { return (configFolder() / "settings-file").string(); }

std::string stationSettings(bool ask) {
  const std::string own = stationSettingsPath();
  std::error_code ec;
  if (!ask && fs::is_regular_file(own, ec)) return own;
  const std::string old = remembered();
  std::string chosen;
  if (!ask && !old.empty() && fs::is_regular_file(old, ec)) {
    chosen = old;
  } else {
    chosen = chooseTemplate(old);
    if (chosen.empty()) return {};
  }
  if (!copyTemplate(chosen, own)) {
    kit::MsgAlert("ไม่สามารถคัดลอกแฟ้มค่าตั้ง " + chosen + " เป็น " + own, "  ค่าตั้งของสถานี");
    return {};
  }
  remember(chosen);
  return own;
}

namespace {

std::string chooseTemplate(const std::string& old) {
  std::error_code ec;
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
  return fs::absolute(chosen, ec).lexically_normal().string();
}

}  // namespace

std::string workingFolderOf(const std::string& settingsFile) {
  std::error_code ec;
  if (auto table = config::TIni(xb::fromUtf8(settingsFile)).Read("Path", "Table")) {
    const std::string folder = xb::resolvePath(xb::toUtf8(xb::alltrim(*table)));
    if (!folder.empty() && fs::is_directory(folder, ec)) return folder;
  }
  return fs::absolute(settingsFile, ec).parent_path().string();
}

}  // namespace app
