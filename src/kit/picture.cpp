/*
 * Parses an xBase-style picture clause: an optional "@" list of function letters ending at the
 * first space, then a mask that decides, position by position, which typed characters are taken
 * and how a value is shown. formatNumber lays a number into a numeric mask. Edit keeps a buffer
 * the length of the mask, a cursor that only stops on editable positions, and a fresh flag under
 * which the first accepted key clears the old value. value() reads the buffer back into a typed
 * value, keeping any tail of the original text that the mask does not cover.
 */
#include "kit/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLatin(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Thai letters, vowels and marks sit at 0xA1 and above in cp874.
bool isThai(char c) { return static_cast<unsigned char>(c) >= 0xA1; }

// Digits of the year part of a dd/mm/yyyy text (blanks ignored): a year must
// have two or four of them to be read.
int yearDigits(std::string_view s) {
  size_t slash = s.rfind('/');
  if (slash == std::string_view::npos) return 0;
  int n = 0;
  // For "12/05/2024" the part after the last slash gives 4 digits; text with no slash gives 0,
  // which complete() treats as an unreadable year.
  for (char c : s.substr(slash + 1)) n += isDigit(c);
  return n;
}

bool blankDateText(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '/') return false;
  return true;
}

}  // namespace

Picture::Picture(std::string_view p) {
  std::string_view t = p;
  // "@!S10 XXX" sets upper_ and scroll_ to 10 and leaves the mask "XXX"; a clause such as "@R"
  // with no space leaves the mask empty.
  if (!t.empty() && t[0] == '@') {
    size_t sp = t.find(' ');
    std::string_view f = t.substr(1, sp == std::string_view::npos ? std::string_view::npos : sp - 1);
    t = sp == std::string_view::npos ? std::string_view{} : t.substr(sp + 1);
    for (size_t i = 0; i < f.size(); ++i) {
      // Letters are upper-cased first, so "@r" counts as "@R"; the digits after S are read as they
      // stand.
      switch (xb::upperChar(f[i])) {
        case '!': upper_ = true; break;
        case 'R': rFunc_ = true; break;
        case 'Z': zFunc_ = true; break;
        case 'K': kFunc_ = true; break;
        case 'S': {
          int n = 0;
          while (i + 1 < f.size() && isDigit(f[i + 1])) n = n * 10 + (f[++i] - '0');
          scroll_ = n;
          break;
        }
        default: break;  // functions this system never uses (D, E, B, ...)
      }
    }
  }
  mask_ = std::string(t);
}

// Numbers and dates take input only under 9 and #, so the slashes of "99/99/9999" stay literals;
// any character not listed is a literal for every type.
bool Picture::isMaskChar(char m, xb::Type type) {
  switch (type) {
    case xb::Type::Number:
    case xb::Type::Date: return m == '9' || m == '#';
    case xb::Type::Logical: return m == 'L' || m == 'Y' || m == 'X' || m == '!';
    default:
      switch (m) {
        case '9': case '#': case 'A': case 'N': case 'X': case '!': case 'L': case 'Y':
          return true;
        default: return false;
      }
  }
}

char Picture::accept(char m, char c, xb::Type type) const {
  const unsigned char uc = static_cast<unsigned char>(c);
  // A result of 0 rejects the key; anything else is the byte to store, upper-cased when the clause
  // has "!" or the mask position is '!'.
  if (uc < 0x20 || uc == 0x7F) return 0;
  const char u = (upper_ || m == '!') ? xb::upperChar(c) : c;
  switch (m) {
    case '9':
      if (isDigit(c)) return c;
      // A sign passes under '9' only in a number, while '#' takes blanks and signs for any type.
      if (type == xb::Type::Number && (c == '-' || c == '+')) return c;
      return 0;
    case '#': return (isDigit(c) || c == ' ' || c == '-' || c == '+') ? c : 0;
    case 'A': return (isLatin(c) || isThai(c)) ? u : 0;
    case 'N': return (isLatin(c) || isThai(c) || isDigit(c)) ? u : 0;
    case 'L': {
      char x = xb::upperChar(c);
      return (x == 'T' || x == 'F' || x == 'Y' || x == 'N') ? x : 0;
    }
    case 'Y': {
      char x = xb::upperChar(c);
      return (x == 'Y' || x == 'N') ? x : 0;
    }
    default: return u;  // X, !
  }
}

