// The printer object's own PDF writer: shaping and measuring agree with Qt's
// text layout, and the pages it writes look like the ones Qt's painter draws
// from the same drawing, with text that can be extracted and fonts embedded.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTextLayout>

#include <cmath>

#include "kit/fonts.h"
#include "kit/pdffont.h"
#include "kit/printer.h"
#include "metafile_builder.h"
#include "test_print_pdf.h"
#include "testutil.h"

using kit::Align;
using kit::Printer;

namespace {

QPrinter& qtPdfDevice() {
  static QPrinter p(QPrinter::HighResolution);
  p.setOutputFormat(QPrinter::PdfFormat);
  return p;
}

// Glyphs, positions and width as Qt's own layout gives them.
struct QtShape {
  std::vector<uint32_t> gids;
  std::vector<QPointF> pos;
  double width;
};
QtShape qtShape(const QFont& f, const QString& text) {
  QtShape s;
  QTextLayout tl(text, f, &qtPdfDevice());
  tl.beginLayout();
  QTextLine line = tl.createLine();
  tl.endLayout();
  for (const QGlyphRun& r : tl.glyphRuns()) {
    for (quint32 g : r.glyphIndexes()) s.gids.push_back(g);
    for (QPointF p : r.positions()) s.pos.emplace_back(p.x(), p.y() - line.ascent());
  }
  s.width = QFontMetricsF(f, &qtPdfDevice()).horizontalAdvance(text);
  return s;
}

QString randomAscii(QRandomGenerator& rng, bool digitsOnly) {
  static const QString signs = QStringLiteral("0123456789,.:/- ()");
  QString s;
  const int n = 1 + int(rng.bounded(12));
  for (int i = 0; i < n; ++i)
    s += digitsOnly ? signs[int(rng.bounded(signs.size()))] : QChar(0x20 + int(rng.bounded(95)));
  return s;
}

}  // namespace

// Numbers, dates and plain Latin take the fast path, Thai goes through Qt's
// layout: either way the glyphs, their places and the width are Qt's, in the
// faces a site's settings map to, bold, stretched and at report sizes.
TEST(PdfFont, ShapingAndWidthsAreQts) {
  std::vector<QFont> fonts = {
      kit::makeFont("MS Sans Serif", 0, -100),   kit::makeFont("EucrosiaUPC", 0, -150),
      kit::makeFont("EucrosiaUPC", 0, -150, true), kit::makeFont("LilyUPC", 40, -120),
      kit::makeFont("Courier New", 0, -90),      kit::makeFont("Arial", 0, 57),
  };
  QFont dejavu("DejaVu Sans");
  dejavu.setPixelSize(80);
  fonts.push_back(dejavu);
  const QStringList fixed = {
      "PO-16512", "16512", "34,819.000", "-1,234.50", "16/12/2026 24:00:00", "AVWa To", "  x  ",
      QString::fromUtf8("น้ำหนักรวม"), QString::fromUtf8("ก่ำ ปู่ ญู ฐุ ป่ำ"), QString::fromUtf8("บริษัท ABC 12 จำกัด"),
      QString::fromUtf8("ทะเบียน 70-1234"), QString::fromUtf8("€ ü ½")};
  QRandomGenerator rng(13);
  for (const QFont& f : fonts) {
    SCOPED_TRACE(f.family().toStdString() + (f.bold() ? " bold" : "") + " stretch " +
                 std::to_string(f.stretch()));
    kit::pdf::Font& pf = kit::pdf::Font::of(f, 1200);
    QStringList texts = fixed;
    for (int i = 0; i < 150; ++i) texts << randomAscii(rng, i % 2 == 0);
    for (const QString& t : texts) {
      SCOPED_TRACE(t.toStdString());
      const QtShape want = qtShape(f, t);
      const kit::pdf::Glyphs& got = pf.shape(t);
      EXPECT_NEAR(got.width, want.width, 1e-6);
      std::vector<uint32_t> gids;
      std::vector<QPointF> pos;
      for (const auto& r : got.runs) {
        gids.insert(gids.end(), r.gids.begin(), r.gids.end());
        pos.insert(pos.end(), r.pos.begin(), r.pos.end());
      }
      ASSERT_EQ(gids, want.gids);
      for (size_t i = 0; i < pos.size(); ++i) {
        EXPECT_NEAR(pos[i].x(), want.pos[i].x(), 1e-6) << i;
        EXPECT_NEAR(pos[i].y(), want.pos[i].y(), 1e-6) << i;
      }
    }
    const QFontMetricsF fm(f, &qtPdfDevice());
    EXPECT_DOUBLE_EQ(pf.ascent(), fm.ascent());
    EXPECT_DOUBLE_EQ(pf.lineSpacing(), fm.lineSpacing());
    EXPECT_DOUBLE_EQ(pf.averageCharWidth(), fm.averageCharWidth());
  }
}

