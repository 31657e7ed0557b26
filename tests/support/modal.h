#pragma once
// Acting on modal dialogs in headless tests: poll for the active modal widget
// from a timer, act on it, and close it in a guard if it is still open, so a
// failing check inside the handler can never leave a test hanging.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testutil {

// Runs `act` on the next modal widget that appears (polled every 10 ms, up to
// timeoutMs). Call before the code that opens the dialog.
inline void onNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
  auto timer = new QTimer(qApp);
  auto elapsed = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs]() {
    *elapsed += 10;
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(w);
      if (w->isVisible()) {
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
      }
    } else if (*elapsed > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Watches for modal widgets for as long as it lives: each one that appears is
// counted, its title noted, and closed. For checking that something opened
// (or did not) while a call ran, without a watch that outlives the call.
class ModalWatch {
 public:
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) return;
      if (seen == 0) firstTitle = w->windowTitle();
      ++seen;
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      if (w->isVisible()) w->hide();
    });
    timer_.start(10);
  }
  int seen = 0;
  QString firstTitle;

 private:
  QTimer timer_;
};

// The first button (at any depth) whose caption is exactly `caption`.
inline QPushButton* buttonOf(QWidget* w, const QString& caption) {
  for (auto* b : w->findChildren<QPushButton*>())
    if (b->text() == caption) return b;
  return nullptr;
}
inline QPushButton* buttonOf(QWidget* w, const char* utf8) { return buttonOf(w, QString::fromUtf8(utf8)); }

}  // namespace testutil
