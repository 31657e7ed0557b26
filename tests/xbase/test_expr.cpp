// The expression language: literals, operators, names, errors.
#include <gtest/gtest.h>

#include "test_expr_support.h"

using namespace exprtest;


TEST(Expr, LiteralsAndArithmetic) {
  runCases({
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"2 ** 3 ^ 2", "N:64"},   // left to right
      {"-2 ** 2", "N:4"},       // unary minus binds tighter
      {"7 % 3", "N:1"},
      {"-7 % 3", "N:-1"},
      {"10 / 4", "N:2.5"},
      {"10 / 0", "N:0"},        // division by zero gives 0
      {"10 % 0", "N:0"},
      {".5 + 1.", "N:1.5"},
  });
}

TEST(Expr, TextOperators) {
  runCases({
      {"\"AB\" + 'CD'", "C:ABCD"},
      {"'AB  ' - 'CD'", "C:ABCD  "},     // trailing blanks move to the end
      {"'ABC' = 'AB'", "L:T"},           // left begins with right
      {"'AB' = 'ABC'", "L:F"},
      {"'ABC' = ''", "L:T"},             // anything = "" is true
      {"'' = 'A'", "L:F"},
      {"'ABC' == 'AB'", "L:F"},          // exact
      {"'AB' == 'AB'", "L:T"},
      {"'ABC' != 'AB'", "L:F"},
      {"'ABC' <> 'X'", "L:T"},
      {"'ABC' # 'X'", "L:T"},
      {"'B' $ 'ABC'", "L:T"},
      {"'b' $ 'ABC'", "L:F"},            // case-sensitive
      {"'' $ 'ABC'", "L:F"},             // the empty text is in nothing
      {"'A' < 'B'", "L:T"},
      {"'A' < 'AB'", "L:T"},
      {"'AB' <= 'A'", "L:T"},            // equal over the right's length
      {"'B' > 'AB'", "L:T"},
      {"'B' >= 'B'", "L:T"},
  });
}

TEST(Expr, DatesAndLogicals) {
  runCases({
      {"ctod('16/12/2026') + 20", "D:05/01/2027"},
      {"20 + ctod('16/12/2026')", "D:05/01/2027"},
      {"ctod('16/12/2026') - ctod('01/12/2026')", "N:15"},
      {"ctod('16/12/2026') - 16", "D:30/11/2026"},
      {"ctod('01/01/26') < ctod('02/01/26')", "L:T"},
      {"ctod('') + 5", "D:  /  /    "},
      {".T. .AND. .F.", "L:F"},
      {".t. .or. .f.", "L:T"},
      {".NOT. .Y.", "L:F"},
      {"!.N.", "L:T"},
      {"!1 = 2", "L:T"},                 // .NOT. binds looser than =
      {"1 < 2 .AND. 2 < 3 .OR. .F.", "L:T"},
      {".F. .AND. undefinedName", "L:F"},  // short-circuit
      {".T. .OR. undefinedName", "L:T"},
      {"1 = 1.0", "L:T"},
      {"1 == 1", "L:T"},
      {".T. = .T.", "L:T"},
  });
}

TEST(Expr, NamesFieldsVariablesArrays) {
  runCases({
      {"gross - tare", "N:10000.178"},
      {"WDATA->GROSS", "N:12345.678"},
      {"wData->ticket", "C:0000000042"},
      {"FIELD->TIME", "C:08:30:05"},
      {"company->name", "C:ACME"},
      {"nten * 2", "N:20"},
      {"M->NTEN", "N:10"},
      {"cName", "C:Kalmo"},
      {"cSum[1] + 1", "N:2"},
      {"cSum[2]", "C:two"},
      {"len(cSum)", "N:3"},
      {"{1, 'a', .T.}[3]", "L:T"},
      {"dtos(date)+time+ticket", "C:2026121608:30:050000000042"},
      {"nNew := 5", "N:5"},
      {"nNew + 1", "N:6"},
      {"cSum[3] := 'x'", "C:x"},
      {"cSum[3]", "C:x"},
      {"(nA := 1, nA + 1)", "N:2"},
      {"iif(nten > 5, 'big', undefinedName)", "C:big"},   // only one branch is evaluated
      {"if(.F., 1, 2)", "N:2"},
  });
}

