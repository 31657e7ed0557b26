#pragma once
// The xBase expression language: compile a text once into a tree, evaluate it
// many times against a context that supplies fields, variables and functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/error.h"
#include "xbase/publics.h"
#include "xbase/value.h"

namespace xb {

// What an expression sees while it is evaluated. The table engine supplies
// fields and its functions (RECNO, EOF, ...); the default resolves variables
// through the process-wide publics(). The evaluator passes every alias, field,
// variable and function name in upper case.
class EvalContext {
 public:
  EvalContext();
  EvalContext(const EvalContext&) = default;
  EvalContext& operator=(const EvalContext&) = default;
  virtual ~EvalContext() = default;

  // ALIAS->FIELD, or a bare FIELD of the current table when alias is empty.
  // Returns false when the alias or field does not exist (the evaluator then
  // tries a variable of that name, or raises an error for ALIAS->FIELD).
  virtual bool getField(std::string_view alias, std::string_view field, Value& out) {
    (void)alias; (void)field; (void)out;
    return false;
  }
  // Fast field access, optional. fieldIndex resolves a field name to a slot
  // (0..65534) once; a compiled expression keeps the slot and reads it with
  // fieldAt on later evaluations, until layoutToken() changes. -1 means "no
  // slot": the evaluator then calls getField every time.
  virtual int fieldIndex(std::string_view alias, std::string_view field) {
    (void)alias; (void)field;
    return -1;
  }
  virtual bool fieldAt(int slot, Value& out) { (void)slot; (void)out; return false; }
  // Whether an alias names an open table; tells EG_NOALIAS from EG_NOFIELD.
  virtual bool hasAlias(std::string_view alias) { (void)alias; return false; }

  // Application-wide variables by name; nullptr when unknown.
  virtual Value* variable(std::string_view name) { return vars().find(name); }
  virtual void assign(std::string_view name, Value v) { vars().set(name, std::move(v)); }
  // Functions the context adds (checked before the registry and the standard
  // library). Returns false when the name is not one of the context's.
  virtual bool callFunction(std::string_view name, std::span<Value> args, Value& out) {
    (void)name; (void)args; (void)out;
    return false;
  }
  virtual Publics& vars() { return publics(); }

  // Identifies this context and the meaning of its field slots; unique across
  // all contexts of the process. Compiled expressions re-resolve their fields
  // when it changes.
  uint64_t layoutToken() const { return token_; }

 protected:
  // Call whenever a slot may change meaning (a table opened, closed, selected).
  void fieldsChanged();

 private:
  uint64_t token_;
};

// A function callable from expressions by name (the system's utilities register
// themselves here: ZERO, XROUND, SPLIT, BAHT, E_SEEK, SELCOLOR, REPLINE, ...).
// Registered names are case-insensitive; registering a name again replaces it.
// The standard functions (STR, SUBSTR, ...) cannot be replaced.
using Function = std::function<Value(EvalContext&, std::span<Value> args)>;
void registerFunction(std::string_view name, Function fn);

// A compiled expression is immutable: one tree may be evaluated from several
// threads at once, each with its own context.
class Expr {
 public:
  virtual ~Expr() = default;
  virtual Value eval(EvalContext& ctx) const = 0;
  // The same into an existing value, reusing its text buffer: the form for hot
  // loops such as building an index key per record.
  virtual void evalInto(EvalContext& ctx, Value& out) const { out = eval(ctx); }
  const std::string& text() const { return text_; }

 protected:
  std::string text_;
};
using ExprPtr = std::shared_ptr<const Expr>;

// Compile errors are Error{EG_SYNTAX} with `position` set.
ExprPtr compile(std::string_view text);
// The same, through a process-wide cache keyed by the text.
ExprPtr compileCached(std::string_view text);
// compileCached(text)->eval(ctx).
Value evaluate(std::string_view text, EvalContext& ctx);

}  // namespace xb
