// Windows metafiles played with QPainter: shapes, pens, brushes, the window
// origin, stock objects and text of WMF and EMF, told apart by content;
// anything else, and damaged files, play nothing and never crash.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "kit/metafile.h"
#include "metafile_builder.h"

namespace {

QImage play(const QByteArray& mf, bool* ok = nullptr) {
  QImage img(200, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  const bool played = kit::playMetafile(mf, p);
  p.end();
  if (ok) *ok = played;
  return img;
}

int inkIn(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

TEST(Metafile, WmfShapesPensBrushesAndOrigin) {
  using mftest::Wmf;
  Wmf w;
  w.rec(0x02FC, {0, 0, 0, 0})                                     // brush 0: solid black
      .rec(0x02FA, {5, 0, 0, 0, 0})                               // pen 1: null
      .rec(0x012D, {0})
      .rec(0x012D, {1})
      .rec(0x041B, {30, 50, 10, 10});                             // rectangle 10,10 - 50,30
  std::vector<int> red = {0, 3, 0};
  auto c = Wmf::color(255, 0, 0);
  red.insert(red.end(), c.begin(), c.end());
  w.rec(0x02FA, red)                                              // pen 2: red, 3 wide
      .rec(0x012D, {2})
      .rec(0x0214, {100, 10})                                     // move to 10,100
      .rec(0x0213, {100, 150})                                    // line to 150,100
      .rec(0x020B, {100, 100})                                    // window origin 100,100
      .rec(0x0324, {3, 110, 140, 150, 140, 130, 180});            // triangle, moved by -100
  bool ok = false;
  QImage img = play(w.bytes(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(kit::metafileKind(w.bytes()), kit::MetafileKind::Wmf);
  EXPECT_EQ(img.pixel(30, 20), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(60, 20), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(80, 100), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(80, 110), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(30, 55), qRgb(0, 0, 0));  // inside the moved triangle
}

TEST(Metafile, WmfThaiText) {
  mftest::Wmf w;
  QByteArray font;
  for (int v : {-24, 0, 0, 0, 400}) mftest::put16(font, v);
  font += QByteArray("\0\0\0\xDE\0\0\0\0", 8);  // italic, underline, strike, Thai charset, ...
  font += QByteArray("Loma").leftJustified(32, '\0');
  const QByteArray thai("\xA1\xD2\xC3", 3);  // cp874
  QByteArray text;
  mftest::put16(text, thai.size());
  text += thai + QByteArray(1, '\0');
  mftest::put16(text, 120);  // y
  mftest::put16(text, 20);   // x
  w.raw(0x02FB, font).rec(0x012D, {0}).rec(0x0102, {1}).raw(0x0521, text);
  QImage img = play(w.bytes());
  EXPECT_GT(inkIn(img, QRect(20, 120, 60, 30)), 20);
  EXPECT_EQ(inkIn(img, QRect(0, 0, 200, 110)), 0);
}

TEST(Metafile, EmfShapesStockObjectsAndText) {
  mftest::Emf e;
  e.rec(39, {1, 0, 0x00FF0000, 0})          // brush 1: solid blue (COLORREF 0x00BBGGRR)
      .rec(37, {1})
      .rec(37, {int32_t(0x80000008)})         // NULL_PEN
      .rec(43, {20, 20, 60, 60})              // rectangle
      .rec(37, {int32_t(0x80000004)})         // BLACK_BRUSH
      .rec(86, {0, 0, 0, 0, 3, (120 & 0xFFFF) | (20 << 16), (180 & 0xFFFF) | (20 << 16),
                (150 & 0xFFFF) | (60 << 16)})  // triangle, 16-bit points
      .rec(18, {1})                           // transparent background
      .text(20, 150, "Hi");
  bool ok = false;
  QImage img = play(e.bytes(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(kit::metafileKind(e.bytes()), kit::MetafileKind::Emf);
  EXPECT_EQ(img.pixel(40, 40), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(70, 40), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(150, 30), qRgb(0, 0, 0));
  EXPECT_GT(inkIn(img, QRect(20, 150, 40, 25)), 5);
}

TEST(Metafile, OtherBytesAndDamagedFilesPlayNothing) {
  bool ok = true;
  QImage img = play("not a metafile at all", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(kit::metafileKind(QByteArray()), kit::MetafileKind::None);
  // Every cut of a valid file plays what it can without reading past its end.
  mftest::Wmf w;
  w.rec(0x02FC, {0, 0, 0, 0}).rec(0x012D, {0}).rec(0x041B, {30, 50, 10, 10});
  mftest::Emf e;
  e.rec(39, {1, 0, 0, 0}).rec(37, {1}).rec(43, {20, 20, 60, 60}).text(1, 1, "x");
  for (const QByteArray& full : {w.bytes(), e.bytes()})
    for (qsizetype n = 0; n <= full.size(); ++n) play(full.left(n));
  SUCCEED();
}

}  // namespace
