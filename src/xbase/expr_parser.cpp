// The parser: tokens to tree, by recursive descent over the xBase precedence
// levels, loosest first:
//
//   :=                      assignment (right to left)
//   .OR.
//   .AND.
//   .NOT.  !                (prefix)
//   = == != <> # < <= > >= $
//   + -
//   * / %
//   ** ^                    (left to right)
//   + -                     (unary)
//   x[i]  f(...)  A->B  (...)  {...}  literals
#include <algorithm>

#include "xbase/expr_int.h"

namespace xb::detail {

namespace {

// Builds the expression tree from the tokens by recursive descent, one method per precedence
// level, each calling the next tighter level for its operands and looping to fold left-associative
// operators. i_ is the cursor into toks_, and next() never moves past the final End, so reading
// past the end keeps seeing End. Two guards bound depth: Nest counts the active recursive calls,
// and checked() rejects any node whose subtree height exceeds kMaxNesting, which catches long
// left-folded chains that never recurse. Both report the same syntax error as malformed text.
constexpr int kMaxNesting = 200;  // parser recursion and tree height

class Parser {
 public:
  Parser(std::string_view text) : text_(text), toks_(tokenize(text)) {}

  NodePtr parseAll() {
    NodePtr n = parseAssign();
    // Without this check trailing tokens, as in "1 2", would be dropped after the first complete
    // expression.
    if (peek().kind != Tok::End) fail(peek().pos, "unexpected symbol");
    return n;
  }

 private:
  struct Nest {
    // A scope guard: nest_ rises on entry to a guarded parse method and falls when it returns, so
    // nest_ counts the guarded calls in progress.
    Nest(Parser& p, int pos) : p(p) {
      if (++p.nest_ > kMaxNesting) p.fail(pos, "expression too complex");
    }
    ~Nest() { --p.nest_; }
    Parser& p;
  };

  const Token& peek() const { return toks_[i_]; }
  // Returns the current token and advances, except at the last token (End), which it keeps
  // returning.
  const Token& next() { return toks_[i_ < toks_.size() - 1 ? i_++ : i_]; }
  bool accept(Tok k) {
    if (peek().kind != k) return false;
    next();
    return true;
  }
  void expect(Tok k, const char* what) {
    if (!accept(k)) fail(peek().pos, std::string("expected ") + what);
  }

  [[noreturn]] void fail(int pos, const std::string& what) const {
    Error e(EG_SYNTAX, "Syntax error: " + what + " at position " + std::to_string(pos + 1),
            std::string(text_));
    e.position = pos;
    throw e;
  }

  NodePtr checked(NodePtr n) {
    if (n->depth > kMaxNesting) fail(n->pos, "expression too complex");
    return n;
  }

  NodePtr parseAssign() {
    // Each parseAssign is counted because parentheses, indexes, arguments and the right side of :=
    // all recurse through it.
    Nest guard(*this, peek().pos);
    NodePtr left = parseOr();
    if (peek().kind == Tok::Assign) {
      int pos = next().pos;
      // The target is checked before the right side is parsed, so the error points at the ':='.
      if (!isAssignable(*left)) fail(pos, "cannot assign to this");
      // Recursing here makes := right-associative: a := b := 1 assigns 1 to b, then that value to
      // a.
      NodePtr right = parseAssign();
      return checked(makeAssign(pos, std::move(left), std::move(right)));
    }
    return left;
  }

  NodePtr parseOr() {
    NodePtr left = parseAnd();
    // The loop folds to the left: a .OR. b .OR. c becomes (a .OR. b) .OR. c, so the tree grows
    // taller with each operand without recursing, which is why checked() is applied.
    while (peek().kind == Tok::Or) {
      int pos = next().pos;
      left = checked(makeBinary(pos, Tok::Or, std::move(left), parseAnd()));
    }
    return left;
  }

  NodePtr parseAnd() {
    NodePtr left = parseNot();
    while (peek().kind == Tok::And) {
      int pos = next().pos;
      left = checked(makeBinary(pos, Tok::And, std::move(left), parseNot()));
    }
    return left;
  }

  NodePtr parseNot() {
    // .NOT. binds looser than the relations, so .NOT. a = b negates the whole comparison;
    // recursing allows .NOT. .NOT. x.
    if (peek().kind == Tok::Not) {
      int pos = next().pos;
      Nest guard(*this, pos);
      return checked(makeUnary(pos, Tok::Not, parseNot()));
    }
    return parseRelation();
  }

  static bool isRelation(Tok k) {
    switch (k) {
      case Tok::Eq: case Tok::ExactEq: case Tok::NotEq: case Tok::Less: case Tok::LessEq:
      case Tok::Greater: case Tok::GreaterEq: case Tok::Contains:
        return true;
      default:
        return false;
    }
  }

  NodePtr parseRelation() {
    NodePtr left = parseAdditive();
    while (isRelation(peek().kind)) {
      // The reference stays valid because toks_ is never changed after construction.
      const Token& op = next();
      left = checked(makeBinary(op.pos, op.kind, std::move(left), parseAdditive()));
    }
    return left;
  }

  NodePtr parseAdditive() {
    NodePtr left = parseMultiplicative();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const Token& op = next();
      left = checked(makeBinary(op.pos, op.kind, std::move(left), parseMultiplicative()));
    }
    return left;
  }

  NodePtr parseMultiplicative() {
    NodePtr left = parsePower();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
      const Token& op = next();
      left = checked(makeBinary(op.pos, op.kind, std::move(left), parsePower()));
    }
    return left;
  }

