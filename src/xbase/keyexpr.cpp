/*
 * Turns an index key expression into a list of record-byte segments when it has one of the
 * recognised fast forms, and builds keys from those segments; any other text leaves the key marked
 * not fast. KeyParser reads the text left to right and builds Terms, each either a bare field
 * index or a run of segments with a total width. parse takes the key's type, size and segments
 * from the final Term, and build writes the segments in order. keyFromValue and numberFromKey
 * define the byte encoding of key values, with negative numbers digit-complemented so that byte
 * order follows numeric order.
 */
#include "xbase/keyexpr.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "xbase/dbf.h"
#include "xbase/text.h"

namespace xb {

// A small recursive-descent reader of the fast key forms. Any surprise makes
// the whole key "not fast"; the evaluator then takes over.
struct KeyParser {
  using Seg = KeyExpr::Seg;
  // A bare field stays a field index until a text operation needs it, so a lone field keeps its
  // own type; once segs is used, field is -1 and width is the sum of the segments' output widths.
  struct Term {
    int field = -1;          // a bare field reference
    std::vector<Seg> segs;   // or a text made of record bytes
    int width = 0;
  };

  std::string_view s;
  // Read position in s; it needs no restoring after a failure, because any false result abandons
  // the whole parse.
  size_t p = 0;
  const Table& t;
  std::string_view alias;

  void ws() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  }
  bool eat(char c) {
    ws();
    if (p < s.size() && s[p] == c) { ++p; return true; }
    return false;
  }
  bool arrow() {
    ws();
    if (p + 1 < s.size() && s[p] == '-' && s[p + 1] == '>') { p += 2; return true; }
    return false;
  }
  std::string ident() {
    ws();
    size_t b = p;
    while (p < s.size() && (std::isalnum((unsigned char)s[p]) || s[p] == '_')) ++p;
    // An empty or digit-led name is not an identifier; p goes back so the caller sees the text
    // untouched.
    if (b == p || std::isdigit((unsigned char)s[b])) { p = b; return {}; }
    return upper(s.substr(b, p - b));
  }
  std::optional<int> number() {
    ws();
    size_t b = p;
    while (p < s.size() && std::isdigit((unsigned char)s[p])) ++p;
    // At most four digits, so stoi cannot overflow and widths stay small.
    if (b == p || p - b > 4) return std::nullopt;
    return std::stoi(std::string(s.substr(b, p - b)));
  }

  // A term as text; false when it is not a fast form.
  bool asText(Term& tm) {
    // A term that is already text needs nothing; only character fields become text here, and
    // numeric, date or logical fields need a conversion function first.
    if (tm.field < 0) return true;
    const DbfField& f = t.fields()[size_t(tm.field)];
    if (f.def.type != 'C') return false;
    tm.segs = {Seg{Seg::Copy, f.off, uint32_t(f.def.len)}};
    tm.width = f.def.len;
    tm.field = -1;
    return true;
  }

  // Keeps bytes [from, from+n) of the term's text, trimming Copy segments at the edges, while a
  // STR() segment may only be kept or dropped whole. Example: NAME C(10) at offset 5 and
  // LEFT(NAME,3) give one Copy of offset 5, length 3.
  bool slice(Term& tm, int from, int n) {
    if (!asText(tm)) return false;
    if (from < 0) from = 0;
    if (n < 0) n = 0;
    std::vector<Seg> out;
    int pos = 0, end = from + n;
    for (const Seg& g : tm.segs) {
      int gl = g.kind == Seg::Str ? g.w : int(g.len);
      int a = std::max(pos, from), b = std::min(pos + gl, end);
      if (a < b) {
        if (g.kind == Seg::Str) {
          if (a != pos || b != pos + gl) return false;  // part of a STR(): evaluator
          out.push_back(g);
        } else {
          Seg c = g;
          c.off = g.off + uint32_t(a - pos);
          c.len = uint32_t(b - a);
          out.push_back(c);
        }
      }
      pos += gl;
    }
    tm.segs = std::move(out);
    // The width is clamped to the text: SUBSTR(NAME,8) on a 10-byte field gives min(7+2^20,10) -
    // min(7,10) = 3.
    tm.width = std::max(0, std::min(end, tm.width) - std::min(from, tm.width));
    return true;
  }

