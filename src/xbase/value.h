#pragma once
// xBase values: text (cp874 bytes), number, date, logical, array, nil.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/text.h"

namespace xb {

class Value;
using Array = std::vector<Value>;
using ArrayPtr = std::shared_ptr<Array>;  // xBase arrays are shared by reference

// A new array of n copies of `fill`. Arrays made here are freed without
// recursion: a value nested a million levels deep (a report that wraps a
// variable in one more array per record) must not exhaust the stack when it
// goes.
ArrayPtr newArray(size_t n = 0);
ArrayPtr newArray(size_t n, const Value& fill);

enum class Type : uint8_t { Nil, Text, Number, Date, Logical, Array };

class Value {
 public:
  Value() = default;
  static Value text(Bytes s) { Value v; v.t_ = Type::Text; v.s_ = std::move(s); return v; }
  // A number keeps the width and decimals of its origin (a field, a literal) when
  // known, as xBase does for STR() and display; -1 when not known.
  static Value number(double n, int width = -1, int dec = -1) {
    Value v; v.setNumber(n, width, dec); return v;
  }
  static Value date(Date d) { Value v; v.t_ = Type::Date; v.dt_ = d; return v; }
  static Value logical(bool b) { Value v; v.t_ = Type::Logical; v.b_ = b; return v; }
  static Value array(ArrayPtr a) { Value v; v.t_ = Type::Array; v.a_ = std::move(a); return v; }
  static Value array(size_t n) { return array(newArray(n)); }

  Type type() const { return t_; }
  bool isNil() const { return t_ == Type::Nil; }
  bool isText() const { return t_ == Type::Text; }
  bool isNumber() const { return t_ == Type::Number; }
  bool isDate() const { return t_ == Type::Date; }
  bool isLogical() const { return t_ == Type::Logical; }
  bool isArray() const { return t_ == Type::Array; }

  // Accessors assume the type was checked; they return a neutral value otherwise.
  const Bytes& str() const { return s_; }
  Bytes& str() { return s_; }
  double num() const { return t_ == Type::Number ? n_ : 0.0; }
  int width() const { return w_; }
  int decimals() const { return d_; }
  Date dateValue() const { return t_ == Type::Date ? dt_ : Date{}; }
  bool boolean() const { return t_ == Type::Logical && b_; }
  const ArrayPtr& arr() const { return a_; }

  // The VALTYPE letter: C, N, D, L, A, U.
  char typeLetter() const;

  // In-place setters for hot paths: they reuse the text buffer's capacity, so a
  // Value evaluated into again and again does not allocate each time.
  void setNil() { t_ = Type::Nil; s_.clear(); a_.reset(); }
  // Hints beyond what any field can hold are capped (width 255, 30 decimals).
  void setNumber(double n, int width = -1, int dec = -1) {
    t_ = Type::Number; n_ = n; s_.clear(); a_.reset();
    w_ = int16_t(width < -1 ? -1 : width > 255 ? 255 : width);
    d_ = int16_t(dec < -1 ? -1 : dec > 30 ? 30 : dec);
  }
  void setDate(Date d) { t_ = Type::Date; dt_ = d; s_.clear(); a_.reset(); }
  void setLogical(bool b) { t_ = Type::Logical; b_ = b; s_.clear(); a_.reset(); }
  // Makes the value an empty text and returns its buffer to fill.
  Bytes& setText() { t_ = Type::Text; s_.clear(); a_.reset(); return s_; }
  void setText(std::string_view s) { setText().assign(s.data(), s.size()); }
  void setArray(ArrayPtr a) { t_ = Type::Array; s_.clear(); a_ = std::move(a); }

 private:
  Type t_ = Type::Nil;
  bool b_ = false;
  int16_t w_ = -1, d_ = -1;
  double n_ = 0;
  Date dt_{};
  Bytes s_;
  ArrayPtr a_;
};

}  // namespace xb
