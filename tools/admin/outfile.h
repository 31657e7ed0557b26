#pragma once
// An output file named on the command line (a report or ticket PDF, a CSV or
// XLSX export), written so that the name never holds half a file: the writer
// fills a temporary file beside the target, which is renamed over the target
// only when the whole output is written. Only a regular file (or nothing) may
// be replaced: a folder, a device or a pipe at the target is refused before
// anything is written. A run that ends without commit() leaves the target as
// it was and removes the temporary file (the commands turn the error
// handler's quit into a failed run, so that this happens).
#include <string>

namespace admin {

class OutFile {
 public:
  // Checks the target and makes the temporary file; error() says why not.
  explicit OutFile(const std::string& target);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  const std::string& error() const { return error_; }
  // Where the writer writes.
  const std::string& temp() const { return temp_; }
  // Whether the writer left anything in the temporary file.
  bool written() const;
  // Renames the temporary file over the target (checked again); false with
  // error() set when the target became something else meanwhile.
  bool commit();

 private:
  std::string target_, temp_, error_;
  bool committed_ = false;
};

}  // namespace admin
