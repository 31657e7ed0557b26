// Entry fields in a live dialog: typing under pictures (Thai too), validation
// when a field is left, and buttons that skip it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QInputMethodEvent>

#include "kit/dialog.h"
#include "kit/get.h"
#include "kit/messages.h"
#include "kit/qtext.h"
#include "kit/qtmessages.h"
#include "modal.h"
#include "xbase/publics.h"

using xb::Value;

namespace {

void typeChars(QWidget* w, const QString& s) {
  // QTest::keyClicks aborts on Thai: one key event per character with its text.
  for (QChar ch : s) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Shows, activates and waits for w to become the active window. ASSERT_TRUE inside a void helper
// only returns from the helper, so the calling test carries on even if activation timed out.
void showActive(QWidget* w) {
  w->show();
  w->activateWindow();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Five rounds of processEvents let queued focus changes, validation and posted events run before
// the test looks at state. This is a fixed count, not a wait for a condition.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A dialog with a code field that refuses "BAD", a name field, OK and Cancel.
struct CodeDialog {
  // Ten blanks. The bound value keeps this width: after typing "ok" the code reads "OK" followed
  // by eight blanks.
  Value code = Value::text("          ");
  Value name = Value::text(std::string(10, ' '));
  // Counters the tests read to see whether the validator and each button's action ran.
  int validRuns = 0, okRuns = 0, cancelRuns = 0;
  // Declared after the Values, so the bindings made in the constructor refer to members that
  // already exist, and the dialog is destroyed before them.
  kit::Dialog dlg{"  ทดสอบ"};
  kit::Get* codeGet;
  kit::Get* nameGet;
  QPushButton* ok;
  QPushButton* cancel;

  CodeDialog() {
    // Under the "@!" picture typed letters are upper-cased, so the keys "bad" store "BAD" plus
    // seven blanks.
    codeGet = dlg.body().labelledGet(0, "&รหัส", kit::Binding::of(code), "@!");
    // The validator counts every run and refuses only when the right-trimmed code is "BAD".
    // Refusing raises an alert through kit::MsgAlert, which ScriptedMessages records in the tests
    // that create one.
    codeGet->setValid([this] {
      ++validRuns;
      if (xb::rtrim(code.str()) != "BAD") return true;
      kit::MsgAlert("รหัสนี้มีในตารางข้อมูลแล้ว !", "คำเตือน");
      return false;
    });
    nameGet = dlg.body().labelledGet(1, "&ชื่อ", kit::Binding::of(name));
    ok = dlg.addButton("&OK", [this] { ++okRuns; });
    // Marked as the cancel button. The tests show it takes the focus without running the field's
    // validator, while OK waits for it.
    cancel = dlg.addButton("&Cancel", [this] { ++cancelRuns; }, {.cancel = true});
  }
};

}  // namespace

TEST(Get, ThaiTypingCountsCp874BytesAndKeepsValueBytes) {
  // A six-byte field, so the typed text is measured in the value's bytes, not in QString
  // characters.
  Value name = Value::text(std::string(6, ' '));
  kit::Get g(kit::Binding::of(name));
  showActive(&g);
  g.setFocus();
  settle();
  typeChars(&g, QString::fromUtf8("น้ำหนักX"));  // 6 characters fill the field; X is refused
  // xb::fromUtf8 turns the expected text into the value's byte form, so the stored string is
  // compared byte for byte.
  EXPECT_EQ(name.str(), xb::fromUtf8("น้ำหนั"));
  EXPECT_EQ(name.str().size(), 6u);
  EXPECT_EQ(g.text(), QString::fromUtf8("น้ำหนั"));
  // Backspace removes the last byte (a vowel mark is a character of its own).
  QTest::keyClick(&g, Qt::Key_Backspace);
  // The last byte is removed and a blank takes its place, so the value stays six bytes long.
  EXPECT_EQ(name.str(), xb::fromUtf8("น้ำหน "));
}

TEST(Get, PicturesApplyWhileTyping) {
  // Each row is a picture, a start value, the keys typed and the expected value. With
  // "99/99/9999", the keys 05031999 fill day 05, month 03, year 1999. The number 1 is replaced by
  // the typed 250.5. A minus typed after the first digit still makes "1-2" come out as -12.
  struct Case { const char* pic; Value v; const char* keys; Value want; } cases[] = {
      {"@!", Value::text("     "), "ab1", Value::text("AB1  ")},
      {"", Value::text("     "), "ab1", Value::text("ab1  ")},
      {"99/99/9999", Value::date({}), "05031999", Value::date(xb::dateFromYmd(1999, 3, 5))},
      {"99,999.999", Value::number(1, 10, 3), "250.5", Value::number(250.5, 10, 3)},
      // a field that starts full takes typing in insert mode (the default)
      {"!", Value::text("N"), "y", Value::text("Y")},
      {"9999999999", Value::text("9999999999"), "5", Value::text("5999999999")},
      {"9999999999", Value::number(0, 10, 0), "1-2", Value::number(-12, 10, 0)},
  };
  for (auto& c : cases) {
    // A copy per case, so the binding edits a fresh value and the table row stays as written.
    Value v = c.v;
    kit::Get g(kit::Binding::of(v), c.pic);
    showActive(&g);
    g.setFocus();
    settle();
    typeChars(&g, QString::fromLatin1(c.keys));
    // The types must match before the per-type checks. Streaming the picture names the failing
    // row.
    ASSERT_EQ(v.type(), c.want.type()) << c.pic;
    if (v.isText()) { EXPECT_EQ(v.str(), c.want.str()) << c.pic; }
    if (v.isDate()) { EXPECT_EQ(v.dateValue(), c.want.dateValue()) << c.pic; }
    if (v.isNumber()) { EXPECT_DOUBLE_EQ(v.num(), c.want.num()) << c.pic; }
  }
}

TEST(Get, ShowsValueUnderPictureWhenNotEditing) {
  Value w = Value::number(12345.5, 10, 3);
  kit::Get g(kit::Binding::of(w), "99,999.999");
  // 12345.5 with three decimals under "99,999.999" gives "12,345.500". For 7 the leading digit
  // places and the comma show as blanks, right-aligning "7.000" in ten characters.
  EXPECT_EQ(g.text(), "12,345.500");
  w = Value::number(7, 10, 3);
  // refresh() rereads the bound value before the displayed text is checked.
  g.refresh();
  EXPECT_EQ(g.text(), "     7.000");
}

TEST(Get, PublicVariableBinding) {
  xb::publics().setText("cTestCode", "    ");
  // The field is bound by variable name, so typing writes through to xb::publics() rather than to
  // a local Value.
  kit::Get g(kit::Binding::publicVar("cTestCode"), "@!");
  showActive(&g);
  g.setFocus();
  settle();
  typeChars(&g, "ab");
  EXPECT_EQ(xb::publics().text("cTestCode"), "AB  ");
  // Removes the variable so it does not carry over into later tests that share xb::publics().
  xb::publics().erase("cTestCode");
}

TEST(Get, PasswordIsMasked) {
  Value pw = Value::text("      ");
  kit::Get g(kit::Binding::of(pw), "!!!!!!");
  g.setPassword(true);
  showActive(&g);
  g.setFocus();
  settle();
  typeChars(&g, "abc");
  // The bound value holds the real upper-cased text padded to six bytes. Only the display is
  // masked.
  EXPECT_EQ(pw.str(), "ABC   ");
  EXPECT_FALSE(g.displayText().contains("ABC"));
  EXPECT_EQ(g.displayText().size(), 3);  // the blank room is not shown
}

TEST(Get, ValidationKeepsFocusUntilAccepted) {
  kit::ScriptedMessages sm;
  CodeDialog d;
  showActive(&d.dlg);
  d.codeGet->setFocus();
  settle();
  typeChars(d.codeGet, "bad");
  // Tab tries to leave the field. The validator runs once, refuses "BAD", keeps the focus and
  // shows one alert.
  QTest::keyClick(d.codeGet, Qt::Key_Tab);
  settle();
  EXPECT_EQ(d.validRuns, 1);
  EXPECT_TRUE(d.codeGet->hasFocus());
  ASSERT_EQ(sm.shown().size(), 1u);
  EXPECT_EQ(sm.shown()[0].caption, "คำเตือน");

  // Enter moves on like Tab; a good code lets the focus go.
  for (int i = 0; i < 3; ++i) QTest::keyClick(d.codeGet, Qt::Key_Backspace);
  // After three Backspaces removed "BAD", the keys "ok" become "OK" under "@!", which the
  // validator accepts.
  typeChars(d.codeGet, "ok");
  QTest::keyClick(d.codeGet, Qt::Key_Return);
  settle();
  // Two runs in total: the refusal did not start a second validation on its own.
  EXPECT_EQ(d.validRuns, 2);
  EXPECT_TRUE(d.nameGet->hasFocus());
  EXPECT_EQ(d.code.str(), "OK        ");
}

TEST(Get, CancelButtonSkipsValidationOtherButtonsWaitForIt) {
  kit::ScriptedMessages sm;
  CodeDialog d;
  showActive(&d.dlg);
  d.codeGet->setFocus();
  settle();
  typeChars(d.codeGet, "bad");

  // A real mouse click on OK: the field refuses, OK's action does not run.
  QTest::mouseClick(d.ok, Qt::LeftButton);
  settle();
  // The mouse press on OK made the field validate once. The refusal stopped OK's action.
  EXPECT_EQ(d.validRuns, 1);
  EXPECT_EQ(d.okRuns, 0);
  EXPECT_TRUE(d.codeGet->hasFocus());

  // Cancel takes the focus without asking the field.
  QTest::mouseClick(d.cancel, Qt::LeftButton);
  settle();
  EXPECT_EQ(d.cancelRuns, 1);
  // Still one run: Cancel took the focus without asking the validator, and no second alert was
  // shown.
  EXPECT_EQ(d.validRuns, 1);
  EXPECT_EQ(sm.shown().size(), 1u);

  // Back in the field with a good code, OK works.
  d.codeGet->setFocus();
  settle();
  QTest::keyClick(d.codeGet, Qt::Key_Home);
  // With the cursor at the start, insert mode makes the code "GBAD", which is no longer equal to
  // "BAD", so OK's action runs.
  typeChars(d.codeGet, "G");
  QTest::mouseClick(d.ok, Qt::LeftButton);
  settle();
  EXPECT_EQ(d.okRuns, 1);
}

TEST(Get, ButtonWithoutFocusStillAsksTheField) {
  kit::ScriptedMessages sm;
  CodeDialog d;
  d.ok->setFocusPolicy(Qt::NoFocus);  // like a bitmap button
  showActive(&d.dlg);
  d.codeGet->setFocus();
  settle();
  typeChars(d.codeGet, "bad");
  QTest::mouseClick(d.ok, Qt::LeftButton);
  settle();
  EXPECT_EQ(d.okRuns, 0);
  // The button cannot take focus, yet the click still made the field validate once and refuse.
  EXPECT_EQ(d.validRuns, 1);
  EXPECT_TRUE(d.codeGet->hasFocus());
}

TEST(Get, FocusMovedByCodeOrDisablingDoesNotValidate) {
  kit::ScriptedMessages sm;
  CodeDialog d;
  showActive(&d.dlg);
  d.codeGet->setFocus();
  settle();
  typeChars(d.codeGet, "bad");
  // Focus moved by a call, not by Tab, Enter or a button. The field leaves without validating, and
  // so does disabling it below.
  d.nameGet->setFocus();  // a validation of another field moving on, say
  settle();
  d.codeGet->setFocus();
  settle();
  d.codeGet->setEnabled(false);  // the entry ends and the fields are disabled
  settle();
  // None of the moves by code, nor the disabling, ran the validator or showed a message.
  EXPECT_EQ(d.validRuns, 0);
  EXPECT_TRUE(sm.shown().empty());
}

TEST(Get, InvalidDateKeepsFocusAndText) {
  Value d = Value::date({});
  Value other = Value::text("  ");
  kit::Dialog dlg("d");
  // No validator is set here. The refusal of 31/02/2024 comes from the date picture itself.
  auto* dg = dlg.body().labelledGet(0, "วันที่", kit::Binding::of(d), "99/99/9999");
  auto* og = dlg.body().labelledGet(1, "x", kit::Binding::of(other));
  showActive(&dlg);
  dg->setFocus();
  settle();
  typeChars(dg, "31022024");
  QTest::keyClick(dg, Qt::Key_Tab);
  settle();
  EXPECT_TRUE(dg->hasFocus());
  EXPECT_EQ(dg->text(), "31/02/2024");  // what was typed stays to be corrected
  QTest::keyClick(dg, Qt::Key_Home);
  // Typing 29 at the start gives 29/02/2024. That date is valid because 2024 is a leap year, so
  // Tab moves on and the value is stored.
  typeChars(dg, "29");
  QTest::keyClick(dg, Qt::Key_Tab);
  settle();
  EXPECT_TRUE(og->hasFocus());
  EXPECT_EQ(d.dateValue(), xb::dateFromYmd(2024, 2, 29));
}

TEST(Get, WhenDecidesWhetherTheFieldCanBeEntered) {
  Value v = Value::text("ab");
  bool open = false;
  kit::Get g(kit::Binding::of(v));
  g.setWhen([&] { return open; });
  // The guard is applied as soon as setWhen is called: with open false the field starts disabled.
  EXPECT_FALSE(g.isEnabled());
  open = true;
  // refresh() evaluates the guard again, now true.
  g.refresh();
  EXPECT_TRUE(g.isEnabled());
  // Disabled fields keep their normal text colour.
  EXPECT_EQ(g.palette().color(QPalette::Disabled, QPalette::Text),
            g.palette().color(QPalette::Active, QPalette::Text));
}

TEST(Dialog, CanCloseGuardsEscapeAndCloseBox) {
  kit::Dialog dlg("  ส่วนบันทึกการชั่งน้ำหนัก");
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("  ส่วนบันทึกการชั่งน้ำหนัก"));
  bool may = false;
  dlg.setCanClose([&] { return may; });
  showActive(&dlg);
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  // close() is the close-box path. With the guard false it leaves the dialog shown, as Escape did.
  dlg.close();
  EXPECT_TRUE(dlg.isVisible());
  may = true;
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
}

TEST(Dialog, ControlsBindAndRunModal) {
  bool flag = true;
  int ticks = 0, inits = 0;
  kit::Dialog dlg("การบำรุงรักษาแฟ้มข้อมูล");
  auto* cb = dlg.body().check(0, 0, "รายการชั่ง", &flag);
  auto* folder = dlg.body().folder(1, 0, {"&Register", "&Path"});
  Value path = Value::text(std::string(60, ' '));
  // Path field on the second folder page. "@S35" makes it scroll: 35 of the value's 60 bytes are
  // visible at a time.
  kit::Get* pg = kit::Form::page(folder, 1)->labelledGet(0, "&ตารางรหัส", kit::Binding::of(path), "@S35");
  dlg.timer(5, [&] { ++ticks; });
  dlg.onInit([&] { ++inits; });
  auto* close = dlg.addButton("&ตกลง", [&] { dlg.accept(); });
  EXPECT_EQ(dlg.font().pixelSize(), kit::dialogFont().pixelSize());
  EXPECT_TRUE(QFontMetrics(dlg.font()).inFont(QChar(0x0E01)));  // Thai glyphs, not boxes
  EXPECT_EQ(folder->count(), 2);
  EXPECT_EQ(pg->picture().scroll(), 35);
  kit::Get* wide = kit::Form::page(folder, 1)->labelledGet(1, "&สำเนา", kit::Binding::of(path));
  EXPECT_LT(pg->sizeHint().width(), wide->sizeHint().width());  // "@S35": 35 of 60 visible

  // The clicks are posted to run after 50 ms, inside the modal loop that dlg.run() enters. The
  // click at x = 6 lands at the left end of the check box, and it turns the bound flag from true
  // to false.
  QTimer::singleShot(50, [&] {
    QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(6, cb->height() / 2));
    QTest::mouseClick(close, Qt::LeftButton);
  });
  // The "&ตกลง" button calls accept(), so run() returns true.
  EXPECT_TRUE(dlg.run());
  EXPECT_FALSE(flag);
  EXPECT_EQ(inits, 1);
  EXPECT_GT(ticks, 0);
}

