/*
 * Keeps the process-wide handler state set by the set* functions and routes each run-time error.
 * handle() lets absorbed() accept a few known kinds quietly with Outcome::Default and passes the
 * rest to report(). report() writes the log through buildErrorLog(), fills a DialogContent, asks
 * the installed Ui and narrows the answer to what the error allows. Quit ends the process through
 * quit() unless a test installed its own exit function. A flag in the shared state makes an error
 * raised while the handler is still working end the program instead of opening a second dialog.
 */
#include "errors/handler.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "errors/errorlog.h"
#include "xbase/os.h"
#include "xbase/workarea.h"

namespace errors {

namespace {

constexpr int kOsAccessDenied = 5;
constexpr int kOsSharingViolation = 32;

struct State {
  Ui* ui = nullptr;
  std::function<void(int)> exitFn;
  xb::WorkAreas* areas = nullptr;
  std::string logFile = "Error.log";
  std::function<std::vector<std::string>()> classes;
  bool mainWindowRunning = false;
  bool inHandler = false;  // building the report or showing the dialog
};

State& state() {
  static State s;
  return s;
}

xb::WorkAreas& areas() { return state().areas ? *state().areas : xb::station(); }

// Ends the process with exit code 1 (tests replace this with one that returns).
void quit() {
  State& s = state();
  if (s.exitFn) {
    s.exitFn(1);
    return;
  }
  // _Exit skips atexit handlers and stdio flushing, so tables are closed and every C stream is
  // flushed first; an exception from closing is swallowed so the exit still happens.
  try {
    areas().closeAll();  // flush what can still be flushed
  } catch (...) {
  }
  std::fflush(nullptr);
  std::_Exit(1);
}

bool absorbed(const xb::Error& e) {
  switch (e.genCode) {
    case xb::EG_ZERODIV:
      return true;
    case xb::EG_OPEN:
      // Only errors that allow a default result are absorbed here, and the work areas'
      // network-error flag is set before Default is returned.
      if (e.canDefault && (e.osCode == kOsSharingViolation || e.osCode == kOsAccessDenied)) {
        areas().setNetErr(true);
        return true;
      }
      return false;
    case xb::EG_APPENDLOCK:
      if (e.canDefault) {
        areas().setNetErr(true);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void writeLog(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The log is replaced on every report; folder sharing is applied only when the file opened.
  if (out) xb::shareWithFolderGroup(path);
  if (out) out << text;  // a failure to write is not reported
}

class StderrUi : public Ui {
 public:
  Outcome choose(const DialogContent& c) override {
    std::fprintf(stderr, "%s\n", c.descriptionLine.c_str());
    for (const auto& l : c.stackLines) std::fprintf(stderr, "%s\n", l.c_str());
    // Nothing can be asked on standard error, so the answer is always Quit.
    return Outcome::Quit;
  }
  void stop(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

Ui& ui() {
  static StderrUi fallback;
  return state().ui ? *state().ui : fallback;
}

}  // namespace

void setUi(Ui* u) { state().ui = u; }
void setExit(std::function<void(int)> fn) { state().exitFn = std::move(fn); }
void setWorkAreas(xb::WorkAreas* a) { state().areas = a; }
// An empty path restores the default name.
void setLogFile(std::string path) { state().logFile = path.empty() ? "Error.log" : std::move(path); }
void setClassLister(std::function<std::vector<std::string>()> l) { state().classes = std::move(l); }
void setMainWindowRunning(bool running) { state().mainWindowRunning = running; }

void logNote(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &t);
  // Appends one CR LF line stamped dd/mm/yyyy hh:mm:ss to the same file that report() overwrites.
  std::ofstream out(state().logFile, std::ios::binary | std::ios::app);
  if (out) out << stamp << "  " << text << "\r\n";
}

Outcome handle(const xb::Error& e) {
  if (absorbed(e)) return Outcome::Default;
  return report(e);
}

Outcome report(const xb::Error& e) {

  State& s = state();
  if (s.inHandler) {  // an error while the handler's own dialog runs
    quit();
    return Outcome::Quit;
  }
  s.inHandler = true;
  // The destructor clears the flag on every way out of report(), including an exception thrown by
  // choose().
  struct Reset {
    ~Reset() { state().inHandler = false; }
  } reset;

  DialogContent content;
  try {
    LogContext ctx = collectLogContext(s.classes ? s.classes() : std::vector<std::string>{});
    // The operations active where the error arose: by now the C++ stack has
    // unwound to whoever caught it.
    if (!e.calls.empty()) ctx.stack = e.calls;
    writeLog(s.logFile, buildErrorLog(e, ctx, areas()));
    content.title = kDialogTitle;
    content.descriptionLine = "   Error description: " + errorMessage(e);
    content.stackLines = calledFromLines(ctx.stack);
    content.canRetry = e.canRetry;
    content.canDefault = e.canDefault;
    content.logFile = s.logFile;
  } catch (const xb::Error& inner) {
    // A failure while collecting or writing the report shows a stop message and ends the program;
    // the dialog is never shown.
    ui().stop(errorMessage(inner) + " from Errorsys, line:" + std::to_string(__LINE__));
    quit();
    return Outcome::Quit;
  } catch (const std::exception& inner) {
    ui().stop(std::string(inner.what()) + " from Errorsys, line:" + std::to_string(__LINE__));
    quit();
    return Outcome::Quit;
  }

  Outcome o = ui().choose(content);
  // Retry stands only when the error allows it and the main window is running, and Default only
  // when the error allows it. Anything else becomes Quit: for example, Retry on an error whose
  // canRetry is false quits.
  if (o == Outcome::Retry && !(e.canRetry && s.mainWindowRunning)) o = Outcome::Quit;
  if (o == Outcome::Default && !e.canDefault) o = Outcome::Quit;
  // quit() returns only with a test exit function, and then Quit is returned to the caller.
  if (o == Outcome::Quit) quit();
  return o;
}

}  // namespace errors
