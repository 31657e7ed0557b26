// The weigh ticket on a page printer: the command language read from a layout,
// rendered to PDF and read back; the checks with their messages; the print
// count, reprint right and audit; the fall-back layout; the preview window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "layout/ticket.h"
#include "metafile_builder.h"
#include "modal.h"
#include "test_print_pdf.h"
#include "ticket_fixture.h"

namespace {

using layout::TicketCommand;
using Kind = TicketCommand::Kind;

TEST(TicketCommands, ParsedFromFixedColumns) {
  struct Case {
    const char* line;
    bool acts;
    Kind kind;
    kit::Align align;
    int style;
  } cases[] = {
      {"SAYR1 00100 00200 'x'", true, Kind::Text, kit::Align::Left, 1},
      {"FONT2 00100 00200 'x'", true, Kind::Text, kit::Align::Left, 2},
      {"SAYL3 00100 00200 'x'", true, Kind::Text, kit::Align::Right, 3},
      {"sayc1 00100 00200 'x'", true, Kind::Text, kit::Align::Center, 1},
      {"SAYX1 00100 00200 'x'", true, Kind::EvalOnly, kit::Align::Left, 0},
      {"SAYR4 00100 00200 'x'", true, Kind::EvalOnly, kit::Align::Left, 4},
      {"LINE3 00100 00200 00300 00400", true, Kind::Line, kit::Align::Left, 3},
      {"LINE4 00100 00200 00300 00400", false, Kind::Line, kit::Align::Left, 0},
      {"image 00100 00200 'logo.bmp'", true, Kind::Image, kit::Align::Left, 0},
      {"PSIZE 00800 01100", true, Kind::PaperSize, kit::Align::Left, 0},
      {"WMFIM  logo.wmf", true, Kind::Metafile, kit::Align::Left, 0},
      {"RAWIM  logo.eps", true, Kind::Raw, kit::Align::Left, 0},
      {"* a comment line", false, Kind::Text, kit::Align::Left, 0},
      {"", false, Kind::Text, kit::Align::Left, 0},
  };
  for (const Case& c : cases) {
    TicketCommand cmd;
    ASSERT_EQ(layout::parseTicketLine(xb::padRight(c.line, 200), 3, cmd), c.acts) << c.line;
    if (!c.acts) continue;
    EXPECT_EQ(cmd.kind, c.kind) << c.line;
    EXPECT_EQ(cmd.line, 3);
    if (c.kind == Kind::Text) {
      EXPECT_EQ(cmd.align, c.align) << c.line;
      EXPECT_EQ(cmd.style, c.style) << c.line;
      EXPECT_EQ(cmd.expr, "'x'");
    }
    if (c.kind == Kind::Line) {
      EXPECT_EQ(cmd.style, 3);
      EXPECT_EQ(std::vector<double>({cmd.row, cmd.col, cmd.endRow, cmd.endCol}),
                std::vector<double>({100, 200, 300, 400}));
    }
    if (c.kind == Kind::Metafile) {
      EXPECT_EQ(cmd.file, "logo.wmf");
    }
  }
}

TEST(TicketCommands, PositionsInPrinterPixels) {
  EXPECT_EQ(layout::toPixels(100, 600), 600);
  EXPECT_EQ(layout::toPixels(250, 600), 1500);
  EXPECT_EQ(layout::toPixels(100, 300), 300);
  EXPECT_EQ(layout::toPixels(250, 300), 750);
  EXPECT_EQ(layout::toPixels(33, 100), 33);
  EXPECT_EQ(layout::toPixels(1, 150), 1);  // 1.5: the integer part
}

class Ticket : public TicketFixture {
 protected:
  bool print(bool count = true) {
    layout::PageTicketOptions o;
    o.pdfPath = pdf();
    o.count = count;
    std::filesystem::remove(pdf());
    return layout::printPageTicket(ws(), o);
  }
  void expectMessage(const char* text, const char* title) {
    ASSERT_FALSE(msgs.shown().empty());
    EXPECT_EQ(msgs.shown().back().text, text);
    EXPECT_EQ(msgs.shown().back().caption, title);
  }
};

TEST_F(Ticket, CommandsLandWhereTheLayoutPutsThem) {
  write("ticket.txt",
        "SAYR1 00100 00100 'LEFT1'\r\n"
        "SAYL2 00250 00600 STR(WDATA->GROSS-WDATA->TARE,10,3)\r\n"
        "sayc3 00400 00400 COMPANY->NAME\r\n"
        "FONT2 00500 00100 WDATA->TICKET + '  ' + CARTYPE->NAME + '  ' + USERLIST->NAME\r\n"
        "LINE3 00600 00100 00600 00700\r\n"
        "SAYX1 00700 00100 'NOTSHOWN'\r\n"
        "LINE4 00700 00100 00800 00800\r\n"
        "this line is a comment\r\n"
        "SAYL1 00900 00010 'WIDERTHANITSCOLUMN'\r\n"
        "SAYR1 01000 00100 chLine\x1a");
  ASSERT_TRUE(print());
  pdftest::keep(pdf(), "ticket-commands.pdf");
  EXPECT_EQ(pdftest::pages(pdf()), 1);
  auto words = pdftest::words(pdf());
  // Positions: p hundredths of an inch are p * 0.72 points from the page's corner.
  const pdftest::Word* left = pdftest::find(words, "LEFT1");
  ASSERT_TRUE(left);
  EXPECT_NEAR(left->xMin, 72, 2);
  EXPECT_NEAR(left->yMin, 72, 3);
  const pdftest::Word* net = pdftest::find(words, "20000.000");
  ASSERT_TRUE(net);
  EXPECT_NEAR(net->xMax, 432, 2);  // right-aligned on 6 inches
  EXPECT_NEAR(net->yMin, 180, 4);
  // Font sizes: font 2 is twice the height of font 1 (-100 and -50 pixels at 600 dpi).
  EXPECT_NEAR((net->yMax - net->yMin) / (left->yMax - left->yMin), 2.0, 0.25);
  EXPECT_GT(net->yMax - net->yMin, 12);  // a 12-point em in a taller cell
  EXPECT_LT(net->yMax - net->yMin, 12 * 1.8);
  const pdftest::Word* ticket = pdftest::find(words, "0000000042");
  ASSERT_TRUE(ticket);
  EXPECT_NEAR(ticket->xMin, 72, 2);
  // A right-aligned text that would start left of the page starts at its edge.
  const pdftest::Word* wide = pdftest::find(words, "WIDERTHANITSCOLUMN");
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->xMin, 0, 1.5);
  EXPECT_FALSE(pdftest::find(words, "NOTSHOWN"));
  // Thai intact (the rendered page was checked by eye), the centred company
  // name on 4 inches.
  const QString all = thaiLetters(pdftest::text(pdf()));
  for (const char* thai : {"บริษัท ข้าวทองการเกษตร จำกัด", "รถบรรทุก", "ผู้ดูแลระบบ", "บริษัท ตาชั่งไทย จำกัด"})
    EXPECT_TRUE(all.contains(thaiLetters(QString::fromUtf8(thai)))) << thai;
  double xMin = 1e9, xMax = 0;
  for (const auto& w : words)
    if (std::abs(w.yMin - 288) < 12) xMin = std::min(xMin, w.xMin), xMax = std::max(xMax, w.xMax);
  EXPECT_NEAR((xMin + xMax) / 2, 288, 3);
  // Line 3 (6 pixels at 600 dpi) at 6 inches from 1 to 7 inches; LINE4 draws nothing.
  QImage page = pdftest::picture(pdf(), (dir / "page").string(), 1, 100);
  ASSERT_FALSE(page.isNull());
  auto darkest = [&](int x, int y0, int y1) {
    int v = 255;
    for (int y = y0; y <= y1; ++y) v = std::min(v, qGray(page.pixel(x, y)));
    return v;
  };
  EXPECT_LT(darkest(400, 598, 602), 160);
  EXPECT_LT(darkest(120, 598, 602), 160);
  EXPECT_EQ(darkest(400, 740, 760), 255);
  EXPECT_EQ(darkest(750, 598, 602), 255);
}

