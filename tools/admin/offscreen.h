#pragma once
// Commands that draw (pictures, PDF pages, tickets) need a Qt GUI application
// but never a display: the offscreen platform serves them, with a private
// runtime folder so Qt does not warn about a missing one.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace admin {

// Switches this process to the offscreen platform; `runtime` must outlive the
// application, as it becomes XDG_RUNTIME_DIR when none is set.
inline void useOffscreenPlatform(QTemporaryDir& runtime) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
}

// The process's GUI application, made here unless one exists already.
inline std::unique_ptr<QGuiApplication> guiApplication() {
  static int argc = 1;
  static char arg0[] = "kalmo-admin";
  static char* argv[] = {arg0, nullptr};
  if (QGuiApplication::instance()) return nullptr;
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace admin
