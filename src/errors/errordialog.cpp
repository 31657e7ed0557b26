/*
 * Builds the error handler's Qt dialog and installs it: makeErrorDialog fills a kit::Dialog whose
 * buttons write the chosen Outcome through the caller's pointer and accept, QtUi::choose runs it
 * and deletes it, and installQtHandler registers one static QtUi plus a lister of live widget
 * class names.
 */
#include "errors/errordialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <set>

#include "kit/dialog.h"
#include "kit/launch.h"

namespace errors {

QDialog* makeErrorDialog(const DialogContent& c, Outcome* answer) {
  *answer = Outcome::Quit;
  auto* dlg = new kit::Dialog(c.title);
  kit::Form& f = dlg->body();
  QLabel* description = f.say(0, 0, c.descriptionLine, 2);
  description->setWordWrap(true);  // a long file name must not widen the dialog off the screen
  description->setMaximumWidth(720);
  auto* list = new QListWidget(&f);
  list->setObjectName("stack");
  for (const std::string& l : c.stackLines) list->addItem(QString::fromStdString(l));
  if (list->count() > 0) list->setCurrentRow(0);
  // The list takes its longest line plus 40 pixels, at least 440 and at most 720, the same cap as
  // the description.
  int widest = 440;
  for (int i = 0; i < list->count(); ++i)
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()) + 40);
  list->setMinimumWidth(std::min(widest, 720));
  list->setMaximumWidth(720);
  f.label(1, 0, "&Stack List", list);
  f.grid()->addWidget(list, 2, 0, 1, 2);
  QPushButton* see =
      f.button(3, 1, "See Error.log file", [] { kit::launch("Notepad.exe error.log"); });
  see->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  f.grid()->setAlignment(see, Qt::AlignRight);

  // The lambdas hold dlg and answer as raw pointers; choose keeps both alive until run returns.
  QPushButton* quit = dlg->addButton("&Quit", [dlg, answer] {
    *answer = Outcome::Quit;
    dlg->accept();
  });
  QPushButton* retry = nullptr;
  QPushButton* dflt = nullptr;
  if (c.canRetry)
    retry = dlg->addButton("&Retry", [dlg, answer] {
      *answer = Outcome::Retry;
      dlg->accept();
    });
  if (c.canDefault)
    dflt = dlg->addButton("&Default", [dlg, answer] {
      *answer = Outcome::Default;
      dlg->accept();
    });
  // "&Quit" is the default alone or beside both others; beside exactly one,
  // that one is.
  QPushButton* def = quit;
  // Retry offered without Default makes Retry the default; both or neither leave Quit.
  if (bool(retry) != bool(dflt)) def = retry ? retry : dflt;
  def->setDefault(true);
  def->setFocus();
  return dlg;
}

Outcome QtUi::choose(const DialogContent& content) {
  Outcome answer = Outcome::Quit;
  QDialog* dlg = makeErrorDialog(content, &answer);
  // A false run (Escape or the close box) turns whatever the pointer holds into Quit.
  if (!static_cast<kit::Dialog*>(dlg)->run()) answer = Outcome::Quit;
  delete dlg;
  return answer;
}

void QtUi::stop(const std::string& text) {
  QMessageBox::critical(nullptr, QString::fromUtf8(kDialogTitle), QString::fromStdString(text));
}

void installQtHandler() {
  static QtUi ui;
  setUi(&ui);
  setClassLister([] {
    std::set<std::string> names;
    // The set drops duplicate class names and sorts them.
    for (QWidget* w : QApplication::allWidgets()) names.insert(w->metaObject()->className());
    return std::vector<std::string>(names.begin(), names.end());
  });
}

}  // namespace errors
