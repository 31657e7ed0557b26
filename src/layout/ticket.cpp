#include "layout/ticket.h"

#include <QCoreApplication>
#include <QFile>
#include <QPrinterInfo>
#include <QString>

#include <cmath>
#include <memory>

#include "audit/audit.h"
#include "config/settings.h"
#include "data/access.h"
#include "errors/handler.h"
#include "errors/trace.h"
#include "kit/fonts.h"
#include "kit/messages.h"
#include "sound/sound.h"
#include "users/rights.h"
#include "xbase/os.h"
#include "xbase/publics.h"

namespace layout {

namespace {

constexpr int kPdfDpi = 600;    // kalmo-admin's PDF copies
constexpr int kMaxCount = 99;   // PRINT counts up to this and stays there
constexpr int kMaxPaper = 20000;  // PSIZE: hundredths of an inch a side
constexpr int kReprintRight = 7;

QString qtext(std::string_view cp874) { return QString::fromStdString(xb::toUtf8(cp874)); }

// A file named in a layout or by an expression, as this platform finds it:
// the resolved name when such a file exists, else the name as given.
QString findFile(std::string_view cp874) {
  const std::string name = xb::toUtf8(xb::alltrim(cp874));
  const std::string resolved = name.empty() ? name : xb::resolvePath(name);
  return QString::fromStdString(!name.empty() && xb::fileExists(resolved) ? resolved : name);
}

}  // namespace

bool parseTicketLine(std::string_view line, int lineNo, TicketCommand& out) {
  using Kind = TicketCommand::Kind;
  const xb::Bytes cmd = commandWord(line, 1, 5);
  const std::string_view head = std::string_view(cmd).substr(0, 4);
  TicketCommand c;
  c.line = lineNo;
  c.row = number(line, 7);
  c.col = number(line, 13);
  if (head == "FONT" || head == "SAYR" || head == "SAYL" || head == "SAYC") {
    const char n = cmd[4];
    c.kind = n >= '1' && n <= '3' ? Kind::Text : Kind::EvalOnly;  // there are three ticket fonts
    c.style = n - '0';
    c.align = head == "SAYL" ? kit::Align::Right : head == "SAYC" ? kit::Align::Center : kit::Align::Left;
    c.expr = expression(line, 19);
  } else if (head.substr(0, 3) == "SAY") {
    c.kind = Kind::EvalOnly;
    c.expr = expression(line, 19);
  } else if (cmd == "LINE1" || cmd == "LINE2" || cmd == "LINE3") {
    c.kind = Kind::Line;
    c.style = cmd[4] - '0';
    c.endRow = number(line, 19);
    c.endCol = number(line, 25);
  } else if (cmd == "IMAGE") {
    c.kind = Kind::Image;
    c.expr = expression(line, 19);
  } else if (cmd == "PSIZE") {
    c.kind = Kind::PaperSize;
  } else if (cmd == "WMFIM" || cmd == "RAWIM") {
    c.kind = cmd == "WMFIM" ? Kind::Metafile : Kind::Raw;
    c.file = fileName(line);
  } else {
    return false;
  }
  out = std::move(c);
  return true;
}

std::vector<TicketCommand> readTicket(xb::WorkArea& work) {
  std::vector<TicketCommand> out;
  int n = 0;
  for (work.goTop(); !work.eof(); work.skip()) {
    TicketCommand c;
    if (parseTicketLine(work.get(0).str(), ++n, c)) out.push_back(std::move(c));
  }
  work.goTop();
  return out;
}

int toPixels(double hundredths, int dpi) { return int(std::trunc(hundredths * dpi / 100.0)); }

TicketStyle ticketStyleFromSettings() {
  TicketStyle s;
  for (int n = 0; n < 3; ++n) {
    const std::string i = std::to_string(n + 4);
    const std::string face = xb::toUtf8(xb::alltrim(xb::publics().text("cFont" + i)));
    s.fonts[size_t(n)] = kit::makeFont(QString::fromStdString(face), int(settingNumber("cWidth" + i)),
                                       int(settingNumber("cHeight" + i)));
    s.pens[size_t(n)] = kit::makePen(int(settingNumber("cPen" + std::to_string(n + 1))));
  }
  return s;
}

bool runTicket(kit::Printer& printer, const std::vector<TicketCommand>& commands,
               const TicketStyle& style, xb::WorkAreas& ws, const std::string& layoutFile) {
  using Kind = TicketCommand::Kind;
  const int dpiX = printer.nLogPixelX(), dpiY = printer.nLogPixelY();
  printer.PageBegin();
  for (const TicketCommand& c : commands) {
    const int row = toPixels(c.row, dpiY), col = toPixels(c.col, dpiX);
    const Origin where{layoutFile, c.line};
    switch (c.kind) {
      case Kind::Text:
      case Kind::EvalOnly:
      case Kind::Image: {
        if (c.expr.empty()) break;  // nothing to evaluate, nothing to print
        const char want = c.kind == Kind::EvalOnly ? 0 : 'C';
        std::optional<xb::Value> v = evaluate(ws, c.expr, where, want);
        if (!v) return false;
        if (!v->isText()) break;  // the handler's default answer: nothing printed
        if (c.kind == Kind::Text) {
          const xb::Bytes text = xb::rtrim(v->str());
          if (!text.empty())
            printer.Say(row, col, qtext(text), style.fonts[size_t(c.style - 1)], c.align);
        } else if (c.kind == Kind::Image) {
          printer.SayBitmap(row, col, findFile(v->str()));
        }
        break;
      }
      case Kind::Line:
        printer.Line(row, col, toPixels(c.endRow, dpiY), toPixels(c.endCol, dpiX),
                     style.pens[size_t(c.style - 1)]);
        break;
      case Kind::PaperSize: {
        // Hundredths of an inch, as every position; the printer takes tenths
        // of a millimetre. A sheet beyond what printers and PDF readers take
        // (200 inches a side) is a run-time error; the page keeps its size.
        if (c.row <= 0 || c.col <= 0 || c.row > kMaxPaper || c.col > kMaxPaper) {
          xb::Error e(xb::EG_ARG,
                      "paper size out of range: 1 to " + std::to_string(kMaxPaper) +
                          " hundredths of an inch (" + layoutFile + ", line " + std::to_string(c.line) + ")",
                      "PSIZE", "LAYOUT");
          e.canDefault = true;  // go on with the printer's own paper
          if (errors::handle(e) == errors::Outcome::Quit) return false;
          break;
        }
        printer.SetSize(int(std::lround(c.row * 2.54)), int(std::lround(c.col * 2.54)));
        break;
      }
      case Kind::Metafile: {
        const QString f = findFile(c.file);
        if (QFile::exists(f)) printer.ImportWMF(f);
        break;
      }
      case Kind::Raw: {
        const QString f = findFile(c.file);
        if (QFile::exists(f)) printer.ImportRaw(f);
        break;
      }
    }
  }
  return true;
}

void ticketTones() {
  for (double hz : {200.0, 300.0, 400.0}) sound::TONE(hz, 3);
}

std::string startTicketRun(xb::WorkAreas& ws, TicketKind kind) {
  ws.select("WDATA");
  xb::WorkArea& w = ws.current();
  if (w.deleted()) {
    kit::MsgInfo(kMarkedDeleted, kTitle);
    return {};
  }
  const std::string file = ticketLayoutFile(w.get("CARTYPE").str(), kind);
  if (file.empty() || !xb::fileExists(file)) {
    kit::MsgInfo(kNoLayout, kTitle);
    return {};
  }
  bool reported = false;
  if (!LoadLayout(ws, file, kTicketPrefix, kTicketAlias, &reported)) {
    ws.select("WDATA");
    if (!reported) kit::MsgInfo(workTableMessage(kWorkTableInUse), kTitle);  // else the error handler has spoken
    return {};
  }
  ticketTones();
  return file;
}

namespace {

// Counts the printing of the current WDATA record and audits a reprint.
void countPrinting(xb::WorkAreas& ws) {
  ws.select("WDATA");
  xb::WorkArea& w = ws.current();
  if (int(w.get("PRINT").num()) >= kMaxCount) return;
  if (!data::REC_LOCK(ws, 0)) return;  // only at the end of the table, where there is nothing to count
  const int count = std::min(kMaxCount, int(w.get("PRINT").num()) + 1);
  w.put("PRINT", xb::Value::number(count));
  w.commit();
  w.unlock();
  if (count <= 1) return;
  const xb::Bytes ticket = w.get("TICKET").str();
  const bool auditOpen = ws.find("Audit") != nullptr;
  if (!auditOpen && !audit::openAudit(ws)) return;
  audit::AUDITADD(ws, ticket, audit::reprintText(count), ticket, xb::fromUtf8(audit::kItemReprint));
  ws.current().unlock();
  if (!auditOpen) ws.close();
  ws.select("WDATA");
}

}  // namespace

bool printPageTicket(xb::WorkAreas& ws, const PageTicketOptions& options) {
  errors::Trace trace("PROPRN");
  if (!ws.select("WDATA")) return false;
  xb::WorkArea& w = ws.current();
  if (w.get("PRINT").num() > 0 && !users::granted(kReprintRight)) {
    kit::MsgInfo(kNoReprintRight, kReprintTitle);
    return false;
  }
  const std::string file = startTicketRun(ws, TicketKind::Page);
  if (file.empty()) return false;
  const TicketStyle style = ticketStyleFromSettings();
  const std::vector<TicketCommand> commands = readTicket(ws.current());

  kit::Printer::Options o;
  o.docName = kDocName;
  bool preview = options.pdfPath.empty() && !config::switchIs(xb::publics().text("cPrinter"), 'Y');
  // Straight to the printer, but none is installed: the preview instead, if
  // the operator wants it (from it the ticket can be saved as a PDF).
  if (options.pdfPath.empty() && !preview && QPrinterInfo::availablePrinters().isEmpty()) {
    if (!kit::MsgNoYes(kNoPrinterPreview, kDocName)) return false;
    preview = true;
  }
  // Ticket fonts and pens are sized in printer pixels: the page is laid out
  // at one resolution for the preview, the printer and the PDF copy alike,
  // so the three agree (the printer scales it when it plays the page).
  o.dpi = kPdfDpi;
  if (!options.pdfPath.empty()) {
    o.target = kit::PrintTarget::PdfFile;
    o.pdfPath = QString::fromStdString(options.pdfPath);
    o.fullPage = true;
  } else {
    o.target = preview ? kit::PrintTarget::Preview : kit::PrintTarget::Printer;
  }
  auto job = std::make_unique<kit::Printer>(o);
  bool reached = false;
  if (job->ok() && runTicket(*job, commands, style, ws, file)) {
    job->PageEnd();
    reached = preview ? kit::Printer::PreviewDetached(std::move(job)) : job->PrintEnd();
  }
  job.reset();
  if (ws.select(kTicketAlias)) ws.close();
  QCoreApplication::processEvents();
  if (reached && options.count) countPrinting(ws);
  ws.select("WDATA");
  return reached;
}

void PROPRN(QWidget*) { printPageTicket(xb::station()); }

}  // namespace layout