TEST_F(Ticket, PicturesPaperSizeAndFilesThatPrintNothing) {
  QImage logo(120, 60, QImage::Format_RGB32);
  logo.fill(Qt::black);
  ASSERT_TRUE(logo.save(QString::fromStdString((dir / "logo.bmp").string()), "BMP"));
  write("junk.wmf", "not a metafile");
  // Metafiles in printer pixels over the page: a WMF square from 2 to 3
  // inches across and 3 to 4 inches down, an EMF one (named in lower case,
  // told by its content) from 1 to 1.5 inches across and 5 to 5.5 down.
  mftest::Wmf wmf;
  wmf.rec(0x02FC, {0, 0, 0, 0}).rec(0x012D, {0}).rec(0x041B, {2400, 1800, 1800, 1200});
  write("logo.wmf", wmf.bytes().toStdString());
  mftest::Emf emf;
  emf.rec(37, {int32_t(0x80000004)}).rec(43, {600, 3000, 900, 3300});
  write("mark.emf", emf.bytes().toStdString());
  write("ticket.txt", "PSIZE 00400 00600\r\n"
                      "IMAGE 00100 00200 '" + folder() + "LOGO.BMP'\r\n"
                      "IMAGE 00300 00200 'nosuchpicture.bmp'\r\n"
                      "WMFIM  " + folder() + "logo.wmf\r\n"
                      "WMFIM  " + folder() + "mark.emf\r\n"
                      "WMFIM  junk.wmf\r\n"
                      "WMFIM  missing.wmf\r\n"
                      "RAWIM  missing.eps\r\n"
                      "SAYR1 00400 00100 'AFTER'\r\n");
  ASSERT_TRUE(print());
  // A user-defined paper of 4 by 6 inches.
  const QSizeF size = pdftest::pageSize(pdf());
  EXPECT_NEAR(size.width(), 288, 1);
  EXPECT_NEAR(size.height(), 432, 1);
  // The picture at one picture pixel per printer pixel: 120 x 60 pixels at
  // 600 dpi are 20 x 10 pixels at 100 dpi, from 2 inches, 1 inch.
  QImage page = pdftest::picture(pdf(), (dir / "page").string(), 1, 100);
  ASSERT_FALSE(page.isNull());
  EXPECT_LT(qGray(page.pixel(201, 101)), 60);
  EXPECT_LT(qGray(page.pixel(218, 108)), 60);
  EXPECT_EQ(qGray(page.pixel(224, 105)), 255);
  EXPECT_EQ(qGray(page.pixel(210, 113)), 255);
  EXPECT_LT(qGray(page.pixel(250, 350)), 60);
  EXPECT_EQ(qGray(page.pixel(250, 410)), 255);
  EXPECT_LT(qGray(page.pixel(125, 525)), 60);
  EXPECT_EQ(qGray(page.pixel(160, 525)), 255);
  EXPECT_TRUE(pdftest::find(pdftest::words(pdf()), "AFTER"));  // the ticket went on
  EXPECT_TRUE(errs.shown.empty());
}

