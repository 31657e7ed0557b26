// The demo reports of a new installation: their layout files in the table
// folder and their rows in the report list.
#include "init_reports.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/tables.h"
#include "xbase/error.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace admin {

namespace {

// One line of a layout-driven report, in its columns: section letter,
// command, style, the numbers in hundredths, then the expression (from
// column 18, or column 24 when a third number is written).
std::string line(char section, const char* cmd, const char* style, int n1, const std::string& expr = {}) {
  // The head is 17 characters, so the expression starts in column 18: line('D', "NF", "SAYL1",
  // 520, x) gives "D NF SAYL1 00520 x". An empty style is padded to five spaces like any other.
  char head[32];
  std::snprintf(head, sizeof head, "%c %-2s %-5s %05d ", section, cmd, style, n1);
  return head + expr;
}
// A horizontal line (command LH) from one position to another, with no expression: rule('H',
// "LINE2", 0, 725) gives "H LH LINE2 00000 00725".
std::string rule(char section, const char* style, int from, int to) {
  char l[40];
  std::snprintf(l, sizeof l, "%c LH %-5s %05d %05d", section, style, from, to);
  return l;
}
std::string header(const char* keyword, const std::string& value) {
  char head[32];
  std::snprintf(head, sizeof head, "I    %-5s       ", keyword);
  return head + value;
}

// Weighings of each company with their net weights, a company total and the
// report total; a page holds the settings' PageL lines of weighings.
std::vector<std::string> companyReport() {
  // The net weight is formatted from nNet, the same variable that the SM line of the D section
  // names.
  const std::string net = "TRANSFORM(nNet,\"999,999\")";
  return {
      "* รายงานการชั่งแยกตามบริษัท: ทีละบริษัท ยอดรวมของแต่ละบริษัท และยอดรวมทั้งรายงาน",
      header("INDEX", "WDATA->COMPANY+DTOS(WDATA->DATE)+WDATA->TIME"),
      header("GROUP", "WDATA->COMPANY"),
      header("BLOCK", "WDATA->COMPANY"),
      header("LEFTM", "00050"),
      line('H', "LF", "SAYC3", 363, "chLine"),
      line('H', "LF", "SAYC2", 363, "\"รายงานการชั่งน้ำหนักแยกตามบริษัท\""),
      line('H', "LF", "SAYC1", 363,
           "\"ตั้งแต่วันที่ \"+DTOC(dDayBeg)+\" \"+cTimBeg+\" ถึงวันที่ \"+DTOC(dDayEnd)+\" \"+cTimEnd"),
      line('H', "NF", "SAYL1", 725, "\"หน้า \"+LTRIM(STR(nPage))"),
      rule('H', "LINE2", 0, 725),
      line('H', "LF", "SAYR2", 0, "\"เลขที่ชั่ง\""),
      line('H', "NF", "SAYR2", 110, "\"วันที่\""),
      line('H', "NF", "SAYR2", 210, "\"เวลา\""),
      line('H', "NF", "SAYR2", 280, "\"สินค้า\""),
      line('H', "NF", "SAYL2", 520, "\"น้ำหนักเข้า\""),
      line('H', "NF", "SAYL2", 620, "\"น้ำหนักออก\""),
      line('H', "NF", "SAYL2", 725, "\"น้ำหนักสุทธิ\""),
      rule('H', "LINE1", 0, 725),
      "* The group head keeps the company in name slot 1: the summary runs when",
      "* the next company's first weighing is already current.",
      line('G', "NA", "", 100, "ALLTRIM(WDATA->COMPANY)+\"  \"+ALLTRIM(COMPANY->NAME)"),
      line('G', "LF", "SAYR2", 0, "\"บริษัท \"+cDName[1]"),
      line('D', "LF", "SAYR1", 0, "WDATA->TICKET"),
      line('D', "NF", "SAYR1", 110, "DTOC(WDATA->DATE)"),
      line('D', "NF", "SAYR1", 210, "WDATA->TIME"),
      line('D', "NF", "SAYR1", 280, "PRODUCT->NAME"),
      line('D', "NF", "SAYL1", 520, "TRANSFORM(WDATA->GROSS,\"999,999\")"),
      line('D', "NF", "SAYL1", 620, "TRANSFORM(WDATA->TARE,\"999,999\")"),
      line('D', "NF", "SAYL1", 725, net),
      line('D', "SM", "", 100, "nNet"),
      rule('S', "LINE1", 500, 725),
      line('S', "LF", "SAYR2", 50, "\"รวม \"+cDName[1]+\"  \"+LTRIM(STR(nSum))+\" รายการ\""),
      line('S', "NF", "SAYL2", 725, "TRANSFORM(cSum[1],\"99,999,999\")"),
      line('S', "LF", "SAYR1", 0, "\"\""),
      rule('F', "LINE1", 0, 725),
      line('F', "LF", "SAYL1", 725, "\"ต่อหน้า \"+LTRIM(STR(nPage+1))"),
      rule('T', "LINE2", 0, 725),
      line('T', "LF", "SAYR3", 0, "\"รวมทั้งสิ้น \"+LTRIM(STR(nItem))+\" รายการ\""),
      line('T', "NF", "SAYL3", 725, "TRANSFORM(cTot[1],\"99,999,999\")"),
      rule('T', "LINE2", 0, 725),
  };
}

// One line per weighing, grouped by day.
std::vector<std::string> dailyReport() {
  // Unlike companyReport, this column report names WDATA's fields bare. Each column nn has a title
  // (CT nn), an expression (CDxnn, where the digit x before the number is 1, 2 or 3 here), an
  // optional picture (CP nn) and a width (CSZnn). The eight widths add up to 101.
  return {
      "INDEX DTOS(DATE)+TIME+TICKET",
      "GROUP DTOS(DATE)",
      "GHEAD \"วันที่ \"+DTOC(DATE)",
      "GFOOT รวมประจำวัน",
      "CT 01 เลขที่ชั่ง",
      "CD101 TICKET",
      "CSZ01 11",
      "CT 02 วันที่",
      "CD102 DTOC(DATE)",
      "CSZ02 10",
      "CT 03 เวลา",
      "CD103 TIME",
      "CSZ03 8",
      "CT 04 บริษัท",
      "CD104 COMPANY->NAME",
      "CSZ04 26",
      "CT 05 สินค้า",
      "CD105 PRODUCT->NAME",
      "CSZ05 14",
      "CT 06 น้ำหนักเข้า",
      "CD206 GROSS",
      "CP 06 999,999",
      "CSZ06 10",
      "CT 07 น้ำหนักออก",
      "CD207 TARE",
      "CP 07 999,999",
      "CSZ07 10",
      "CT 08 น้ำหนักสุทธิ",
      "CD308 ABS(GROSS-TARE)",
      "CP 08 99,999,999",
      "CSZ08 12",
  };
}

// One line per product: the number of weighings and the weights. The
// product's code and name (GFOOT) print before the figures.
std::vector<std::string> productSummary() {
  // Uses the same column form as dailyReport, with four columns 36 + 14 + 14 + 14 = 78 wide.
  // Column 01's expression is the constant 1, one for each weighing, and its title names the
  // number of trips.
  return {
      "INDEX PRODUCT+DTOS(DATE)+TIME",
      "GROUP PRODUCT",
      "GFOOT ALLTRIM(PRODUCT)+\"  \"+PRODUCT->NAME",
      "HEAD1 \"ตั้งแต่วันที่ \"+DTOC(dDayBeg)+\" \"+cTimBeg+\" ถึงวันที่ \"+DTOC(dDayEnd)+\" \"+cTimEnd",
      "CT 01 จำนวนเที่ยว",
      "CD301 1",
      "CP 01 999,999",
      "CSZ01 36",
      "CT 02 น้ำหนักเข้า",
      "CD302 GROSS",
      "CP 02 99,999,999",
      "CSZ02 14",
      "CT 03 น้ำหนักออก",
      "CD303 TARE",
      "CP 03 99,999,999",
      "CSZ03 14",
      "CT 04 น้ำหนักสุทธิ",
      "CD304 ABS(GROSS-TARE)",
      "CP 04 99,999,999",
      "CSZ04 14",
  };
}

// Each line goes out converted from UTF-8, with a CR LF end. The stream is checked once after the
// last line: a failed open or any failed write leaves it failed, and the layout then ends in an
// xb::Error naming the file.
void writeLayout(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary);
  for (const std::string& l : lines) out << xb::fromUtf8(l) << "\r\n";
  if (!out) throw xb::Error(xb::EG_CREATE, "Create error", file.string());
}

}  // namespace

