#pragma once
// Evaluating a layout's expression in a report run, compiled once per run. A
// failure (compile or evaluation error, or a value of another type than the
// command needs) is a run-time error through the error handler, naming the
// layout file and line (layout::evaluate): Retry evaluates again, Default goes
// on with an empty value of the type wanted, Quit (seen only by tests; the
// program ends) abandons the run.
#include <string>

#include "xbase/expr.h"
#include "xbase/workarea.h"

namespace report {

// Thrown when the user quits in the error dialog; the engines end their run.
struct Abandoned {};

struct Where {
  std::string file;  // the layout file (UTF-8)
  int line = 0;      // 1-based; 0 when the expression is not tied to one line
};

// `code` caches the compiled expression between calls. `want` Nil: any type.
xb::Value evaluate(xb::WorkAreas& ws, const std::string& expr, xb::ExprPtr& code, const Where& at,
                   xb::Type want);
// The same into `out`, whose text buffer is reused: for expressions evaluated
// for every record.
void evaluateInto(xb::WorkAreas& ws, const std::string& expr, xb::ExprPtr& code, const Where& at,
                  xb::Type want, xb::Value& out);

}  // namespace report