  bool term(Term& tm) {
    ws();
    // A parenthesised sum counts as one term.
    if (eat('(')) return sum(tm) && eat(')');
    std::string id = ident();
    if (id.empty()) return false;
    // ALIAS->FIELD is accepted only when the name before the arrow matches this work area's alias.
    if (arrow()) {
      if (!iequals(id, alias)) return false;
      id = ident();
      int i = t.fieldPos(id);
      if (i < 0) return false;
      tm.field = i;
      return true;
    }
    if (!eat('(')) {
      int i = t.fieldPos(id);
      if (i < 0) return false;
      tm.field = i;
      return true;
    }
    // Every recognised function reads one term as its first argument before the name is checked.
    Term a;
    if (!term(a)) return false;
    if (id == "DTOS") {
      if (a.field < 0 || t.fields()[size_t(a.field)].def.type != 'D') return false;
      const DbfField& f = t.fields()[size_t(a.field)];
      // DTOS keeps the date field's 8 stored bytes unchanged.
      tm.segs = {Seg{Seg::Copy, f.off, 8}};
      tm.width = 8;
      return eat(')');
    }
    if (id == "STR") {
      if (a.field < 0 || t.fields()[size_t(a.field)].def.type != 'N') return false;
      const DbfField& f = t.fields()[size_t(a.field)];
      // STR defaults to width 10 and no decimals; decimals must leave room for the point and a
      // digit (d <= w-2).
      int w = 10, d = 0;
      if (eat(',')) {
        auto n = number();
        if (!n || *n < 1) return false;
        w = *n;
        if (eat(',')) {
          auto dd = number();
          if (!dd) return false;
          d = *dd;
          if (d > 0 && d > w - 2) return false;
        }
      }
      if (!eat(')')) return false;
      Seg g;
      // When width and decimals match the field's own, the stored text already has that layout and
      // is copied; otherwise build reformats the number for each record.
      if (w == f.def.len && d == f.def.dec) {
        g = Seg{Seg::Copy, f.off, uint32_t(w)};
      } else {
        g = Seg{Seg::Str, f.off, uint32_t(f.def.len), w, d, f.def.len, f.def.dec};
      }
      tm.segs = {g};
      tm.width = w;
      return true;
    }
    if (id == "UPPER") {
      if (!asText(a) || !eat(')')) return false;
      // Only Copy segments are raised; STR() output is left as it is.
      for (Seg& g : a.segs)
        if (g.kind == Seg::Copy) g.kind = Seg::CopyUpper;
      tm = std::move(a);
      return true;
    }
    if (id == "LEFT" || id == "SUBSTR") {
      if (!eat(',')) return false;
      auto n1 = number();
      if (!n1) return false;
      int from = 0, n = 0;
      if (id == "LEFT") {
        n = *n1;
      } else {
        // SUBSTR positions are 1-based; with no length the slice runs to the end of the text,
        // which slice clamps.
        from = *n1 - 1;
        if (*n1 < 1) return false;
        n = 1 << 20;
        if (eat(',')) {
          auto n2 = number();
          if (!n2) return false;
          n = *n2;
        }
      }
      if (!eat(')')) return false;
      if (!slice(a, from, n)) return false;
      tm = std::move(a);
      return true;
    }
    return false;
  }

  bool sum(Term& out) {
    Term first;
    if (!term(first)) return false;
    ws();
    // A single term is returned as it is, so a lone numeric, date or logical field keeps its type;
    // joining with + needs every part to be text.
    if (p >= s.size() || s[p] != '+') {
      out = std::move(first);
      return true;
    }
    if (!asText(first)) return false;
    while (eat('+')) {
      Term n;
      if (!term(n) || !asText(n)) return false;
      first.segs.insert(first.segs.end(), n.segs.begin(), n.segs.end());
      first.width += n.width;
    }
    out = std::move(first);
    return true;
  }
};

