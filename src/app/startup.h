#pragma once
// The program's outermost frame: start-up, the main window and shutdown.
#include <QApplication>

#include <string>

namespace kit {
class MainWindow;
}

namespace app {

// The credit text shown under the main picture (a name between single blanks).
inline constexpr const char* kWriter = " สมชาย ใจดี ";
// The message bar's default text.
inline constexpr const char* kSupplierText =
    "Kalmo Weighbridge Systems   โทร. 0-2000-0000   www.kalmo.example";
inline constexpr const char* kMainTitle = " โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : ";
inline constexpr const char* kCreditPrefix = " ออกแบบและพัฒนาโดย    ";

// MAIN: settings, dialog font, login, the main window until its exit is
// confirmed, shutdown. Returns the process exit code (0); a login that does
// not succeed ends without a message and without the main window.
int MAIN(const std::string& settingsArg);

// FINISH: the exit question. True when the user confirmed.
bool FINISH();

// The main window with its title, icon, menu, button bar, picture, credit
// caption and message bar, built from the variables of a logged-in user. Not
// shown. The caller owns it.
kit::MainWindow* buildMainWindow();

// Shows the main window maximised, filling the screen also where no window
// manager maximises it.
void showMainWindow(QWidget& w);

// The application object: a run-time error that escapes an event handler goes
// to the error handler, and "&Retry" delivers the event again.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
