#pragma once
// The error handler's dialog on Qt: the error description, the list of the
// active operations, "See Error.log file" and the buttons "&Quit", "&Retry"
// and "&Default" as the failed operation allows.
#include "errors/handler.h"

class QDialog;

namespace errors {

class QtUi : public Ui {
 public:
  Outcome choose(const DialogContent& content) override;
  void stop(const std::string& text) override;
};

// Builds the dialog (not shown); run() of the result gives the outcome.
// Escape and the close box answer Quit.
QDialog* makeErrorDialog(const DialogContent& content, Outcome* answer);

// Installs the Qt dialog as the handler's face and lets the log list the
// classes of the live widgets (ERRORSYS).
void installQtHandler();
inline void ERRORSYS() { installQtHandler(); }

}  // namespace errors