TEST(Get, InputMethodCommitsTypeLikeKeys) {
  Value v = Value::text("    ");
  kit::Get g(kit::Binding::of(v), "@!");
  showActive(&g);
  g.setFocus();
  settle();
  QInputMethodEvent ime;
  ime.setCommitString(QString::fromUtf8("กa"));
  QApplication::sendEvent(&g, &ime);
  // The committed string goes through the same path as typed keys: the Latin letter is upper-cased
  // and the four-byte value keeps two trailing blanks.
  EXPECT_EQ(v.str(), xb::fromUtf8("กA") + "  ");
}

TEST(Dialog, BitmapButtonsAskTheFieldAndMessagesReachParts) {
  kit::ScriptedMessages sm;
  CodeDialog d;
  int presses = 0;
  QToolButton* tb = d.dlg.body().bitmapButton(2, 0, "/nonexistent/prev.bmp", [&] { ++presses; },
                                              {.tooltip = "บัตรชั่งก่อนหน้านี้"});
  // The message reaches the dialog's fields, as the field's status tip shows.
  kit::setMessage(&d.dlg, "ข้อความ");
  EXPECT_EQ(d.codeGet->statusTip(), QString::fromUtf8("ข้อความ"));
  EXPECT_EQ(tb->focusPolicy(), Qt::NoFocus);
  showActive(&d.dlg);
  d.codeGet->setFocus();
  settle();
  typeChars(d.codeGet, "bad");
  QTest::mouseClick(tb, Qt::LeftButton);
  settle();
  EXPECT_EQ(presses, 0);  // the field refused
  // One Backspace leaves "BA", which is accepted, so the next click runs the button's action.
  QTest::keyClick(d.codeGet, Qt::Key_Backspace);
  QTest::mouseClick(tb, Qt::LeftButton);
  settle();
  EXPECT_EQ(presses, 1);
}

