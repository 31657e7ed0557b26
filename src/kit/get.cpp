/*
 * Implements Get, a QLineEdit whose keys, paste and input-method text go through an Edit built
 * from the field's Picture, not through QLineEdit's own editing. Focus-in builds the Edit from the
 * bound value. Each accepted change redraws the text and writes the value back through the
 * Binding. Focus-out shows the picture's display form and, when the user moved the focus, queues
 * the validation in pending_ so it runs after Qt finishes the focus change. A refusal records its
 * time and pulls the focus back. mayLeaveFocusedField lets button actions consult that shared
 * state so that a refused field blocks the click that tried to leave it.
 */
#include "kit/get.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include "kit/fonts.h"
#include "kit/qtext.h"
#include "xbase/publics.h"

namespace kit {

namespace {
// One insert state shared by every field and read by the main window's INS indicator.
bool gInsert = true;
// Name of the dynamic property that marks widgets exempt from validation.
const char* kSkipProperty = "kitSkipValidation";
// A click that arrives this soon after a refusal belongs to the same gesture
// (an accelerator presses its button 100 ms after taking the focus).
constexpr qint64 kRefusalEchoMs = 400;
}  // namespace

bool insertState() { return gInsert; }
void setInsertState(bool on) { gInsert = on; }

// The lambdas capture v by reference, so reads and writes go straight to the caller's variable.
Binding Binding::of(xb::Value& v) {
  return {[&v] { return v; }, [&v](const xb::Value& n) { v = n; }};
}

// The name is captured by value and looked up on every read and write, so the field follows later
// changes to the variable.
Binding Binding::publicVar(std::string name) {
  return {[name] { return xb::publics().get(name); },
          [name](const xb::Value& n) { xb::publics().set(name, n); }};
}

QPointer<Get> Get::pending_;

Get::Get(Binding binding, const std::string& picture, QWidget* parent)
    : QLineEdit(parent), binding_(std::move(binding)), pic_(picture) {
  // Drag and drop are turned off for the same reason: dropped text would not pass through the
  // picture.
  setContextMenuPolicy(Qt::NoContextMenu);  // its undo/paste would bypass the picture
  setDragEnabled(false);
  setAcceptDrops(false);
  // Disabled fields keep their colours so that a record on display stays readable.
  QPalette p = palette();
  for (auto role : {QPalette::Text, QPalette::Base, QPalette::WindowText, QPalette::Window})
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  setPalette(p);
  // Shows the display form at once so that a field never focused still shows its value.
  showValue();
}

Get::~Get() {
  if (pending_ == this) pending_ = nullptr;
}

void Get::setWhen(std::function<bool()> when) {
  when_ = std::move(when);
  // Applied immediately as well as on every refresh().
  if (when_) setEnabled(when_());
}

void Get::setPassword(bool on) {
  setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
  updateGeometry();
}

void Get::setSkipValidation(QWidget* w, bool on) { w->setProperty(kSkipProperty, on); }

bool Get::skipsValidation(const QWidget* w) { return w && w->property(kSkipProperty).toBool(); }

void Get::refresh() {
  if (focused_) {
    // While focused, a fresh Edit from the bound value replaces any edit in progress and its
    // cursor.
    edit_.emplace(pic_, binding_.get());
    // Insert mode needs both the shared state and a picture that allows insertion.
    edit_->setInsertMode(gInsert && edit_->canInsert());
    showEdit();
  } else {
    edit_.reset();
    refused_ = false;
    showValue();
  }
  if (when_) setEnabled(when_());
}

void Get::showValue() {
  xb::Bytes shown = pic_.display(binding_.get());
  setText(qs(shown));
  setCursorPosition(0);
}

void Get::showEdit() {
  // For example, a 10-byte text "AB" padded with blanks and the cursor at 3 keeps max(2, 3) = 3
  // bytes, so the cursor never sits past the shown text.
  const xb::Bytes& t = edit_->text();
  xb::Bytes shown = t;
  if (edit_->canInsert()) {
    // Free text: trailing blanks beyond the cursor are room, not text (this
    // also keeps a masked password from showing the field's width).
    size_t keep = std::max<size_t>(xb::rtrim(t).size(), size_t(edit_->pos()));
    shown = t.substr(0, keep);
  }
  setText(qs(shown));
  setCursorPosition(edit_->pos());
}

void Get::assign() {
  if (edit_) binding_.set(edit_->value());
}

bool Get::checkValid() {
  // A call made while the validation itself is running counts as a refusal, which prevents
  // re-entry.
  if (validating_) return false;
  // An incomplete edit (the header names a date that is not a date) is refused before valid_ runs.
  if (edit_ && !edit_->complete()) {
    QApplication::beep();
    return false;
  }
  // The value is written back first, so valid_ reads what was typed.
  assign();
  if (!valid_) return true;
  validating_ = true;
  // valid_ may destroy this field, so members are touched afterwards only if it still exists.
  QPointer<Get> self(this);
  bool ok = valid_();
  if (self) validating_ = false;
  return ok;
}

// For example, a refusal at time t followed by a click at t + 100 ms counts as the same gesture;
// one at t + 450 ms does not.
bool Get::refusedJustNow() const {
  return refused_ && QDateTime::currentMSecsSinceEpoch() - refusedAt_ < kRefusalEchoMs;
}

void Get::runPendingValidation() {
  // Runs only for the field that is still pending; a later leave or a mayLeaveFocusedField call
  // may already have taken the turn.
  if (pending_ != this) return;
  pending_ = nullptr;
  if (!isEnabled() || !isVisible()) return;
  if (checkValid()) {
    refused_ = false;
    // If the focus came back during validation, the edit is kept for the field's own session.
    if (!focused_) {
      edit_.reset();
      showValue();
    }
    return;
  }
  refused_ = true;
  refusedAt_ = QDateTime::currentMSecsSinceEpoch();
  // Focus-in sees refused_ and keeps the rejected edit instead of rebuilding it from the value.
  setFocus(Qt::OtherFocusReason);
}

bool Get::mayLeaveFocusedField(QWidget* button) {
  if (!button) return true;
  // A validation still queued in the same window runs now, so the click's action does not run
  // ahead of it.
  if (pending_ && pending_->window() == button->window()) {
    QPointer<Get> g = pending_;
    g->runPendingValidation();
    if (g && g->refused_) return false;
  }
  auto* g = qobject_cast<Get*>(QApplication::focusWidget());
  // Buttons that took no focus leave the field focused; only such a field, in the button's own
  // window, is checked here.
  if (!g || g == button || g->window() != button->window()) return true;
  if (g->refusedJustNow()) return false;   // its refusal brought the focus back
  if (skipsValidation(button)) return true;
  // A failed check records the refusal so that a second click within the echo window is also
  // blocked.
  if (!g->checkValid()) {
    g->refused_ = true;
    g->refusedAt_ = QDateTime::currentMSecsSinceEpoch();
    return false;
  }
  return true;
}

void Get::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  focused_ = true;
  // An edit is kept after a refusal or when the focus returns from a box or popup on top; any
  // other entry starts again from the bound value.
  const bool keep = edit_ && (refused_ || e->reason() == Qt::ActiveWindowFocusReason ||
                              e->reason() == Qt::PopupFocusReason);
  if (!keep) {
    edit_.emplace(pic_, binding_.get());
    untouched_ = true;
    enteredByClick_ = e->reason() == Qt::MouseFocusReason;
  }
  edit_->setInsertMode(gInsert && edit_->canInsert());
  showEdit();
}

