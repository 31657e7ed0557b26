// Fuzzes compile-and-evaluate: any input must either give a value or raise
// xb::Error; a crash, a hang, a sanitizer report or another exception is a bug.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/expr.h"

namespace {

class FuzzContext : public xb::EvalContext {
 public:
  FuzzContext() {
    own.set("nTen", xb::Value::number(10));
    own.set("cName", xb::Value::text("Kalmo "));
    own.set("dDay", xb::Value::date(xb::ctod("16/12/2026")));
    own.set("cSum", xb::Value::array(3));
  }
  int fieldIndex(std::string_view alias, std::string_view field) override {
    if (!alias.empty() && !xb::iequals(alias, "WDATA")) return -1;
    if (xb::iequals(field, "GROSS")) return 0;
    if (xb::iequals(field, "TICKET")) return 1;
    if (xb::iequals(field, "DATE")) return 2;
    return -1;
  }
  bool fieldAt(int slot, xb::Value& out) override {
    switch (slot) {
      case 0: out.setNumber(12345.678, 10, 3); return true;
      case 1: out.setText("0000000042"); return true;
      case 2: out.setDate(xb::ctod("01/02/2026")); return true;
      default: return false;
    }
  }
  bool hasAlias(std::string_view alias) override { return xb::iequals(alias, "WDATA"); }
  xb::Publics& vars() override { return own; }
  xb::Publics own;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzContext ctx;
  try {
    xb::ExprPtr e = xb::compile(text);
    xb::Value v;
    e->evalInto(ctx, v);
    e->evalInto(ctx, v);  // a second time: cached field slots, reused buffers
  } catch (const xb::Error&) {
  }
  return 0;
}
