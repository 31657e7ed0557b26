#pragma once
// The call stack of the system's named operations. An operation marks itself
// active for its lifetime:
//   bool OPEN(...) { xb::Trace t("OPEN"); ... }
// Every xb::Error takes a copy of the stack when it is raised, so the error
// handler can list the operations that were active where the error arose,
// although by the time it runs the C++ stack has unwound to the event loop.
#include <source_location>
#include <string>
#include <vector>

namespace xb {

struct Frame {
  std::string name;    // the operation's name ("PROCESS")
  std::string module;  // the source file's base name ("process.cpp")
  int line = 0;        // where the operation marked itself
};

class Trace {
 public:
  explicit Trace(std::string name, std::source_location where = std::source_location::current());
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
};

// The active operations, innermost first.
std::vector<Frame> callStack();

}  // namespace xb