void Get::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Only a focus-out that follows our own focus-in is handled.
  if (!focused_) return;
  const Qt::FocusReason r = e->reason();
  if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason) return;  // a box on top
  focused_ = false;
  assign();
  QWidget* next = QApplication::focusWidget();
  const bool byUser = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
                      r == Qt::MouseFocusReason || r == Qt::ShortcutFocusReason;
  // Only user moves within the same window validate; moves by code, into exempt widgets, or out to
  // other windows just redisplay.
  const bool validate = byUser && isEnabled() && isVisible() && !validating_ &&
                        !(next && skipsValidation(next)) && (!next || next->window() == window());
  if (!validate) {
    edit_.reset();
    refused_ = false;
    showValue();
    return;
  }
  // The validation runs once the focus has settled, so that a message box it
  // shows does not nest inside Qt's focus change.
  showValue();
  // A newer leave overwrites the pending field, so only the latest queued validation runs.
  pending_ = this;
  QPointer<Get> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->runPendingValidation();
  });
}

void Get::keyPressEvent(QKeyEvent* e) {
  // Without an edit the field is not in entry; the key goes to the parent.
  if (!edit_) {
    e->ignore();
    return;
  }
  if (e->matches(QKeySequence::Copy)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    // Only the first line of the clipboard is typed, one character at a time through the picture.
    typeText(QGuiApplication::clipboard()->text().split('\n').value(0));
    return;
  }
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      if (mods == Qt::NoModifier) {
        // Enter, Return and Down move forward and Up moves back, but only without modifiers.
        focusNextPrevChild(true);  // classic entry fields move on with Enter
        return;
      }
      break;
    case Qt::Key_Up:
      if (mods == Qt::NoModifier) {
        focusNextPrevChild(false);
        return;
      }
      break;
    default: break;
  }
  if (e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt &&
      !(!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !e->text().isEmpty() &&
        e->text().at(0).isPrint()))
    untouched_ = false;  // a cursor key or an edit: typing now edits in place
  switch (e->key()) {
    case Qt::Key_Left: edit_->left(); showEdit(); return;
    case Qt::Key_Right: edit_->right(); showEdit(); return;
    case Qt::Key_Home: edit_->home(); showEdit(); return;
    case Qt::Key_End: edit_->end(); showEdit(); return;
    case Qt::Key_Backspace:
      if (isReadOnly()) return;
      edit_->backspace();
      refused_ = false;
      showEdit();
      assign();
      emit edited();
      return;
    case Qt::Key_Delete:
      if (isReadOnly()) return;
      edit_->del();
      refused_ = false;
      showEdit();
      assign();
      emit edited();
      return;
    case Qt::Key_Insert:
      setInsertState(!gInsert);
      // The main window's filter refreshes the INS indicator after this toggle.
      edit_->setInsertMode(gInsert && edit_->canInsert());
      return;
    default: break;
  }
  if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !e->text().isEmpty() &&
      e->text().at(0).isPrint()) {
    typeText(e->text());
    return;
  }
  e->ignore();  // Escape, function keys and shortcuts belong to the dialog
}