void KeyExpr::parse(std::string_view text, const Table& t, std::string_view alias) {
  // Clearing fast_ first means every early return leaves the key not fast; the whole text must be
  // consumed.
  fast_ = false;
  segs_.clear();
  KeyParser kp{text, 0, t, alias};
  KeyParser::Term tm;
  if (!kp.sum(tm)) return;
  kp.ws();
  if (kp.p != text.size()) return;
  if (tm.field >= 0) {
    const DbfField& f = t.fields()[size_t(tm.field)];
    switch (f.def.type) {
      // A lone numeric field is keyed through keyFromValue, so negative values order below
      // positive ones.
      case 'N':
        type_ = 'N';
        size_ = f.def.len;
        dec_ = f.def.dec;
        segs_ = {Seg{Seg::Num, f.off, uint32_t(f.def.len), f.def.len, f.def.dec, f.def.len, f.def.dec}};
        break;
      case 'D':
        type_ = 'D'; size_ = 8; dec_ = 0;
        segs_ = {Seg{Seg::Copy, f.off, 8}};
        break;
      case 'L':
        type_ = 'L'; size_ = 1; dec_ = 0;
        segs_ = {Seg{Seg::Logic, f.off, 1}};
        break;
      // Other field types are keyed by their raw bytes as text.
      default:
        type_ = 'C'; size_ = f.def.len; dec_ = 0;
        segs_ = {Seg{Seg::Copy, f.off, uint32_t(f.def.len)}};
    }
  } else {
    type_ = 'C';
    size_ = tm.width;
    dec_ = 0;
    segs_ = std::move(tm.segs);
  }
  // Keys must be 1 to 250 bytes; an empty slice such as LEFT(NAME,0) gives size 0 and is rejected
  // here.
  if (size_ < 1 || size_ > 250) return;
  fast_ = true;
}

void KeyExpr::build(const char* rec, char* out) const {
  // Each segment writes its output width and advances out, so out needs size() bytes, the sum of
  // those widths.
  for (const Seg& g : segs_) {
    const char* src = rec + g.off;
    switch (g.kind) {
      case Seg::Copy:
        std::memcpy(out, src, g.len);
        out += g.len;
        break;
      case Seg::CopyUpper:
        for (uint32_t i = 0; i < g.len; ++i) out[i] = upperChar(src[i]);
        out += g.len;
        break;
      case Seg::Str: {
        std::string s = formatNumber(readNumber(std::string_view(src, g.len)), g.w, g.d);
        std::memcpy(out, s.data(), size_t(g.w));
        out += g.w;
        break;
      }
      case Seg::Num: {
        std::string s = keyFromValue(Value::number(readNumber(std::string_view(src, g.len))), 'N',
                                     g.w, g.d);
        std::memcpy(out, s.data(), size_t(g.w));
        out += g.w;
        break;
      }
      case Seg::Logic:
        *out++ = (*src == 'T' || *src == 't' || *src == 'Y' || *src == 'y') ? 'T' : 'F';
        break;
    }
  }
}

std::string keyFromValue(const Value& v, char type, int size, int dec) {
  switch (type) {
    case 'N': {
      double x = v.isNumber() ? v.num() : readNumber(v.str());
      bool neg = x < 0;
      std::string s = formatNumber(std::fabs(x), size, dec);
      if (s[0] == '*') s = std::string(size_t(size), '9');  // saturate, keeps the order
      // Blanks in the formatted absolute value become '0', so every key of this size has
      // fixed-width digits that compare byte by byte.
      for (char& c : s)
        if (c == ' ') c = '0';
      // 0x5C - c maps '0'..'9' to 0x2C..0x23, all below '0', so negative keys sort before positive
      // ones and a larger magnitude sorts first; '.' stays put. A negative that formats to all
      // zeros is left as plain zero.
      if (neg && std::fabs(x) > 0) {
        bool nonzero = false;
        for (char c : s)
          if (c >= '1' && c <= '9') nonzero = true;
        if (nonzero)
          for (char& c : s)
            if (c >= '0' && c <= '9') c = char(0x5C - c);
      }
      return s;
    }
    case 'D':
      // Date values give dtos text; anything else is blank-padded to 8 bytes.
      if (v.isDate()) return dtos(v.dateValue());
      return padRight(v.str(), 8);
    case 'L':
      if (v.isLogical()) return v.boolean() ? "T" : "F";
      return padRight(v.str(), 1);
    default:
      if (v.isText()) return padRight(v.str(), size_t(size));
      if (v.isDate()) return padRight(dtos(v.dateValue()), size_t(size));
      if (v.isNumber()) return padRight(formatNumber(v.num(), size, dec), size_t(size));
      // Values of any other kind key as all blanks.
      return std::string(size_t(size), ' ');
  }
}

double numberFromKey(std::string_view key) {
  bool neg = false;
  // Any byte other than '.' or a digit marks a complemented negative key; applying 0x5C - c again
  // restores the digits, so bytes 0x2C 0x2B 0x2A read back as 012 and give -12.
  for (char c : key)
    if (c != '.' && (c < '0' || c > '9')) neg = true;
  std::string s(key);
  if (neg)
    for (char& c : s)
      if (c != '.') c = char(0x5C - c);
  double v = readNumber(s);
  return neg ? -v : v;
}

}  // namespace xb