TEST_F(Ticket, CountReprintRightAndAudit) {
  write("ticket.txt", "SAYR1 00100 00100 WDATA->TICKET\r\n");
  // First printing: no right needed, no audit record.
  ASSERT_TRUE(print());
  EXPECT_EQ(printCount(), 1);
  EXPECT_EQ(auditCount(), 0u);
  EXPECT_TRUE(msgs.shown().empty());
  // The second one is a reprint: refused without position 7.
  EXPECT_FALSE(print());
  expectMessage(layout::kNoReprintRight, layout::kReprintTitle);
  EXPECT_EQ(printCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(pdf()));
  setRights(true);
  ASSERT_TRUE(print());
  EXPECT_EQ(printCount(), 2);
  ASSERT_EQ(auditCount(), 1u);
  xb::WorkArea& a = area("Audit");
  a.goBottom();
  EXPECT_EQ(xb::rtrim(a.get("OLDDATA").str()), "2 copys");
  EXPECT_EQ(xb::rtrim(a.get("NEWDATA").str()), "0000000042");
  EXPECT_EQ(xb::rtrim(a.get("TICKET").str()), "0000000042");
  EXPECT_EQ(xb::toUtf8(xb::rtrim(a.get("DESCRIP").str())), "พิมพ์บัตรชั่งใหม่");
  // 98 -> 99 with a record for 99 copies; then it stays 99 without one.
  xb::WorkArea& w = area("WDATA");
  ASSERT_TRUE(w.lockRecord());
  w.put("PRINT", xb::Value::number(98));
  w.commit();
  w.unlock();
  ASSERT_TRUE(print());
  EXPECT_EQ(printCount(), 99);
  a.goBottom();
  EXPECT_EQ(xb::rtrim(a.get("OLDDATA").str()), "99 copys");
  ASSERT_TRUE(print());
  EXPECT_EQ(printCount(), 99);
  EXPECT_EQ(auditCount(), 2u);
  EXPECT_EQ(ws().current().alias(), "WDATA");
  EXPECT_EQ(ws().find("ticprn"), nullptr);  // the work table is closed
  // A copy for the office is neither counted nor audited.
  ASSERT_TRUE(print(/*count=*/false));
  EXPECT_EQ(auditCount(), 2u);
}

