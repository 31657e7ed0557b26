#pragma once
// Application-wide variables: named, process-wide values that every operation and
// every expression reads and assigns by name. Names are case-insensitive.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace xb {

class Publics {
 public:
  Value* find(std::string_view name);  // nullptr when there is no such variable
  const Value* find(std::string_view name) const;
  Value get(std::string_view name) const;  // nil when there is no such variable
  void set(std::string_view name, Value v);  // creates the variable when needed
  void erase(std::string_view name);
  void clear() { vars_.clear(); }
  std::vector<std::string> names() const;  // upper-case names, sorted

  // Convenience for the common types.
  Bytes text(std::string_view name) const;  // "" unless a text
  double number(std::string_view name) const;  // 0 unless a number
  void setText(std::string_view name, Bytes s) { set(name, Value::text(std::move(s))); }
  void setNumber(std::string_view name, double n) { set(name, Value::number(n)); }

 private:
  std::map<std::string, Value, std::less<>> vars_;  // key: upper-case name
};

// The process-wide set.
Publics& publics();

}  // namespace xb
