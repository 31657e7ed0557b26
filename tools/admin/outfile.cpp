/*
 * Writes a named output file through a hidden temporary file in the same folder. The constructor
 * checks the target and creates the temporary file, the writer fills temp(), and commit() checks
 * the target again and renames the temporary file over it. An empty temp_ marks a constructor that
 * failed. The destructor removes the temporary file unless commit() succeeded.
 */
#include "outfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace admin {

namespace {

// "" when `path` is nothing or a regular file, else what it is.
std::string refusal(const std::string& path) {
  // lstat looks at a link itself. A missing target is allowed; any other failure is reported with
  // its errno text.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return path + ": " + std::strerror(errno);
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) {
    // A link to a regular file is replaced by the file (the link goes).
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {};
  }
  const char* what = S_ISDIR(st.st_mode)                            ? "a folder"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)   ? "a device"
                     : S_ISFIFO(st.st_mode)                         ? "a pipe"
                     : S_ISSOCK(st.st_mode)                         ? "a socket"
                                                                    : "not a regular file";
  return path + " is " + what + ", not a file to write";
}

}  // namespace

OutFile::OutFile(const std::string& target) : target_(target) {
  error_ = refusal(target_);
  if (!error_.empty()) return;
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // For "out/r.pdf" the template is "out/.r.pdf.XXXXXX". Staying in the target's folder keeps the
  // rename on one file system.
  std::string tmpl = dir + "." + name + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    error_ = target_ + " could not be written: " + std::strerror(errno);
    return;
  }
  // The mode a file created by the writer would have had.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  temp_ = tmpl;
}

OutFile::~OutFile() {
  if (!committed_ && !temp_.empty()) {
    ::unlink(temp_.c_str());
  }
}

bool OutFile::written() const {
  struct stat st {};
  return !temp_.empty() && ::stat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool OutFile::commit() {
  if (temp_.empty()) return false;
  // The check is repeated because the target may have changed since the constructor ran.
  error_ = refusal(target_);
  if (error_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = target_ + ": " + std::strerror(errno);
  if (!error_.empty()) return false;
  committed_ = true;
  return true;
}

}  // namespace admin
