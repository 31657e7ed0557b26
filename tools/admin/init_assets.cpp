/*
 * Paints the installation's start-up pictures and button bitmaps, and synthesises its cue sounds,
 * writing each to a file. Pictures are painted with QPainter onto vertical gradient canvases, then
 * captioned in Thai in one named face. They are converted to 24-bit RGB and saved as BMP, and each
 * writer returns whether the save succeeded. A button bitmap is a named pictogram on a grey 28x28
 * face. A cue is a short run of sine notes rendered to 16-bit mono PCM at 22050 Hz, behind a WAV
 * header written byte by byte.
 */
#include "init_assets.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QString>

#include <cmath>
#include <cstdint>
#include <fstream>

namespace admin {

namespace {

// The face is asked for by name. If it is not installed, Qt substitutes another font, so caption
// widths can differ from machine to machine.
constexpr const char* kThaiFace = "Loma";

// Sizes are set in pixels rather than points, so text keeps its size on these fixed-size bitmaps
// whatever the screen resolution.
QFont thaiFont(int pixels, bool bold = false) {
  QFont f(kThaiFace);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// Converting to RGB888 drops RGB32's unused fourth byte, so the BMP holds 24 bits per pixel. The
// format is forced to BMP whatever the path's extension.
bool save(const QImage& img, const std::string& path) {
  return img.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP");
}

// A QRect made from two corners includes both, so Area's right and bottom are inclusive: left 10
// and right 19 give a width of 10.
QRect rectOf(const Area& a) { return QRect(QPoint(a.left, a.top), QPoint(a.right, a.bottom)); }

// A truck standing on a weighbridge, drawn inside r.
void drawTruckOnScale(QPainter& p, const QRect& r) {
  p.setPen(QPen(QColor(40, 40, 40), 2));
  // baseY leaves 34 pixels at the bottom of r: 10 for the platform, then the 24-pixel caption band
  // starting at baseY + 10.
  const int baseY = r.bottom() - 34;
  // The scale platform and its indicator post.
  p.setBrush(QColor(120, 120, 120));
  p.drawRect(r.left() + 6, baseY, r.width() - 12, 10);
  p.setBrush(QColor(30, 90, 160));
  // The indicator box is 26x22 with a green display inset. The post below starts at the box's
  // bottom edge (20 + 22 = 42) and runs down to the platform.
  p.drawRect(r.left() + 10, r.top() + 20, 26, 22);
  p.setBrush(QColor(120, 255, 120));
  p.drawRect(r.left() + 13, r.top() + 24, 20, 8);
  p.drawLine(r.left() + 23, r.top() + 42, r.left() + 23, baseY);
  // The truck: load box, cab, wheels.
  p.setBrush(QColor(230, 140, 30));
  // Offsets are fixed pixels from r's corner and are not scaled; the cab reaches r.left() + 134,
  // so a narrower area is overrun rather than shrunk.
  p.drawRect(r.left() + 40, r.top() + 50, 62, 40);
  p.setBrush(QColor(200, 40, 40));
  QPolygon cab;
  cab << QPoint(r.left() + 104, r.top() + 90) << QPoint(r.left() + 104, r.top() + 60)
      << QPoint(r.left() + 124, r.top() + 60) << QPoint(r.left() + 134, r.top() + 76)
      << QPoint(r.left() + 134, r.top() + 90);
  p.drawPolygon(cab);
  p.setBrush(QColor(190, 230, 255));
  p.drawRect(r.left() + 110, r.top() + 64, 14, 10);
  p.setBrush(QColor(30, 30, 30));
  // Each wheel's centre lies 8 above baseY with radius 8, so the wheel touches the platform's top
  // edge.
  for (int x : {56, 86, 120}) p.drawEllipse(QPoint(r.left() + x, baseY - 8), 8, 8);
  p.setPen(QColor(20, 20, 90));
  p.setFont(thaiFont(16, true));
  p.drawText(QRect(r.left(), baseY + 10, r.width(), 24), Qt::AlignCenter,
             QString::fromUtf8("บันทึกการชั่ง"));
}

// A printed report sheet, drawn inside r.
void drawReport(QPainter& p, const QRect& r) {
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(Qt::white);
  // The sheet is 30 wide, inset 8 from the left and 4 from top and bottom. The caption takes the
  // width to its right.
  const QRect sheet(r.left() + 8, r.top() + 4, 30, r.height() - 8);
  p.drawRect(sheet);
  p.setPen(QColor(30, 90, 160));
  // Rules are drawn every 6 pixels and stop 3 short of the sheet's bottom. A 40-tall sheet gets
  // five rules, 6 to 30 pixels below its top.
  for (int y = sheet.top() + 6; y < sheet.bottom() - 3; y += 6)
    p.drawLine(sheet.left() + 4, y, sheet.right() - 4, y);
  p.setPen(QColor(20, 20, 90));
  p.setFont(thaiFont(15, true));
  p.drawText(QRect(sheet.right() + 2, r.top(), r.right() - sheet.right() - 2, r.height()),
             Qt::AlignCenter, QString::fromUtf8("รายงาน"));
}

void frameArea(QPainter& p, const QRect& r) {
  // Translucent white, alpha 200 for the pen and 90 for the fill, lightens the gradient behind the
  // area. The one-pixel inset keeps the 2-pixel pen inside r.
  p.setPen(QPen(QColor(255, 255, 255, 200), 2));
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
}

QImage canvas(int w, int h, QColor top, QColor bottom) {
  // A new QImage's pixels are uninitialised; the gradient fill below covers every one.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(img.rect(), g);
  return img;
}

void caption(QImage& img, const QRect& r, const char* utf8, int px, QColor c) {
  // Each caption opens its own painter, because an image takes only one active painter at a time.
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(c);
  p.setFont(thaiFont(px, true));
  // Word wrap breaks a long caption into further lines within r's width, centred both ways.
  p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(utf8));
}

// Small pictograms of the button bar and the weighing screen.
void drawGlyph(QPainter& p, const std::string& name, const QRect& r) {
  // Glyphs are drawn around the rect's centre; for the 28x28 bitmap, QRect::center gives (13, 13).
  const QPoint c = r.center();
  p.setPen(QPen(QColor(30, 30, 30), 2));
  auto arrow = [&](int dir, bool bar) {  // dir: -1 left/up, +1 right/down; vertical when bar
    QPolygon t;
    if (!bar) {
      t << QPoint(c.x() + 6 * dir, c.y()) << QPoint(c.x() - 6 * dir, c.y() - 8)
        << QPoint(c.x() - 6 * dir, c.y() + 8);
    } else {
      t << QPoint(c.x(), c.y() + 6 * dir) << QPoint(c.x() - 8, c.y() - 6 * dir)
        << QPoint(c.x() + 8, c.y() - 6 * dir);
      p.drawLine(c.x() - 9, c.y() + 9 * dir, c.x() + 9, c.y() + 9 * dir);
    }
    p.setBrush(QColor(30, 110, 200));
    p.drawPolygon(t);
  };
  // Names are matched exactly, case included, so "report.bmp" and "Report2.bmp" differ. A name
  // with no match leaves the plain button face.
  if (name == "Process.bmp") {
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(c.x() - 10, c.y() - 6, 14, 10);
    p.setBrush(QColor(230, 140, 30));
    p.drawRect(c.x() + 4, c.y() - 2, 7, 6);
    p.setBrush(Qt::black);
    p.drawEllipse(QPoint(c.x() - 6, c.y() + 6), 3, 3);
    p.drawEllipse(QPoint(c.x() + 7, c.y() + 6), 3, 3);
    p.drawLine(c.x() - 12, c.y() + 10, c.x() + 12, c.y() + 10);
  } else if (name == "Report2.bmp" || name == "report.bmp") {
    p.setBrush(Qt::white);
    p.drawRect(c.x() - 8, c.y() - 10, 16, 20);
    // The lines fall 5 above the centre, then 1 above, then 3 below; the next step, 7, passes 6,
    // so there are three lines.
    for (int y = -5; y <= 6; y += 4) p.drawLine(c.x() - 5, c.y() + y, c.x() + 5, c.y() + y);
    if (name == "report.bmp") {  // a printer in front
      p.setBrush(QColor(120, 120, 120));
      p.drawRect(c.x() - 11, c.y() + 2, 22, 8);
    }
  } else if (name == "Prjadd.bmp") {
    p.setBrush(QColor(240, 200, 60));
    p.drawRect(c.x() - 10, c.y() - 6, 20, 14);
    p.setBrush(QColor(60, 160, 60));
    p.drawEllipse(QPoint(c.x() + 6, c.y() - 7), 5, 5);
  } else if (name == "Timer.bmp") {
    p.setBrush(Qt::white);
    p.drawEllipse(c, 10, 10);
    p.drawLine(c, QPoint(c.x(), c.y() - 7));
    p.drawLine(c, QPoint(c.x() + 5, c.y() + 2));
  } else if (name == "Folder.bmp") {
    p.setBrush(QColor(240, 200, 60));
    p.drawRect(c.x() - 11, c.y() - 6, 22, 15);
    p.drawRect(c.x() - 11, c.y() - 9, 9, 3);
  } else if (name == "Calc.bmp") {
    p.setBrush(QColor(210, 210, 210));
    p.drawRect(c.x() - 8, c.y() - 11, 16, 22);
    p.setBrush(QColor(120, 255, 120));
    p.drawRect(c.x() - 6, c.y() - 9, 12, 5);
    // Six keys drawn as single points in a 3-by-2 grid, 4 pixels apart across and 5 down.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) p.drawPoint(c.x() - 4 + 4 * x, c.y() + 1 + 5 * y);
  } else if (name == "newfile.bmp") {
    p.setBrush(Qt::white);
    p.drawRect(c.x() - 8, c.y() - 10, 16, 20);
    p.setPen(QPen(QColor(30, 110, 200), 2));
    p.drawLine(c.x() - 4, c.y() + 6, c.x() + 6, c.y() - 6);
  } else if (name == "door.bmp") {
    p.setBrush(QColor(150, 90, 40));
    p.drawRect(c.x() - 7, c.y() - 11, 14, 22);
    p.setBrush(Qt::yellow);
    p.drawEllipse(QPoint(c.x() + 3, c.y()), 2, 2);
  } else if (name == "prev.bmp") {
    arrow(-1, false);
  } else if (name == "next.bmp") {
    arrow(1, false);
  } else if (name == "top.bmp") {
    arrow(-1, true);
  } else if (name == "bottom.bmp") {
    arrow(1, true);
  } else if (name == "config.bmp") {
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(c, 9, 9);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 3, 3);
  } else if (name == "del.bmp") {
    p.setPen(QPen(QColor(200, 30, 30), 4));
    p.drawLine(c.x() - 8, c.y() - 8, c.x() + 8, c.y() + 8);
    p.drawLine(c.x() + 8, c.y() - 8, c.x() - 8, c.y() + 8);
  } else if (name == "inspsma.bmp") {
    p.setBrush(QColor(190, 230, 255));
    p.drawEllipse(QPoint(c.x() - 3, c.y() - 3), 7, 7);
    p.setPen(QPen(QColor(30, 30, 30), 4));
    p.drawLine(c.x() + 3, c.y() + 3, c.x() + 10, c.y() + 10);
  }
}

// Writes the low byte first whatever the host's byte order, as the RIFF format requires.
void put16(std::ofstream& out, uint16_t v) { out.put(char(v & 0xff)).put(char(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xff));
}

struct Note {
  double hz;
  double seconds;
};

// Each cue its own little figure, so that an operator tells them apart.
std::vector<Note> cueNotes(int cue) {
  // Any cue number not listed falls to the default: one 440 Hz note of 0.2 s.
  switch (cue) {
    case 0: return {{523, .12}, {659, .12}, {784, .12}, {1047, .25}};  // loop1: welcome chime
    case 1: return {{660, .10}, {880, .15}};                           // login opens
    case 2: return {{523, .10}, {659, .10}, {784, .20}};               // main window
    case 3: return {{440, .08}, {554, .08}, {659, .15}};               // weighing screen
    case 4: return {{587, .10}, {740, .18}};                           // reports
    case 5: return {{392, .10}, {494, .18}};                           // maintenance
    case 6: return {{700, .15}};                                       // (unused number)
    case 7: return {{494, .08}, {622, .08}, {740, .14}};               // settings
    case 8: return {{880, .12}, {660, .18}};                           // a question
    case 9: return {{784, .12}, {659, .12}, {523, .12}, {392, .30}};   // goodbye
    case 10: return {{1047, .08}, {1319, .08}, {1568, .20}};           // saved
    case 11: return {{330, .15}, {262, .30}};                          // not saved
    case 12: return {{988, .06}, {988, .06}, {988, .12}};              // weight dialog
    default: return {{440, .2}};
  }
}

}  // namespace