namespace {

// One page with every kind of drawing the printer object records.
void drawSample(Printer& p, const std::string& dir) {
  const QFont thai = kit::makeFont("EucrosiaUPC", 0, -120);
  const QFont bold = kit::makeFont("MS Sans Serif", 0, -80, true);
  const QFont narrow = kit::makeFont("LilyUPC", 30, -100);
  p.Say(100, 100, QString::fromUtf8("น้ำหนักรวม ก่ำ ปู่ ญู"), thai);
  p.Say(300, 3000, "34,819.000", bold, Align::Right);
  p.Say(450, 3000, QString::fromUtf8("ทะเบียน 70-1234"), thai, Align::Right, QColor(200, 0, 0));
  p.Say(600, 2000, QString::fromUtf8("กลาง CENTRE"), narrow, Align::Center, QColor(0, 0, 200));
  // Cut at x = 1500: the rest of the text must not show.
  p.SayClipped(QRectF(1000, 800, 500, 200), 800, 1000, "WWWWWWWWWWWWWWWWWWWW", bold);
  p.Line(1100, 100, 1100, 3000, kit::makePen(3));
  p.Line(1200, 100, 1600, 500, kit::makePen(0, QColor(0, 150, 0)));
  p.FillRect(QRectF(2000, 1200, 600, 300), QColor(0, 0, 255));
  QImage img(200, 100, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter ip(&img);
  ip.fillRect(0, 0, 100, 100, QColor(255, 0, 0));
  ip.end();
  const QString png = QString::fromStdString(dir + "/pic.png");
  img.save(png);
  ASSERT_TRUE(p.SayBitmap(1700, 100, png));
  mftest::Wmf w;
  w.rec(0x02FC, {0, 0, 0, 0})  // brush 0: solid black
      .rec(0x02FA, {5, 0, 0, 0, 0})
      .rec(0x012D, {0})
      .rec(0x012D, {1})
      .rec(0x041B, {2300, 1800, 2000, 1000});  // rectangle 1000,2000 - 1800,2300
  QByteArray font;  // font 2: Loma, 100 pixels, Thai
  for (int v : {-100, 0, 0, 0, 400}) mftest::put16(font, v);
  font += QByteArray("\0\0\0\xDE\0\0\0\0", 8);
  font += QByteArray("Loma").leftJustified(32, '\0');
  const QByteArray cp874("\xA1\xD2\xC3\xB7\xB4\xCA\xCD\xBA", 8);
  QByteArray text;
  mftest::put16(text, cp874.size());
  text += cp874;
  mftest::put16(text, 2000);  // y
  mftest::put16(text, 2000);  // x
  w.raw(0x02FB, font).rec(0x012D, {2}).rec(0x0102, {1}).raw(0x0521, text);
  const QString wmf = QString::fromStdString(dir + "/m.wmf");
  QFile f(wmf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(w.bytes());
  f.close();
  ASSERT_TRUE(p.ImportWMF(wmf));
  p.Say(2500, 100, "AFTER METAFILE", bold);
}

int differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 150;
    }
  return n;
}

}  // namespace

