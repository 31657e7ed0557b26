// The printer object: positions, alignment, fonts, pens, pictures, paper size,
// pages and destinations, checked on the PDF it writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>

#include <cmath>

#include "kit/fonts.h"
#include "kit/messages.h"
#include "kit/printer.h"
#include "modal.h"
#include "test_print_pdf.h"
#include "testutil.h"

using kit::Align;
using kit::Printer;

namespace {

Printer::Options pdfJob(const testutil::TempDir& dir, int dpi = 0, const char* name = "out.pdf") {
  Printer::Options o;
  o.docName = "TEST";
  o.target = kit::PrintTarget::PdfFile;
  o.pdfPath = QString::fromStdString((dir / name).string());
  o.dpi = dpi;
  return o;
}

// Darkest-pixel test on a page picture.
bool dark(const QImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
  return qGray(img.pixel(x, y)) < 128;
}

}  // namespace

TEST(Printer, ResolutionAndPrintableArea) {
  testutil::TempDir dir;
  Printer hi(pdfJob(dir));
  EXPECT_EQ(hi.nLogPixelX(), 1200);
  EXPECT_EQ(hi.nLogPixelY(), 1200);
  Printer lo(pdfJob(dir, 300));
  EXPECT_EQ(lo.nLogPixelY(), 300);
  // The printable area scales with the resolution.
  EXPECT_NEAR(hi.nVertRes(), 4 * lo.nVertRes(), 4);
  EXPECT_GT(lo.nHorzRes(), 2000);  // A4 or Letter at 300 dpi, less the margins
}

// Positions are printer pixels from the printable area's corner, whatever the
// resolution: 600 pixels at 600 dpi and 300 at 300 dpi are both one inch.
TEST(Printer, PositionsAndAlignmentInPrinterPixels) {
  for (int dpi : {300, 600, 1200}) {
    SCOPED_TRACE(dpi);
    testutil::TempDir dir;
    auto opt = pdfJob(dir, dpi);
    {
      Printer p(opt);
      ASSERT_TRUE(p.ok());
      QFont f = kit::makeFont("Arial", 0, -dpi / 10);
      p.PageBegin();
      p.Say(0, 0, "ORIGIN", f);
      p.Say(dpi, 5 * dpi / 2, "LEFT", f, Align::Left);
      p.Say(2 * dpi, 5 * dpi / 2, "RIGHT", f, Align::Right);
      p.Say(3 * dpi, 5 * dpi / 2, "CENTRE", f, Align::Center);
      p.Say(4 * dpi, dpi / 100, "CLAMPED", f, Align::Right);  // would start left of the area
      p.PageEnd();
      ASSERT_TRUE(p.PrintEnd());
    }
    auto ws = pdftest::words(opt.pdfPath.toStdString());
    const auto* o = pdftest::find(ws, "ORIGIN");
    const auto* l = pdftest::find(ws, "LEFT");
    const auto* r = pdftest::find(ws, "RIGHT");
    const auto* c = pdftest::find(ws, "CENTRE");
    const auto* k = pdftest::find(ws, "CLAMPED");
    ASSERT_TRUE(o && l && r && c && k);
    const double tol = 1.5;  // points; glyph side bearings
    EXPECT_NEAR(l->xMin - o->xMin, 180, tol);  // 2.5 inches
    EXPECT_NEAR(l->yMin - o->yMin, 72, tol);   // 1 inch
    EXPECT_NEAR(r->xMax - o->xMin, 180, tol);
    EXPECT_NEAR(r->yMin - o->yMin, 144, tol);
    EXPECT_NEAR((c->xMin + c->xMax) / 2 - o->xMin, 180, tol);
    EXPECT_NEAR(k->xMin, o->xMin, tol);
  }
}