// Built once, on the first call. Every name listed has its own branch in drawGlyph.
const std::vector<std::string>& buttonBitmapNames() {
  static const std::vector<std::string> names = {
      "Process.bmp", "Report2.bmp", "Prjadd.bmp", "Timer.bmp",  "Folder.bmp",  "Calc.bmp",
      "report.bmp",  "newfile.bmp", "door.bmp",   "prev.bmp",   "next.bmp",    "top.bmp",
      "bottom.bmp",  "config.bmp",  "del.bmp",    "inspsma.bmp"};
  return names;
}

bool writeMainPicture(const std::string& path) {
  // The ground band fills y 330 to 399. The two framed areas come from kWeighingArea and
  // kReportArea.
  QImage img = canvas(600, 400, QColor(70, 130, 200), QColor(200, 230, 250));
  {
    // The painter lives in its own block so that it has ended before caption opens another painter
    // on the same image.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Ground.
    p.fillRect(QRect(0, 330, 600, 70), QColor(110, 160, 90));
    frameArea(p, rectOf(kWeighingArea));
    drawTruckOnScale(p, rectOf(kWeighingArea));
    frameArea(p, rectOf(kReportArea));
    drawReport(p, rectOf(kReportArea));
  }
  caption(img, QRect(20, 30, 560, 50), "ระบบบันทึกข้อมูลการชั่งน้ำหนัก", 34, Qt::white);
  caption(img, QRect(20, 85, 560, 30), "เลือกภาพเพื่อเริ่มงาน หรือใช้เมนูด้านบน", 18,
          QColor(240, 240, 200));
  return save(img, path);
}