TEST(PdfWriter, PagesLookAsQtDrawsThemAndKeepTheirText) {
  testutil::TempDir dir;
  kit::PrinterChoice keep = kit::currentPrinterChoice();
  kit::currentPrinterChoice().layout =
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  kit::currentPrinterChoice().layoutSet = true;
  Printer::Options o;
  o.docName = "SAMPLE";
  o.target = kit::PrintTarget::Preview;  // keeps its pages, to draw them both ways
  o.dpi = 600;
  {
    Printer p(o);
    drawSample(p, dir.path().string());
    p.PageEnd();
    p.SetSize(1500, 1000);  // a second page on paper of its own
    p.Say(0, 0, "SECOND", kit::makeFont("Arial", 0, -100));
    p.PageEnd();
    const std::string ours = (dir / "ours.pdf").string(), qts = (dir / "qt.pdf").string();
    ASSERT_TRUE(p.savePdf(QString::fromStdString(ours)));
    QPrinter qt(QPrinter::HighResolution);
    qt.setOutputFormat(QPrinter::PdfFormat);
    qt.setOutputFileName(QString::fromStdString(qts));
    kit::applyPrinterChoice(qt);
    ASSERT_TRUE(p.render(&qt));
    EXPECT_FALSE(p.savePdf(QString::fromStdString((dir / "no" / "such.pdf").string())));

    pdftest::keep(ours, "pdfwriter-sample.pdf");
    ASSERT_EQ(pdftest::pages(ours), 2);
    EXPECT_EQ(pdftest::pageSize(ours, 1), pdftest::pageSize(qts, 1));
    EXPECT_EQ(pdftest::pageSize(ours, 2), pdftest::pageSize(qts, 2));
    const QImage a = pdftest::picture(ours, (dir / "a").string(), 1, 100);
    const QImage b = pdftest::picture(qts, (dir / "b").string(), 1, 100);
    pdftest::keep(qts, "pdfwriter-sample-qt.pdf");
    ASSERT_FALSE(a.isNull());
    // Edge pixels of anti-aliasing at most (Qt embeds outlines redrawn from
    // its own paths, we the font's own): a text moved, missing or the wrong
    // size differs in thousands.
    EXPECT_LT(differing(a, b), 150);

    // Every text comes out as it was drawn, Thai with its marks and sara am
    // (no normalising: what a user copies from the page is the text itself),
    // in the order drawn.
    const QString text = pdftest::text(ours, 1);
    for (const char* t : {"น้ำหนักรวม ก่ำ ปู่ ญู", "34,819.000", "ทะเบียน 70-1234", "กลาง CENTRE", "การทดสอบ",
                          "AFTER METAFILE"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(pdftest::text(ours, 2).contains("SECOND"));

    // Right-aligned texts end at their column, centred ones straddle it:
    // 3000 and 2000 pixels at 600 dpi from the printable area 10 mm in.
    const auto words = pdftest::words(ours);
    const double margin = 10 / 25.4 * 72;
    const auto* num = pdftest::find(words, "34,819.000");
    ASSERT_NE(num, nullptr);
    EXPECT_NEAR(num->xMax, margin + 3000 * 0.12, 0.5);
    const auto* centre = pdftest::find(words, "CENTRE");
    ASSERT_NE(centre, nullptr);
    const double w = p.textWidth(kit::makeFont("LilyUPC", 30, -100), QString::fromUtf8("กลาง CENTRE"));
    EXPECT_NEAR(centre->xMax, margin + (2000 + w / 2) * 0.12, 0.5);

    // Clipping, colours, the picture and the metafile, on a picture of page 1
    // at 300 dpi cut to the printable area (one pixel for two layout pixels).
    const QImage pg = pdftest::picture(ours, (dir / "c").string(), 1, 300).copy(118, 118, 2200, 3000);
    auto at = [&](int x, int y) { return pg.pixelColor(x / 2, y / 2); };
    auto count = [&](QRect r, auto pred) {
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) n += pred(at(x, y));
      return n;
    };
    auto darkPx = [](QColor c) { return c.lightness() < 100; };
    EXPECT_GT(count(QRect(1000, 800, 500, 100), darkPx), 100);   // the clipped text inside
    EXPECT_EQ(count(QRect(1504, 780, 1500, 140), darkPx), 0);    // nothing beyond the clip
    EXPECT_GT(count(QRect(2400, 450, 600, 100), [](QColor c) { return c.red() > 150 && c.green() < 80; }), 30);
    EXPECT_GT(count(QRect(1300, 600, 1400, 100), [](QColor c) { return c.blue() > 150 && c.red() < 80; }), 30);
    EXPECT_EQ(at(2300, 1350), QColor(0, 0, 255));                 // the fill
    EXPECT_EQ(at(150, 1750), QColor(255, 0, 0));                  // the picture's opaque half
    EXPECT_EQ(at(250, 1750), QColor(255, 255, 255));              // its transparent half
    EXPECT_TRUE(darkPx(at(1400, 2150)));                          // the metafile's rectangle
    EXPECT_GT(count(QRect(2000, 2000, 400, 120), darkPx), 50);   // and its text
    EXPECT_GT(count(QRect(1400, 1094, 200, 12), darkPx), 0);      // a 3-pixel rule

    // Fonts are embedded.
    const std::string fonts = pdftest::run("pdffonts " + pdftest::quote(ours));
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos);
    size_t lines = 0, embedded = 0;
    for (size_t i = fonts.find('\n', fonts.find("---")); i != std::string::npos && i + 1 < fonts.size();
         i = fonts.find('\n', i + 1)) {
      const std::string line = fonts.substr(i + 1, fonts.find('\n', i + 1) - i - 1);
      if (line.empty()) continue;
      ++lines;
      embedded += line.find(" yes ") != std::string::npos;
    }
    EXPECT_GE(lines, 3u);
    EXPECT_EQ(embedded, lines);
  }
  kit::currentPrinterChoice() = keep;
}

