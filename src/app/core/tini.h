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
#include <optional>
#include <string>
#include <string_view>

#include "xbase/text.h"

namespace app {

class TIni {
 public:
  explicit TIni(std::string fileName) : name_(std::move(fileName)) {}

  // The value of a key, or `dflt` when the key is missing. When the text read
  // equals the default (always so for a missing key) the default is written
  // into the file under the key: the first start writes every key.
  xb::Bytes Get(std::string_view section, std::string_view key, std::string_view dflt);

  // Writes a value; a number goes in its shortest decimal form (640 -> "640").
  // False when the file could not be written (nothing is reported otherwise).
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool Set(std::string_view section, std::string_view key, double value);

  // The value without write-back; nullopt when the key is missing.
  std::optional<xb::Bytes> Read(std::string_view section, std::string_view key) const;

  const std::string& fileName() const { return name_; }

 private:
  std::string name_;
};

}  // namespace app
