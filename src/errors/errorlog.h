#pragma once
// The error message line and the text of "Error.log".
#include <string>
#include <vector>

#include "errors/trace.h"
#include "xbase/error.h"

namespace xb {
class WorkAreas;
}

namespace errors {

// The one-line description of an error, as the log and the dialog show it:
//   "(DOS Error 2) DBFNTX/1001  Open error: C:\KALMO\WDATA.DBF"
//   "Error BASE/1340  Argument error: SUBSTR"
std::string errorMessage(const xb::Error& e);
inline std::string ERRORMESSAGE(const xb::Error& e) { return errorMessage(e); }

// "   Called from: module => NAME(line)" for each frame, innermost first.
std::vector<std::string> calledFromLines(const std::vector<Frame>& stack);

// What the log shows besides the error itself; filled from the running
// process by collectLogContext(), or by hand in tests.
struct LogContext {
  std::string programPath;
  unsigned long long programSize = 0;
  double secondsFromStart = 0;
  std::string occurredDate;  // dd/mm/yyyy
  std::string occurredTime;  // hh:mm:ss
  std::vector<Frame> stack;  // innermost first
  std::string cpu;           // "model name 2400 Mhz"
  unsigned long long memoryMegs = 0;
  int freeMemoryPercent = -1;
  std::string compiler;
  std::string osVersion;
  std::vector<std::string> processes;  // names of the running programs
  std::vector<std::string> classes;    // classes of the live objects
  int staticVariables = 0;             // application-wide variables
  unsigned long long memoryInUse = 0, memoryPeak = 0;  // bytes
};

LogContext collectLogContext(const std::vector<std::string>& classes = {});

// The full text of "Error.log": every section headed by its title and a line
// of "=" signs, lines ending with CR LF. Never holds the value of a variable,
// so no password or key can reach the file.
std::string buildErrorLog(const xb::Error& e, const LogContext& ctx, xb::WorkAreas& areas);

// "1,234,567".
std::string groupThousands(unsigned long long n);

}  // namespace errors
