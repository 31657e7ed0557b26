#pragma once
// The call stack of the system's named operations, for the error log and the
// error dialog (kept by the core, so that every error raised there carries
// it). An operation marks itself active for its lifetime:
//   void PROCESS() { errors::Trace t("PROCESS"); ... }
// The stack is innermost first when read back.
#include "xbase/trace.h"

namespace errors {

using Frame = xb::Frame;
using Trace = xb::Trace;
using xb::callStack;

}  // namespace errors
