#pragma once
// Internal: index key expressions. Keys made of this table's fields and
// conversions (FIELD, ALIAS->FIELD, +, DTOS(), STR(n[,w[,d]]), UPPER(),
// LEFT() and SUBSTR() with constants) are built by copying bytes straight
// from the record: a general evaluator is far too slow to key a million
// records. Anything else is left to the expression evaluator.
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace xb {

class Table;

class KeyExpr {
 public:
  // Parses text against the table's fields; alias is the work area's alias
  // (ALIAS->FIELD with another alias is not a fast key).
  void parse(std::string_view text, const Table& t, std::string_view alias);
  bool fast() const { return fast_; }
  char type() const { return type_; }  // C, N, D, L (fast keys only)
  int size() const { return size_; }
  int dec() const { return dec_; }
  // Builds the key of a record (recLen bytes) into out (size() bytes).
  void build(const char* rec, char* out) const;

 private:
  struct Seg {
    enum Kind : uint8_t { Copy, CopyUpper, Str, Num, Logic } kind = Copy;
    uint32_t off = 0, len = 0;  // bytes of the record
    int w = 0, d = 0;           // Str / Num: output width and decimals
    int flen = 0, fdec = 0;     // Str / Num: the field's width and decimals
  };
  bool fast_ = false;
  char type_ = 'C';
  int size_ = 0, dec_ = 0;
  std::vector<Seg> segs_;
  friend struct KeyParser;
};

// The key bytes of a value for a key of this type and size: texts cut or
// blank-filled, dates YYYYMMDD, logicals T/F, numbers zero-filled with the
// key's decimals and, when negative, every digit d replaced by 0x5C - d.
std::string keyFromValue(const Value& v, char type, int size, int dec);
// For a numeric key: the number it holds.
double numberFromKey(std::string_view key);

}  // namespace xb