TEST(Expr, RunTimeErrorsCarryCodeAndExpression) {
  struct {
    const char* expr;
    int code;
  } cases[] = {
      {"nope + 1", EG_NOVAR},
      {"M->gross", EG_NOVAR},            // M-> never means a field
      {"XYZ->CODE", EG_NOALIAS},
      {"COMPANY->NOPE", EG_NOFIELD},
      {"FIELD->NOPE", EG_NOFIELD},
      {"NOFUNC(1)", EG_NOFUNC},
      {"SUBSTR(1, 2)", EG_ARG},
      {"STR('a')", EG_ARG},
      {"IIF(1, 2, 3)", EG_ARG},
      {"REPLICATE('ab', 40000)", EG_ARG},  // beyond the 64 KB of a text
      {"1 + 'a'", EG_DATATYPE},
      {"'a' * 2", EG_DATATYPE},
      {"date - 'a'", EG_DATATYPE},
      {".NOT. 1", EG_DATATYPE},
      {"1 .AND. .T.", EG_DATATYPE},
      {"1 < 'a'", EG_DATATYPE},
      {"1 $ 'a'", EG_DATATYPE},
      {"cSum[9]", EG_BOUND},
      {"nTen[1]", EG_BOUND},
      {"ctod('31/12/9999') + 1", EG_NUMERR},
      {"cSum[1] := cSum", EG_ARG},       // an array inside itself
  };
  TestContext ctx;
  ctx.own.set("nTen", Value::number(10));
  ctx.own.set("cSum", Value::array(2));
  for (auto& c : cases) {
    try {
      ev(c.expr, ctx);
      ADD_FAILURE() << c.expr << " did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.genCode, c.code) << c.expr << ": " << e.what();
      EXPECT_EQ(e.operation, c.expr);
      EXPECT_EQ(e.position, -1);
    }
  }
}

TEST(Expr, CompileErrorsNamePosition) {
  struct {
    std::string expr;
    int pos;
  } cases[] = {
      {"1 +", 3},
      {"(1", 2},
      {"'abc", 0},
      {"1 2", 2},
      {"a @ b", 2},
      {"1 := 2", 2},
      {"a->", 3},
      {"a->1", 3},
      {"IIF(.T., 1)", 0},
      {"f(1", 3},
      {"a[1", 3},
      {"()", 0},
      {"a :", 2},
      {".X.", 0},
      {"", 0},
  };
  for (auto& c : cases) {
    try {
      compile(c.expr);
      ADD_FAILURE() << c.expr << " compiled";
    } catch (const Error& e) {
      EXPECT_EQ(e.genCode, EG_SYNTAX) << c.expr;
      EXPECT_EQ(e.position, c.pos) << c.expr << ": " << e.what();
      EXPECT_EQ(e.operation, c.expr);
    }
  }
  // Nesting and chains too deep to evaluate safely are refused, not crashed.
  std::string chain = "1";
  for (int i = 0; i < 1000; ++i) chain += "+1";
  for (const std::string& deep : {std::string(300, '(') + "1" + std::string(300, ')'),
                                  std::string(300, '-') + "1", chain}) {
    try {
      compile(deep);
      ADD_FAILURE() << "compiled";
    } catch (const Error& e) {
      EXPECT_EQ(e.genCode, EG_SYNTAX);
      EXPECT_NE(e.description.find("too complex"), std::string::npos) << e.description;
    }
  }
  EXPECT_NO_THROW(compile(std::string(50, '(') + "1" + std::string(50, ')')));
}

