// The evaluator: tree nodes, the operators, compile and the compile cache.
//
// Numbers carry width and decimals hints for STR() and display (see format.h);
// a computed number's width is unknown and prints in 10 or 20 integer places:
//   literal         its digits after the point (12.50 -> 2)
//   field           the field's width and decimals
//   -a              the decimals of a
//   a + b, a - b    the larger decimals of the two
//   a * b           the sum of the decimals
//   a / b, a ** b   SET DECIMALS (2)
//   a % b           0 for two whole operands, else SET DECIMALS
// Unknown decimals print as 0 for a whole number and 2 for a fraction.
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "xbase/expr_int.h"
#include "xbase/format.h"

namespace xb {

namespace {
std::atomic<uint64_t> gNextToken{1};
}

EvalContext::EvalContext() : token_(gNextToken.fetch_add(1, std::memory_order_relaxed)) {}

void EvalContext::fieldsChanged() { token_ = gNextToken.fetch_add(1, std::memory_order_relaxed); }

namespace detail {

namespace {

// Copies a value, reusing the text buffer of `out`.
void copyInto(const Value& v, Value& out) {
  if (v.isText()) out.setText(v.str());
  else out = v;
}

[[noreturn]] void typeError(const char* op) {
  throw Error(EG_DATATYPE, std::string("Argument error: wrong operand type for ") + op);
}

const char* opName(Tok op) {
  switch (op) {
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::Percent: return "%";
    case Tok::Power: return "**";
    case Tok::Eq: return "=";
    case Tok::ExactEq: return "==";
    case Tok::NotEq: return "!=";
    case Tok::Less: return "<";
    case Tok::LessEq: return "<=";
    case Tok::Greater: return ">";
    case Tok::GreaterEq: return ">=";
    case Tok::Contains: return "$";
    case Tok::And: return ".AND.";
    case Tok::Or: return ".OR.";
    case Tok::Not: return ".NOT.";
    default: return "?";
  }
}

// Dates stay within years 1..9999; arithmetic beyond that is an error rather
// than an overflowing day number.
constexpr double kMinJd = 1721426, kMaxJd = 5373484;

Date dateFromDays(double jd) {
  if (!(jd >= kMinJd && jd <= kMaxJd))
    throw Error(EG_NUMERR, "Date out of range");
  return Date{int32_t(jd)};
}

int maxDec(int a, int b) { return a > b ? a : b; }

// A whole operand of % keeps the remainder whole.
bool integral(const Value& v) {
  return v.decimals() == 0 || (v.decimals() < 0 && v.num() == std::trunc(v.num()));
}

// ---- Constants and names -----------------------------------------------------

struct ConstNode : Node {
  ConstNode(int pos, Value v) : Node(pos), v(std::move(v)) {}
  void eval(EvalContext&, Value& out) const override { copyInto(v, out); }
  Value v;
};

struct NameNode : Node {
  NameNode(int pos, NameKind kind, std::string alias, std::string name)
      : Node(pos), kind(kind), alias(std::move(alias)), name(std::move(name)) {}

  // The context's slot for this field, resolved once per context layout. The
  // cache packs the low 48 bits of the layout token with slot + 1, so that it
  // is one atomic word (a tree may be shared by threads).
  int slot(EvalContext& ctx) const {
    uint64_t token = ctx.layoutToken() & 0xFFFFFFFFFFFFull;
    uint64_t c = cache.load(std::memory_order_relaxed);
    if ((c >> 16) == token) return int(c & 0xFFFF) - 1;
    int s = ctx.fieldIndex(alias, name);
    if (s < 0 || s > 65534) s = -1;
    cache.store((token << 16) | uint64_t(s + 1), std::memory_order_relaxed);
    return s;
  }

  bool field(EvalContext& ctx, Value& out) const {
    int s = slot(ctx);
    if (s >= 0 && ctx.fieldAt(s, out)) return true;
    return ctx.getField(alias, name, out);
  }

  void eval(EvalContext& ctx, Value& out) const override {
    switch (kind) {
      case NameKind::Bare:
        if (field(ctx, out)) return;
        [[fallthrough]];
      case NameKind::Memvar:
        if (const Value* v = ctx.variable(name)) return copyInto(*v, out);
        throw Error(EG_NOVAR, "Variable does not exist: " + name);
      case NameKind::Field:
        if (field(ctx, out)) return;
        throw Error(EG_NOFIELD, "Field does not exist: " + name);
      case NameKind::Aliased:
        if (field(ctx, out)) return;
        if (ctx.hasAlias(alias))
          throw Error(EG_NOFIELD, "Field does not exist: " + alias + "->" + name);
        throw Error(EG_NOALIAS, "Alias does not exist: " + alias);
    }
  }

