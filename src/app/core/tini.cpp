#include "app/core/tini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "xbase/os.h"

namespace app {

namespace {

constexpr size_t kMaxValue = 1023;  // the private-profile functions read no more

// The whole file; "" when it does not exist. False when it exists but could
// not be read whole: then nothing may be written over it.
bool readFile(const std::string& path, std::string& data) {
  data.clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, size_t(n));
  ::close(fd);
  return n == 0 && data.size() >= size_t(st.st_size);
}

std::vector<std::string> splitLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    size_t e = data.find('\n', i);
    if (e == std::string::npos) e = data.size();
    std::string line = data.substr(i, e - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    i = e + 1;
  }
  return lines;
}

std::vector<std::string> readLines(const std::string& path) {
  std::string data;
  readFile(path, data);
  return splitLines(data);
}

std::string_view trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The section a line heads, or nullopt when it is no section line.
std::optional<std::string_view> sectionOf(std::string_view line) {
  std::string_view t = trimmed(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trimmed(t.substr(1, close - 1));
}

// Splits "key=value"; false for lines without an equals sign.
bool keyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = trimmed(line.substr(0, eq));
  value = line.substr(eq + 1);
  return true;
}

// Where a section's lines lie: [first, end) after its heading; first = -1 when
// the section is missing.
struct SectionSpan {
  long heading = -1;
  size_t end = 0;
};

SectionSpan findSection(const std::vector<std::string>& lines, std::string_view section) {
  SectionSpan s;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = sectionOf(lines[i]);
    if (!name) continue;
    if (s.heading >= 0) {
      s.end = i;
      return s;
    }
    if (xb::iequals(*name, section)) s.heading = long(i);
  }
  s.end = lines.size();
  return s;
}

long findKey(const std::vector<std::string>& lines, const SectionSpan& s, std::string_view key) {
  if (s.heading < 0) return -1;
  for (size_t i = size_t(s.heading) + 1; i < s.end; ++i) {
    std::string_view k, v;
    if (keyOf(lines[i], k, v) && xb::iequals(k, key)) return long(i);
  }
  return -1;
}

bool writeAll(const std::string& path, const std::string& data) {
  // A whole new file replaces the old one in one step, so a reader on another
  // station never sees half a file; when the folder refuses a new file, the
  // file itself is rewritten.
  struct stat st;
  bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && ::access(path.c_str(), W_OK) != 0) return false;  // a read-only file stays
  if (!exists || S_ISREG(st.st_mode)) {
    // A unique name beside the file: stations sharing the folder never meet.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd >= 0) {
      bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
      // The new file takes the old one's owner and group as well as its mode,
      // so stations running under other accounts can still write it; when
      // this account may not hand them on, the file is rewritten in place.
      ok = (!exists || ::fchown(fd, st.st_uid, st.st_gid) == 0) && ok;
      mode_t mask = ::umask(0);
      ::umask(mask);
      ok = ::fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) == 0 && ok;
      ok = ::close(fd) == 0 && ok;
      if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
      std::remove(tmp.c_str());
    }
  }
  if (!exists) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(data.data(), std::streamsize(data.size()));
  out.close();
  return bool(out);
}

}  // namespace

std::optional<xb::Bytes> TIni::Read(std::string_view section, std::string_view key) const {
  std::vector<std::string> lines = readLines(xb::resolvePath(name_));
  long at = findKey(lines, findSection(lines, section), key);
  if (at < 0) return std::nullopt;
  std::string_view k, v;
  keyOf(lines[size_t(at)], k, v);
  v = trimmed(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return xb::Bytes(v.substr(0, kMaxValue));
}

xb::Bytes TIni::Get(std::string_view section, std::string_view key, std::string_view dflt) {
  // The platform hands back a default without its trailing blanks.
  xb::Bytes def = xb::rtrim(dflt);
  std::optional<xb::Bytes> read = Read(section, key);
  xb::Bytes value = read ? *read : def;
  if (value == def) Set(section, key, def);
  return value;
}

bool TIni::Set(std::string_view section, std::string_view key, double value) {
  return Set(section, key, xb::shortestNumber(value));
}

bool TIni::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string path = xb::resolvePath(name_);
  std::string before;
  // A file that is there but unreadable (a network hiccup, no read right)
  // must not be replaced by one holding only this key.
  if (!readFile(path, before)) return false;
  std::vector<std::string> lines = splitLines(before);
  std::string entry = std::string(key) + "=" + std::string(value);
  SectionSpan s = findSection(lines, section);
  long at = findKey(lines, s, key);
  if (at >= 0) {
    lines[size_t(at)] = entry;
  } else if (s.heading >= 0) {
    size_t last = size_t(s.heading);
    for (size_t i = last + 1; i < s.end; ++i)
      if (!trimmed(lines[i]).empty()) last = i;
    lines.insert(lines.begin() + long(last) + 1, entry);
  } else {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }
  std::string data;
  for (const std::string& l : lines) data += l + "\r\n";
  // Start-up writes back most keys unchanged: a file that would come out the
  // same is left alone (it may sit on a slow network folder).
  if (data == before) return true;
  return writeAll(path, data);
}

}  // namespace app