namespace {

// A context that resolves fields to slots and counts how often it is asked.
class SlotContext : public EvalContext {
 public:
  int resolves = 0, reads = 0;
  std::string ticket = "0000000001";
  int fieldIndex(std::string_view alias, std::string_view field) override {
    ++resolves;
    if (!alias.empty() && alias != "WDATA") return -1;
    return field == "TICKET" ? 7 : -1;
  }
  bool fieldAt(int slot, Value& out) override {
    ++reads;
    if (slot != 7) return false;
    out.setText(ticket);
    return true;
  }
  void reopen() { fieldsChanged(); }
  Publics own;
  Publics& vars() override { return own; }
};

}  // namespace

TEST(Expr, FieldSlotsAreResolvedOncePerLayout) {
  ExprPtr e = compile("ticket + wdata->TICKET");
  SlotContext a, b;
  Value out;
  e->evalInto(a, out);
  a.ticket = "0000000002";
  e->evalInto(a, out);
  EXPECT_EQ(out.str(), "00000000020000000002");
  EXPECT_EQ(a.resolves, 2);  // one per name, not per evaluation
  EXPECT_EQ(a.reads, 4);
  e->evalInto(b, out);       // another context resolves for itself
  EXPECT_EQ(b.resolves, 2);
  a.reopen();                // the layout changed: resolve again
  e->evalInto(a, out);
  EXPECT_EQ(a.resolves, 4);
  // A name that is no field falls back to a variable every time.
  a.own.set("cX", Value::text("v"));
  EXPECT_EQ(compile("cX")->eval(a).str(), "v");
}

TEST(Expr, FunctionsFromContextAndRegistry) {
  struct RecnoContext : EvalContext {
    bool callFunction(std::string_view name, std::span<Value> args, Value& out) override {
      if (name == "RECNO" && args.empty()) { out.setNumber(42); return true; }
      if (name == "STR") { out.setText("mine"); return true; }  // the context comes first
      return false;
    }
  } ctx;
  EXPECT_EQ(compile("RECNO() + 1")->eval(ctx).num(), 43);
  EXPECT_EQ(compile("STR(1)")->eval(ctx).str(), "mine");

  // Compiled before the function exists: found when it is registered.
  ExprPtr later = compile("selcolorx(.T.)");
  EXPECT_THROW(later->eval(ctx), Error);
  registerFunction("SelColorX", [](EvalContext&, std::span<Value> a) {
    return Value::number(!a.empty() && a[0].boolean() ? 255 : 0);
  });
  EXPECT_EQ(later->eval(ctx).num(), 255);
  registerFunction("SUBSTR", [](EvalContext&, std::span<Value>) { return Value::text("x"); });
  EXPECT_EQ(compile("SUBSTR('abc', 2)")->eval(ctx).str(), "bc");  // the standard stays

  EXPECT_EQ(compileCached("1+1").get(), compileCached("1+1").get());
  EXPECT_EQ(evaluate("1+1", ctx).num(), 2);
}

// Values built from hostile layouts: an empty text repeated two thousand
// million times costs nothing (each call used to take seconds), and a value
// nested hundreds of thousands of levels deep, as a report line that wraps a
// variable in one more array per record builds it, is assigned and freed
// without exhausting the stack.
TEST(Expr, HostileValuesStayCheap) {
  TestContext ctx;
  ExprPtr rep = compile("LEN(REPLICATE('', 2000000000) + REPLICATE('', 1999999999.5))");
  for (int i = 0; i < 200; ++i) ASSERT_EQ(rep->eval(ctx).num(), 0);
  EXPECT_EQ(ev("REPLICATE('', -5) + REPLICATE('ab', 2)", ctx).str(), "abab");

  ctx.own.set("cVar1", Value::text("x"));
  ExprPtr wrap = compile("cVar1 := {{cVar1}}");
  for (int i = 0; i < 150000; ++i) wrap->eval(ctx);  // 300,000 levels
  ExprPtr store = compile("(cBox := {0}, cBox[1] := cVar1, cVar1 := cBox)");
  store->eval(ctx);  // an assignment looks through the whole value for a cycle
  EXPECT_THROW(ev("cBox[1] := cBox", ctx), Error);
}