  NameKind kind;
  std::string alias, name;
  mutable std::atomic<uint64_t> cache{0};
};

// ---- Operators ---------------------------------------------------------------

struct UnaryNode : Node {
  UnaryNode(int pos, Tok op, NodePtr a) : Node(pos), op(op), a(std::move(a)) {
    depth = this->a->depth + 1;
  }
  void eval(EvalContext& ctx, Value& out) const override {
    a->eval(ctx, out);
    if (op == Tok::Not) {
      if (!out.isLogical()) typeError(".NOT.");
      out.setLogical(!out.boolean());
      return;
    }
    if (!out.isNumber()) typeError(opName(op));
    if (op == Tok::Minus) out.setNumber(-out.num(), -1, out.decimals());
  }
  Tok op;
  NodePtr a;
};

// xBase text comparison with SET EXACT OFF: the left text is compared over the
// length of the right one, so "ABC" = "AB" and anything = "" hold. The result
// orders like the bytes (unsigned).
int compareText(const Bytes& l, const Bytes& r) {
  size_t n = std::min(l.size(), r.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = l[i], b = r[i];
    if (a != b) return a < b ? -1 : 1;
  }
  return l.size() < r.size() ? -1 : 0;
}

// -1, 0, 1; throws for types that do not compare.
int compareValues(const Value& l, const Value& r, Tok op) {
  if (l.type() != r.type()) typeError(opName(op));
  switch (l.type()) {
    case Type::Text: return compareText(l.str(), r.str());
    case Type::Number: return l.num() < r.num() ? -1 : l.num() > r.num() ? 1 : 0;
    case Type::Date: return l.dateValue() < r.dateValue() ? -1 : l.dateValue() > r.dateValue() ? 1 : 0;
    case Type::Logical: return int(l.boolean()) - int(r.boolean());
    default: typeError(opName(op));
  }
}

// == compares exactly; nil equals only nil; arrays by reference.
bool exactEqual(const Value& l, const Value& r) {
  if (l.type() != r.type()) {
    if (l.isNil() || r.isNil()) return false;
    typeError("==");
  }
  switch (l.type()) {
    case Type::Nil: return true;
    case Type::Text: return l.str() == r.str();
    case Type::Array: return l.arr() == r.arr();
    default: return compareValues(l, r, Tok::ExactEq) == 0;
  }
}

void checkText(size_t n) {
  if (n > kMaxText) throw Error(EG_ARG, "String overflow");
}

void add(Value& l, const Value& r) {
  if (l.isText() && r.isText()) {
    checkText(l.str().size() + r.str().size());
    l.str().append(r.str());
  } else if (l.isNumber() && r.isNumber()) {
    l.setNumber(l.num() + r.num(), -1, maxDec(l.decimals(), r.decimals()));
  } else if (l.isDate() && r.isNumber()) {
    if (!l.dateValue().blank()) l.setDate(dateFromDays(l.dateValue().jd + std::trunc(r.num())));
  } else if (l.isNumber() && r.isDate()) {
    double n = l.num();
    l.setDate(r.dateValue());
    if (!r.dateValue().blank()) l.setDate(dateFromDays(r.dateValue().jd + std::trunc(n)));
  } else {
    typeError("+");
  }
}

void subtract(Value& l, const Value& r) {
  if (l.isText() && r.isText()) {
    // "AB  " - "CD" is "ABCD  ": the left text's trailing blanks move to the end.
    checkText(l.str().size() + r.str().size());
    Bytes& s = l.str();
    size_t keep = s.size();
    while (keep > 0 && s[keep - 1] == ' ') --keep;
    size_t blanks = s.size() - keep;
    s.resize(keep);
    s.append(r.str());
    s.append(blanks, ' ');
  } else if (l.isNumber() && r.isNumber()) {
    l.setNumber(l.num() - r.num(), -1, maxDec(l.decimals(), r.decimals()));
  } else if (l.isDate() && r.isDate()) {
    // A blank date counts as day 0 here, as in xBase.
    l.setNumber(double(l.dateValue().jd) - double(r.dateValue().jd), -1, 0);
  } else if (l.isDate() && r.isNumber()) {
    if (!l.dateValue().blank()) l.setDate(dateFromDays(l.dateValue().jd - std::trunc(r.num())));
  } else {
    typeError("-");
  }
}

void arithmetic(Tok op, Value& l, const Value& r) {
  if (!l.isNumber() || !r.isNumber()) typeError(opName(op));
  double a = l.num(), b = r.num();
  int dl = l.decimals(), dr = r.decimals();
  switch (op) {
    case Tok::Star:
      l.setNumber(a * b, -1, dl < 0 && dr < 0 ? -1 : std::max(dl, 0) + std::max(dr, 0));
      break;
    case Tok::Slash:
      // Division by zero gives 0, silently, everywhere.
      l.setNumber(b == 0 ? 0.0 : a / b, -1, kSetDecimals);
      break;
    case Tok::Percent: {
      int dec = integral(l) && integral(r) ? 0 : kSetDecimals;
      l.setNumber(b == 0 ? 0.0 : std::fmod(a, b), -1, dec);
      break;
    }
    default: {  // Power
      double p = std::pow(a, b);
      l.setNumber(std::isnan(p) ? 0.0 : p, -1, kSetDecimals);
    }
  }
}

struct BinaryNode : Node {
  BinaryNode(int pos, Tok op, NodePtr l, NodePtr r)
      : Node(pos), op(op), l(std::move(l)), r(std::move(r)) {
    depth = std::max(this->l->depth, this->r->depth) + 1;
  }

