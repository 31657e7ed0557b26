// The platform layer on Linux: path mapping, files, flock and open-file-
// description byte-range locks, fdatasync.
#include "xbase/os.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "xbase/error.h"
#include "xbase/text.h"

namespace xb {

namespace {

// The entry of `dir` whose name equals `name` regardless of case; an exact
// match wins over other spellings so that "A" and "a" side by side stay apart.
std::string matchEntry(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  struct stat st;
  std::string exact = (dir.empty() ? "" : (dir == "/" ? "/" : dir + "/")) + name;
  if (::lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string hit = name;
  while (struct dirent* e = ::readdir(d)) {
    if (iequals(e->d_name, name)) {
      hit = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return hit;
}

}  // namespace

std::string resolvePath(std::string_view in) {
  std::string p(in);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string root;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    char var[] = "KALMO_DRIVE_X";
    var[12] = upperChar(p[0]);
    const char* mapped = std::getenv(var);
    root = mapped && *mapped ? mapped : "/";
    p.erase(0, 2);
    if (!p.empty() && p[0] != '/') p.insert(p.begin(), '/');
  } else if (!p.empty() && p[0] == '/') {
    root = "/";
  }
  // Walk the components, matching each one against its folder.
  std::string out = root;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  size_t i = 0;
  bool first = true;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string dir = out.empty() ? std::string() : out;
    std::string name = matchEntry(dir, comp);
    if (out.empty())
      out = name;
    else if (out == "/")
      out += name;
    else
      out += "/" + name;
    first = false;
  }
  if (first && out.empty()) out = ".";
  return out;
}

FolderState checkWorkFolder(const std::string& resolvedPath) {
  struct stat st;
  if (resolvedPath.empty() || ::stat(resolvedPath.c_str(), &st) != 0) return FolderState::Missing;
  if (!S_ISDIR(st.st_mode)) return FolderState::NotFolder;
  char buf[PATH_MAX];
  const std::string real = ::realpath(resolvedPath.c_str(), buf) ? buf : resolvedPath;
  // Folders of the system itself, with everything below them...
  static const char* const kSystem[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                        "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr"};
  // (but the shared-memory file system under /dev is a scratch space like /tmp)
  auto under = [&real](const char* s) {
    const size_t n = std::strlen(s);
    return real.compare(0, n, s) == 0 && (real.size() == n || real[n] == '/');
  };
  if (!under("/dev/shm"))
    for (const char* s : kSystem)
      if (under(s)) return FolderState::Unsafe;
  // ...and the folders that hold everyone's homes, mounts or services.
  static const char* const kShared[] = {"/",    "/home", "/root", "/var", "/srv",
                                        "/mnt", "/media", "/opt", "/tmp", "/dev/shm"};
  for (const char* s : kShared)
    if (real == s) return FolderState::Unsafe;
  if (::access(resolvedPath.c_str(), W_OK | X_OK) != 0) return FolderState::NotWritable;
  return FolderState::Ok;
}

bool fileExists(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void removeFile(std::string_view path) { ::unlink(resolvePath(path).c_str()); }

namespace {

std::string folderOf(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // "a/b/" is b in a
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder of a site: setgid, or writable by its group (but not one for
// everybody, such as /tmp, whose group means nothing).
bool sharedMode(mode_t m) {
  return S_ISDIR(m) && ((m & S_ISGID) || ((m & S_IWGRP) && !(m & S_IWOTH)));
}

// What a new entry of a shared folder should be, from what it is now.
void share(const struct stat& dir, const struct stat& st, int fd, const char* path) {
  if (st.st_gid != dir.st_gid) {
    // Allowed when this account owns the entry and is a member of the group
    // (or is root); a non-member keeps its own group.
    if (fd >= 0)
      (void)!::fchown(fd, uid_t(-1), dir.st_gid);
    else
      (void)!::lchown(path, uid_t(-1), dir.st_gid);
  }
  mode_t want = (st.st_mode & 07777) | S_IRGRP | S_IWGRP;
  if (S_ISDIR(st.st_mode)) want |= S_IXGRP | S_ISGID;
  // A change of group may have cleared the setgid bit; set the mode after it.
  if (fd >= 0)
    (void)!::fchmod(fd, want);
  else if (!S_ISLNK(st.st_mode))
    (void)!::chmod(path, want);
}

}  // namespace

bool sharedFolder(const std::string& folder) {
  struct stat d;
  return ::stat(folder.c_str(), &d) == 0 && sharedMode(d.st_mode);
}

void shareWithFolderGroup(int fd, const std::string& path) {
  struct stat dir, st;
  if (::stat(folderOf(path).c_str(), &dir) != 0 || !sharedMode(dir.st_mode)) return;
  if (::fstat(fd, &st) != 0) return;
  share(dir, st, fd, path.c_str());
}

void shareWithFolderGroup(const std::string& path) {
  struct stat dir, st;
  if (::stat(folderOf(path).c_str(), &dir) != 0 || !sharedMode(dir.st_mode)) return;
  if (::lstat(path.c_str(), &st) != 0) return;
  share(dir, st, -1, path.c_str());
}

int createFile(const std::string& path, bool exclusive) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0666);
  if (fd < 0) return -errno;
  shareWithFolderGroup(fd, path);
  return fd;
}

int makeFolder(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string up = folderOf(path);
  if (up != path && up != "." && up != "/")
    if (int err = makeFolder(up)) return err;
  if (::mkdir(path.c_str(), 0777) != 0) return errno == EEXIST ? 0 : errno;
  shareWithFolderGroup(path);
  return 0;
}

OsFile::~OsFile() { close(); }

OsFile& OsFile::operator=(OsFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    memory_ = o.memory_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

int OsFile::open(const std::string& path, bool write) {
  close();
  // Opened without blocking: a FIFO or a device under a table's name would
  // otherwise hold the open until a writer comes. Anything but a regular file
  // is refused, and reads on the file itself never wait.
  int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENXIO ? EISDIR : errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  path_ = path;
  noteFileSystem();
  return 0;
}

int OsFile::create(const std::string& path) {
  close();
  int fd = createFile(path);
  if (fd < 0) return -fd;
  fd_ = fd;
  path_ = path;
  noteFileSystem();
  return 0;
}

void OsFile::noteFileSystem() {
  struct statfs fs;
  memory_ = ::fstatfs(fd_, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

void OsFile::close() {
  if (fd_ >= 0) ::close(fd_);  // drops its flock and OFD locks with it
  fd_ = -1;
}

size_t OsFile::read(uint64_t off, void* buf, size_t n) const {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off_t(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      Error e(EG_READ, "read error", path_, "DBFNTX", 0, errno);
      e.fileName = path_;
      throw e;
    }
    if (r == 0) break;
    done += size_t(r);
  }
  return done;
}

void OsFile::write(uint64_t off, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, off_t(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      Error e(EG_WRITE, "write error", path_, "DBFNTX", 0, errno);
      e.fileName = path_;
      throw e;
    }
    done += size_t(r);
  }
}

uint64_t OsFile::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

void OsFile::truncate(uint64_t size) {
  if (::ftruncate(fd_, off_t(size)) != 0) {
    Error e(EG_WRITE, "cannot set the file size", path_, "DBFNTX", 0, errno);
    e.fileName = path_;
    throw e;
  }
}

void OsFile::sync() {
  if (fd_ < 0 || memory_) return;
  while (::fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;  // a file that cannot be flushed: nothing to keep
    Error e(EG_WRITE, "cannot flush the file to disk", path_, "DBFNTX", 0, errno);
    e.fileName = path_;
    throw e;
  }
}

bool OsFile::shareLock(bool exclusive) {
  for (;;) {
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool OsFile::lockRange(uint64_t off, uint64_t len, bool write, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = short(write ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(off);
  fl.l_len = off_t(len);
  for (;;) {
    if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    // A lock the system cannot take at all (no lock support on the folder)
    // must not pass silently for a granted one.
    Error e(EG_LOCK, "cannot lock", path_, "DBFNTX", 0, errno);
    e.fileName = path_;
    throw e;
  }
}

void OsFile::unlockRange(uint64_t off, uint64_t len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(off);
  fl.l_len = off_t(len);
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

void FileMap::map(const OsFile& f) {
  unmap();
  uint64_t n = f.size();
  if (n == 0 || !f.isOpen()) return;
  void* p = ::mmap(nullptr, size_t(n), PROT_READ, MAP_SHARED, f.fd(), 0);
  if (p == MAP_FAILED) return;
  data_ = static_cast<const char*>(p);
  size_ = size_t(n);
}

void FileMap::unmap() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

void FileMap::release(uint64_t off, size_t len) const {
  if (!data_) return;
  uint64_t pg = uint64_t(::sysconf(_SC_PAGESIZE));
  uint64_t a = (off + pg - 1) / pg * pg, b = std::min<uint64_t>(off + len, size_) / pg * pg;
  if (b > a) ::madvise(const_cast<char*>(data_) + a, size_t(b - a), MADV_DONTNEED);
}

BigBuffer::BigBuffer(size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw Error(EG_CREATE, "out of memory", std::to_string(bytes) + " bytes", "DBFNTX");
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  data_ = static_cast<char*>(p);
}

BigBuffer::~BigBuffer() {
  if (data_) ::munmap(data_, size_);
}

namespace {

void syncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

void removeFileDurably(const std::string& path) {
  if (::unlink(path.c_str()) == 0) syncFolderOf(path);
}

std::string tempBeside(const std::string& path, const char* tag) {
  return path + tag + std::to_string(::getpid());
}

namespace {

// Removes the files of `stale` whose writer no longer runs.
void removeUnlocked(const std::vector<std::string>& stale) {
  for (const std::string& f : stale) {
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Locked: its writer still runs. Removed while we hold the lock, so a
    // writer cannot take it up again in between.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(f.c_str());
    ::close(fd);
  }
}

// The tag and process id that tempBeside puts after a name: the length of
// that tail of n, 0 when n does not end so.
size_t tempTail(std::string_view n) {
  size_t d = n.size();
  while (d > 0 && n[d - 1] >= '0' && n[d - 1] <= '9') --d;
  if (d == n.size()) return 0;
  for (std::string_view tag : {std::string_view(".pack.tmp"), std::string_view(".tmp")})
    if (d >= tag.size() && n.substr(d - tag.size(), tag.size()) == tag) return n.size() - (d - tag.size());
  return 0;
}

}  // namespace

void removeStaleTemps(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() <= base.size() || n.substr(0, base.size()) != base) continue;
    std::string_view rest = n.substr(base.size());
    for (std::string_view tag : {std::string_view(".pack.tmp"), std::string_view(".tmp")}) {
      if (rest.substr(0, tag.size()) != tag) continue;
      std::string_view pid = rest.substr(tag.size());
      if (std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
        stale.push_back(dir + "/" + std::string(n));
      break;
    }
  }
  ::closedir(d);
  removeUnlocked(stale);
}

void removeStaleTempsIn(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    const size_t tail = tempTail(n);
    if (tail > 0 && tail < n.size()) stale.push_back(dir + (dir.back() == '/' ? "" : "/") + std::string(n));
  }
  ::closedir(d);
  removeUnlocked(stale);
}

FileAccess fileAccess(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, unsigned(st.st_gid), unsigned(st.st_mode & 0666)};
}

void restoreAccess(const std::string& path, const FileAccess& was) {
  struct stat now;
  if (!was.known || ::stat(path.c_str(), &now) != 0) return;
  if (now.st_gid != gid_t(was.gid)) (void)!::chown(path.c_str(), uid_t(-1), gid_t(was.gid));
  const mode_t want = (now.st_mode | mode_t(was.mode)) & 0666;
  if ((now.st_mode & 07777) != want) (void)!::chmod(path.c_str(), want);
}

void replaceFile(const std::string& from, const std::string& to) {
  // The new file takes on the access of the one it replaces (a reader outside
  // the group keeps reading a packed table, whatever the umask of the
  // operator who packed it), plus what its folder gives the group.
  restoreAccess(from, fileAccess(to));
  if (::rename(from.c_str(), to.c_str()) != 0) {
    Error e(EG_WRITE, "cannot replace the file", to, "DBFNTX", 0, errno);
    e.fileName = to;
    throw e;
  }
  std::string dir = to;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace xb