xb::Bytes formatNumber(double n, std::string_view mask) {
  const size_t dot = mask.find('.');
  int dec = 0;
  if (dot != std::string_view::npos)
    for (size_t i = dot + 1; i < mask.size(); ++i) dec += (mask[i] == '9' || mask[i] == '#');
  char tmp[400];
  std::snprintf(tmp, sizeof tmp, "%.*f", dec, std::fabs(n));
  std::string digits(tmp);
  std::string ip = digits.substr(0, digits.find('.'));
  std::string fp = dec > 0 ? digits.substr(digits.find('.') + 1) : std::string{};
  // The sign is judged on the rounded digits, so -0.001 under a mask with no decimals shows no
  // minus.
  bool neg = n < 0 && digits.find_first_not_of("0.") != std::string::npos;

  xb::Bytes out(mask);
  // Decimals left to right after the point.
  if (dot != std::string_view::npos) {
    size_t k = 0;
    for (size_t i = dot + 1; i < mask.size(); ++i)
      if (mask[i] == '9' || mask[i] == '#') out[i] = k < fp.size() ? fp[k++] : '0';
  }
  // Integer digits right to left before the point; a separator shows only
  // between digits; the sign takes the first free digit position.
  const size_t intEnd = dot == std::string_view::npos ? mask.size() : dot;
  int left = int(ip.size());
  bool signDone = !neg;
  // With mask "9,999.99", -34.5 gives "  -34.50": 4 and 3 fill the last two places, the minus
  // takes the next, and the comma and first place turn blank.
  for (size_t i = intEnd; i-- > 0;) {
    const char m = mask[i];
    if (m == '9' || m == '#') {
      if (left > 0) out[i] = ip[--left];
      else if (!signDone) { out[i] = '-'; signDone = true; }
      else out[i] = ' ';
    } else if (m == ',') {
      out[i] = left > 0 ? ',' : ' ';
    }
  }
  // Digits left over or a sign with no place means the number does not fit: -1234.5 in "9,999.99"
  // shows "********".
  if (left > 0 || !signDone) return xb::Bytes(mask.size(), '*');
  return out;
}

std::string Picture::editMask(const xb::Value& v) const {
  if (!mask_.empty()) return mask_;
  switch (v.type()) {
    case xb::Type::Number: {
      int w = v.width() > 0 ? v.width() : 10;
      int d = v.decimals() > 0 ? v.decimals() : 0;
      // Width 8 with 2 decimals gives "99999.99"; when the width leaves no room for the point,
      // only nines are used.
      if (d > 0 && w > d + 1) return std::string(size_t(w - d - 1), '9') + "." + std::string(size_t(d), '9');
      return std::string(size_t(w), '9');
    }
    case xb::Type::Date: return "99/99/9999";
    case xb::Type::Logical: return "L";
    default: return std::string(v.str().size(), 'X');
  }
}

xb::Bytes Picture::display(const xb::Value& v) const {
  switch (v.type()) {
    case xb::Type::Number: {
      if (zFunc_ && v.num() == 0) return xb::Bytes(editMask(v).size(), ' ');
      return formatNumber(v.num(), editMask(v));
    }
    case xb::Type::Date: {
      std::string s = xb::dtoc(v.dateValue());
      if (mask_.size() == 8) s.erase(6, 2);  // "99/99/99": a two-digit year
      return s;
    }
    case xb::Type::Logical: return v.boolean() ? "T" : "F";
    case xb::Type::Text: {
      const xb::Bytes& s = v.str();
      if (mask_.empty()) return s;
      // A value is shown as it stands: upper-casing applies to typed keys only,
      // so a stored lower-case code survives being shown in an "@!" field.
      xb::Bytes out(mask_.size(), ' ');
      size_t k = 0;
      for (size_t i = 0; i < mask_.size(); ++i) {
        // With "@R" and mask "99-99", value "1234" shows "12-34"; without R the value already
        // holds the '-', so k steps over it.
        if (!isMaskChar(mask_[i], xb::Type::Text)) {
          out[i] = mask_[i];
          if (!rFunc_) ++k;  // the value holds the literal too
        } else if (k < s.size()) {
          out[i] = s[k++];
        } else {
          // k still advances past the value's end, keeping later positions aligned with where
          // value bytes would sit.
          ++k;
        }
      }
      return out;
    }
    default: return {};
  }
}