TEST_F(Ticket, ChecksInTheirOrder) {
  // No layout at all, not deleted.
  EXPECT_FALSE(print());
  expectMessage(layout::kNoLayout, layout::kTitle);
  // Deleted: the deleted message even though no layout exists.
  xb::WorkArea& w = area("WDATA");
  ASSERT_TRUE(w.lockRecord());
  w.markDeleted();
  w.commit();
  w.unlock();
  write("ticket.txt", "SAYR1 00100 00100 'x'\r\n");
  std::filesystem::remove(dir / "ticket.txt");
  EXPECT_FALSE(print());
  expectMessage(layout::kMarkedDeleted, layout::kTitle);
  // Deleted and printed before, without the right: the reprint message first.
  ASSERT_TRUE(w.lockRecord());
  w.put("PRINT", xb::Value::number(1));
  w.commit();
  w.unlock();
  EXPECT_FALSE(print());
  expectMessage(layout::kNoReprintRight, layout::kReprintTitle);
  EXPECT_EQ(printCount(), 1);
  EXPECT_EQ(auditCount(), 0u);
  EXPECT_TRUE(sound.played.empty());  // no tones for a refused run
}

TEST_F(Ticket, LayoutOfTheTypeOrTheFallBack) {
  write("ticket.txt", "SAYR1 00100 00100 'GENERAL'\r\n");
  write("Truck.TXT", "SAYR1 00100 00100 'FORTRUCKS'\r\n");
  ASSERT_TRUE(print(false));
  EXPECT_TRUE(pdftest::find(pdftest::words(pdf()), "FORTRUCKS"));
  std::filesystem::remove(dir / "Truck.TXT");
  ASSERT_TRUE(print(false));
  EXPECT_TRUE(pdftest::find(pdftest::words(pdf()), "GENERAL"));
  // A type code that would reach outside the table folder has no layout of
  // its own: the shared one prints its weighings, never the file it names.
  std::filesystem::create_directory(dir / "sub");
  write("sub/x.txt", "SAYR1 00100 00100 'OUTSIDE'\r\n");
  addWeighing("0000000043", 0, "../sub/x");
  ASSERT_TRUE(print(false));
  EXPECT_TRUE(pdftest::find(pdftest::words(pdf()), "GENERAL"));
  EXPECT_FALSE(pdftest::find(pdftest::words(pdf()), "OUTSIDE"));
}

