// Placeholder so that the core links while the evaluator is being written.
#include "xbase/expr.h"

namespace xb {

void registerFunction(std::string_view, Function) {}
ExprPtr compile(std::string_view text) {
  throw Error(EG_UNSUPPORTED, "expression evaluator not built yet", std::string(text));
}
ExprPtr compileCached(std::string_view text) { return compile(text); }
Value evaluate(std::string_view text, EvalContext& ctx) { return compileCached(text)->eval(ctx); }

}  // namespace xb
