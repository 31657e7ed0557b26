// The function library of the expression language and the registry of the
// system's own functions. Every standard function sits in the one table below.
#include <cmath>
#include <map>
#include <mutex>

#include "xbase/expr_int.h"
#include "xbase/format.h"
#include "xbase/utilities.h"

namespace xb::detail {

// ---- Argument helpers ----------------------------------------------------------

void argError(std::string_view fn) {
  throw Error(EG_ARG, "Argument error: " + std::string(fn));
}

const Bytes& argText(std::span<Value> a, size_t i, std::string_view fn) {
  if (i >= a.size() || !a[i].isText()) argError(fn);
  return a[i].str();
}

double argNumber(std::span<Value> a, size_t i, std::string_view fn) {
  if (i >= a.size() || !a[i].isNumber()) argError(fn);
  return a[i].num();
}

double argNumberOr(std::span<Value> a, size_t i, double dflt, std::string_view fn) {
  if (i >= a.size() || a[i].isNil()) return dflt;
  return argNumber(a, i, fn);
}

Date argDate(std::span<Value> a, size_t i, std::string_view fn) {
  if (i >= a.size() || !a[i].isDate()) argError(fn);
  return a[i].dateValue();
}

int toInt(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483647.0) return -2147483647;
  return int(v);
}

void checkLength(double n, std::string_view fn) {
  if (n > double(kMaxText)) throw Error(EG_ARG, "String overflow: " + std::string(fn));
}

namespace {

using Args = std::span<Value>;

// ---- Texts -----------------------------------------------------------------

void fnSubstr(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "SUBSTR");
  long start = toInt(argNumber(a, 1, "SUBSTR"));
  long len = toInt(argNumberOr(a, 2, double(s.size()), "SUBSTR"));
  long n = long(s.size());
  if (start < 0) start = std::max(0L, n + start + 1);  // from the end
  if (start == 0) start = 1;
  if (start > n || len <= 0) return (void)out.setText();
  out.setText(std::string_view(s).substr(size_t(start - 1), size_t(len)));
}

void fnLeft(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "LEFT");
  int n = toInt(argNumber(a, 1, "LEFT"));
  out.setText(std::string_view(s).substr(0, size_t(std::max(0, n))));
}

void fnRight(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "RIGHT");
  size_t n = size_t(std::max(0, toInt(argNumber(a, 1, "RIGHT"))));
  out.setText(n >= s.size() ? std::string_view(s) : std::string_view(s).substr(s.size() - n));
}

// LTRIM and ALLTRIM remove leading blanks, tabs, carriage returns and line
// feeds; TRIM and the right side of ALLTRIM remove blanks only.
std::string_view skipLeadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return s.substr(i);
}

void fnAlltrim(EvalContext&, Args a, Value& out) {
  out.setText(skipLeadingSpace(rtrim(argText(a, 0, "ALLTRIM"))));
}
void fnTrim(EvalContext&, Args a, Value& out) { out.setText(rtrim(argText(a, 0, "TRIM"))); }
void fnLtrim(EvalContext&, Args a, Value& out) { out.setText(skipLeadingSpace(argText(a, 0, "LTRIM"))); }
void fnUpper(EvalContext&, Args a, Value& out) { out.setText(upper(argText(a, 0, "UPPER"))); }
void fnLower(EvalContext&, Args a, Value& out) { out.setText(lower(argText(a, 0, "LOWER"))); }

void fnLen(EvalContext&, Args a, Value& out) {
  if (!a.empty() && a[0].isArray()) return out.setNumber(double(a[0].arr()->size()), -1, 0);
  out.setNumber(double(argText(a, 0, "LEN").size()), -1, 0);
}

void fnSpace(EvalContext&, Args a, Value& out) {
  double n = argNumber(a, 0, "SPACE");
  checkLength(n, "SPACE");
  out.setText().assign(size_t(std::max(0, toInt(n))), ' ');
}

void fnReplicate(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "REPLICATE");
  double n = std::max(0.0, std::trunc(argNumber(a, 1, "REPLICATE")));
  checkLength(n * double(s.size()), "REPLICATE");
  // An empty text passes the length check for any count: nothing to repeat.
  if (s.empty() || n < 1) return out.setText(std::string_view{});
  Bytes r;
  r.reserve(s.size() * size_t(n));
  for (int i = 0; i < toInt(n); ++i) r += s;
  out.setText(r);
}

