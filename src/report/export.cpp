/*
 * Writes a Sheet as CSV or XLSX. A cell holds text, a double, or nothing, and an empty cell writes
 * nothing. Numbers carry the decimals found by pictureDecimals. CSV turns them into fixed text
 * with numberText, while XLSX gives them a cached number format per decimal count. Both writers
 * pass the finished file to shareWithFolderGroup.
 */
#include "report/export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <fstream>
#include <map>

#include "xbase/os.h"
#include "xbase/text.h"

namespace report {

namespace {

// With decimals -1 the shortest text is used. Otherwise the number is fixed: -0.0004 at 3 decimals
// prints "-0.000", and the sign is then dropped to give "0.000".
std::string numberText(double v, int decimals) {
  if (decimals < 0) return xb::shortestNumber(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.000"
  return s;
}

// For example, the text "-5" is written as "'-5".
std::string csvText(const std::string& text) {
  // A text that a spreadsheet program would take for a formula (a company
  // named "=HYPERLINK(...)") is kept a text by a leading apostrophe.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string s = formula ? "'" + text : text;
  // Quoting doubles each quote inside, so a"b becomes "a""b".
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

void csvRow(std::string& out, const Row& r) {
  for (size_t i = 0; i < r.size(); ++i) {
    if (i) out += ',';
    const Cell& c = r[i];
    if (const auto* s = std::get_if<std::string>(&c.v)) out += csvText(*s);
    else if (const auto* d = std::get_if<double>(&c.v)) out += numberText(*d, c.decimals);
  }
  out += "\r\n";
}

}  // namespace

// Anything up to the first blank after an "@" is skipped. "@E 999.99" becomes "999.99", which
// gives 2. A picture with no dot gives 0, and an empty remainder such as "@!" gives -1. Only 9 or
// # directly after the dot count, so "9.99X" gives 2.
int pictureDecimals(const std::string& picture) {
  std::string p = picture;
  if (!p.empty() && p[0] == '@') {  // function part "@E 999.99"
    const size_t sp = p.find(' ');
    p = sp == std::string::npos ? std::string() : p.substr(sp + 1);
  }
  const size_t dot = p.find('.');
  if (dot == std::string::npos) return p.empty() ? -1 : 0;
  int n = 0;
  for (size_t i = dot + 1; i < p.size() && (p[i] == '9' || p[i] == '#'); ++i) ++n;
  return n;
}

bool writeCsv(const Sheet& s, const std::string& path) {
  std::string out = "\xEF\xBB\xBF";
  csvRow(out, s.header);
  for (const Row& r : s.rows) csvRow(out, r);
  // The whole file is built in memory first. A failure to open returns false before any sharing is
  // set.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  xb::shareWithFolderGroup(path);
  f.write(out.data(), std::streamsize(out.size()));
  f.close();
  // The stream state after close also catches a failed write.
  return bool(f);
}

bool writeXlsx(const Sheet& s, const std::string& path, size_t rowsPerSheet) {
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) return false;
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  std::map<int, lxw_format*> numFormats;  // by decimals
  // One format is created per decimal count, on first use. Decimals -1 get no format, so the
  // library's default applies.
  auto numFormat = [&](int dec) -> lxw_format* {
    if (dec < 0) return nullptr;
    auto it = numFormats.find(dec);
    if (it != numFormats.end()) return it->second;
    lxw_format* f = workbook_add_format(wb);
    const std::string fmt = dec == 0 ? "#,##0" : "#,##0." + std::string(size_t(dec), '0');
    format_set_num_format(f, fmt.c_str());
    return numFormats[dec] = f;
  };
  lxw_worksheet* ws = nullptr;
  auto put = [&](lxw_row_t row, const Row& r, lxw_format* textFormat) {
    for (size_t i = 0; i < r.size(); ++i) {
      const Cell& c = r[i];
      if (const auto* t = std::get_if<std::string>(&c.v))
        worksheet_write_string(ws, row, lxw_col_t(i), t->c_str(), textFormat);
      else if (const auto* d = std::get_if<double>(&c.v))
        worksheet_write_number(ws, row, lxw_col_t(i), *d, numFormat(c.decimals));
    }
  };
  // A sheet holds rowsPerSheet rows, the titles included; the rows beyond go
  // on in further sheets ("Report (2)", ...), each with the titles again, so
  // that no row is lost.
  const size_t perSheet = std::max<size_t>(2, std::min(rowsPerSheet, kXlsxMaxRows)) - 1;
  // An unnamed sheet is called "Sheet".
  const std::string base = s.name.empty() ? "Sheet" : s.name;
  size_t at = 0;
  // The first sheet is always made, so an empty report still has its titles row. With rowsPerSheet
  // 3, perSheet is 2, and 5 rows go to "Report", "Report (2)" and "Report (3)" as 2, 2 and 1. A
  // rowsPerSheet of 0 or 1 is raised to 2, giving one row per sheet.
  for (int n = 1; n == 1 || at < s.rows.size(); ++n) {
    const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    ws = workbook_add_worksheet(wb, name.c_str());
    if (!ws) {
      workbook_close(wb);
      return false;
    }
    put(0, s.header, bold);
    for (size_t r = 0; r < perSheet && at < s.rows.size(); ++r, ++at) put(lxw_row_t(r + 1), s.rows[at], nullptr);
    for (size_t i = 0; i < s.header.size(); ++i) worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), 16, nullptr);
  }
  // The file is written at close, and a close error makes the export fail.
  if (workbook_close(wb) != LXW_NO_ERROR) return false;
  xb::shareWithFolderGroup(path);  // the library makes the file itself
  return true;
}

}  // namespace report