// A negative height is the character height: -120 at 1200 dpi is a 0.1 inch
// em (7.2 pt); a positive one is the whole cell, so the same number is smaller.
TEST(Printer, FontHeightsInPrinterPixels) {
  testutil::TempDir dir;
  auto opt = pdfJob(dir);
  {
    Printer p(opt);
    p.Say(0, 0, "EM", kit::makeFont("Arial", 0, -240));
    p.Say(1200, 0, "CELL", kit::makeFont("Arial", 0, 240));
    ASSERT_TRUE(p.PrintEnd());
  }
  auto ws = pdftest::words(opt.pdfPath.toStdString());
  const auto* em = pdftest::find(ws, "EM");
  const auto* cell = pdftest::find(ws, "CELL");
  ASSERT_TRUE(em && cell);
  // pdftotext's box is the font's ascent + descent for the size in the PDF.
  const double emBox = em->yMax - em->yMin;
  const double cellBox = cell->yMax - cell->yMin;
  EXPECT_GT(emBox, 14.4 * 0.95);   // at least the em of 0.2 inch
  EXPECT_LT(emBox, 14.4 * 1.6);
  EXPECT_NEAR(cellBox, 14.4, 1.0);  // the cell is the height asked for
  EXPECT_LT(cellBox, emBox);
}

TEST(Printer, LinesPicturesAndPages) {
  testutil::TempDir dir;
  auto opt = pdfJob(dir, 300);
  QImage pic(120, 60, QImage::Format_RGB32);
  pic.fill(Qt::black);
  const QString bmp = QString::fromStdString((dir / "logo.bmp").string());
  ASSERT_TRUE(pic.save(bmp, "BMP"));
  {
    Printer p(opt);
    p.PageBegin();
    p.Line(300, 300, 300, 900, kit::makePen(6));  // 1 inch to 3 inches across, 6 px thick
    EXPECT_TRUE(p.SayBitmap(600, 300, bmp));
    EXPECT_FALSE(p.SayBitmap(600, 900, QString::fromStdString((dir / "none.bmp").string())));
    p.PageEnd();
    p.PageBegin();
    p.Say(0, 0, "SECOND", kit::makeFont("Arial", 0, -40));
    p.PageEnd();
    EXPECT_EQ(p.pageCount(), 2);
    ASSERT_TRUE(p.PrintEnd());
  }
  const std::string pdf = opt.pdfPath.toStdString();
  EXPECT_EQ(pdftest::pages(pdf), 2);
  EXPECT_TRUE(pdftest::text(pdf, 2).contains("SECOND"));
  // At 300 dpi a page pixel is a printer pixel; find the printable area's corner
  // from the picture, whose top-left is at (300, 600).
  QImage page = pdftest::picture(pdf, (dir / "p1").string(), 1, 300);
  ASSERT_FALSE(page.isNull());
  int left = -1, top = -1;
  for (int y = 0; y < page.height() && top < 0; ++y)
    for (int x = 0; x < page.width(); ++x)
      if (dark(page, x, y) && y > 0) {
        // The first dark pixel is the line at row 300 (minus half its width).
        top = y;
        left = x;
        break;
      }
  ASSERT_GE(top, 0);
  const int ox = left - 300 + 3, oy = top - 300 + 3;  // square caps extend by half the width
  EXPECT_TRUE(dark(page, ox + 600, oy + 300));         // middle of the line
  EXPECT_FALSE(dark(page, ox + 600, oy + 310));        // no thicker than 6 px
  // The picture: 120 x 60 printer pixels.
  EXPECT_TRUE(dark(page, ox + 302, oy + 602));
  EXPECT_TRUE(dark(page, ox + 300 + 117, oy + 600 + 57));
  EXPECT_FALSE(dark(page, ox + 300 + 123, oy + 600 + 30));
  EXPECT_FALSE(dark(page, ox + 300 + 60, oy + 600 + 63));
}

// A user paper size (tenths of a millimetre) asked for while a page is open
// applies to that page and the next ones.
TEST(Printer, UserPaperSize) {
  testutil::TempDir dir;
  auto opt = pdfJob(dir);
  {
    Printer p(opt);
    p.PageBegin();
    p.SetSize(1000, 1500);  // 100 x 150 mm
    p.Say(0, 0, "TICKET", kit::makeFont("Arial", 0, -100));
    p.PageEnd();
    p.PageBegin();
    p.Say(0, 0, "NEXT", kit::makeFont("Arial", 0, -100));
    ASSERT_TRUE(p.PrintEnd());
  }
  const std::string pdf = opt.pdfPath.toStdString();
  for (int page : {1, 2}) {
    QSizeF s = pdftest::pageSize(pdf, page);
    EXPECT_NEAR(s.width(), 100 / 25.4 * 72, 1.0);
    EXPECT_NEAR(s.height(), 150 / 25.4 * 72, 1.0);
  }
}