TEST_F(Ticket, CommentsOnlyOrManyLinesGiveOnePageAndCount) {
  write("ticket.txt", "just a comment\r\n\r\n");
  ASSERT_TRUE(print());
  EXPECT_EQ(pdftest::pages(pdf()), 1);
  EXPECT_EQ(printCount(), 1);
  std::string many;
  for (int i = 0; i < 300; ++i) many += "SAYR1 " + std::to_string(10000 + i * 50).substr(0, 5) + " 00100 'x'\r\n";
  write("ticket.txt", many);
  setRights(true);
  ASSERT_TRUE(print());
  EXPECT_EQ(pdftest::pages(pdf()), 1);
}

TEST_F(Ticket, RisingTones) {
  write("ticket.txt", "");
  ASSERT_TRUE(print());
  ASSERT_EQ(sound.played.size(), 3u);
  const double tick = 1 / 18.2;
  EXPECT_EQ(sound.played[0], sound::tonePcm(200, 3 * tick).samples);
  EXPECT_EQ(sound.played[1], sound::tonePcm(300, 3 * tick).samples);
  EXPECT_EQ(sound.played[2], sound::tonePcm(400, 3 * tick).samples);
}

// Each line style draws with its own pen: 1, 3 and 6 printer pixels (600 dpi),
// measured in the page drawn at the printer's resolution.
TEST_F(Ticket, LinesAreDrawnWithTheirPensWidths) {
  write("ticket.txt",
        "LINE1 00100 00100 00100 00700\r\n"
        "LINE2 00200 00100 00200 00700\r\n"
        "LINE3 00300 00100 00300 00700\r\n");
  ASSERT_TRUE(print());
  // The top of the page only: a whole page at 600 dpi is too big a picture.
  const std::string png = (dir / "pens").string();
  pdftest::run("pdftoppm -png -r 600 -x 0 -y 0 -W 4800 -H 2100 -singlefile " + pdftest::quote(pdf()) + " " +
               pdftest::quote(png));
  const QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  const std::vector<int> rules = pdftest::ruleThicknesses(page, 600);
  ASSERT_EQ(rules.size(), 3u);
  const int want[] = {1, 3, 6};
  for (size_t i = 0; i < 3; ++i) EXPECT_LE(std::abs(rules[i] - want[i]), 1) << "LINE" << i + 1 << ": " << rules[i];
}

// A paper size beyond 200 inches a side is a run-time error naming the line;
// with the handler's default the ticket goes on, on the printer's own paper.
TEST_F(Ticket, PaperSizeOutOfBoundsIsAnError) {
  write("ticket.txt", "SAYR1 00100 00100 'BEFORE'\r\nPSIZE 99999 00600\r\nSAYR1 00200 00100 'AFTER'\r\n");
  errs.answer = errors::Outcome::Default;
  ASSERT_TRUE(print());
  ASSERT_EQ(errs.shown.size(), 1u);
  EXPECT_NE(errs.shown[0].descriptionLine.find("paper size out of range"), std::string::npos)
      << errs.shown[0].descriptionLine;
  EXPECT_NE(errs.shown[0].descriptionLine.find("ticket.txt, line 2"), std::string::npos);
  EXPECT_LT(pdftest::pageSize(pdf()).width(), 1000);
  EXPECT_TRUE(pdftest::find(pdftest::words(pdf()), "AFTER"));
}

TEST_F(Ticket, ExpressionErrorStopsTheRunUncounted) {
  write("ticket.txt", "SAYR1 00100 00100 'fine'\r\nSAYR1 00200 00100 NOSUCHNAME +\r\n");
  EXPECT_FALSE(print());
  ASSERT_EQ(errs.shown.size(), 1u);
  EXPECT_NE(errs.shown[0].descriptionLine.find("ticket.txt, line 2"), std::string::npos)
      << errs.shown[0].descriptionLine;
  EXPECT_EQ(printCount(), 0);
  EXPECT_EQ(ws().find("ticprn"), nullptr);
  EXPECT_EQ(ws().current().alias(), "WDATA");
}