// The text a PAD function pads: texts as they are, numbers as STR gives them
// trimmed, dates as dd/mm/yyyy.
Bytes padSource(Args a, std::string_view fn) {
  if (a.empty()) argError(fn);
  switch (a[0].type()) {
    case Type::Text: return a[0].str();
    case Type::Number: {
      int w, d;
      defaultStrShape(a[0], w, d);
      return alltrim(strNumber(a[0].num(), w, d));
    }
    case Type::Date: return dtoc(a[0].dateValue());
    default: argError(fn);
  }
}

char padFill(Args a, std::string_view fn) {
  if (a.size() < 3 || a[2].isNil()) return ' ';
  const Bytes& f = argText(a, 2, fn);
  return f.empty() ? ' ' : f[0];
}

size_t padWidth(Args a, std::string_view fn) {
  double n = argNumber(a, 1, fn);
  checkLength(n, fn);
  return size_t(std::max(0, toInt(n)));
}

void fnPadr(EvalContext&, Args a, Value& out) {
  out.setText(padRight(padSource(a, "PADR"), padWidth(a, "PADR"), padFill(a, "PADR")));
}
void fnPadl(EvalContext&, Args a, Value& out) {
  Bytes s = padSource(a, "PADL");
  size_t w = padWidth(a, "PADL");
  // Like PADR and PADC, PADL cuts a longer text to its first characters.
  out.setText(s.size() > w ? s.substr(0, w) : padLeft(s, w, padFill(a, "PADL")));
}
void fnPadc(EvalContext&, Args a, Value& out) {
  Bytes s = padSource(a, "PADC");
  size_t w = padWidth(a, "PADC");
  char f = padFill(a, "PADC");
  if (s.size() >= w) return out.setText(std::string_view(s).substr(0, w));
  size_t left = (w - s.size()) / 2;
  out.setText(Bytes(left, f) + s + Bytes(w - s.size() - left, f));
}

void fnAt(EvalContext&, Args a, Value& out) {
  const Bytes& needle = argText(a, 0, "AT");
  const Bytes& hay = argText(a, 1, "AT");
  size_t p = needle.empty() ? Bytes::npos : hay.find(needle);
  out.setNumber(p == Bytes::npos ? 0.0 : double(p + 1), -1, 0);
}

void fnRat(EvalContext&, Args a, Value& out) {
  const Bytes& needle = argText(a, 0, "RAT");
  const Bytes& hay = argText(a, 1, "RAT");
  size_t p = needle.empty() ? Bytes::npos : hay.rfind(needle);
  out.setNumber(p == Bytes::npos ? 0.0 : double(p + 1), -1, 0);
}

// STRTRAN(text, search, [replace], [first occurrence to replace], [count])
void fnStrtran(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "STRTRAN");
  const Bytes& what = argText(a, 1, "STRTRAN");
  Bytes with = (a.size() > 2 && !a[2].isNil()) ? argText(a, 2, "STRTRAN") : Bytes{};
  double first = std::trunc(argNumberOr(a, 3, 1, "STRTRAN"));
  double count = a.size() > 4 && !a[4].isNil() ? std::trunc(argNumber(a, 4, "STRTRAN")) : -1;
  if (what.empty()) return out.setText(s);
  Bytes r;
  double seen = 0, done = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t p = s.find(what, i);
    if (p == Bytes::npos) break;
    ++seen;
    r.append(s, i, p - i);
    if (seen >= first && (count < 0 || done < count)) {
      r += with;
      ++done;
      if (r.size() > kMaxText) checkLength(double(r.size()), "STRTRAN");
    } else {
      r += what;
    }
    i = p + what.size();
  }
  r.append(s, std::min(i, s.size()));
  out.setText(r);
}

// STUFF(text, start, delete, insert). A start of 0 is 1; a negative start, or
// one past the end, appends; a negative count deletes to the end.
void fnStuff(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "STUFF");
  long start = toInt(argNumber(a, 1, "STUFF"));
  long del = toInt(argNumber(a, 2, "STUFF"));
  const Bytes& ins = argText(a, 3, "STUFF");
  size_t at = start == 0 ? 0 : start < 0 ? s.size() : std::min(s.size(), size_t(start - 1));
  size_t n = del < 0 ? s.size() - at : std::min(s.size() - at, size_t(del));
  checkLength(double(s.size() - n + ins.size()), "STUFF");
  Bytes r = s.substr(0, at) + ins + s.substr(at + n);
  out.setText(r);
}

void fnChr(EvalContext&, Args a, Value& out) {
  int n = toInt(std::trunc(argNumber(a, 0, "CHR")));
  out.setText().assign(1, char(((n % 256) + 256) % 256));
}

