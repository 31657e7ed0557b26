#include "report/evaluate.h"

#include "layout/layout.h"

namespace report {

namespace {

char letterOf(xb::Type t) {
  switch (t) {
    case xb::Type::Text: return 'C';
    case xb::Type::Number: return 'N';
    case xb::Type::Date: return 'D';
    case xb::Type::Logical: return 'L';
    default: return 0;
  }
}

// A failure goes through the layouts' own evaluation, which names the file
// and line and asks the error handler (Retry evaluates again there).
xb::Value failed(xb::WorkAreas& ws, const std::string& expr, const Where& at, xb::Type want) {
  std::optional<xb::Value> v = layout::evaluate(ws, expr, layout::Origin{at.file, at.line}, letterOf(want));
  if (!v) throw Abandoned{};
  if (want == xb::Type::Nil || v->type() == want) return *v;
  switch (want) {  // Default: go on with an empty value of the type wanted
    case xb::Type::Text: return xb::Value::text("");
    case xb::Type::Number: return xb::Value::number(0);
    case xb::Type::Logical: return xb::Value::logical(true);
    default: return {};
  }
}

}  // namespace

xb::Value evaluate(xb::WorkAreas& ws, const std::string& expr, xb::ExprPtr& code, const Where& at,
                   xb::Type want) {
  xb::Value v;
  evaluateInto(ws, expr, code, at, want, v);
  return v;
}

void evaluateInto(xb::WorkAreas& ws, const std::string& expr, xb::ExprPtr& code, const Where& at,
                  xb::Type want, xb::Value& out) {
  // The hot path: the expression compiled once per run.
  try {
    if (!code) code = ws.compile(expr);
    code->evalInto(ws.context(), out);
    if (want == xb::Type::Nil || out.type() == want) return;
  } catch (const xb::Error&) {
  }
  out = failed(ws, expr, at, want);
}

}  // namespace report
