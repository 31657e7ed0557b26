#include "config/tini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "xbase/os.h"
#include "xbase/text.h"

namespace config {

namespace {

constexpr size_t kMaxValue = 1023;  // the private-profile functions read no more

// A descriptor closed on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Opens without blocking and without making a terminal ours: a name that turns
// out to be a FIFO or a device between the stat and the open costs nothing.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Takes the lock of the whole file, waiting for its holder. A file system
// without locks (a share mounted without them) is used unlocked: the file is
// still replaced in one step. False on any other failure.
bool lockWhole(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno == EINTR) continue;
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
  }
}

// The whole file from an open descriptor; false on a read error or when it
// holds more than the limit.
bool readFd(int fd, std::string& data) {
  data.clear();
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buf, size_t(n));
    if (data.size() > kMaxSettingsFile) return false;
  }
}

bool writeFd(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    ssize_t n = at >= 0 ? ::pwrite(fd, data.data(), data.size(), at) : ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
    if (at >= 0) at += n;
  }
  return true;
}

// Flushes a file; a memory file system has nothing to flush.
bool flush(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS; }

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

// Puts `data` in the place of the locked file `fd` (whose stat is `st`): a new
// file beside it with the same owner, group and mode, flushed and renamed over
// it. When this account may not hand the owner or group on, or the folder
// takes no new file, the file is rewritten in place (still under the lock).
bool replaceLocked(const std::string& path, int fd, const struct stat& st, const std::string& data) {
  std::string tmp = path + ".XXXXXX";
  const int t = ::mkstemp(tmp.data());
  if (t >= 0) {
    Fd guard(t);
    struct stat ts;
    bool ok = ::fstat(t, &ts) == 0;
    if (ok && (ts.st_uid != st.st_uid || ts.st_gid != st.st_gid))
      ok = ::fchown(t, st.st_uid, st.st_gid) == 0;
    ok = ok && ::fchmod(t, st.st_mode & 07777) == 0 && writeFd(t, data, -1) && flush(t);
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
  }
  if (!writeFd(fd, data, 0) || ::ftruncate(fd, off_t(data.size())) != 0) return false;
  return flush(fd);
}

// Lines of the first section of each name, by upper-case name, and the line
// of the first occurrence of each key in it.
using Index = std::unordered_map<std::string, std::unordered_map<std::string, size_t>>;

Index buildIndex(const std::vector<std::string>& lines) {
  Index idx;
  std::unordered_map<std::string, size_t>* current = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = sectionOf(lines[i])) {
      auto [it, fresh] = idx.try_emplace(xb::upper(*name));
      current = fresh ? &it->second : nullptr;  // a repeated section counts for nothing
      continue;
    }
    std::string_view k, v;
    if (current && keyOf(lines[i], k, v)) current->try_emplace(xb::upper(k), i);
  }
  return idx;
}

// Applies one write to the lines of a profile.
void apply(Profile& p, std::string_view section, std::string_view key, std::string_view value) {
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
}

// The real file behind a symbolic link, so that a write replaces the file and
// not the link.
std::string target(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

}  // namespace

std::string TIni::path() const { return xb::resolvePath(name_); }

void TIni::adopt(std::string_view data) const {
  Profile p = parse(data);
  lines_ = std::move(p.lines);
  encoding_ = int(p.enc);
  index_ = buildIndex(lines_);
}

void TIni::stamp(const struct stat& st) const {
  stamp_[0] = st.st_dev;
  stamp_[1] = st.st_ino;
  stamp_[2] = std::uint64_t(st.st_size);
  stamp_[3] = std::uint64_t(st.st_mtim.tv_sec);
  stamp_[4] = std::uint64_t(st.st_mtim.tv_nsec);
}

bool TIni::sameStamp(const struct stat& st) const {
  return stamp_[0] == st.st_dev && stamp_[1] == st.st_ino && stamp_[2] == std::uint64_t(st.st_size) &&
         stamp_[3] == std::uint64_t(st.st_mtim.tv_sec) && stamp_[4] == std::uint64_t(st.st_mtim.tv_nsec);
}

