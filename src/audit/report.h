#pragma once
// AUDITREP: the audit records of a date range as a ruled column report, shown
// in the print preview (from which the user prints).
//
// Page: header "วันที่ dd/mm/yyyy , hh:mm:ss" (the moment the page is produced),
// title "รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ <start> ถึง <end>" centred, the
// seven column titles, one row per record in date and time order, footer
// "หน้า n". Report font 1 (header, title, titles, footer) from Font3/Width3/
// Height3, font 2 from Font2, font 3 (cells) from Font1; none bold. Pen from
// Pen1 (points). Margins from the Page settings (inches).
#include <QString>

#include "kit/printer.h"
#include "xbase/date.h"
#include "xbase/workarea.h"

namespace audit {

struct ReportOutput {
  kit::PrintTarget target = kit::PrintTarget::Preview;
  QString pdfPath;  // for PdfFile
  int dpi = 0;      // for PdfFile; 0 = 1200
};

// Asks the range ("  พิมพ์บันทึกการแก้ไข") and prints it. The audit table must
// be open under its alias; it stands on its first record afterwards. False
// when the range was not confirmed or nothing could be printed.
bool AUDITREP(xb::WorkAreas& ws, const ReportOutput& out = {});

// The report of a range already chosen (a start after the end selects nothing).
bool printAudit(xb::WorkAreas& ws, xb::Date from, xb::Date to, const ReportOutput& out = {});

}  // namespace audit
