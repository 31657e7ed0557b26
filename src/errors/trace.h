#pragma once
// The call stack of the system's named operations, for the error log and the
// error dialog. An operation marks itself active for its lifetime:
//   void PROCESS() { errors::Trace t("PROCESS"); ... }
// The stack is innermost first when read back.
#include <source_location>
#include <string>
#include <vector>

namespace errors {

struct Frame {
  std::string name;    // the operation's name ("PROCESS")
  std::string module;  // the source file's base name ("process.cpp")
  int line = 0;        // where the operation marked itself
};

class Trace {
 public:
  explicit Trace(const char* name, std::source_location where = std::source_location::current());
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
};

// The active operations, innermost first.
std::vector<Frame> callStack();

}  // namespace errors