bool writeWelcomePicture(const std::string& path) {
  QImage img = canvas(320, 100, QColor(30, 90, 160), QColor(120, 180, 230));
  caption(img, QRect(0, 10, 320, 50), "ยินดีต้อนรับ", 32, Qt::white);
  caption(img, QRect(0, 58, 320, 30), "กรุณาระบุชื่อผู้ใช้และรหัสผ่าน", 16, QColor(255, 255, 210));
  return save(img, path);
}

bool writeGoodbyePicture(const std::string& path) {
  QImage img = canvas(240, 100, QColor(200, 90, 40), QColor(250, 200, 120));
  caption(img, QRect(0, 10, 240, 50), "ขอบคุณ", 32, Qt::white);
  caption(img, QRect(0, 58, 240, 30), "แล้วพบกันใหม่", 18, QColor(255, 255, 210));
  return save(img, path);
}

bool writeButtonBitmap(const std::string& path, const std::string& name) {
  QImage img(28, 28, QImage::Format_RGB32);
  // Filling first covers the uninitialised pixels.
  img.fill(QColor(212, 208, 200));  // the classic button face, so the bitmap blends in
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlyph(p, name, img.rect());
  }
  return save(img, path);
}

bool writeCueSound(const std::string& path, int cue) {
  constexpr int kRate = 22050;
  std::vector<int16_t> pcm;
  for (const Note& n : cueNotes(cue)) {
    // The sample count is truncated: 0.12 s gives 2646 samples.
    const int count = static_cast<int>(n.seconds * kRate);
    // 22050 / 200 truncates to 110 samples.
    const int ramp = kRate / 200;  // 5 ms fades: no clicks between notes
    for (int i = 0; i < count; ++i) {
      double env = 1.0;
      // The envelope rises over the first 110 samples and falls over the last 110. The shortest
      // note, 0.06 s (1323 samples), fits both ramps.
      if (i < ramp) env = double(i) / ramp;
      if (count - i < ramp) env = double(count - i) / ramp;
      // Time restarts at zero for each note, so every note begins at phase zero and at zero
      // amplitude.
      const double t = double(i) / kRate;
      // An amplitude of 9000 is about 27% of the 16-bit range, leaving headroom.
      pcm.push_back(static_cast<int16_t>(9000 * env * std::sin(2 * M_PI * n.hz * t)));
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Two bytes per 16-bit mono sample.
  const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size excludes its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for the
  // data header make 36, plus the data.
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  // A plain PCM fmt chunk body is 16 bytes.
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  // Byte rate is 22050 × 1 channel × 2 bytes = 44100. Block align is 2, and there are 16 bits per
  // sample.
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  // The cast keeps the two's-complement bits, so put16 writes each signed sample low byte first.
  for (int16_t s : pcm) put16(out, static_cast<uint16_t>(s));
  // The stream's state after all writes tells whether any write failed.
  return bool(out);
}

}  // namespace admin
