#pragma once
// The one typed run-time error of the core. The error handler of the desktop
// program consumes it; sharing failures never become errors (they set the
// table engine's network-error flag instead).
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/trace.h"

namespace xb {

// Generic error codes (the classic xBase numbering).
enum GenCode : int {
  EG_ARG = 1,        // argument error (wrong type or count)
  EG_BOUND = 2,      // array bound
  EG_NOVAR = 3,      // unknown variable
  EG_NOFUNC = 4,     // unknown function
  EG_ZERODIV = 5,    // division by zero (absorbed: gives 0)
  EG_NUMERR = 6,
  EG_SYNTAX = 7,     // malformed expression
  EG_NOALIAS = 15,   // unknown alias / no table in use
  EG_NOFIELD = 16,   // unknown field
  EG_DATATYPE = 33,  // wrong operand/field type
  EG_CREATE = 20,
  EG_OPEN = 21,      // open error
  EG_CLOSE = 22,
  EG_READ = 23,
  EG_WRITE = 24,
  EG_CORRUPTION = 32,  // damaged file
  EG_APPENDLOCK = 40,  // append lock failed
  EG_LOCK = 41,
  EG_UNSUPPORTED = 30,
};

class Error : public std::runtime_error {
 public:
  Error(int genCode, std::string description, std::string operation = {},
        std::string subsystem = "BASE", int subCode = 0, int osCode = 0)
      : std::runtime_error(description + (operation.empty() ? "" : ": " + operation)),
        genCode(genCode), osCode(osCode), subCode(subCode),
        subsystem(std::move(subsystem)), description(std::move(description)),
        operation(std::move(operation)), calls(callStack()) {}

  int genCode;
  int osCode;        // operating-system error code, 0 when none
  int subCode;       // subsystem's own code
  std::string subsystem;    // "BASE", "DBFNTX", "TERM", ...
  std::string description;
  std::string operation;    // the operation, expression or file concerned
  std::string fileName;     // the file concerned, when there is one
  int position = -1;        // for compile errors: byte offset in the expression
  bool canRetry = false;
  bool canDefault = false;
  // The named operations active where the error was raised, innermost first.
  std::vector<Frame> calls;
};

}  // namespace xb
