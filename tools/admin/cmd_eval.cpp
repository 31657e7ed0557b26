// kalmo-admin eval [--ini FILE] EXPRESSION: tries a layout or settings
// expression before it goes on a ticket, with the settings loaded when asked.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "config/settings.h"
#include "xbase/expr.h"

namespace {

// One line in UTF-8: texts as they are, numbers in shortest form, dates
// dd/mm/yyyy, logicals .T./.F.
std::string display(const xb::Value& v) {
  switch (v.type()) {
    case xb::Type::Text: return xb::toUtf8(v.str());
    case xb::Type::Number: return xb::shortestNumber(v.num());
    case xb::Type::Date: return xb::dtoc(v.dateValue());
    case xb::Type::Logical: return v.boolean() ? ".T." : ".F.";
    case xb::Type::Array: {
      std::string s = "{";
      for (size_t i = 0; i < v.arr()->size(); ++i) s += (i ? ", " : "") + display((*v.arr())[i]);
      return s + "}";
    }
    default: return "NIL";
  }
}

int runEval(const std::vector<std::string>& args) {
  std::string ini, expr;
  bool haveIni = false, haveExpr = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ini" && i + 1 < args.size() && !haveIni) {
      ini = args[++i];
      haveIni = true;
    } else if (!haveExpr) {
      expr = args[i];
      haveExpr = true;
    } else {
      haveExpr = false;  // a second expression: refuse
      break;
    }
  }
  if (!haveExpr || (haveIni && ini.empty())) {
    std::fprintf(stderr, "usage: kalmo-admin eval [--ini FILE] EXPRESSION\n");
    return 2;
  }
  try {
    if (haveIni) config::loadSettings(ini, true);
    xb::EvalContext ctx;
    // The terminal speaks UTF-8; texts inside the core are Windows-874.
    xb::Value v = xb::compile(xb::fromUtf8(expr))->eval(ctx);
    std::printf("%s\n", display(v).c_str());
    return 0;
  } catch (const xb::Error& e) {
    // Compile errors name their position inside the description.
    std::string msg = "kalmo-admin eval: " + e.description;
    if (!e.operation.empty()) msg += ": " + e.operation;
    std::fprintf(stderr, "%s\n", xb::toUtf8(msg).c_str());
    return 1;
  }
}

admin::Registrar reg("eval", "[--ini FILE] EXPRESSION    evaluate an xBase expression", runEval);

}  // namespace
