#pragma once
// Acting on modal dialogs in headless tests: poll for the active modal widget
// from a timer, act on it, and close it in a guard if it is still open, so a
// failing check inside the handler can never leave a test hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <source_location>
#include <utility>

namespace testutil {

// One watch for the next modal dialog. The watch ends with its scope: a
// handler can never act on a dialog of a later test. A watch that expected a
// dialog fails the test at its end if none came, so a handler's checks cannot
// be skipped unnoticed; one that forbade dialogs fails as soon as one opens.
class [[nodiscard]] DialogWatch {
 public:
  DialogWatch() = default;  // watches nothing; assign a watch to it later
  DialogWatch(DialogWatch&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  DialogWatch& operator=(DialogWatch&& o) noexcept {
    if (this != &o) {
      finish();
      s_ = std::exchange(o.s_, nullptr);
    }
    return *this;
  }
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;
  ~DialogWatch() { finish(); }

  // True once the handler has run on a dialog.
  bool ran() const { return s_ && s_->ran; }

  struct State {
    bool ran = false;
    bool wanted = true;  // false: any dialog is a failure
    QPointer<QTimer> timer;
    std::source_location where;
  };
  explicit DialogWatch(std::shared_ptr<State> s) : s_(std::move(s)) {}

 private:
  void finish() {
    if (!s_) return;
    if (s_->timer) {
      s_->timer->stop();
      s_->timer->deleteLater();
    }
    if (s_->wanted && !s_->ran)
      ADD_FAILURE_AT(s_->where.file_name(), int(s_->where.line()))
          << "the dialog handler never ran: no modal dialog appeared while it watched";
    s_.reset();
  }
  std::shared_ptr<State> s_;
};

namespace detail {
inline DialogWatch watchModal(std::function<void(QWidget*)> act, int timeoutMs, bool wanted,
                             std::source_location where) {
  auto s = std::make_shared<DialogWatch::State>();
  s->wanted = wanted;
  s->where = where;
  auto timer = new QTimer(qApp);
  s->timer = timer;
  auto elapsed = std::make_shared<int>(0);
  // The timer holds the state weakly: a watch that has ended never acts.
  std::weak_ptr<DialogWatch::State> weak = s;
  QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs, weak]() {
    *elapsed += 10;
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      if (auto st = weak.lock()) st->ran = true;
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
  return DialogWatch(std::move(s));
}
}  // namespace detail

// Runs `act` on the next modal widget that appears (polled every 10 ms, up to
// timeoutMs). Call before the code that opens the dialog and keep the watch
// until that code has returned.
inline DialogWatch onNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000,
                              std::source_location where = std::source_location::current()) {
  return detail::watchModal(std::move(act), timeoutMs, true, where);
}

// For code that must open no dialog: one that opens within timeoutMs fails the
// test and is closed, so the test goes on.
inline DialogWatch failOnModal(int timeoutMs = 5000,
                              std::source_location where = std::source_location::current()) {
  return detail::watchModal(
      [where](QWidget* w) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << "unexpected modal dialog \"" << w->windowTitle().toStdString() << "\"";
      },
      timeoutMs, false, where);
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