void fnAsc(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "ASC");
  out.setNumber(s.empty() ? 0.0 : double(static_cast<unsigned char>(s[0])), -1, 0);
}

// ---- Numbers and conversion ------------------------------------------------------

void fnStr(EvalContext&, Args a, Value& out) {
  double v = argNumber(a, 0, "STR");
  int w, d;
  defaultStrShape(a[0], w, d);
  if (a.size() > 1 && !a[1].isNil()) {
    double wn = argNumber(a, 1, "STR");
    checkLength(wn, "STR");
    w = toInt(wn);
    if (w < 1) w = 10;  // the default integer places
    d = 0;              // STR(n, w) has no decimals
    if (a.size() > 2 && !a[2].isNil()) d = std::clamp(toInt(argNumber(a, 2, "STR")), 0, 30);
    // A width of one ignores the decimals; any other width without room for
    // an integer digit, the point and the decimals is all stars, whatever the
    // value.
    if (w == 1) d = 0;
    else if (d > 0 && w <= d + 1) return out.setText().assign(size_t(w), '*'), void();
  }
  out.setText(strNumber(v, w, d));
}

void fnStrzero(EvalContext& ctx, Args a, Value& out) {
  fnStr(ctx, a, out);
  Bytes& s = out.str();
  bool neg = false;
  for (char& c : s) {
    if (c == ' ') c = '0';
    else if (c == '-') { c = '0'; neg = true; }
  }
  if (neg && !s.empty()) s[0] = '-';
}

void fnVal(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "VAL");
  // Keep the decimals the text shows, as xBase does for later STR().
  size_t i = s.find_first_not_of(' ');
  int dec = 0;
  size_t zero = 0;  // 1 when the text begins with the point
  if (i != Bytes::npos) {
    size_t p = s.find('.', i);
    if (p != Bytes::npos) {
      size_t j = p + 1;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      bool numeric = true;
      for (size_t k = i; k < p; ++k)
        if (!((s[k] >= '0' && s[k] <= '9') || ((s[k] == '-' || s[k] == '+') && k == i))) numeric = false;
      if (numeric) dec = int(j - p - 1);
      // The integer places are the characters before the point, at least one.
      if (p == 0) zero = 1;
    }
  }
  // The number is as wide as the text it was read from, its zero counted.
  out.setNumber(readNumber(s), s.empty() ? -1 : int(std::min(s.size() + zero, size_t(255))), dec);
}

void fnTransform(EvalContext&, Args a, Value& out) {
  if (a.empty()) argError("TRANSFORM");
  const Bytes& pic = argText(a, 1, "TRANSFORM");
  if (a[0].isNil() || a[0].isArray()) argError("TRANSFORM");
  out.setText(transform(a[0], pic));
}

void fnAbs(EvalContext&, Args a, Value& out) {
  double v = argNumber(a, 0, "ABS");
  out.setNumber(std::fabs(v), a[0].width(), a[0].decimals());
}

// INT keeps the integer places of its argument.
void fnInt(EvalContext&, Args a, Value& out) {
  double v = std::trunc(argNumber(a, 0, "INT"));
  int w, d;
  defaultStrShape(a[0], w, d);
  out.setNumber(v, d > 0 ? w - d - 1 : w, 0);
}

void fnRound(EvalContext&, Args a, Value& out) {
  double v = argNumber(a, 0, "ROUND");
  int d = toInt(argNumber(a, 1, "ROUND"));
  out.setNumber(roundHalfUp(v, d), -1, std::clamp(d, 0, 30));
}

void fnMod(EvalContext&, Args a, Value& out) {
  double x = argNumber(a, 0, "MOD"), y = argNumber(a, 1, "MOD");
  // MOD follows the sign of the divisor (dBASE), unlike %; by zero gives 0.
  // Its result has SET DECIMALS decimals, like a quotient.
  if (y == 0) return out.setNumber(0, -1, kSetDecimals);
  double r = std::fmod(x, y);
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  out.setNumber(r, -1, kSetDecimals);
}

void minMax(Args a, Value& out, bool wantMax, const char* fn) {
  if (a.size() < 2 || a[0].type() != a[1].type()) argError(fn);
  bool second;
  if (a[0].isNumber()) second = wantMax ? a[1].num() > a[0].num() : a[1].num() < a[0].num();
  else if (a[0].isDate())
    second = wantMax ? a[1].dateValue() > a[0].dateValue() : a[1].dateValue() < a[0].dateValue();
  else argError(fn);
  out = a[second ? 1 : 0];
}
void fnMax(EvalContext&, Args a, Value& out) { minMax(a, out, true, "MAX"); }
void fnMin(EvalContext&, Args a, Value& out) { minMax(a, out, false, "MIN"); }