// A face with PostScript outlines cannot be embedded as TrueType: its glyphs
// are drawn as shapes, in the right place.
TEST(PdfWriter, FaceWithoutTrueTypeOutlinesIsDrawnAsShapes) {
  QFont f;
  for (const char* face : {"C059", "Nimbus Sans"}) {  // CFF and Type 1 faces of URW's fonts
    f = QFont(face);
    if (QFontInfo(f).family().startsWith(face)) break;
    f = QFont();
  }
  if (f.family().isEmpty()) GTEST_SKIP() << "no PostScript-outline face installed";
  f.setPixelSize(200);
  testutil::TempDir dir;
  Printer::Options o;
  o.target = kit::PrintTarget::PdfFile;
  o.pdfPath = QString::fromStdString((dir / "ps.pdf").string());
  o.dpi = 600;
  o.fullPage = true;
  {
    Printer p(o);
    p.Say(600, 600, "HHHH", f);
    ASSERT_TRUE(p.PrintEnd());
  }
  const QImage pg = pdftest::picture(o.pdfPath.toStdString(), (dir / "ps").string(), 1, 100);
  auto ink = [&](QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(pg.pixel(x, y)) < 128;
    return n;
  };
  EXPECT_GT(ink(QRect(100, 100, 100, 30)), 200);  // 600 layout pixels are 100 at 100 dpi
  EXPECT_EQ(ink(QRect(0, 0, 827, 95)), 0);
}

TEST(PdfWriter, UnwritableFileFailsTheJob) {
  testutil::TempDir dir;
  Printer::Options o;
  o.target = kit::PrintTarget::PdfFile;
  o.pdfPath = QString::fromStdString((dir / "missing" / "x.pdf").string());
  Printer p(o);
  p.Say(0, 0, "X", kit::makeFont("Arial", 0, -100));
  EXPECT_FALSE(p.PrintEnd());
}

// What is copied out of a page is the text as printed: Thai with its marks
// and sara am, spaces as they were, and the words of a text apart (a code
// beside a Thai name is a word of its own), also where the words cannot be
// told apart by their glyphs (an underlined text goes as a whole).
TEST(PdfWriter, TextsCopyOutAsPrinted) {
  testutil::TempDir dir;
  const std::string pdf = (dir / "t.pdf").string();
  Printer::Options o;
  o.target = kit::PrintTarget::PdfFile;
  o.pdfPath = QString::fromStdString(pdf);
  o.dpi = 600;
  o.fullPage = true;
  const QFont f = kit::makeFont("Tahoma", 0, -100);
  QFont underlined = f;
  underlined.setUnderline(true);
  const char* texts[] = {"C003  บริษัท ข้าวทอง จำกัด", "น้ำหนักสุทธิ 20,000.000 กก.", "ผู้ชั่ง ADMIN",
                         "ตั้งแต่ วันที่ 01/01/2026"};
  {
    Printer p(o);
    int row = 200;
    for (const char* t : texts) p.Say(row += 200, 300, QString::fromUtf8(t), f);
    p.Say(row += 200, 4000, QString::fromUtf8(texts[0]), f, Align::Right);
    p.Say(row += 200, 300, QString::fromUtf8("ขีดเส้นใต้ ทั้ง ข้อความ"), underlined);
    ASSERT_TRUE(p.PrintEnd());
  }
  pdftest::keep(pdf, "pdfwriter-copy.pdf");
  // (pdftotext lays a line out from the words' places: two spaces read as one.)
  const QString text = pdftest::text(pdf);
  for (const char* t : {"C003 บริษัท ข้าวทอง จำกัด", texts[1], texts[2], texts[3], "ขีดเส้นใต้ ทั้ง ข้อความ"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
  const auto words = pdftest::words(pdf);
  for (const char* w : {"C003", "บริษัท", "จำกัด", "20,000.000", "ADMIN", "ผู้ชั่ง", "01/01/2026"})
    EXPECT_TRUE(pdftest::find(words, QString::fromUtf8(w))) << w;
  // The right-aligned copy ends at its column, its words in place.
  const pdftest::Word* code = nullptr;
  for (const auto& w : words)
    if (w.text == "C003" && (!code || w.xMin > code->xMin)) code = &w;
  ASSERT_TRUE(code);
  EXPECT_GT(code->xMin, 100);
}
