// The expression language: literals, operators, names, errors.
#include <gtest/gtest.h>

#include <map>

#include "xbase/expr.h"
#include "xbase/format.h"

using namespace xb;

namespace {

// A context with one current table "WDATA" and one other alias "COMPANY".
class TestContext : public EvalContext {
 public:
  std::map<std::string, Value> wdata{
      {"GROSS", Value::number(12345.678, 10, 3)},
      {"TARE", Value::number(2345.5, 10, 3)},
      {"TICKET", Value::text("0000000042")},
      {"DATE", Value::date(ctod("16/12/2026"))},
      {"TIME", Value::text("08:30:05")},
      {"REMARK1", Value::text("AB  ")},
  };
  std::map<std::string, Value> company{{"NAME", Value::text("ACME")}};
  Publics own;
  int getFieldCalls = 0;

  bool getField(std::string_view alias, std::string_view field, Value& out) override {
    ++getFieldCalls;
    auto* t = table(alias);
    if (!t) return false;
    auto it = t->find(std::string(field));
    if (it == t->end()) return false;
    out = it->second;
    return true;
  }
  bool hasAlias(std::string_view alias) override { return table(alias) != nullptr; }
  Publics& vars() override { return own; }

 private:
  std::map<std::string, Value>* table(std::string_view alias) {
    if (alias.empty() || iequals(alias, "WDATA")) return &wdata;
    if (iequals(alias, "COMPANY")) return &company;
    return nullptr;
  }
};

Value ev(std::string_view text, EvalContext& ctx) { return compile(text)->eval(ctx); }

std::string show(const Value& v) {
  switch (v.type()) {
    case Type::Text: return "C:" + toUtf8(v.str());
    case Type::Number: return "N:" + shortestNumber(v.num());
    case Type::Date: return "D:" + dtoc(v.dateValue());
    case Type::Logical: return v.boolean() ? "L:T" : "L:F";
    case Type::Array: return "A:" + std::to_string(v.arr()->size());
    default: return "U";
  }
}

struct Case {
  const char* expr;
  const char* want;
};

void runCases(std::initializer_list<Case> cases) {
  TestContext ctx;
  ctx.own.set("nTen", Value::number(10));
  ctx.own.set("cName", Value::text("Kalmo"));
  auto arr = Value::array(3);
  (*arr.arr())[0] = Value::number(1);
  (*arr.arr())[1] = Value::text("two");
  ctx.own.set("cSum", arr);
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(show(ev(c.expr, ctx)), c.want) << c.expr;
    } catch (const Error& e) {
      ADD_FAILURE() << c.expr << " threw " << e.what();
    }
  }
}

}  // namespace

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