void TIni::load() const {
  const std::string file = path();
  struct stat st;
  const bool there = ::stat(file.c_str(), &st) == 0;
  if (loaded_ && (there ? state_ == State::Ok && sameStamp(st) : state_ == State::Missing)) return;
  loaded_ = true;
  lines_.clear();
  index_.clear();
  if (!there) {
    errno_ = errno;
    state_ = errno == ENOENT ? State::Missing : State::Unreadable;
    return;
  }
  // Checked before opening: opening a device may act on it.
  if (!S_ISREG(st.st_mode)) {
    state_ = State::NotFile;
    return;
  }
  if (std::uintmax_t(st.st_size) > kMaxSettingsFile) {
    state_ = State::TooLarge;
    return;
  }
  Fd f(::open(file.c_str(), O_RDONLY | kOpenFlags));
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    errno_ = errno;
    state_ = State::Unreadable;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    state_ = State::NotFile;
    return;
  }
  std::string data;
  if (!lockWhole(f.fd, F_RDLCK) || !readFd(f.fd, data)) {
    errno_ = errno;
    state_ = data.size() > kMaxSettingsFile ? State::TooLarge : State::Unreadable;
    return;
  }
  state_ = State::Ok;
  stamp(st);
  adopt(data);
}

TIni::State TIni::state() const {
  load();
  return state_;
}

std::optional<xb::Bytes> TIni::Read(std::string_view section, std::string_view key) const {
  load();
  auto s = index_.find(xb::upper(section));
  if (s == index_.end()) return std::nullopt;
  auto k = s->second.find(xb::upper(key));
  if (k == s->second.end()) return std::nullopt;
  std::string_view name, v;
  keyOf(lines_[k->second], name, v);
  v = trimmed(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  Profile p;
  p.enc = Encoding(encoding_);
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
  return Set({Entry{std::string(section), std::string(key), std::string(value)}});
}

bool TIni::Set(const std::vector<Entry>& entries) {
  const std::string file = target(path());
  // Another writer may replace the file while this one waits for its lock:
  // then the lock is on a file that is no longer there, and it starts over.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    struct stat st;
    const bool existed = ::stat(file.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return false;  // a folder or a device stays
    if (!existed && errno != ENOENT) return false;
    // A missing file is created empty, so that every writer locks the same one.
    Fd f(::open(file.c_str(), O_RDWR | kOpenFlags | (existed ? 0 : O_CREAT | O_EXCL), 0666));
    if (f.fd < 0) {
      if (!existed && errno == EEXIST) continue;  // another writer made it first
      return false;                               // no right to write it, or no folder
    }
    if (!existed) xb::shareWithFolderGroup(f.fd, file);  // the operators' group, whatever the umask
    struct stat locked, now;
    if (!lockWhole(f.fd, F_WRLCK) || ::fstat(f.fd, &locked) != 0 || !S_ISREG(locked.st_mode))
      return false;
    if (::stat(file.c_str(), &now) != 0 || now.st_ino != locked.st_ino || now.st_dev != locked.st_dev)
      continue;
    std::string before;
    if (!readFd(f.fd, before)) return false;  // unreadable or too large: never written over
    Profile p = parse(before);
    for (const Entry& e : entries) apply(p, e.section, e.key, e.value);
    std::string data = encode(p);
    // Start-up writes back most keys unchanged: a file that would come out the
    // same is left alone (it may sit on a slow network folder).
    bool ok = data == before || replaceLocked(file, f.fd, locked, data);
    if (!ok && !existed) ::unlink(file.c_str());  // the empty file made above
    if (ok && ::stat(file.c_str(), &now) == 0) {
      loaded_ = true;
      state_ = State::Ok;
      stamp(now);
      adopt(data);
    }
    return ok;
  }
  return false;
}

}  // namespace config
