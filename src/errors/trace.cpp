/*
 * Keeps the stack of named operations in one static vector. Each Trace pushes a frame when built
 * and pops it when destroyed, and callStack() copies the stack innermost first.
 */
#include "errors/trace.h"

#include <string_view>

namespace errors {

namespace {

std::vector<Frame>& frames() {
  static std::vector<Frame> f;  // one thread of control: the window's message loop
  return f;
}

std::string baseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  // Both separators are accepted: "src\core\x.cpp" gives "x.cpp".
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Trace::Trace(const char* name, std::source_location where) {
  frames().push_back(Frame{name, baseName(where.file_name()), static_cast<int>(where.line())});
}

Trace::~Trace() { frames().pop_back(); }

std::vector<Frame> callStack() { return {frames().rbegin(), frames().rend()}; }

}  // namespace errors