void fnEmpty(EvalContext&, Args a, Value& out) {
  if (a.empty()) return out.setLogical(true);
  const Value& v = a[0];
  bool e = true;
  switch (v.type()) {
    case Type::Text:
      for (char c : v.str())
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') { e = false; break; }
      break;
    case Type::Number: e = v.num() == 0; break;
    case Type::Date: e = v.dateValue().blank(); break;
    case Type::Logical: e = !v.boolean(); break;
    case Type::Array: e = v.arr()->empty(); break;
    case Type::Nil: break;
  }
  out.setLogical(e);
}

void fnValtype(EvalContext&, Args a, Value& out) {
  out.setText().assign(1, a.empty() ? 'U' : a[0].typeLetter());
}

// ---- Dates and times -------------------------------------------------------------

void fnDate(EvalContext&, Args, Value& out) { out.setDate(today()); }

void fnTime(EvalContext&, Args, Value& out) { out.setText(timeNow()); }

void fnDtoc(EvalContext&, Args a, Value& out) { out.setText(dtoc(argDate(a, 0, "DTOC"))); }
void fnDtos(EvalContext&, Args a, Value& out) { out.setText(dtos(argDate(a, 0, "DTOS"))); }
void fnCtod(EvalContext&, Args a, Value& out) { out.setDate(ctod(argText(a, 0, "CTOD"))); }
void fnStod(EvalContext&, Args a, Value& out) { out.setDate(xb::stod(argText(a, 0, "STOD"))); }

// YEAR prints 5 wide, MONTH and DAY 3 wide.
void datePart(Args a, Value& out, int which, const char* fn) {
  int y, m, d;
  dateToYmd(argDate(a, 0, fn), y, m, d);
  out.setNumber(which == 0 ? y : which == 1 ? m : d, which == 0 ? 5 : 3, 0);
}
void fnYear(EvalContext&, Args a, Value& out) { datePart(a, out, 0, "YEAR"); }
void fnMonth(EvalContext&, Args a, Value& out) { datePart(a, out, 1, "MONTH"); }
void fnDay(EvalContext&, Args a, Value& out) { datePart(a, out, 2, "DAY"); }
void fnDow(EvalContext&, Args a, Value& out) { out.setNumber(dayOfWeek(argDate(a, 0, "DOW")), -1, 0); }

void fnCdow(EvalContext&, Args a, Value& out) {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  int d = dayOfWeek(argDate(a, 0, "CDOW"));
  out.setText(d == 0 ? "" : kDays[d - 1]);
}

void fnCmonth(EvalContext&, Args a, Value& out) {
  static const char* const kMonths[] = {"January", "February", "March", "April",
                                        "May", "June", "July", "August",
                                        "September", "October", "November", "December"};
  int y, m, d;
  dateToYmd(argDate(a, 0, "CMONTH"), y, m, d);
  out.setText(m == 0 ? "" : kMonths[m - 1]);
}

// ---- The system's utilities ---------------------------------------------------------

void fnZero(EvalContext&, Args a, Value& out) {
  double n = argNumber(a, 0, "ZERO");
  double w = argNumber(a, 1, "ZERO");
  checkLength(w, "ZERO");
  out.setText(zeroFill(n, toInt(w)));
}

void fnXround(EvalContext&, Args a, Value& out) {
  int d = toInt(argNumber(a, 1, "XROUND"));
  out.setNumber(xround(argNumber(a, 0, "XROUND"), d), -1, std::clamp(d, 0, 30));
}

void fnSplit(EvalContext&, Args a, Value& out) {
  const Bytes& s = argText(a, 0, "SPLIT");
  double n = argNumber(a, 1, "SPLIT");
  Bytes sep = a.size() > 2 && !a[2].isNil() ? argText(a, 2, "SPLIT") : Bytes(",");
  Bytes kind = a.size() > 3 && !a[3].isNil() ? argText(a, 3, "SPLIT") : Bytes("N");
  out = split(s, n, sep, kind);
}

void fnBaht(EvalContext&, Args a, Value& out) { out.setText(baht(argNumber(a, 0, "BAHT"))); }

