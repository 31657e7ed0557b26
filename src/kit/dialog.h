#pragma once
// Modal, centred dialogs in the dialog font, and the controls they hold.
//
//   kit::Dialog dlg("เพิ่มข้อมูลรหัสใหม่");
//   auto& f = dlg.body();
//   kit::Get* code = f.labelledGet(0, "&รหัส", kit::Binding::of(vCode), "@!");
//   code->setValid([&] { return CODCHK(oldCode, vCode.str()); });
//   f.labelledGet(1, "&ชื่อ", kit::Binding::of(vName))->setValid([&] { return !blank(vName); });
//   dlg.addButton("&ตกลง", [&] { ok = true; dlg.accept(); });
//   dlg.addButton("&ยกเลิก", [&] { dlg.reject(); }, {.cancel = true});
//   dlg.run();
//
// Texts of captions, labels and tooltips are UTF-8; values are cp874 (see get.h).
// Layout is a grid per form: the kit places controls in rows and columns and
// Qt sizes them, so Thai captions are never cut off.
#include <QDialog>
#include <QFont>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "kit/get.h"

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kit {

// The dialog font oFont0. Start-up builds it from the settings with
// buildDialogFont(); until then it is built from cFont0/cWidth0/cHeight0 of the
// application-wide variables (defaults "MS Sans Serif", 7, 10) on first use.
QFont dialogFont();
QFont buildDialogFont(const std::string& face, double width, double height);
void setDialogFont(const QFont& f);

// The message text a control shows in the main window's message bar while the
// pointer rests on it or its parts (UTF-8).
void setMessage(QWidget* w, const std::string& text);
// Text and background of a control in Windows colour values (a status line
// white on blue: setColors(w, 16777215, 16711680)).
void setColors(QWidget* w, int textColor, int paneColor);

struct ButtonOptions {
  bool cancel = false;        // leaving a field by this button skips its validation
  std::string tooltip{};      // UTF-8
  std::string message{};      // message-bar text, UTF-8
};

// Connects a button's click to an action that runs only when the entry field
// the click leaves accepts being left (see Get::mayLeaveFocusedField).
void onClick(QAbstractButton* b, std::function<void()> action, bool cancel = false);

// A grid of controls: a dialog's body, or a page of a tabbed folder.
class Form : public QWidget {
 public:
  explicit Form(QWidget* parent = nullptr);
  QGridLayout* grid() const { return grid_; }

  // A text control (no accelerator).
  QLabel* say(int row, int col, const std::string& text, int colSpan = 1);
  // A label whose & accelerator puts the focus on buddy.
  QLabel* label(int row, int col, const std::string& text, QWidget* buddy);
  Get* get(int row, int col, Binding b, const std::string& picture = {}, int colSpan = 1);
  // A label in column 0 and its field in column 1 of one row.
  Get* labelledGet(int row, const std::string& label, Binding b, const std::string& picture = {});
  // A check box bound to *var (read now, written on every change).
  QCheckBox* check(int row, int col, const std::string& caption, bool* var, int colSpan = 1);
  // A picture from a file; a missing file leaves an empty place of w x h.
  QLabel* bitmap(int row, int col, const std::string& path, int w = 0, int h = 0, int rowSpan = 1,
                 int colSpan = 1);
  // A progress bar 0..100 (set it with setValue).
  QProgressBar* meter(int row, int col, int colSpan = 1);
  QPushButton* button(int row, int col, const std::string& caption, std::function<void()> action,
                      const ButtonOptions& opt = {});
  // A picture button (no caption, hand cursor, never takes the focus, so the
  // field being left is asked through onClick). A missing file leaves it blank.
  QToolButton* bitmapButton(int row, int col, const std::string& path, std::function<void()> action,
                            const ButtonOptions& opt = {});
  // A tabbed folder; page(i) is a Form for each tab caption (with & accelerators).
  QTabWidget* folder(int row, int col, const std::vector<std::string>& tabs, int colSpan = 1);
  static Form* page(QTabWidget* folder, int i);

 private:
  QGridLayout* grid_;
};

class Dialog : public QDialog {
 public:
  // parent null: over the active window (the main window or the dialog that
  // opens this one), else centred on the screen.
  explicit Dialog(const std::string& title, QWidget* parent = nullptr);

  Form& body() { return *body_; }
  // A button of the row below the body, left to right in the order added.
  QPushButton* addButton(const std::string& caption, std::function<void()> action,
                         const ButtonOptions& opt = {});
  // A window timer that belongs to the dialog (stops when it closes). Started.
  QTimer* timer(int ms, std::function<void()> action);
  // Runs when the dialog is first shown (sounds, first focus).
  void onInit(std::function<void()> fn) { onInit_ = std::move(fn); }
  // Asked before any closing (a button's accept/reject, Escape, the close
  // box): false keeps the dialog open, without a message.
  void setCanClose(std::function<bool()> fn) { canClose_ = std::move(fn); }
  // Shows every Get's bound value again and applies their `when`.
  void refreshAll();

  // Shows the dialog modal and centred; returns when it closes. True when it
  // was accepted. A dialog is never larger than the screen: one whose
  // controls ask for more shrinks its browse, which then scrolls sideways.
  bool run();

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void fitScreen();
  Form* body_;
  QHBoxLayout* buttons_;
  std::function<void()> onInit_;
  std::function<bool()> canClose_;
  bool initDone_ = false;
};

}  // namespace kit