  void eval(EvalContext& ctx, Value& out) const override {
    if (op == Tok::And || op == Tok::Or) return logical(ctx, out);
    l->eval(ctx, out);
    Value rv;
    r->eval(ctx, rv);
    switch (op) {
      case Tok::Plus: return add(out, rv);
      case Tok::Minus: return subtract(out, rv);
      case Tok::Star: case Tok::Slash: case Tok::Percent: case Tok::Power:
        return arithmetic(op, out, rv);
      case Tok::ExactEq: return out.setLogical(exactEqual(out, rv));
      case Tok::Contains: {
        if (!out.isText() || !rv.isText()) typeError("$");
        // The empty text is contained in nothing.
        bool in = !out.str().empty() && rv.str().find(out.str()) != Bytes::npos;
        return out.setLogical(in);
      }
      case Tok::Eq: case Tok::NotEq: {
        bool eq = (out.isNil() || rv.isNil()) ? out.isNil() && rv.isNil()
                                               : compareValues(out, rv, op) == 0;
        return out.setLogical(op == Tok::Eq ? eq : !eq);
      }
      default: {
        int c = compareValues(out, rv, op);
        bool res = op == Tok::Less ? c < 0 : op == Tok::LessEq ? c <= 0
                 : op == Tok::Greater ? c > 0 : c >= 0;
        return out.setLogical(res);
      }
    }
  }

  // .AND. and .OR. stop as soon as the result is known.
  void logical(EvalContext& ctx, Value& out) const {
    l->eval(ctx, out);
    if (!out.isLogical()) typeError(opName(op));
    if (out.boolean() == (op == Tok::Or)) return;
    r->eval(ctx, out);
    if (!out.isLogical()) typeError(opName(op));
  }

  Tok op;
  NodePtr l, r;
};

// ---- Calls -----------------------------------------------------------------

int maxDepthOf(const std::vector<NodePtr>& v) {
  int d = 0;
  for (auto& n : v)
    if (n && n->depth > d) d = n->depth;
  return d;
}

class ArgBuffer {
 public:
  explicit ArgBuffer(size_t n) : n_(n) {
    if (n <= kSmall) {
      for (size_t i = 0; i < n; ++i) new (&small_[i * sizeof(Value)]) Value();
    } else {
      big_.resize(n);
    }
  }
  ~ArgBuffer() {
    if (n_ <= kSmall)
      for (size_t i = 0; i < n_; ++i) reinterpret_cast<Value*>(&small_[i * sizeof(Value)])->~Value();
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  std::span<Value> span() {
    if (n_ > kSmall) return big_;
    return std::span<Value>(reinterpret_cast<Value*>(small_), n_);
  }

 private:
  static constexpr size_t kSmall = 4;
  size_t n_;
  alignas(Value) unsigned char small_[kSmall * sizeof(Value)];
  std::vector<Value> big_;
};

struct CallNode : Node {
  CallNode(int pos, std::string name, std::vector<NodePtr> args)
      : Node(pos), name(std::move(name)), args(std::move(args)), entry(findFunction(this->name)) {
    depth = maxDepthOf(this->args) + 1;
  }

