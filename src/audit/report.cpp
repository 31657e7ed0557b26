/*
 * Prints the audit records of a date range as a ruled seven-column report through the kit's report
 * engine. printAudit fills the options (header, title, fonts, pen, footer, output), builds the
 * report and adds one column for each kColumns entry. Each column reads the current record of the
 * Audit area. It then sets margins from the public settings and drives the report with a source
 * that walks the area from the top, keeping records in range. AUDITREP asks for the range first.
 */
#include "audit/report.h"

#include <memory>

#include "audit/audit.h"
#include "kit/rpt.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/trace.h"

namespace audit {

namespace {

// A setting held as text (or already as a number).
double setting(const char* name) {
  // A numeric public value is used as it is; a text value is parsed with readNumber.
  const xb::Value v = xb::publics().get(name);
  return v.isNumber() ? v.num() : xb::readNumber(v.str());
}

// fontFrom(3), for example, reads cFont3, cWidth3 and cHeight3.
kit::ReportFont fontFrom(int n) {
  const std::string k = std::to_string(n);
  return {QString::fromStdString(xb::toUtf8(xb::alltrim(xb::publics().text("cFont" + k)))),
          setting(("cWidth" + k).c_str()), setting(("cHeight" + k).c_str()), false};
}

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

struct Col {
  const char* title;
  const char* field;
  int width;
};
const Col kColumns[] = {
    {"วันที่", "DATE", 12},     {"เวลา", "TIME", 8},         {"ลำดับเข้า", "TICKET", 10},
    {"พนักงาน", "STAFF", 8},   {"รายการ", "DESCRIP", 15},  {"ข้อมูลเดิม", "OLDDATA", 15},
    {"ข้อมูลใหม่", "NEWDATA", 15},
};

}  // namespace

bool printAudit(xb::WorkAreas& ws, xb::Date from, xb::Date to, const ReportOutput& out) {
  if (!ws.select("Audit")) throw xb::Error(xb::EG_NOALIAS, "Alias does not exist", "Audit");
  xb::WorkArea& a = ws.current();

  kit::RptOptions o;
  o.header = {[] { return q("วันที่ ") + q(xb::dtoc(xb::today())) + " , " + q(xb::timeNow()); }};
  const QString title = q("รายงานบันทึกการแก้ไขข้อมูล ช่วงวันที่ ") + q(xb::dtoc(from)) + q(" ถึง ") +
                        q(xb::dtoc(to));
  o.title = {[title] { return title; }};
  // The order is reversed: report font 1 comes from setting 3 and report font 3 from setting 1,
  // and the cells use report font 3.
  o.fonts = {fontFrom(3), fontFrom(2), fontFrom(1)};
  o.pens = {{setting("cPen1")}};
  o.target = out.target;
  o.pdfPath = out.pdfPath;
  o.dpi = out.dpi;
  o.docName = "Audit trail";
  // The footer needs the report's page counter; the report exists only after
  // its options, so the footer reads it through this pointer.
  auto self = std::make_shared<kit::Report*>(nullptr);
  o.footer = {[self] { return q("หน้า ") + QString::number((*self)->nPage()); }};
  kit::Report rep(o);
  *self = &rep;
  for (const Col& c : kColumns) {
    kit::RptColumn col;
    col.titles = {[t = q(c.title)] { return t; }};
    const std::string field = c.field;
    // Captures the work area by reference and reads the field when the cell is produced, so each
    // row shows the record the source has moved to.
    col.data = {[&a, field] { return a.get(field); }};
    col.width = c.width;
    col.font = 3;
    col.align = kit::Align::Left;
    col.grid = true;
    rep.addColumn(std::move(col));
  }
  rep.end();
  rep.nSeparator = 4;
  rep.setCellView(true);
  rep.margin(setting("lMargin"), kit::MarginSide::Left);
  rep.margin(setting("rMargin"), kit::MarginSide::Right);
  rep.margin(setting("tMargin"), kit::MarginSide::Top);
  rep.margin(setting("bMargin"), kit::MarginSide::Bottom);

  a.goTop();
  kit::RptSource src;
  src.eof = [&a] { return a.eof(); };
  src.skip = [&a] { a.skip(1); };
  // Every record is visited and those outside the inclusive range are skipped, as in exportRange.
  src.forCond = [&a, from, to] {
    const xb::Date d = a.get("DATE").dateValue();
    return d >= from && d <= to;
  };
  const bool ok = rep.activate(src);
  // The area goes back to its first record whether or not the report succeeded.
  a.goTop();
  return ok;
}

bool AUDITREP(xb::WorkAreas& ws, const ReportOutput& out) {
  xb::Trace trace("AUDITREP");
  xb::Date from, to;
  if (!askRange("  พิมพ์บันทึกการแก้ไข", from, to)) return false;
  return printAudit(ws, from, to, out);
}

}  // namespace audit
