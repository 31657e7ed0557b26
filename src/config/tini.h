#pragma once
// The settings-file reader and writer, with the rules of the Windows
// private-profile functions:
//  - "[Section]" lines head sections; "key=value" lines follow; section and key
//    names match regardless of letter case; the first occurrence counts.
//  - A value read loses the blanks around it (and one pair of enclosing quotes)
//    and is cut to 1023 characters. Blanks are spaces, tabs, vertical tabs,
//    form feeds and the DOS end-of-file character ^Z.
//  - Lines end with CR LF, LF or a bare CR; they are written with CR LF.
//  - A new key goes after the last line of its section, a new section at the
//    end of the file (before a closing ^Z); the file is created by the first
//    write.
//  - A file in the system's code page keeps its bytes as they are
//    (Windows-874). A file saved as "Unicode" (UTF-16 with its byte-order
//    mark) or as UTF-8 with a byte-order mark is read in that form, its values
//    handed over in Windows-874, and written back in the same form.
// The file name is as the system writes it ("C:\KALMO\KALMO.INI", ".\KALMO.INI"):
// backslashes separate folders and names match regardless of case.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/text.h"

namespace config {

// Hand-edited files get copied about between sites: anything larger than this
// is no settings file (a real one holds a few kilobytes).
inline constexpr std::uintmax_t kMaxSettingsFile = 1024 * 1024;

// The file is read once, when a value is first asked for, and only when it is
// a regular file of at most kMaxSettingsFile bytes: a folder, a FIFO or a
// device is never opened for reading (nothing blocks, nothing is slurped).
//
// Every write takes the file's lock (an exclusive byte-range lock on the
// whole file; readers take a shared one), reads the file afresh, changes it
// and puts a new file with the old one's owner, group and mode into its place
// by a rename, all under the lock: writers of different keys in several
// processes never lose each other's keys, and no reader sees half a file.
// An account that may not hand the owner or group on (an operator writing a
// file another account owns) rewrites the file in place instead, still under
// the lock. A name that exists but is no regular file is never written over.
class TIni {
 public:
  // What the first read found.
  enum class State {
    Ok,          // read
    Missing,     // no such file: every key reads as missing
    Unreadable,  // exists but could not be read (no right, I/O error)
    NotFile,     // a folder, FIFO, device or socket
    TooLarge,    // more than kMaxSettingsFile bytes
  };

  explicit TIni(std::string fileName) : name_(std::move(fileName)) {}

  // The value of a key, or `dflt` when the key is missing. When the text read
  // equals the default (always so for a missing key) the default is written
  // into the file under the key: the first start writes every key.
  xb::Bytes Get(std::string_view section, std::string_view key, std::string_view dflt);

  // Writes a value; a number goes in its shortest decimal form (640 -> "640").
  // False when the file could not be written (nothing is reported otherwise).
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool Set(std::string_view section, std::string_view key, double value);

  // Several keys in one write (one lock, one new file), in the order given.
  struct Entry {
    std::string section, key, value;
  };
  bool Set(const std::vector<Entry>& entries);

  // The value without write-back; nullopt when the key is missing.
  std::optional<xb::Bytes> Read(std::string_view section, std::string_view key) const;

  // The outcome of the first read (made now if none was made yet); the
  // system's error number behind Unreadable.
  State state() const;
  int osError() const { return errno_; }
  // The file name on this platform (after xb::resolvePath).
  std::string path() const;

  const std::string& fileName() const { return name_; }

 private:
  void load() const;
  void adopt(std::string_view data) const;
  void stamp(const struct ::stat& st) const;
  bool sameStamp(const struct ::stat& st) const;

  std::string name_;
  // What was read (or last written), with an index of its sections and keys
  // by upper-case name: every look-up after the one read is a hash probe.
  // The file's identity, size and time of change when it was read: a file
  // changed since (by an editor, another station) is read again.
  mutable bool loaded_ = false;
  mutable std::uint64_t stamp_[5] = {};
  mutable State state_ = State::Missing;
  mutable int errno_ = 0;
  mutable std::vector<std::string> lines_;
  mutable int encoding_ = 0;
  mutable std::unordered_map<std::string, std::unordered_map<std::string, size_t>> index_;
};

}  // namespace config
