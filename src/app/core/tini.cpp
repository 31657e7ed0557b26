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
#include "xbase/text.h"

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

// How the file's text is stored. Sites save the file with whatever editor is
// at hand: the system's code page (Windows-874), "Unicode" (UTF-16 with its
// byte-order mark, either byte order) or UTF-8 with a byte-order mark. A file
// is written back in the form it was read in.
enum class Encoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

// The file as lines. Lines of an Ansi file hold its bytes; lines of the other
// forms hold UTF-8, so text that Windows-874 cannot hold survives a rewrite.
struct Profile {
  Encoding enc = Encoding::Ansi;
  std::vector<std::string> lines;
};

// UTF-16 code units (after the byte-order mark) as UTF-8; a lone surrogate
// or an odd last byte becomes U+FFFD.
std::string utf16ToUtf8(std::string_view data, bool bigEndian) {
  auto unit = [&](size_t i) -> uint32_t {
    const auto a = uint8_t(data[i]), b = uint8_t(data[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string out;
  size_t i = 0;
  for (; i + 1 < data.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < data.size()) {
      const uint32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        xb::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    xb::appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  if (i < data.size()) xb::appendUtf8(out, 0xFFFD);
  return out;
}

// UTF-8 as UTF-16 code units; a malformed byte becomes U+FFFD.
std::string utf8ToUtf16(std::string_view s, bool bigEndian) {
  std::string out;
  auto put = [&](uint32_t u) {
    const char hi = char(u >> 8), lo = char(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    bool ok = n > 0 && i + size_t(n) <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      ok = (uint8_t(s[i + size_t(k)]) & 0xC0) == 0x80;
      cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
    }
    if (!ok) {
      put(0xFFFD);
      ++i;
      continue;
    }
    i += size_t(n);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// Lines end with CR LF, LF or a bare CR (as some editors leave them).
std::vector<std::string> splitLines(std::string_view data) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    size_t e = data.find_first_of("\r\n", i);
    if (e == std::string::npos) e = data.size();
    lines.emplace_back(data.substr(i, e - i));
    if (e + 1 < data.size() && data[e] == '\r' && data[e + 1] == '\n') ++e;
    i = e + 1;
  }
  return lines;
}

Profile parse(std::string_view data) {
  Profile p;
  auto starts = [&](std::string_view bom) { return data.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) {
    p.enc = Encoding::Utf8Bom;
    p.lines = splitLines(data.substr(3));
  } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    const bool be = data[0] == '\xFE';
    p.enc = be ? Encoding::Utf16BE : Encoding::Utf16LE;
    p.lines = splitLines(utf16ToUtf8(data.substr(2), be));
  } else {
    p.lines = splitLines(data);
  }
  return p;
}

std::string encode(const Profile& p) {
  std::string text;
  for (const std::string& l : p.lines) text += l + "\r\n";
  switch (p.enc) {
    case Encoding::Ansi: return text;
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16LE: return "\xFF\xFE" + utf8ToUtf16(text, false);
    case Encoding::Utf16BE: return "\xFE\xFF" + utf8ToUtf16(text, true);
  }
  return text;
}

// Text between the program (Windows-874) and a line of the file.
std::string toLine(const Profile& p, std::string_view cp874) {
  return p.enc == Encoding::Ansi ? std::string(cp874) : xb::toUtf8(cp874);
}
xb::Bytes fromLine(const Profile& p, std::string_view line) {
  return p.enc == Encoding::Ansi ? xb::Bytes(line) : xb::fromUtf8(line);
}

Profile readProfile(const std::string& path) {
  std::string data;
  readFile(path, data);
  return parse(data);
}

// Blanks around names and values: besides spaces and tabs, the vertical tab,
// the form feed and the end-of-file character ^Z that DOS editors leave.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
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
  const Profile p = readProfile(xb::resolvePath(name_));
  const std::vector<std::string>& lines = p.lines;
  long at = findKey(lines, findSection(lines, section), key);
  if (at < 0) return std::nullopt;
  std::string_view k, v;
  keyOf(lines[size_t(at)], k, v);
  v = trimmed(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return fromLine(p, v).substr(0, kMaxValue);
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
  Profile p = parse(before);
  std::vector<std::string>& lines = p.lines;
  std::string entry = toLine(p, key) + "=" + toLine(p, value);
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
    // A DOS editor's end-of-file mark stays behind everything.
    size_t end = lines.size();
    while (end > 0 && trimmed(lines[end - 1]).empty() &&
           lines[end - 1].find('\x1a') != std::string::npos)
      --end;
    lines.insert(lines.begin() + long(end), {"[" + toLine(p, section) + "]", entry});
  }
  std::string data = encode(p);
  // Start-up writes back most keys unchanged: a file that would come out the
  // same is left alone (it may sit on a slow network folder).
  if (data == before) return true;
  return writeAll(path, data);
}

}  // namespace app