// Metafiles and raw data have no player in Qt: like a missing file they print
// nothing, and the page goes on.
TEST(Printer, MetafileAndRawImportPrintNothing) {
  testutil::TempDir dir;
  auto opt = pdfJob(dir);
  const std::string wmf = (dir / "logo.wmf").string();
  FILE* f = fopen(wmf.c_str(), "wb");
  const unsigned char placeable[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0};
  fwrite(placeable, 1, sizeof placeable, f);
  fclose(f);
  {
    Printer p(opt);
    p.PageBegin();
    EXPECT_FALSE(p.ImportWMF(QString::fromStdString(wmf)));
    EXPECT_FALSE(p.ImportWMF(QString::fromStdString((dir / "none.EMF").string())));
    EXPECT_FALSE(p.ImportRaw(QString::fromStdString(wmf)));
    p.Say(0, 0, "AFTER", kit::makeFont("Arial", 0, -100));
    ASSERT_TRUE(p.PrintEnd());
  }
  EXPECT_TRUE(pdftest::text(opt.pdfPath.toStdString()).contains("AFTER"));
}

TEST(Printer, ThaiTextSurvivesToThePdf) {
  testutil::TempDir dir;
  auto opt = pdfJob(dir);
  const QString thai = QString::fromUtf8("น้ำหนักรวม บันทึกการแก้ไข");
  {
    Printer p(opt);
    p.Say(100, 100, thai, kit::makeFont("EucrosiaUPC", 0, -200));
    ASSERT_TRUE(p.PrintEnd());
  }
  EXPECT_EQ(pdftest::normThai(pdftest::text(opt.pdfPath.toStdString())), pdftest::normThai(thai));
}

TEST(Printer, PreviewShowsThePagesAndReturnsWhenClosed) {
  Printer::Options o;
  o.docName = "Audit trail";
  o.target = kit::PrintTarget::Preview;
  Printer p(o);
  p.Say(0, 0, "PREVIEW", kit::makeFont("Arial", 0, -100));
  bool seen = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    seen = qobject_cast<QPrintPreviewDialog*>(w) != nullptr;
    EXPECT_EQ(w->windowTitle(), "Audit trail");
  });
  EXPECT_TRUE(p.PrintEnd());
  EXPECT_TRUE(seen);
}

TEST(Printer, JobWithoutPagesWritesNothing) {
  testutil::TempDir dir;
  auto opt = pdfJob(dir);
  {
    Printer p(opt);
    EXPECT_TRUE(p.PrintEnd());
  }
  EXPECT_FALSE(std::filesystem::exists(opt.pdfPath.toStdString()));
}

TEST(Printer, ColorRefs) {
  EXPECT_EQ(kit::colorFromRef(255), QColor(255, 0, 0));
  EXPECT_EQ(kit::colorFromRef(65280), QColor(0, 255, 0));
  EXPECT_EQ(kit::colorFromRef(16777215), QColor(255, 255, 255));
}

// The set-up dialog: cancelled, it changes nothing.
TEST(Printer, SetupCancelledKeepsTheCurrentChoice) {
  Printer::Options o;
  o.docName = "PRINTING";
  o.target = kit::PrintTarget::Preview;
  Printer p(o);
  const kit::PrinterChoice before = kit::currentPrinterChoice();
  bool asked = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    asked = true;
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  });
  EXPECT_FALSE(p.Setup());
  EXPECT_TRUE(asked);
  EXPECT_EQ(kit::currentPrinterChoice().layoutSet, before.layoutSet);
  EXPECT_EQ(p.pageCount(), 0);
}

// Straight to the printer with no printer installed: the user is told and the
// job prints nothing.
TEST(Printer, DirectJobWithoutAnyPrinterIsRefused) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  kit::ScriptedMessages msgs;
  Printer::Options o;
  o.docName = "TICKET PRINTING";
  o.target = kit::PrintTarget::Printer;
  Printer p(o);
  EXPECT_FALSE(p.ok());
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Alert);
  p.Say(0, 0, "X", kit::makeFont("Arial", 0, -100));
  EXPECT_FALSE(p.PrintEnd());
}