TEST(Get, RefusalWithARealMessageBoxReturnsTheFocus) {
  kit::QtMessages qt;
  // setMessages returns the previous handler, which the test puts back at its end.
  kit::Messages* before = kit::setMessages(&qt);
  CodeDialog d;
  showActive(&d.dlg);
  d.codeGet->setFocus();
  settle();
  typeChars(d.codeGet, "bad");
  bool boxSeen = false;
  // When the next modal window opens, the callback records whether it is a QMessageBox and presses
  // Return to dismiss it.
  auto modal = testutil::onNextModal([&](QWidget* w) {
    boxSeen = qobject_cast<QMessageBox*>(w) != nullptr;
    QTest::keyClick(w, Qt::Key_Return);
  });
  QTest::keyClick(d.codeGet, Qt::Key_Tab);
  // Waits up to 100 × 10 ms for the box to appear.
  for (int i = 0; i < 100 && !boxSeen; ++i) QTest::qWait(10);
  settle();
  // Makes the dialog active again so the focus can return to the code field.
  QApplication::setActiveWindow(&d.dlg);
  QTest::qWait(20);
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(QApplication::focusWidget(), d.codeGet);
  EXPECT_EQ(d.validRuns, 1);  // the box taking the focus did not validate again
  kit::setMessages(before);
}

TEST(Get, ReadOnlyFieldScrollsButNeverChanges) {
  Value v = Value::text(xb::fromUtf8("บริษัท ตัวอย่าง จำกัด") + std::string(20, ' '));
  const Value before = v;
  // The value is longer than the 35 visible bytes, so the field has text to scroll over while
  // staying read-only.
  kit::Get g(kit::Binding::of(v), "@S35");
  g.setReadOnly(true);
  showActive(&g);
  g.setFocus();
  settle();
  typeChars(&g, "x");
  QTest::keyClick(&g, Qt::Key_Backspace);
  QTest::keyClick(&g, Qt::Key_End);
  QTest::keyClick(&g, Qt::Key_Delete);
  // Typing, Backspace, End and Delete together left every byte of the value as it was.
  EXPECT_EQ(v.str(), before.str());
}