  void eval(EvalContext& ctx, Value& out) const override {
    // Up to four arguments live on the stack, constructed only as many as needed.
    ArgBuffer buf(args.size());
    std::span<Value> vals = buf.span();
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i]) args[i]->eval(ctx, vals[i]);
    if (ctx.callFunction(name, vals, out)) return;
    const FunctionEntry* e = entry ? entry : findFunction(name);
    if (!e) throw Error(EG_NOFUNC, "Undefined function: " + name);
    if (e->builtin) e->builtin(ctx, vals, out);
    else out = e->registered(ctx, vals);
  }

  std::string name;
  std::vector<NodePtr> args;
  const FunctionEntry* entry;  // found at compile time; else looked up each call
};

// IIF(cond, a, b) evaluates only the branch it returns.
struct IifNode : Node {
  IifNode(int pos, std::vector<NodePtr> a) : Node(pos), args(std::move(a)) {
    depth = maxDepthOf(args) + 1;
  }
  void eval(EvalContext& ctx, Value& out) const override {
    args[0]->eval(ctx, out);
    if (!out.isLogical()) throw Error(EG_ARG, "Argument error: IIF");
    const NodePtr& branch = out.boolean() ? args[1] : args[2];
    if (branch) branch->eval(ctx, out);
    else out.setNil();
  }
  std::vector<NodePtr> args;
};

// ---- Arrays, lists, assignment -----------------------------------------------

struct IndexNode : Node {
  IndexNode(int pos, NodePtr base, NodePtr index)
      : Node(pos), base(std::move(base)), index(std::move(index)) {
    depth = std::max(this->base->depth, this->index->depth) + 1;
  }

  // The array and the element's offset; throws EG_BOUND.
  ArrayPtr locate(EvalContext& ctx, size_t& at) const {
    Value a, i;
    base->eval(ctx, a);
    index->eval(ctx, i);
    if (!a.isArray()) throw Error(EG_BOUND, "Bound error: array access on a non-array");
    if (!i.isNumber()) throw Error(EG_BOUND, "Bound error: array index is not a number");
    double n = std::trunc(i.num());
    if (!(n >= 1 && n <= double(a.arr()->size())))
      throw Error(EG_BOUND, "Bound error: array access");
    at = size_t(n) - 1;
    return a.arr();
  }

