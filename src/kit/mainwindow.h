#pragma once
// The main window shell: a menu bar built from a table of entries, a bar of
// 34 x 34 bitmap buttons, a client area on which pictures and texts are
// placed at pixel positions, and a message bar with a centred default text,
// keyboard-state, date and clock indicators. What the menu and the bar hold,
// and where the picture goes, is the caller's; the shell only gives them shape.
//
//   kit::MainWindow w;
//   w.setMenu({{.caption = "&บันทึกการชั่ง", .message = "ส่วนบันทึกการชั่งน้ำหนัก",
//               .action = PROCESS, .name = "oMenu01", .enabled = [] { return right(1); }},
//              {.caption = "&รายงาน", .items = {...}}});
//   w.setButtonBar({{"C:\\KALMO\\bitmaps\\Process.bmp", "บันทึกการชั่ง", "ส่วน...", true, fn}, ...});
//   w.setPicture("BitMaps/MAIN.BMP", {212, 122}, {600, 400}, MAPSEL);
//   w.setCanClose(FINISH);
//   w.open();   // maximised
#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace kit {

struct MenuItem {
  std::string caption{};                // UTF-8, "&" before the access letter
  std::string message{};                // message-bar text while highlighted
  std::function<void()> action{};       // for an entry without items
  std::vector<MenuItem> items{};        // a pull-down menu
  std::string name{};                   // optional: find the entry again (menuEntry)
  std::function<bool()> enabled{};      // optional guard; applied by applyMenuGuards()
  bool separator = false;

  static MenuItem line() { MenuItem m; m.separator = true; return m; }
};

struct BarButton {
  std::string bitmap{};  // picture file (Windows-style paths allowed); missing: a blank button
  std::string tooltip{}; // UTF-8
  std::string message{}; // message-bar text while the pointer rests on it
  bool group = false;    // a gap is left before a button that starts a group
  std::function<void()> action{};
};

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  void setMenu(const std::vector<MenuItem>& bar);
  QAction* menuEntry(const std::string& name) const;  // nullptr when no entry has that name
  // Enables each guarded entry by its guard (after the rights changed).
  void applyMenuGuards();

  void setButtonBar(const std::vector<BarButton>& buttons);
  const std::vector<QToolButton*>& barButtons() const { return buttons_; }

  // The area under the bar, where pictures and texts are placed by pixel.
  QWidget* clientArea() const { return client_; }
  // Places a picture at `topLeft` of the client area, `size` pixels, not
  // stretched, with the hand cursor; a missing file leaves the place empty.
  // A left click calls onClick(row, column) relative to the picture.
  QLabel* setPicture(const std::string& path, QPoint topLeft, QSize size,
                     std::function<void(int row, int col)> onClick = {});
  // A text control on the client area; colours are Windows colour values.
  QLabel* addText(const std::string& text, QRect rect, int textColor, int paneColor,
                  Qt::Alignment align = Qt::AlignCenter);
  void setBackground(const QBrush& brush);

  // The message bar: the default text shown centred when no message is up.
  void setDefaultMessage(const std::string& text);
  QString messageText() const;  // what the bar shows now
  QLabel* indicator(const char* which) const;  // "CAPS", "NUM", "INS", "DATE", "CLOCK"

  // Asked on every attempt to close (menu, button, close box): false keeps it open.
  void setCanClose(std::function<bool()> fn) { canClose_ = std::move(fn); }
  // Shows the window maximised (over the whole available screen).
  void open();
  // Runs once, when the window is first shown.
  void onFirstShow(std::function<void()> fn) { onFirstShow_ = std::move(fn); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void addItems(QMenu* menu, const std::vector<MenuItem>& items);
  QAction* makeEntry(QWidget* owner, const MenuItem& m);
  void tick();

  QWidget* client_;
  QToolBar* bar_ = nullptr;
  std::vector<QToolButton*> buttons_;
  std::map<std::string, QAction*> named_;
  std::vector<std::pair<QAction*, std::function<bool()>>> guards_;
  QLabel* msg_;
  QString default_;
  std::map<std::string, QLabel*> indicators_;
  QTimer* clock_;
  std::function<bool()> canClose_;
  std::function<void()> onFirstShow_;
  bool shown_ = false;
};

// The screen size in pixels (for placing the picture).
QSize screenSize();

}  // namespace kit
