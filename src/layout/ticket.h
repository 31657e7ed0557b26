#pragma once
// The weigh ticket on a page printer. The ticket layout is read once into a
// list of typed commands (pure logic, no printer); one executor carries them
// out on the kit's printer object, whose pages go to the printer, a preview
// or a PDF file alike.
//
// Ticket layout line (columns from 1; field kinds of layout.h):
//   1-5    command word; for texts column 5 is the ticket font 1, 2 or 3
//   7-11   row, 13-17 column, 19-23 end row, 25-29 end column, all in
//          hundredths of an inch from the top-left of the printable area
//   19-    expression of the text commands and IMAGE
//   7-     file name of WMFIM and RAWIM
//
//   FONTn, SAYRn  text beginning at the position      (n = 1, 2, 3)
//   SAYLn         text ending at the position's column
//   SAYCn         text centred on the position's column
//   LINE1..LINE3  line to the end point with pen 1..3
//   IMAGE         picture named by the expression, one picture pixel per printer pixel
//   PSIZE         user-defined paper: width from the row, length from the column
//   WMFIM         Windows metafile over the page (kit/metafile.h says what is drawn)
//   RAWIM         raw printer data (nothing is sent)
// Any other line does nothing; one whose command begins with FONT or SAY
// still evaluates its expression.
#include <QFont>
#include <QPen>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kit/printer.h"
#include "layout/layout.h"
#include "xbase/workarea.h"

class QWidget;

namespace layout {

struct TicketCommand {
  enum class Kind {
    Text,      // FONT, SAYR, SAYL, SAYC with font 1..3
    EvalOnly,  // any other command beginning with FONT or SAY: evaluated, nothing printed
    Line,      // LINE1..LINE3
    Image,     // IMAGE
    PaperSize, // PSIZE
    Metafile,  // WMFIM
    Raw,       // RAWIM
  };
  Kind kind = Kind::EvalOnly;
  kit::Align align = kit::Align::Left;
  int style = 0;  // font (texts) or pen (lines), 1..3
  double row = 0, col = 0, endRow = 0, endCol = 0;  // hundredths of an inch
  xb::Bytes expr;  // texts, EvalOnly, IMAGE
  xb::Bytes file;  // WMFIM, RAWIM
  int line = 0;    // 1-based line of the layout
};

// The command of one layout line; false for a line that does nothing.
bool parseTicketLine(std::string_view line, int lineNo, TicketCommand& out);
// The commands of the work table, from its first record to its last.
std::vector<TicketCommand> readTicket(xb::WorkArea& work);

// Printer pixels of a position in hundredths of an inch: the integer part of
// value x dpi / 100.
int toPixels(double hundredths, int dpi);

// Ticket fonts 1-3 (settings Font4..Font6 with Width4..6, Height4..6, in
// printer pixels, neither bold nor italic) and pens 1-3 (Pen1..Pen3 pixels).
struct TicketStyle {
  std::array<QFont, 3> fonts;
  std::array<QPen, 3> pens;
};
TicketStyle ticketStyleFromSettings();

// Carries out the commands on the printer's open page (one page whatever the
// layout), evaluating expressions against ws. False when an expression error
// ended the run (nothing more is drawn).
bool runTicket(kit::Printer& printer, const std::vector<TicketCommand>& commands,
               const TicketStyle& style, xb::WorkAreas& ws, const std::string& layoutFile);

// Messages and titles (UTF-8).
inline constexpr const char* kTitle = "ส่วนการพิมพ์บัตรชั่ง";
inline constexpr const char* kReprintTitle = "  ส่วนพิมพ์บัตรชั่ง";
inline constexpr const char* kNoReprintRight = "คุณไม่มีอำนาจพิมพ์บัตรชั่งใหม่";
inline constexpr const char* kMarkedDeleted = "ข้อมูลถูกทำเครื่องหมายลบ";
inline constexpr const char* kNoLayout = "ไม่พบรูปแบบบัตรชั่ง";
inline constexpr const char* kWorkTableInUse = "แฟ้มการพิมพ์บัตรชั่งถูกใช้งาน";
inline constexpr const char* kDocName = "TICKET PRINTING";

// Sounds the three rising tones that start a ticket run.
void ticketTones();

// The checks both ticket printers make, in their order, each refusal shown in
// a message box: the current WDATA record must not be marked deleted, its
// layout file (of `kind`) must exist, and the work table must load. Then the
// tones sound. Returns the layout file, with the work table loaded and
// current; "" when refused (WDATA current).
std::string startTicketRun(xb::WorkAreas& ws, TicketKind kind);

// Asked when tickets go straight to a printer and none is installed (UTF-8).
inline constexpr const char* kNoPrinterPreview = "ไม่พบเครื่องพิมพ์ที่ติดตั้งไว้ ต้องการดูตัวอย่างบัตรชั่งหรือไม่";

struct PageTicketOptions {
  // Non-empty: the page goes into this PDF file (600 dots per inch, the
  // whole sheet printable) instead of the printer or the preview.
  std::string pdfPath;
  // Count the printing in PRINT and audit a reprint.
  bool count = true;
};

// Prints the ticket of the current record of WDATA (the code tables and
// USERLIST positioned on its codes, the audit table open): the reprint right,
// the deletion mark, the layout and the work table are checked in that order,
// each refusal shown in a message box; then one page goes straight to the
// default printer when Misc/Printer begins with "Y", otherwise into a preview
// window that stays open while the run goes on. The printing is counted (up
// to 99) and a reprint audited. WDATA is current on return. True when the
// page reached the printer, preview or file.
bool printPageTicket(xb::WorkAreas& ws, const PageTicketOptions& options = {});

// The weighing screen's print button for the page printer (the dialog is not used).
void PROPRN(QWidget* dialog = nullptr);

}  // namespace layout