  void eval(EvalContext& ctx, Value& out) const override {
    size_t at;
    ArrayPtr a = locate(ctx, at);
    copyInto((*a)[at], out);
  }
  NodePtr base, index;
};

struct ArrayNode : Node {
  ArrayNode(int pos, std::vector<NodePtr> items) : Node(pos), items(std::move(items)) {
    depth = maxDepthOf(this->items) + 1;
  }
  void eval(EvalContext& ctx, Value& out) const override {
    auto a = newArray(items.size());
    for (size_t i = 0; i < items.size(); ++i) items[i]->eval(ctx, (*a)[i]);
    out.setArray(std::move(a));
  }
  std::vector<NodePtr> items;
};

struct ListNode : Node {
  ListNode(int pos, std::vector<NodePtr> items) : Node(pos), items(std::move(items)) {
    depth = maxDepthOf(this->items) + 1;
  }
  void eval(EvalContext& ctx, Value& out) const override {
    for (auto& n : items) n->eval(ctx, out);
  }
  std::vector<NodePtr> items;
};

// Whether `target` is v or nested anywhere in v; walked with a list of its
// own, as a value may be nested deeper than the stack reaches.
bool contains(const Value& v, const Array* target) {
  if (!v.isArray()) return false;
  std::unordered_set<const Array*> seen;
  std::vector<const Array*> todo{v.arr().get()};
  while (!todo.empty()) {
    const Array* a = todo.back();
    todo.pop_back();
    if (a == target) return true;
    if (!seen.insert(a).second) continue;
    for (const Value& e : *a)
      if (e.isArray()) todo.push_back(e.arr().get());
  }
  return false;
}

struct AssignNode : Node {
  AssignNode(int pos, NodePtr target, NodePtr value)
      : Node(pos), target(std::move(target)), value(std::move(value)) {
    depth = std::max(this->target->depth, this->value->depth) + 1;
  }
  void eval(EvalContext& ctx, Value& out) const override {
    value->eval(ctx, out);
    if (auto* n = dynamic_cast<const NameNode*>(target.get())) {
      ctx.assign(n->name, out);
    } else {
      size_t at;
      ArrayPtr a = static_cast<const IndexNode&>(*target).locate(ctx, at);
      // Arrays are shared by reference counts: an array inside itself would
      // never be freed, so such an assignment is refused.
      if (contains(out, a.get()))
        throw Error(EG_ARG, "Argument error: an array cannot contain itself");
      (*a)[at] = out;
    }
  }
  NodePtr target, value;
};

}  // namespace

bool isAssignable(const Node& n) {
  if (auto* name = dynamic_cast<const NameNode*>(&n))
    return name->kind == NameKind::Bare || name->kind == NameKind::Memvar;
  return dynamic_cast<const IndexNode*>(&n) != nullptr;
}

NodePtr makeConst(int pos, Value v) { return std::make_unique<ConstNode>(pos, std::move(v)); }
NodePtr makeName(int pos, NameKind kind, std::string alias, std::string name) {
  return std::make_unique<NameNode>(pos, kind, std::move(alias), std::move(name));
}
NodePtr makeUnary(int pos, Tok op, NodePtr a) {
  return std::make_unique<UnaryNode>(pos, op, std::move(a));
}
NodePtr makeBinary(int pos, Tok op, NodePtr l, NodePtr r) {
  return std::make_unique<BinaryNode>(pos, op, std::move(l), std::move(r));
}
NodePtr makeCall(int pos, std::string name, std::vector<NodePtr> args) {
  if (name == "IIF" || name == "IF") {
    if (args.size() != 3 || !args[0]) {
      Error e(EG_SYNTAX, "Syntax error: " + name + " needs three arguments");
      e.position = pos;
      throw e;
    }
    return std::make_unique<IifNode>(pos, std::move(args));
  }
  return std::make_unique<CallNode>(pos, std::move(name), std::move(args));
}
NodePtr makeIndex(int pos, NodePtr base, NodePtr index) {
  return std::make_unique<IndexNode>(pos, std::move(base), std::move(index));
}
NodePtr makeArray(int pos, std::vector<NodePtr> items) {
  return std::make_unique<ArrayNode>(pos, std::move(items));
}
NodePtr makeList(int pos, std::vector<NodePtr> items) {
  return std::make_unique<ListNode>(pos, std::move(items));
}
NodePtr makeAssign(int pos, NodePtr target, NodePtr value) {
  return std::make_unique<AssignNode>(pos, std::move(target), std::move(value));
}

}  // namespace detail

namespace {

class CompiledExpr final : public Expr {
 public:
  CompiledExpr(std::string_view text, detail::NodePtr root) : root_(std::move(root)) {
    text_ = std::string(text);
  }
  Value eval(EvalContext& ctx) const override {
    Value v;
    evalInto(ctx, v);
    return v;
  }
  // Run-time errors name the expression they came from.
  void evalInto(EvalContext& ctx, Value& out) const override {
    try {
      root_->eval(ctx, out);
    } catch (const Error& e) {
      if (!e.operation.empty()) throw;
      Error named(e.genCode, e.description, text_, e.subsystem, e.subCode, e.osCode);
      named.fileName = e.fileName;
      named.canRetry = e.canRetry;
      named.canDefault = e.canDefault;
      named.calls = e.calls;
      throw named;
    }
  }

 private:
  detail::NodePtr root_;
};

}  // namespace

ExprPtr compile(std::string_view text) {
  try {
    return std::make_shared<CompiledExpr>(text, detail::parse(text));
  } catch (Error& e) {
    if (e.operation.empty()) {
      Error named(e.genCode, e.description, std::string(text));
      named.position = e.position;
      throw named;
    }
    throw;
  }
}

ExprPtr compileCached(std::string_view text) {
  static std::mutex mu;
  static std::unordered_map<std::string, ExprPtr> cache;
  constexpr size_t kMaxEntries = 4096;  // layouts and settings use far fewer
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(std::string(text));
    if (it != cache.end()) return it->second;
  }
  ExprPtr e = compile(text);
  std::lock_guard<std::mutex> lock(mu);
  if (cache.size() >= kMaxEntries) cache.clear();
  cache.emplace(std::string(text), e);
  return e;
}

Value evaluate(std::string_view text, EvalContext& ctx) { return compileCached(text)->eval(ctx); }

}  // namespace xb
