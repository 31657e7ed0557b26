#pragma once
// An entry field bound to a value under an xBase picture.
//
//   xb::Value code = xb::Value::text(xb::padRight("", 10));
//   auto* g = new kit::Get(kit::Binding::of(code), "@!", dialog);
//   g->setValid([&] { return CODCHK(old, code.str()); });  // false keeps the focus
//
// The bound value is assigned on every key, as the classic entry fields do, so
// validations and expressions read what is typed. Texts are cp874 bytes and a
// text field is as wide as the bound text (bind it blank-filled to the width).
//
// Leaving the field by Tab, Shift+Tab, Enter, the arrows, a mouse click or an
// accelerator runs the validation once the focus has moved; a refusal brings
// the focus back. A focus moved by code does not validate. Buttons marked with
// Get::setSkipValidation (cancel buttons, the weight-read buttons) take the
// focus without validating the field being left; a click on any other button
// made with kit::onClick does nothing while the field it left refuses.
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "kit/picture.h"
#include "xbase/value.h"

class QAbstractButton;

namespace kit {

// Where a field reads and writes its value.
struct Binding {
  std::function<xb::Value()> get;
  std::function<void(const xb::Value&)> set;

  static Binding of(xb::Value& v);  // v must outlive the field
  // An application-wide variable by name (xb::publics()); it must exist with
  // its type and width before the field is made.
  static Binding publicVar(std::string name);
};

// The keyboard's insert state shared by every field (the Ins key toggles it;
// the message bar shows it). On at start.
bool insertState();
void setInsertState(bool on);

class Get : public QLineEdit {
  Q_OBJECT

 public:
  Get(Binding binding, const std::string& picture = {}, QWidget* parent = nullptr);
  ~Get() override;

  // Run when the field is left; false keeps the focus in it. A date that is
  // not a date is refused before it (with a beep).
  void setValid(std::function<bool()> valid) { valid_ = std::move(valid); }
  // Decides whether the field can be entered; applied by refresh().
  void setWhen(std::function<bool()> when);
  void setPassword(bool on);
  // The first character typed after the field is entered replaces its whole
  // value (an entry's field that carries the value over from the record
  // before, where the operator types a new one rather than adding to it).
  // A click that enters the field enters it as Tab does; once in, clicks and
  // the cursor keys place the cursor and typing edits there.
  void setReplaceOnEntry(bool on) { replaceOnEntry_ = on; }

  // Shows the bound value again (after code changed it) and applies `when`.
  void refresh();
  xb::Value value() const { return binding_.get(); }
  const Picture& picture() const { return pic_; }
  // Runs the validation now: true when the field may be left.
  bool checkValid();

  // Marks a button (or any focusable widget) whose taking of the focus skips
  // the validation of the field being left.
  static void setSkipValidation(QWidget* w, bool on = true);
  static bool skipsValidation(const QWidget* w);
  // For an action about to run on a button click: false when the entry field
  // the click leaves (in the button's window) refuses to be left. Runs a
  // validation that is still pending, and the focused field's own validation
  // when the button never took the focus (a button without focus).
  static bool mayLeaveFocusedField(QWidget* button);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void edited();  // the user changed the value

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void typeText(const QString& s);
  void showEdit();
  void showValue();
  void assign();
  void runPendingValidation();
  bool refusedJustNow() const;

  Binding binding_;
  Picture pic_;
  std::optional<Edit> edit_;
  std::function<bool()> valid_;
  std::function<bool()> when_;
  bool focused_ = false;   // between our own focus-in and focus-out
  bool refused_ = false;   // the last validation refused; the edit is kept
  qint64 refusedAt_ = 0;
  bool validating_ = false;
  bool replaceOnEntry_ = false;
  bool untouched_ = false;       // entered, nothing typed or moved yet
  bool enteredByClick_ = false;  // the click being delivered is the one that entered

  static QPointer<Get> pending_;  // left, its validation queued
};

}  // namespace kit