// ---------------------------------------------------------------------------

Edit::Edit(const Picture& picture, const xb::Value& initial)
    : pic_(picture), initial_(initial), type_(initial.type()) {
  // A Nil value is edited as empty text, so mask and display always have a real type to work with.
  if (type_ == xb::Type::Nil) {
    type_ = xb::Type::Text;
    initial_ = xb::Value::text({});
  }
  mask_ = pic_.editMask(initial_);
  buf_ = pic_.display(initial_);
  // The buffer is kept exactly as long as the mask, so each buffer byte lines up with its mask
  // character.
  buf_.resize(mask_.size(), ' ');
  insert_ = canInsert();
  pos_ = nextEditable(0);
  if (type_ == xb::Type::Number) fixSeparators();
}

bool Edit::editable(int i) const {
  return i >= 0 && i < length() && Picture::isMaskChar(mask_[size_t(i)], type_);
}

// Inserting and deleting shift the characters after the cursor, which is only done when no literal
// sits in the buffer to be shifted.
bool Edit::canInsert() const {
  if (type_ != xb::Type::Text) return false;
  for (size_t i = 0; i < mask_.size(); ++i)
    if (!editable(int(i))) return false;
  return true;
}

int Edit::nextEditable(int from) const {
  for (int i = std::max(0, from); i < length(); ++i)
    if (editable(i)) return i;
  // Returning length() puts the cursor past the end, where key() takes no more characters.
  return length();
}

int Edit::prevEditable(int from) const {
  for (int i = std::min(from, length()) - 1; i >= 0; --i)
    if (editable(i)) return i;
  return -1;
}

void Edit::clear() {
  for (int i = 0; i < length(); ++i)
    if (editable(i)) buf_[size_t(i)] = ' ';
  if (type_ == xb::Type::Number) fixSeparators();
  pos_ = nextEditable(0);
}

void Edit::fixSeparators() {
  const size_t dot = mask_.find('.');
  const size_t intEnd = dot == std::string::npos ? mask_.size() : dot;
  bool digitBefore = false;
  for (size_t i = 0; i < intEnd; ++i) {
    // A comma shows only once a digit stands to its left: in mask "9,999", " ,234" becomes "
    // 234".
    if (mask_[i] == ',') buf_[i] = digitBefore ? ',' : ' ';
    else if (editable(int(i)) && isDigit(buf_[i])) digitBefore = true;
  }
}

void Edit::dot() {
  const size_t d = mask_.find('.');
  std::string chars;
  // Called only for masks holding a point. "12 .  " under "999.99" becomes " 12.  ", and the
  // cursor moves to the first decimal.
  for (size_t i = 0; i < d; ++i)
    if (editable(int(i)) && buf_[i] != ' ') chars += buf_[i];
  for (size_t i = d; i-- > 0;) {
    if (!editable(int(i))) continue;
    if (!chars.empty()) {
      buf_[i] = chars.back();
      chars.pop_back();
    } else {
      buf_[i] = ' ';
    }
  }
  fixSeparators();
  pos_ = nextEditable(int(d) + 1);
}

bool Edit::key(char c) {
  const int home = nextEditable(0);
  // The first key at the start of a number replaces the old value rather than overwriting it digit
  // by digit.
  const bool numberStart = type_ == xb::Type::Number && fresh_ && pos_ == home;
  if (type_ == xb::Type::Number && c == '.') {
    if (mask_.find('.') == std::string::npos) return false;
    if (numberStart || (pic_.clearOnFirstKey() && fresh_)) clear();
    dot();
    fresh_ = false;
    return true;
  }
  if (pos_ >= length()) return false;
  // A sign makes the whole number negative; among the decimals it cannot stand.
  if (type_ == xb::Type::Number && (c == '-' || c == '+') && mask_.find('.') < size_t(pos_))
    return false;
  const char out = pic_.accept(mask_[size_t(pos_)], c, type_);
  if (!out) return false;
  if (numberStart || (pic_.clearOnFirstKey() && fresh_)) clear();
  const int p = pos_;
  if (insert_ && canInsert()) {
    // On a full buffer the last character falls off, as in an xBase entry:
    // a "Y" typed into a one-character field holding "N" replaces it.
    buf_.insert(size_t(p), 1, out);
    // Dropping the last byte keeps the buffer as long as the mask.
    buf_.pop_back();
  } else {
    buf_[size_t(p)] = out;
  }
  pos_ = nextEditable(p + 1);
  fresh_ = false;
  if (type_ == xb::Type::Number) fixSeparators();
  return true;
}

