// The demo ticket layouts of a new installation: "ticket.txt" for the page
// printer and "Ticket.Bar" for a serial ticket printer, in Windows-874 with
// CR LF line ends, and the ticket fonts they are laid out for.
#include <cstdio>
#include <fstream>
#include <string>

#include "init_assets.h"
#include "xbase/text.h"

namespace admin {

namespace {

// One page-ticket command: positions in hundredths of an inch, the expression
// (UTF-8 here) from column 19, or the end point of a line.
struct Cmd {
  const char* word;
  int row, col;
  const char* expr;  // texts; nullptr for lines
  int endRow = 0, endCol = 0;
};

// An A4 sheet is 827 hundredths of an inch wide: centred texts stand on 413.
const Cmd kTicket[] = {
    {"SAYC3", 40, 413, "ALLTRIM(chLine)"},
    {"SAYC1", 95, 413, "ALLTRIM(chAddr1) + '  ' + ALLTRIM(chAddr2)"},
    {"SAYC1", 125, 413, "ALLTRIM(chAddr3) + '   เลขประจำตัวผู้เสียภาษี ' + ALLTRIM(chTaxID)"},
    {"LINE2", 165, 60, nullptr, 165, 767},
    {"SAYC2", 185, 413, "'บัตรชั่งน้ำหนัก'"},
    {"SAYR1", 255, 70, "'เลขที่บัตรชั่ง'"},
    {"SAYR2", 250, 230, "WDATA->TICKET"},
    {"SAYR1", 255, 470, "'วันที่ / เวลา'"},
    {"SAYR2", 250, 590, "DTOC(WDATA->DATE) + '  ' + WDATA->TIME"},
    {"SAYR1", 315, 70, "'ประเภทการชั่ง'"},
    {"SAYR2", 310, 230, "ALLTRIM(WDATA->CARTYPE) + '  ' + ALLTRIM(CARTYPE->NAME)"},
    {"SAYR1", 365, 70, "'บริษัท'"},
    {"SAYR2", 360, 230, "ALLTRIM(WDATA->COMPANY) + '  ' + ALLTRIM(COMPANY->NAME)"},
    {"SAYR1", 415, 70, "'สินค้า'"},
    {"SAYR2", 410, 230, "ALLTRIM(WDATA->PRODUCT) + '  ' + ALLTRIM(PRODUCT->NAME)"},
    {"SAYR1", 465, 70, "ALLTRIM(cTable)"},
    {"SAYR2", 460, 230, "ALLTRIM(WDATA->SUBCON) + '  ' + ALLTRIM(SUBCON->NAME)"},
    {"SAYR1", 515, 70, "ALLTRIM(cRmk1)"},
    {"SAYR2", 510, 230, "WDATA->REMARK1"},
    {"LINE1", 565, 60, nullptr, 565, 767},
    {"SAYR1", 600, 70, "'น้ำหนักรวม'"},
    {"SAYL2", 595, 620, "TRANSFORM(WDATA->GROSS, '99,999.999')"},
    {"SAYR1", 600, 640, "'กิโลกรัม'"},
    // Where the weight came from: PT preset (typed) tare, M weighed in motion, ...
    {"SAYR2", 595, 735, "WORIGIN('G')"},
    {"SAYR1", 655, 70, "'น้ำหนักภาชนะ'"},
    {"SAYL2", 650, 620, "TRANSFORM(WDATA->TARE, '99,999.999')"},
    {"SAYR1", 655, 640, "'กิโลกรัม'"},
    {"SAYR2", 650, 735, "WORIGIN('T')"},
    {"SAYR1", 720, 70, "'น้ำหนักสุทธิ'"},
    {"SAYL3", 700, 620, "TRANSFORM(WDATA->GROSS - WDATA->TARE, '99,999.999')"},
    {"SAYR1", 720, 640, "'กิโลกรัม'"},
    {"LINE3", 790, 60, nullptr, 790, 767},
    {"SAYR1", 830, 70, "'ผู้ชั่ง'"},
    {"SAYR2", 825, 230, "ALLTRIM(WDATA->STAFF) + '  ' + ALLTRIM(USERLIST->NAME)"},
    {"SAYR1", 830, 470, "'ผู้รับสินค้า ..............................'"},
};

// The serial ticket: one expression per line, a blank line sends nothing.
const char* const kSerialTicket[] = {
    "CHR(27) + '@'",
    "ALLTRIM(chLine)",
    "'บัตรชั่งน้ำหนัก'",
    "'เลขที่บัตรชั่ง  ' + WDATA->TICKET",
    "'วันที่  ' + DTOC(WDATA->DATE) + '  ' + WDATA->TIME",
    "'ประเภท  ' + ALLTRIM(CARTYPE->NAME)",
    "'บริษัท  ' + ALLTRIM(COMPANY->NAME)",
    "'สินค้า  ' + ALLTRIM(PRODUCT->NAME)",
    "",
    "'น้ำหนักรวม    ' + TRANSFORM(WDATA->GROSS, '99,999.999') + ' ' + WORIGIN('G')",
    "'น้ำหนักภาชนะ  ' + TRANSFORM(WDATA->TARE, '99,999.999') + ' ' + WORIGIN('T')",
    "'น้ำหนักสุทธิ   ' + TRANSFORM(WDATA->GROSS - WDATA->TARE, '99,999.999')",
    "",
    "'ผู้ชั่ง  ' + ALLTRIM(USERLIST->NAME)",
    "CHR(10) + CHR(10) + CHR(10)",
};

bool writeLines(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << xb::fromUtf8(text);
  return bool(out);
}

}  // namespace

bool writeTicketLayouts(const std::string& folder) {
  std::string page =
      "* Weigh ticket for the page printer. Columns: 1-5 command, 7-11 row, 13-17 column\r\n"
      "* (hundredths of an inch), 19- expression or end row and end column of a line.\r\n";
  for (const Cmd& c : kTicket) {
    char head[32];
    std::snprintf(head, sizeof head, "%-5s %05d %05d ", c.word, c.row, c.col);
    page += head;
    if (c.expr) {
      page += c.expr;
    } else {
      std::snprintf(head, sizeof head, "%05d %05d", c.endRow, c.endCol);
      page += head;
    }
    page += "\r\n";
  }
  std::string serial;
  for (const char* line : kSerialTicket) serial += std::string(line) + "\r\n";
  return writeLines(folder + "ticket.txt", page) && writeLines(folder + "Ticket.Bar", serial);
}

const char* ticketFontSettings() {
  // Ticket fonts 1-3 (Font4..Font6) in printer pixels of a 600-dpi printer:
  // 12, 15 and 22 points, the face's own width.
  return "[Font]\r\n"
         "Font4=EucrosiaUPC\r\nWidth4=0\r\nHeight4=-100\r\n"
         "Font5=EucrosiaUPC\r\nWidth5=0\r\nHeight5=-125\r\n"
         "Font6=EucrosiaUPC\r\nWidth6=0\r\nHeight6=-183\r\n";
}

}  // namespace admin
