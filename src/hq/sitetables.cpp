/*
 * Describes how site dBase tables map to head-office columns and converts values between the two
 * text forms. weighingsDef, auditDef and codeDefs give each table's fields beside their SQL
 * columns and kinds, in one fixed order that both the SELECT lists and the row parsing follow.
 * appendCopyValue turns a raw DBF field into a COPY text value, or NULL when it does not parse.
 * fromCopyText turns a COPY value back into the site's encoding.
 */
#include "hq/sitetables.h"

#include <array>
#include <cctype>

#include "hq/pg.h"
#include "xbase/text.h"

namespace hq {

// Column order matters: materialise builds its SELECT from this list and reads each row's fields
// back by the same index.
const TrackedDef& weighingsDef() {
  static const TrackedDef d{data::Table::WDATA,
                            "weighings",
                            "kalmo.weighings",
                            "weighing_id",
                            "next_weighing_id",
                            {{"TICKET", "ticket", ColKind::Text},
                             {"DATE", "date", ColKind::Date},
                             {"TIME", "time", ColKind::Time},
                             {"CARTYPE", "weighing_type", ColKind::Text},
                             {"COMPANY", "company", ColKind::Text},
                             {"PRODUCT", "product", ColKind::Text},
                             {"SUBCON", "extra_code", ColKind::Text},
                             {"REMARK1", "remark1", ColKind::Text},
                             {"REMARK2", "remark2", ColKind::Text},
                             {"REMARK3", "remark3", ColKind::Text},
                             {"GROSS", "gross", ColKind::Number},
                             {"TARE", "tare", ColKind::Number},
                             {"STAFF", "staff", ColKind::Text},
                             {"PRINT", "prints", ColKind::Number}},
                            /*origins=*/true};
  return d;
}

const TrackedDef& auditDef() {
  static const TrackedDef d{data::Table::AUDIT,
                            "audit",
                            "kalmo.audit",
                            "audit_id",
                            "next_audit_id",
                            {{"DATE", "date", ColKind::Date},
                             {"TIME", "time", ColKind::Time},
                             {"TICKET", "ticket", ColKind::Text},
                             {"STAFF", "staff", ColKind::Text},
                             {"OLDDATA", "old_value", ColKind::Text},
                             {"NEWDATA", "new_value", ColKind::Text},
                             {"DESCRIP", "description", ColKind::Text}},
                            /*origins=*/false};
  return d;
}

const std::vector<CodeDef>& codeDefs() {
  using K = ColKind;
  // In every entry the code column comes first; writeCodeTable treats fields[0] as the code and
  // writes the other columns by position.
  static const std::vector<CodeDef> d = {
      {data::Table::COMPANY,
       "kalmo.companies",
       {{"CODE", "code", K::Text},
        {"NAME", "name", K::Text},
        {"ADDR1", "addr1", K::Text},
        {"ADDR2", "addr2", K::Text},
        {"PLACE1", "place1", K::Text},
        {"PLACE2", "place2", K::Text},
        {"REMARKS", "remarks", K::Text}}},
      {data::Table::PRODUCT, "kalmo.products", {{"CODE", "code", K::Text}, {"NAME", "name", K::Text}}},
      {data::Table::CARTYPE, "kalmo.weighing_types", {{"CODE", "code", K::Text}, {"NAME", "name", K::Text}}},
      {data::Table::SUBCON,
       "kalmo.extra_codes",
       {{"CODE", "code", K::Text},
        {"NAME", "name", K::Text},
        {"DESCRIP", "description", K::Text},
        {"REMARKS", "remarks", K::Text}}},
      // The password column stays at the site.
      {data::Table::USERLIST, "kalmo.users", {{"CODE", "code", K::Text}, {"NAME", "name", K::Text}}},
  };
  return d;
}

namespace {

// UTF-8 of each Windows-874 byte from 0x80 up, made once.
const std::array<std::string, 128>& highBytes() {
  // Filled on first use by converting each single byte from 0x80 to 0xFF once; a function-local
  // static is initialised only once, even across threads.
  static const std::array<std::string, 128> t = [] {
    std::array<std::string, 128> a;
    for (int i = 0; i < 128; ++i) a[size_t(i)] = xb::toUtf8(std::string(1, char(0x80 + i)));
    return a;
  }();
  return t;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void appendCopyValue(std::string& out, std::string_view b, ColKind kind) {
  switch (kind) {
    case ColKind::Text: {
      // DBF padding, meaning trailing spaces and NULs, is dropped; a NUL inside the text becomes a
      // space.
      size_t n = b.size();
      while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0')) --n;
      const auto& high = highBytes();
      for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        // Bytes from 0x80 up are replaced by their UTF-8 from the table; the remaining ASCII bytes
        // are escaped as copyEscape does.
        if (c >= 0x80) out += high[c - 0x80];
        else if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == 0) out += ' ';
        else out += char(c);
      }
      return;
    }
    case ColKind::Date: {
      // Only eight digits with a month of 1 to 12, a day of 1 to 31, and a value that xb::stod
      // does not read as blank pass; anything else becomes NULL.
      if (b.size() != 8 || !digits(b)) break;
      const int m = (b[4] - '0') * 10 + (b[5] - '0'), d = (b[6] - '0') * 10 + (b[7] - '0');
      if (m < 1 || m > 12 || d < 1 || d > 31 || xb::stod(b).blank()) break;
      out.append(b.substr(0, 4)).append("-").append(b.substr(4, 2)).append("-").append(b.substr(6, 2));
      return;
    }
    case ColKind::Time: {
      if (b.size() != 8 || b[2] != ':' || b[5] != ':' || !digits(b.substr(0, 2)) || !digits(b.substr(3, 2)) ||
          !digits(b.substr(6, 2)))
        break;
      // Hours above 23, or minutes or seconds of 60 and up, give NULL: 24:00:00 and 12:60:00 both
      // fail.
      if ((b[0] - '0') * 10 + (b[1] - '0') > 23 || b[3] > '5' || b[6] > '5') break;
      out.append(b);
      return;
    }
    case ColKind::Number: {
      size_t s = 0, e = b.size();
      while (s < e && b[s] == ' ') ++s;
      while (e > s && b[e - 1] == ' ') --e;
      const std::string_view v = b.substr(s, e - s);
      // A blank number reads as 0, not NULL.
      if (v.empty()) {
        out += '0';
        return;
      }
      // Accepts an optional minus, then digits with at most one dot and at least one digit: 12.5
      // and .5 pass, while 1.2.3, a lone minus and 1e3 give NULL.
      size_t i = v[0] == '-' ? 1 : 0;
      bool any = false, dot = false;
      for (; i < v.size(); ++i) {
        if (v[i] >= '0' && v[i] <= '9') any = true;
        else if (v[i] == '.' && !dot) dot = true;
        else break;
      }
      if (!any || i != v.size()) break;
      out.append(v);
      return;
    }
  }
  // Every case that breaks out of the switch writes SQL NULL.
  out += "\\N";
}

// Undoes COPY's text escapes: t, n and r after a backslash give tab, newline and carriage return,
// any other character after a backslash stands for itself, and a backslash at the very end is
// kept. The result is then converted from UTF-8 by xb::fromUtf8.
std::string fromCopyText(std::string_view s) {
  std::string u;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      u += s[i];
      continue;
    }
    const char c = s[++i];
    u += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return xb::fromUtf8(u);
}

}  // namespace hq