// Each report becomes a layout file in `dir` named after its code (D01.txt, R01.txt, S01.txt) and
// a REPLIST row holding that code and its name converted from UTF-8.
void writeDemoReports(const std::filesystem::path& dir) {
  const struct {
    const char* code;
    const char* name;
    std::vector<std::string> lines;
  } reports[] = {
      {"D01", "รายงานการชั่งแยกตามบริษัท", companyReport()},
      {"R01", "รายงานการชั่งประจำวัน", dailyReport()},
      {"S01", "สรุปน้ำหนักตามสินค้า", productSummary()},
  };
  const data::TableDef& d = data::tableDef(data::Table::REPLIST);
  const std::string folder = dir.string() + "/";
  xb::WorkAreas ws;
  ws.select(1);
  // REPLIST is opened in work area 1 under the table definition's name and alias; a failed open
  // throws an xb::Error.
  if (!ws.use(folder + d.name, d.alias, true)) throw xb::Error(xb::EG_OPEN, "Open error", d.name, "DBFNTX", 0, 32);
  xb::WorkArea& w = ws.current();
  w.setIndex(folder + d.indexName + ".NTX");
  // A report's row is appended only after its layout file was written, so a failed write throws
  // before the row that would name that file.
  for (const auto& r : reports) {
    writeLayout(dir / (std::string(r.code) + ".txt"), r.lines);
    if (!w.append()) throw xb::Error(xb::EG_APPENDLOCK, "Append lock failed", d.name);
    w.put("CODE", xb::Value::text(r.code));
    w.put("NAME", xb::Value::text(xb::fromUtf8(r.name)));
  }
  // The appended rows are committed once after the loop, and then every work area is closed.
  w.commit();
  ws.closeAll();
}

}  // namespace admin
