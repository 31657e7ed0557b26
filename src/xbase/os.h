#pragma once
// The platform layer: file names as the system writes them, files, locks and
// flushing. Every operating-system call of the table engine goes through here.
#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

// Maps a file name as the system writes it to a name this platform can open.
//  - A backslash separates folders like a slash does.
//  - A leading drive letter "X:" is dropped and the rest is taken from "/",
//    unless the environment variable KALMO_DRIVE_X names the folder that
//    stands for that drive (KALMO_DRIVE_C=/srv/kalmo).
//  - Every component is matched against the existing entries of its folder
//    regardless of letter case ("WData.DBF" finds "wdata.dbf"); a component
//    that does not exist keeps the case given, so a new file is created so.
std::string resolvePath(std::string_view path);
bool fileExists(std::string_view path);  // after resolvePath; regular files only
void removeFile(std::string_view path);  // after resolvePath; no error when missing

// Whether a folder can take a program's work files: it exists, is a folder,
// this account may create files in it, and it is no system folder (the root,
// /etc, /usr, /dev, /proc, ... or a folder of all homes or mounts), where
// work files would be made and removed among the system's own.
enum class FolderState { Ok, Missing, NotFolder, NotWritable, Unsafe };
FolderState checkWorkFolder(const std::string& resolvedPath);

// Files and folders a site is made of. A site is shared by the accounts of a
// group of operators: its folders are setgid and group-writable. Whatever Kalmo
// makes in such a folder gets the folder's group and group read and write
// access (a folder also group search and setgid), whatever the umask of the
// account that made it, so that another operator can use it. In a folder the
// group may not write (a private temporary folder, a home folder) the umask
// decides as usual.
//
// createFile is the one place where a file is made: OsFile::create, and with
// it every table, index, work table, backup and rewritten copy of the engine,
// goes through it. Files written by other means (streams, Qt, a library that
// opens its file itself) are given the same access with shareWithFolderGroup
// as soon as they exist; folders are made with makeFolder.
//
// createFile returns a descriptor (O_RDWR, close-on-exec) or -errno.
// `exclusive` fails with EEXIST when the file exists; otherwise an existing
// file is truncated.
int createFile(const std::string& path, bool exclusive = false);
// The folder's group and group access for a file or folder just made (by
// descriptor or by name). Failures are ignored: an account that cannot change
// them leaves them as they were, which was all it could do anyway.
void shareWithFolderGroup(int fd, const std::string& path);
void shareWithFolderGroup(const std::string& path);
// Makes a folder (and any missing folders above it) with shareWithFolderGroup
// applied to each one made. 0, or the errno of the failure; an existing
// folder is not an error.
int makeFolder(const std::string& path);
// True when a group member's access to a file made in `folder` is looked
// after (the folder is setgid or group-writable).
bool sharedFolder(const std::string& folder);

// One open file. Offsets are absolute; short reads return what was read.
// Byte-range locks are open-file-description locks: they belong to this
// object, so two OsFile objects of one process contend like two stations.
class OsFile {
 public:
  OsFile() = default;
  ~OsFile();
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  OsFile(OsFile&& o) noexcept : fd_(o.fd_), memory_(o.memory_), path_(std::move(o.path_)) { o.fd_ = -1; }
  OsFile& operator=(OsFile&& o) noexcept;

  // Both return the errno of a failure, 0 on success.
  int open(const std::string& path, bool write);
  int create(const std::string& path);  // truncates an existing file
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  void setPath(std::string p) { path_ = std::move(p); }  // after a rename
  int fd() const { return fd_; }

  // Both throw xb::Error (EG_READ / EG_WRITE) on an I/O error.
  size_t read(uint64_t off, void* buf, size_t n) const;
  void write(uint64_t off, const void* buf, size_t n);
  uint64_t size() const;
  void truncate(uint64_t size);
  // fdatasync; EG_WRITE when the data cannot be made durable. A file in a
  // memory file system (tmpfs) has nothing to flush and skips the call.
  void sync();

  // Whole-file sharing lock (flock): false when another holder excludes it.
  bool shareLock(bool exclusive);
  // Byte-range lock. wait=false: false at once when another holder conflicts.
  bool lockRange(uint64_t off, uint64_t len, bool write, bool wait);
  void unlockRange(uint64_t off, uint64_t len);

 private:
  void noteFileSystem();  // sets memory_
  int fd_ = -1;
  bool memory_ = false;
  std::string path_;
};

// A read-only shared mapping of a file (what the file held when mapped, and
// every later write through any descriptor: Linux keeps one page cache).
// Used only while a file is open exclusively; bytes past the mapping are read
// with OsFile::read.
class FileMap {
 public:
  FileMap() = default;
  ~FileMap() { unmap(); }
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;
  void map(const OsFile& f);  // the whole file as it is now; nothing on failure
  void unmap();
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  const char* at(uint64_t off, size_t len) const {
    return off + len <= size_ ? data_ + off : nullptr;
  }
  // Drops the pages of a range from this process's memory (the file keeps
  // them; touching them again reads them back): long scans stay small.
  void release(uint64_t off, size_t len) const;

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// A large scratch buffer straight from the system, in huge pages where the
// system offers them (a million keys fault in a few pages, not thousands).
class BigBuffer {
 public:
  explicit BigBuffer(size_t bytes);
  ~BigBuffer();
  BigBuffer(const BigBuffer&) = delete;
  BigBuffer& operator=(const BigBuffer&) = delete;
  char* data() { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Replaces `to` by `from` in one step (rename), then flushes the folder so the
// replacement survives a crash. `from` first gets the group of `to` (where
// this account may give it) and every read and write permission `to` had, so
// that whoever could use the old file can use the new one.
void replaceFile(const std::string& from, const std::string& to);
// The group and permissions of a file, to be given to the new file that takes
// its place when it is not renamed over it (an index removed and built anew).
struct FileAccess {
  bool known = false;
  unsigned gid = 0;
  unsigned mode = 0;
};
FileAccess fileAccess(const std::string& path);
// Adds the permissions of `was` to the file (and its group, where this account
// may give it); nothing when `was` is not known.
void restoreAccess(const std::string& path, const FileAccess& was);

// Removes a file and flushes its folder, so that the removal reaches the disk
// before any later change in that folder. No error when it is missing.
void removeFileDurably(const std::string& path);

// Files written beside `path` before they replace it: path + tag + the
// writer's process id (tags ".tmp" for an index, ".pack.tmp" for a table).
// The writer holds an exclusive flock on the file while it writes, so a file
// whose flock can be taken has lost its writer (killed, or its machine gone).
std::string tempBeside(const std::string& path, const char* tag);
// Removes the files tempBeside(path, ".tmp" or ".pack.tmp") left by writers
// that no longer run; a file still locked by its writer stays.
void removeStaleTemps(const std::string& path);
// The same for every file of a folder (after resolvePath): any name followed
// by such a tag and process id whose writer no longer runs.
void removeStaleTempsIn(const std::string& folder);

}  // namespace xb
