#pragma once
// A column report as a table of cells for spreadsheet programs: the column
// titles as the first row, then one row per printed line (group heads,
// weighings or group lines, subtotals, the grand total). Texts are UTF-8;
// numbers stay numbers, shown with the decimals of their column's picture.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace report {

struct Cell {
  std::variant<std::monostate, std::string, double> v;
  int decimals = -1;  // numbers: digits after the point; -1 as few as needed
};
using Row = std::vector<Cell>;

struct Sheet {
  std::string name;      // worksheet name (UTF-8)
  Row header;            // column titles
  std::vector<Row> rows;
};

// CSV: UTF-8 with a byte-order mark (spreadsheet programs then show Thai),
// comma-separated, CR LF line ends, texts quoted when they hold a comma, a
// quote or a line end. A text beginning with = + - @ or a tab gets a leading
// apostrophe, so that no spreadsheet program runs it as a formula. False when
// the file cannot be written.
bool writeCsv(const Sheet& s, const std::string& path);

// The rows of one worksheet, the titles' row included.
inline constexpr size_t kXlsxMaxRows = 1048576;
// XLSX through libxlsxwriter; the header row bold. Rows beyond a sheet's
// `rowsPerSheet` (at most kXlsxMaxRows) go on in further sheets, each
// beginning with the header row.
bool writeXlsx(const Sheet& s, const std::string& path, size_t rowsPerSheet = kXlsxMaxRows);

// The number format of an xBase picture: "999,999,999.999" -> 3 decimals.
int pictureDecimals(const std::string& picture);

}  // namespace report
