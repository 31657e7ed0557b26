#pragma once
// The one handler of run-time errors. Code that catches an xb::Error hands it
// here and acts on the outcome:
//   Default - go on with the operation's default result (0 for a division by
//             zero, false for an absorbed open or append failure);
//   Retry   - try the failed operation again;
//   Quit    - only seen by tests: in the program the handler ends the process
//             with exit code 1 and never returns.
// Three kinds are absorbed silently: division by zero; an open that failed on
// a sharing violation (OS error 32) or denied access (5); an append that could
// not lock its record. The last two set the table engine's network-error flag,
// on which the retrying open and append rely. Every other error writes
// "Error.log" and asks the user through the error dialog.
#include <functional>
#include <string>
#include <vector>

#include "xbase/error.h"

namespace xb {
class WorkAreas;
}

namespace errors {

enum class Outcome { Default, Retry, Quit };

// What the error dialog shows and which buttons it offers.
struct DialogContent {
  std::string title;                    // a fixed supplier text
  std::string descriptionLine;          // "   Error description: ..."
  std::vector<std::string> stackLines;  // "   Called from: ..." lines
  bool canRetry = false;
  bool canDefault = false;
  std::string logFile;  // the log just written
};

// The face of the handler: the desktop program installs the Qt dialog; tests
// install a scripted one. Without one, the error goes to standard error and
// the answer is Quit.
class Ui {
 public:
  virtual ~Ui() = default;
  virtual Outcome choose(const DialogContent& content) = 0;
  // A stop message for an error inside the handler itself; the program ends after it.
  virtual void stop(const std::string& text) = 0;
};

// The supplier text in the title of the error dialog.
inline constexpr const char* kDialogTitle = "www.kalmo.example";

Outcome handle(const xb::Error& e);
// The same without the silent kinds: every error is shown. For files the user
// chose, where an access denied is the user's to see, not a busy table's.
Outcome report(const xb::Error& e);
// The same under the name the rest of the system knows the handler by.
inline Outcome ERRORDIALOG(const xb::Error& e) { return handle(e); }

// Installation (ERRORSYS): the dialog, the way the process ends, the work
// areas whose tables the log lists, the log file ("Error.log" in the working
// folder unless set). Each returns nothing; pass nullptr/{} for the default.
void setUi(Ui* ui);
void setExit(std::function<void(int code)> exitFn);
void setWorkAreas(xb::WorkAreas* areas);
void setLogFile(std::string path);
// Classes of the live objects for the log (the desktop program lists its widgets).
void setClassLister(std::function<std::vector<std::string>()> lister);
// Retry ends the program while the main window is not yet running.
void setMainWindowRunning(bool running);

// Adds one dated line to the end of the log file: for a fault the program
// mends by itself (a setting out of range replaced by its default), which the
// user need not be shown but whoever looks after the station should find. A
// log that cannot be written is not reported.
void logNote(const std::string& text);

// Runs op; a run-time error goes through the handler: Retry runs op again,
// Default returns fallback.
template <class F, class T>
T attempt(F&& op, T fallback) {
  for (;;) {
    try {
      return op();
    } catch (const xb::Error& e) {
      if (handle(e) != Outcome::Retry) return fallback;
    }
  }
}

// Runs op, which opens, reads or writes a file the user chose (an export, a
// file to import, a backup folder). An open, create, read or write error it
// raises can be retried (the user may free the disk or fix the folder's
// rights) and can go on without the file: Retry runs op again, Default
// returns fallback.
template <class F, class T>
T withUserFile(F&& op, T fallback) {
  for (;;) {
    try {
      return op();
    } catch (const xb::Error& raised) {
      xb::Error e = raised;
      switch (e.genCode) {
        case xb::EG_OPEN: case xb::EG_CREATE: case xb::EG_READ: case xb::EG_WRITE:
          e.canRetry = e.canDefault = true;
          break;
        default: break;
      }
      if (report(e) != Outcome::Retry) return fallback;
    }
  }
}

}  // namespace errors