// The standard library, one line per function.
struct Std {
  const char* name;
  BuiltinFn fn;
};
constexpr Std kStandard[] = {
    {"STR", fnStr},             // STR(n, [width], [decimals])
    {"VAL", fnVal},             // VAL(text)
    {"STRZERO", fnStrzero},     // STRZERO(n, [width], [decimals])
    {"TRANSFORM", fnTransform}, // TRANSFORM(value, picture)
    {"SUBSTR", fnSubstr},       // SUBSTR(text, start, [length]); start < 0 counts from the end
    {"LEFT", fnLeft},           // LEFT(text, n)
    {"RIGHT", fnRight},         // RIGHT(text, n)
    {"ALLTRIM", fnAlltrim},     // ALLTRIM(text)
    {"TRIM", fnTrim},           // TRIM(text): trailing blanks
    {"RTRIM", fnTrim},          // RTRIM(text)
    {"LTRIM", fnLtrim},         // LTRIM(text)
    {"UPPER", fnUpper},         // UPPER(text): Latin letters only
    {"LOWER", fnLower},         // LOWER(text)
    {"LEN", fnLen},             // LEN(text | array)
    {"SPACE", fnSpace},         // SPACE(n)
    {"REPLICATE", fnReplicate}, // REPLICATE(text, n)
    {"PADR", fnPadr},           // PADR(value, width, [fill])
    {"PADL", fnPadl},           // PADL(value, width, [fill])
    {"PADC", fnPadc},           // PADC(value, width, [fill])
    {"AT", fnAt},               // AT(search, text): 1-based, 0 when absent
    {"RAT", fnRat},             // RAT(search, text): the last occurrence
    {"STRTRAN", fnStrtran},     // STRTRAN(text, search, [replace], [first], [count])
    {"STUFF", fnStuff},         // STUFF(text, start, delete, insert)
    {"CHR", fnChr},             // CHR(code)
    {"ASC", fnAsc},             // ASC(text)
    {"EMPTY", fnEmpty},         // EMPTY(value)
    {"ABS", fnAbs},             // ABS(n)
    {"INT", fnInt},             // INT(n): toward zero
    {"ROUND", fnRound},         // ROUND(n, decimals): halves away from zero
    {"MAX", fnMax},             // MAX(a, b): numbers or dates
    {"MIN", fnMin},             // MIN(a, b)
    {"MOD", fnMod},             // MOD(a, b): sign of b; by zero 0
    {"DATE", fnDate},           // DATE(): today
    {"TIME", fnTime},           // TIME(): "hh:mm:ss"
    {"DTOC", fnDtoc},           // DTOC(date): "dd/mm/yyyy"
    {"DTOS", fnDtos},           // DTOS(date): "yyyymmdd"
    {"CTOD", fnCtod},           // CTOD(text): from "dd/mm/yyyy" or "dd/mm/yy"
    {"STOD", fnStod},           // STOD(text): from "yyyymmdd"
    {"YEAR", fnYear},           // YEAR(date)
    {"MONTH", fnMonth},         // MONTH(date)
    {"DAY", fnDay},             // DAY(date)
    {"DOW", fnDow},             // DOW(date): 1 = Sunday
    {"CDOW", fnCdow},           // CDOW(date): "Monday"
    {"CMONTH", fnCmonth},       // CMONTH(date): "January"
    {"VALTYPE", fnValtype},     // VALTYPE(value): C N D L A U
    {"ZERO", fnZero},           // ZERO(n, width): zero-filled
    {"XROUND", fnXround},       // XROUND(n, decimals)
    {"SPLIT", fnSplit},         // SPLIT(text, n, [separator], [kind])
    {"BAHT", fnBaht},           // BAHT(amount): Thai words
};

struct Registry {
  std::mutex mu;
  std::map<std::string, FunctionEntry, std::less<>> entries;  // key: upper-case name
  Registry() {
    for (const Std& s : kStandard) entries[s.name] = FunctionEntry{s.name, s.fn, {}};
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

const FunctionEntry* findFunction(std::string_view name) {
  Registry& r = registry();
  Bytes key = upper(name);
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.entries.find(key);
  if (it != r.entries.end()) return &it->second;
  // xBase reads a standard function name from its first four characters on.
  if (key.size() >= 4)
    for (const Std& s : kStandard)
      if (std::string_view(s.name).starts_with(key)) return &r.entries.find(s.name)->second;
  return nullptr;
}

}  // namespace xb::detail

namespace xb {

void registerFunction(std::string_view name, Function fn) {
  auto& r = detail::registry();
  Bytes key = upper(name);
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.entries.find(key);
  if (it != r.entries.end() && it->second.builtin) return;  // the standard stays
  r.entries[key] = detail::FunctionEntry{key, nullptr, std::move(fn)};
}

}  // namespace xb
