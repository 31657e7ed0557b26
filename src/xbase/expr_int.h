#pragma once
// Inside the expression compiler: tokens, the tree and the function table.
// Only expr*.cpp and functions.cpp include this.
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr.h"

namespace xb::detail {

// ---- Lexer -----------------------------------------------------------------

enum class Tok : uint8_t {
  End,
  Number,     // 12, 12.50, .5
  String,     // "..." or '...'
  Ident,      // NAME
  True,       // .T. .Y.
  False,      // .F. .N.
  And,        // .AND.
  Or,         // .OR.
  Not,        // .NOT. !
  Arrow,      // ->
  Assign,     // :=
  LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma,
  Plus, Minus, Star, Slash, Percent, Power,  // + - * / % ** ^
  Eq, ExactEq, NotEq, Less, LessEq, Greater, GreaterEq, Contains,  // = == != <> # < <= > >= $
};

struct Token {
  Tok kind = Tok::End;
  int pos = 0;            // byte offset in the expression
  std::string_view text;  // identifier, string contents or number digits
};

// Splits the whole text into tokens (ending with Tok::End); throws EG_SYNTAX.
std::vector<Token> tokenize(std::string_view text);

// ---- Functions -------------------------------------------------------------

// A built-in writes its result into `out`; arguments may be consumed (moved from).
using BuiltinFn = void (*)(EvalContext& ctx, std::span<Value> args, Value& out);

struct FunctionEntry {
  std::string name;  // upper case
  BuiltinFn builtin = nullptr;
  Function registered;  // when builtin is null
};

// The entry for a function name (exact, or an abbreviation of at least four
// characters of a standard function); nullptr when none.
const FunctionEntry* findFunction(std::string_view name);

// Argument helpers for built-ins; they throw EG_ARG naming the function.
[[noreturn]] void argError(std::string_view fn);
const Bytes& argText(std::span<Value> a, size_t i, std::string_view fn);
double argNumber(std::span<Value> a, size_t i, std::string_view fn);
double argNumberOr(std::span<Value> a, size_t i, double dflt, std::string_view fn);
Date argDate(std::span<Value> a, size_t i, std::string_view fn);
// A double as an int, clamped; NaN gives 0.
int toInt(double v);
// Texts longer than this are refused (EG_ARG), as xBase refuses strings past 64 KB.
constexpr size_t kMaxText = 65535;
void checkLength(double n, std::string_view fn);

// ---- Tree ------------------------------------------------------------------

struct Node {
  explicit Node(int pos) : pos(pos) {}
  virtual ~Node() = default;
  virtual void eval(EvalContext& ctx, Value& out) const = 0;
  int pos;        // where the node starts in the expression
  int depth = 1;  // height of the subtree (bounded, so evaluation cannot exhaust the stack)
};
using NodePtr = std::unique_ptr<Node>;

enum class NameKind : uint8_t {
  Bare,     // NAME: a field of the current table, else a variable
  Aliased,  // ALIAS->NAME: a field of that table
  Field,    // FIELD->NAME: a field of the current table
  Memvar,   // M->NAME, MEMVAR->NAME: a variable
};

// Node factories (expr_eval.cpp). Names arrive upper-cased.
NodePtr makeConst(int pos, Value v);
NodePtr makeName(int pos, NameKind kind, std::string alias, std::string name);
NodePtr makeUnary(int pos, Tok op, NodePtr a);            // + - .NOT.
NodePtr makeBinary(int pos, Tok op, NodePtr l, NodePtr r);  // arithmetic, relations, .AND. .OR.
NodePtr makeCall(int pos, std::string name, std::vector<NodePtr> args);  // null arg = omitted
NodePtr makeIndex(int pos, NodePtr base, NodePtr index);  // base[index]
NodePtr makeArray(int pos, std::vector<NodePtr> items);   // {a, b, c}
NodePtr makeList(int pos, std::vector<NodePtr> items);    // (a, b, c): the last value
NodePtr makeAssign(int pos, NodePtr target, NodePtr value);  // target := value

// Builds the tree of a whole expression; throws EG_SYNTAX with the position.
NodePtr parse(std::string_view text);

// Whether := may assign to what the node names (a variable, an array element).
bool isAssignable(const Node& n);

}  // namespace xb::detail