TEST_F(Ticket, WorkTableInUse) {
  write("ticket.txt", "SAYR1 00100 00100 'x'\r\n");
  xb::WorkAreas other;  // the same user printing on another station
  ASSERT_TRUE(layout::LoadLayout(other, folder() + "ticket.txt", "P_", "ticprn"));
  EXPECT_FALSE(print());
  expectMessage(layout::kWorkTableInUse, layout::kTitle);
  EXPECT_EQ(ws().current().alias(), "WDATA");
  EXPECT_EQ(printCount(), 0);
  other.closeAll();
}

TEST_F(Ticket, PreviewStaysOpenAndTheRunIsCounted) {
  write("ticket.txt", "SAYR1 00100 00100 'x'\r\n");
  xb::publics().setText("cPrinter", "N");
  ASSERT_TRUE(layout::printPageTicket(ws()));
  EXPECT_EQ(printCount(), 1);  // counted while the preview is still open
  QPrintPreviewDialog* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible()) preview = p;
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->windowTitle(), layout::kDocName);
  EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(preview->isModal());
  preview->close();  // closing without printing
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(printCount(), 1);
}

// From the weighing screen (a modal window) the preview comes up over it and
// takes the input while the screen waits.
TEST_F(Ticket, PreviewOverAModalWindowIsOnTopAndTakesInput) {
  write("ticket.txt", "SAYR1 00100 00100 'x'\r\n");
  xb::publics().setText("cPrinter", "N");
  QDialog screen;
  QWidget* modalDuring = nullptr;
  QPrintPreviewDialog* preview = nullptr;
  auto modal = testutil::onNextModal([&](QWidget*) {
    ASSERT_TRUE(layout::printPageTicket(ws()));
    for (QWidget* w : QApplication::allWidgets())
      if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible()) preview = p;
    modalDuring = QApplication::activeModalWidget();
    if (preview) preview->close();
    screen.reject();
  });
  screen.exec();
  ASSERT_TRUE(preview);
  EXPECT_EQ(modalDuring, preview);
}

// The preview draws the ticket at the size of the PDF copy: its pages, printed
// from it into a PDF file (what its print button does with a printer), carry
// the text at the copy's width and height.
TEST_F(Ticket, ThePreviewDrawsTheTicketAtTheSizeOfThePdfCopy) {
  write("ticket.txt", "SAYR2 00100 00100 'SIZE ' + WDATA->TICKET\r\n");
  ASSERT_TRUE(print(false));
  xb::publics().setText("cPrinter", "N");
  ASSERT_TRUE(layout::printPageTicket(ws()));
  QPrintPreviewDialog* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible()) preview = p;
  ASSERT_TRUE(preview);
  const std::string shown = folder() + "shown.pdf";
  QPrinter* printer = preview->printer();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(shown));
  emit preview->paintRequested(printer);
  preview->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  const QRect copyInk = pdftest::inkBox(pdftest::picture(pdf(), folder() + "copy", 1, 100));
  const QRect shownInk = pdftest::inkBox(pdftest::picture(shown, folder() + "shown", 1, 100));
  ASSERT_FALSE(copyInk.isNull());
  ASSERT_FALSE(shownInk.isNull());
  EXPECT_NEAR(shownInk.width(), copyInk.width(), 3);
  EXPECT_NEAR(shownInk.height(), copyInk.height(), 2);
  EXPECT_GT(copyInk.width(), 100);  // 'SIZE 0000000042' at 12 points is over an inch wide
}

// Straight to a printer with none installed: the preview is offered.
TEST_F(Ticket, NoPrinterInstalledOffersThePreview) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
  write("ticket.txt", "SAYR1 00100 00100 'x'\r\n");
  xb::publics().setText("cPrinter", "Y");
  msgs.answer(false);
  EXPECT_FALSE(layout::printPageTicket(ws()));
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, layout::kNoPrinterPreview);
  EXPECT_EQ(printCount(), 0);
  msgs.answer(true);
  ASSERT_TRUE(layout::printPageTicket(ws()));
  QPrintPreviewDialog* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible()) preview = p;
  ASSERT_TRUE(preview);
  preview->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(printCount(), 1);
}

}  // namespace
