#pragma once
// xBase pictures for entry fields, as pure logic (no widgets): which key a
// position takes, what a value looks like under the picture, and the value an
// edited text stands for. kit::Get drives a QLineEdit with it.
//
// A picture is an optional function part and an optional template:
//   "@!"                   functions only: every letter to upper case
//   "@S35"                 35 characters visible, the rest scrolls
//   "@! XXXXXXXXXX"        functions, one blank, then the template
//   "99/99/9999"           template only
// Functions: !  upper case        S<n> scroll width     R  template literals are
//            Z  blank when zero   K    first key clears   shown, not stored
// Template characters (any other character is a literal that the cursor skips):
//   9  digit (numbers: also a sign)   #  digit, blank or sign   A  letter
//   N  letter or digit                X  any character          !  any, upper-cased
//   L  T/F/Y/N                         Y  Y/N
//   .  the decimal point of a number  ,  a thousands separator of a number
//
// Text is cp874 bytes, one byte per character (Thai vowels and tone marks are
// characters of their own), so a field's width counts bytes.
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace kit {

class Picture {
 public:
  Picture() = default;
  explicit Picture(std::string_view picture);

  bool upper() const { return upper_; }            // @!
  int scroll() const { return scroll_; }           // @S<n>, 0 when not scrolling
  bool literalsOnlyShown() const { return rFunc_; }  // @R
  bool blankWhenZero() const { return zFunc_; }    // @Z
  bool clearOnFirstKey() const { return kFunc_; }  // @K
  const std::string& mask() const { return mask_; }  // the template ("" when none)

  // True when template character m (a mask character, not a literal) is one
  // of the editing characters.
  static bool isMaskChar(char m, xb::Type type);

  // What typing byte c at template character m stores, for a value of `type`:
  // the byte itself, upper-cased where the picture asks, or 0 when the key is
  // refused there. Without a template (m == 'X') every printable byte passes.
  char accept(char m, char c, xb::Type type) const;

  // The text of a value under the picture (what a field shows when it is not
  // being edited and what the edit starts from): texts with the template's
  // literals, numbers right-aligned with their separators ("99,999.999":
  // 1234.5 -> " 1,234.500"; too large -> all '*'), dates dd/mm/yyyy.
  xb::Bytes display(const xb::Value& v) const;

  // The template that edits a value of this kind: the picture's own, or one
  // made from the value (numbers from their width and decimals, dates
  // "99/99/9999", texts all 'X' over their width).
  std::string editMask(const xb::Value& v) const;

 private:
  bool upper_ = false, rFunc_ = false, zFunc_ = false, kFunc_ = false;
  int scroll_ = 0;
  std::string mask_;
};

// Formats a number into a numeric template ("99,999.999"); '*' when it does not fit.
xb::Bytes formatNumber(double n, std::string_view mask);

// The edit of one field: a fixed-width buffer of cp874 bytes and a cursor.
// Texts without template literals edit in insert or overwrite mode (insert on
// a full buffer pushes the last character off); templates with literals,
// numbers and dates always overwrite, and the cursor skips the literals. A
// number clears on the first key typed at its start (the usual way to enter a
// new weight), "." right-aligns the integer part, and a minus typed at any
// digit position before the decimal point makes the value negative.
class Edit {
 public:
  Edit(const Picture& picture, const xb::Value& initial);

  const xb::Bytes& text() const { return buf_; }
  int pos() const { return pos_; }
  int length() const { return int(buf_.size()); }
  bool editable(int i) const;  // i is a mask position (not a literal)

  bool insertMode() const { return insert_; }
  void setInsertMode(bool on) { insert_ = on; }
  bool canInsert() const;  // texts without literals

  // Keys. key() returns false when the byte is refused at the cursor (no room,
  // a letter in a digit position, ...); nothing changes then.
  bool key(char c);
  void backspace();
  void del();
  void left();
  void right();
  void home();
  void end();
  void setPos(int p);  // a click: to the nearest editable position at or after p
  void clear();        // every editable position blank, cursor home

  // The value of the edited text, of the initial value's type: texts keep
  // their width (and any part of a longer value beyond the template); numbers
  // keep their width and decimals; dates are read dd/mm/yyyy or dd/mm/yy.
  xb::Value value() const;
  // False when the text does not stand for a value of the type (a date such
  // as 31/02/2024); a blank date is a value.
  bool complete() const;

 private:
  int nextEditable(int from) const;  // first editable at or after from; length() if none
  int prevEditable(int from) const;  // last editable before from; -1 if none
  void fixSeparators();
  void dot();

  Picture pic_;
  xb::Value initial_;
  xb::Type type_;
  std::string mask_;  // one template character per buffer position
  xb::Bytes buf_;
  int pos_ = 0;
  bool insert_ = true;
  bool fresh_ = true;  // no key typed and the cursor not moved yet
};

}  // namespace kit