  NodePtr parsePower() {
    NodePtr left = parseUnary();
    // Power folds left and its operands are unary, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64, and -2 ^ 2 is
    // (-2) ^ 2 = 4.
    while (peek().kind == Tok::Power) {
      int pos = next().pos;
      left = checked(makeBinary(pos, Tok::Power, std::move(left), parseUnary()));
    }
    return left;
  }

  NodePtr parseUnary() {
    if (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const Token& op = next();
      Nest guard(*this, op.pos);
      return checked(makeUnary(op.pos, op.kind, parseUnary()));
    }
    return parsePostfix();
  }

  NodePtr parsePostfix() {
    NodePtr n = parsePrimary();
    while (peek().kind == Tok::LBracket) {
      next();
      // a[i, j] is a[i][j]
      do {
        int pos = peek().pos;
        // Each index is a full expression, and a[1, 2] nests as an index of an index, the same
        // tree as a[1][2].
        n = checked(makeIndex(pos, std::move(n), parseAssign()));
      } while (accept(Tok::Comma));
      expect(Tok::RBracket, "']'");
    }
    return n;
  }

  // Comma-separated expressions up to `close`; an empty place is a null node
  // when `allowEmpty` (omitted function arguments).
  std::vector<NodePtr> parseList(Tok close, const char* closeName, bool allowEmpty) {
    std::vector<NodePtr> items;
    // A closing token at once gives an empty list: f() has no arguments and {} is an empty array;
    // the caller rejects "()".
    if (accept(close)) return items;
    for (;;) {
      // With allowEmpty, f(, 2) yields a null node then 2, and f(1, ) yields 1 then a null node.
      if (allowEmpty && (peek().kind == Tok::Comma || peek().kind == close))
        items.push_back(nullptr);
      else
        items.push_back(parseAssign());
      if (accept(Tok::Comma)) continue;
      expect(close, closeName);
      if (allowEmpty && items.size() == 1 && !items[0]) items.clear();
      return items;
    }
  }

  static int maxDepth(const std::vector<NodePtr>& v) {
    int d = 0;
    for (auto& n : v)
      if (n && n->depth > d) d = n->depth;
    return d;
  }

  NodePtr parsePrimary() {
    const Token& t = next();
    switch (t.kind) {
      case Tok::Number: {
        // A literal prints with its decimals as typed; one of ten or more
        // integer digits is as wide as typed (plus a place when it is whole).
        size_t point = t.text.find('.');
        // "12.50" gives dec 2, digits 2 and width -1 (not fixed); "1234567890" gives digits 10,
        // dec 0, width 11; "12345678901.5" gives digits 11, dec 1, width 13.
        int dec = point == std::string_view::npos ? 0 : int(t.text.size() - point - 1);
        int digits = int(std::min(point, t.text.size()));
        int width = digits < 10 ? -1 : digits + (dec == 0 ? 1 : dec + 1);
        return makeConst(t.pos, Value::number(readNumber(t.text), width, dec));
      }
      case Tok::String:
        return makeConst(t.pos, Value::text(Bytes(t.text)));
      case Tok::True:
        return makeConst(t.pos, Value::logical(true));
      case Tok::False:
        return makeConst(t.pos, Value::logical(false));
      case Tok::LParen: {
        Nest guard(*this, t.pos);
        std::vector<NodePtr> items = parseList(Tok::RParen, "')'", false);
        if (items.empty()) fail(t.pos, "empty parentheses");
        // One parenthesized expression is returned itself, without a list node, so (a) stays
        // assignable when a is.
        if (items.size() == 1) return std::move(items[0]);
        return checked(makeList(t.pos, std::move(items)));
      }
      case Tok::LBrace: {
        Nest guard(*this, t.pos);
        return checked(makeArray(t.pos, parseList(Tok::RBrace, "'}'", false)));
      }
      case Tok::Ident:
        return parseName(t);
      case Tok::End:
        // fail never returns, so these cases need no return statement.
        fail(t.pos, "unexpected end of expression");
      default:
        fail(t.pos, "unexpected symbol");
    }
  }

  NodePtr parseName(const Token& t) {
    Bytes name = upper(t.text);
    // A name followed by '(' is a call, with omitted arguments allowed.
    if (peek().kind == Tok::LParen) {
      next();
      Nest guard(*this, t.pos);
      std::vector<NodePtr> args = parseList(Tok::RParen, "')'", true);
      return checked(makeCall(t.pos, std::move(name), std::move(args)));
    }
    if (peek().kind == Tok::Arrow) {
      next();
      // When "->" ends the text, next() yields End, which fails here as a missing field name.
      const Token& f = next();
      if (f.kind != Tok::Ident) fail(f.pos, "expected a field name after '->'");
      Bytes field = upper(f.text);
      // M and MEMVAR name a variable, FIELD and _FIELD the current table; any other name before
      // "->" is taken as a table alias.
      if (name == "M" || name == "MEMVAR")
        return makeName(t.pos, NameKind::Memvar, {}, std::move(field));
      if (name == "FIELD" || name == "_FIELD")
        return makeName(t.pos, NameKind::Field, {}, std::move(field));
      return makeName(t.pos, NameKind::Aliased, std::move(name), std::move(field));
    }
    return makeName(t.pos, NameKind::Bare, {}, std::move(name));
  }

  std::string_view text_;
  std::vector<Token> toks_;
  size_t i_ = 0;
  int nest_ = 0;
};

}  // namespace

// Tokenizing happens in the constructor, so a lexical error is thrown before any parsing starts.
NodePtr parse(std::string_view text) { return Parser(text).parseAll(); }

}  // namespace xb::detail
