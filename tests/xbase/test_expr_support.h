#pragma once
// Shared by the expression tests: a context with two tables and a few
// variables, and a table-driven runner that shows values as "type:text".
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "xbase/expr.h"

namespace exprtest {

using namespace xb;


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

// Expressions are written in UTF-8 here; the core takes Windows-874.
inline Value ev(std::string_view text, EvalContext& ctx) { return compile(fromUtf8(text))->eval(ctx); }

inline std::string show(const Value& v) {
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

inline void runCases(std::initializer_list<Case> cases) {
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


}  // namespace exprtest