void Edit::backspace() {
  fresh_ = false;
  const int p = prevEditable(pos_);
  if (p < 0) return;
  if (canInsert()) {
    // In insert mode the tail moves left and a blank refills the end, so the length stays equal to
    // the mask's.
    buf_.erase(size_t(p), 1);
    buf_.push_back(' ');
  } else {
    buf_[size_t(p)] = ' ';
  }
  pos_ = p;
  if (type_ == xb::Type::Number) fixSeparators();
}

void Edit::del() {
  fresh_ = false;
  if (pos_ >= length()) return;
  if (canInsert()) {
    buf_.erase(size_t(pos_), 1);
    buf_.push_back(' ');
  } else {
    buf_[size_t(pos_)] = ' ';
  }
  if (type_ == xb::Type::Number) fixSeparators();
}

void Edit::left() {
  fresh_ = false;
  const int p = prevEditable(pos_);
  if (p >= 0) pos_ = p;
}

void Edit::right() {
  fresh_ = false;
  if (pos_ < length()) pos_ = nextEditable(pos_ + 1);
}

void Edit::home() {
  fresh_ = false;
  pos_ = nextEditable(0);
}

void Edit::end() {
  fresh_ = false;
  // After the last character that is not blank, as an xBase field does.
  int last = -1;
  for (int i = 0; i < length(); ++i)
    if (editable(i) && buf_[size_t(i)] != ' ') last = i;
  // A buffer with no non-blank editable character puts the cursor on the first editable position.
  pos_ = last < 0 ? nextEditable(0) : nextEditable(last + 1);
}

void Edit::setPos(int p) {
  fresh_ = false;
  // Clamping keeps any requested position inside the buffer before it moves forward to an editable
  // one.
  pos_ = nextEditable(std::clamp(p, 0, length()));
}

xb::Value Edit::value() const {
  switch (type_) {
    case xb::Type::Number: {
      // A minus typed anywhere among the digits makes the value negative, as
      // in an xBase entry ("1-2" is -12).
      std::string s;
      bool minus = false;
      // Only digits and points are read, so " 1,234.50" becomes "1234.50"; a minus on a zero value
      // is dropped so no negative zero is returned.
      for (char c : buf_) {
        if (c == '-') minus = true;
        if (isDigit(c) || c == '.') s += c;
      }
      const double n = xb::readNumber(s);
      return xb::Value::number(minus && n != 0 ? -n : n, initial_.width(), initial_.decimals());
    }
    case xb::Type::Date:
      // A blank or incomplete date gives a blank date rather than a partly read one.
      if (blankDateText(buf_) || !complete()) return xb::Value::date({});
      return xb::Value::date(xb::ctod(buf_));
    case xb::Type::Logical: {
      // Only 'T' or 'Y' in the first byte reads as true; an empty buffer counts as false.
      char c = buf_.empty() ? 'F' : buf_[0];
      return xb::Value::logical(c == 'T' || c == 'Y');
    }
    default: {
      const xb::Bytes& orig = initial_.str();
      xb::Bytes out;
      size_t consumed = 0;  // bytes of the original value the template covers
      // In this case only the editable positions are kept and the mask's literals are dropped;
      // otherwise the whole buffer, literals included, becomes the value.
      if (pic_.literalsOnlyShown() && !pic_.mask().empty()) {
        for (int i = 0; i < length(); ++i)
          if (editable(i)) out += buf_[size_t(i)];
        consumed = out.size();
      } else {
        out = buf_;
        consumed = buf_.size();
      }
      // Text editing "ABCDEF" under mask "XXX" returns "ABCDEF" when "ABC" is left unchanged,
      // because bytes past the mask are appended back.
      if (orig.size() > consumed) out += orig.substr(consumed);  // never lose a tail
      return xb::Value::text(out);
    }
  }
}

bool Edit::complete() const {
  // A blank date is complete, and so is one with a two- or four-digit year that ctod reads as a
  // non-blank date.
  if (type_ != xb::Type::Date || blankDateText(buf_)) return true;
  const int y = yearDigits(buf_);
  return (y == 2 || y == 4) && !xb::ctod(buf_).blank();
}

}  // namespace kit