void Get::inputMethodEvent(QInputMethodEvent* e) {
  // Committed input-method text goes through the same picture path as keys; preedit text is
  // accepted and not shown.
  if (!e->commitString().isEmpty()) typeText(e->commitString());
  e->accept();
}

void Get::typeText(const QString& s) {
  if (!edit_ || isReadOnly()) return;
  // Replace-on-entry clears the value only for the first non-empty text after entry.
  if (replaceOnEntry_ && untouched_ && !s.isEmpty()) edit_->clear();
  untouched_ = false;
  bool any = false;
  for (QChar ch : s) {
    const xb::Bytes b = bytes(QString(ch));
    // A character must convert to exactly one byte; a '?' that was not typed as '?' is taken as a
    // failed conversion. The picture may still refuse the byte.
    if (b.size() != 1 || (b[0] == '?' && ch != QLatin1Char('?')) || !edit_->key(b[0])) {
      QApplication::beep();  // no cp874 form, or refused by the picture
      continue;
    }
    any = true;
  }
  // A redraw, write-back and edited() happen only if at least one character was accepted.
  if (any) {
    refused_ = false;
    showEdit();
    assign();
    emit edited();
  }
}

void Get::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  // The click that entered a replace-on-entry field keeps the cursor where the fresh edit placed
  // it, as Tab would.
  if (replaceOnEntry_ && enteredByClick_ && edit_) {
    enteredByClick_ = false;  // entered as by Tab: the cursor at the start
    showEdit();
    return;
  }
  enteredByClick_ = false;
  untouched_ = false;
  if (edit_) {
    // Later clicks move the edit's cursor to where QLineEdit placed it and drop any selection.
    edit_->setPos(cursorPosition());
    deselect();
    showEdit();
  }
}

void Get::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void Get::mouseMoveEvent(QMouseEvent*) {}  // no drag selection: typing never replaces a selection

QSize Get::sizeHint() const {
  // The width is the picture's scroll width if set, else the edit mask of the current value, kept
  // within 1..80 characters. For example, 10 characters at 8 pixels gives an inner width of 88.
  int chars = pic_.scroll() > 0 ? pic_.scroll() : int(pic_.editMask(binding_.get()).size());
  chars = std::clamp(chars, 1, 80);
  QFontMetrics fm(font());
  int cw = charWidth(font());
  if (echoMode() == QLineEdit::Password)  // the mask characters are wider than letters
    cw = std::max(cw, fm.horizontalAdvance(QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this))));
  QStyleOptionFrame opt;
  initStyleOption(&opt);
  QSize inner(cw * chars + 8, fm.height() + 6);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inner, this);
}

// The minimum equals the preferred size so layouts never shrink a field below its width.
QSize Get::minimumSizeHint() const { return sizeHint(); }

}  // namespace kit
