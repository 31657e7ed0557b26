#include "xbase/trace.h"

#include <string_view>

namespace xb {

namespace {

struct Live {
  std::string name;
  const char* file;  // a source_location's file name lives as long as the program
  int line;
};

std::vector<Live>& frames() {
  static std::vector<Live> f;  // one thread of control: the window's message loop
  return f;
}

std::string baseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Trace::Trace(std::string name, std::source_location where) {
  frames().push_back(Live{std::move(name), where.file_name(), static_cast<int>(where.line())});
}

Trace::~Trace() { frames().pop_back(); }

std::vector<Frame> callStack() {
  std::vector<Frame> out;
  out.reserve(frames().size());
  for (auto it = frames().rbegin(); it != frames().rend(); ++it)
    out.push_back(Frame{it->name, baseName(it->file), it->line});
  return out;
}

}  // namespace xb
