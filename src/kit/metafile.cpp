/*
 * Plays WMF and EMF bytes onto a QPainter by walking their records once, front to back.
 * playMetafile picks the format with metafileKind, builds a State around the painter and hands it
 * to playWmf or playEmf. Both read every field through a bounds-checked Reader and change the
 * shared State: the current pen, brush and font, the text settings, the window origin, and the
 * object table that create, select and delete records index into. Shapes are drawn at once with
 * the current pen and brush, and text goes through State::text. The painter's own state is saved
 * before play and restored after it.
 */
#include "kit/metafile.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

#include "kit/fonts.h"
#include "xbase/text.h"

namespace kit {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr int kThaiCharset = 222;

// Little-endian reads that never pass the end of the data (0 beyond it).
struct Reader {
  const QByteArray& d;
  // A read that starts before 0 or would cross the end yields 0, so a short record gives zero
  // fields instead of reading past the buffer.
  uint32_t u32(qsizetype at) const {
    if (at < 0 || at + 4 > d.size()) return 0;
    uint32_t v;
    std::memcpy(&v, d.constData() + at, 4);
    return v;
  }
  int32_t i32(qsizetype at) const { return int32_t(u32(at)); }
  uint16_t u16(qsizetype at) const {
    if (at < 0 || at + 2 > d.size()) return 0;
    uint16_t v;
    std::memcpy(&v, d.constData() + at, 2);
    return v;
  }
  int16_t i16(qsizetype at) const { return int16_t(u16(at)); }
  uint8_t u8(qsizetype at) const { return at >= 0 && at < d.size() ? uint8_t(d[at]) : 0; }
  // Bytes at, at+1 and at+2 are red, green and blue; the fourth byte is not read.
  QColor color(qsizetype at) const {  // COLORREF 0x00BBGGRR
    return QColor(u8(at), u8(at + 1), u8(at + 2));
  }
};

// The drawing state and object table shared by both formats.
struct Object {
  // Empty marks a free slot that add() may reuse; Other holds a place for objects that are created
  // but not played, so later indices stay aligned.
  enum Kind { Empty, Pen, Brush, Font, Other } kind = Empty;
  QPen pen;
  QBrush brush;
  QFont font;
  int charset = 0;
};

// Starts with a black pen, a white brush, black text on an opaque white background, top-left
// alignment, odd-even fill and origin 0,0.
struct State {
  QPainter& p;
  std::vector<Object> objects;
  QPen pen{Qt::black};
  QBrush brush{Qt::white};
  QFont font;
  int charset = 0;
  QColor textColor = Qt::black;
  bool opaque = true;  // background mode: OPAQUE (the default) or TRANSPARENT
  QColor bkColor = Qt::white;
  int textAlign = 0;
  Qt::FillRule fill = Qt::OddEvenFill;
  QPointF pos;
  QPointF origin;  // window origin

  explicit State(QPainter& painter) : p(painter) { font = makeFont({}, 0, -12); }

  // Only pen and brush stay on the painter between records; font and text colour are set by text()
  // for its own call only.
  void apply() {
    p.setPen(pen);
    p.setBrush(brush);
  }
  // Subtracts the window origin: with origin (100, 50), logical (130, 70) lands on pixel (30, 20).
  QPointF at(double x, double y) const { return QPointF(x, y) - origin; }
  QRectF rect(double l, double t, double r, double b) const {
    return QRectF(at(l, t), at(r, b)).normalized();
  }
  // WMF creation records carry no index, so the object takes the lowest Empty slot: after slot 1
  // of three is deleted, the next object created is slot 1 again. With no free slot the table
  // grows by one.
  int add(Object o) {  // the first free slot, as the formats number objects
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].kind == Object::Empty) {
        objects[i] = std::move(o);
        return int(i);
      }
    objects.push_back(std::move(o));
    return int(objects.size() - 1);
  }
  // EMF records name their own index; the table grows to reach it and fills the gap with Empty
  // slots.
  void put(size_t i, Object o) {
    if (i >= objects.size()) objects.resize(i + 1);
    objects[i] = std::move(o);
  }
  // An index past the table, or a slot that is Empty or Other, leaves the current pen, brush and
  // font as they are.
  void select(size_t i) {
    if (i >= objects.size()) return;
    const Object& o = objects[i];
    if (o.kind == Object::Pen) pen = o.pen;
    else if (o.kind == Object::Brush) brush = o.brush;
    else if (o.kind == Object::Font) font = o.font, charset = o.charset;
  }
  void remove(size_t i) {
    if (i < objects.size()) objects[i] = Object{};
  }
  void text(QPointF ref, const QString& s) {
    QFont f = font;
    QFontMetricsF fm(f, p.device());
    const double w = fm.horizontalAdvance(s);
    double x = ref.x(), y = ref.y();
    // Right alignment moves the start left by the whole measured width and centring by half of it:
    // a 40-pixel text centred at x 100 starts at 80.
    switch (textAlign & 6) {  // TA_RIGHT 2, TA_CENTER 6
      case 2: x -= w; break;
      case 6: x -= w / 2; break;
      default: break;
    }
    // With both bits set the reference point is already the baseline; bit 8 alone makes it the
    // bottom, so the baseline lies a descent above it; otherwise it is the top and the baseline
    // lies an ascent below.
    if ((textAlign & 24) == 24) {  // TA_BASELINE
    } else if (textAlign & 8) {    // TA_BOTTOM
      y -= fm.descent();
    } else {  // TA_TOP
      y += fm.ascent();
    }
    // The opaque background is filled here, from the top of the line across the text width;
    // playMetafile puts the painter in transparent mode so Qt paints none of its own.
    if (opaque) p.fillRect(QRectF(x, y - fm.ascent(), w, fm.height()), bkColor);
    p.setFont(f);
    p.setPen(textColor);
    p.drawText(QPointF(x, y), s);
    // setPen(textColor) replaced the drawing pen, so the current pen and brush are put back for
    // the records that follow.
    apply();
  }
};

// Only the low four bits choose the style: 1 to 4 are dashed and dotted kinds, 5 is no pen, and
// every other value is solid. A negative width becomes 0, which Qt draws as a one-pixel cosmetic
// line.
QPen makeWinPen(int style, int width, const QColor& c) {
  QPen pen(c);
  pen.setWidth(std::max(0, width));
  switch (style & 0x0F) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    case 5: pen.setStyle(Qt::NoPen); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  return pen;
}

// Style 1 is hollow and style 2 hatched with one of six patterns (a hatch outside 0 to 5 paints
// solid); any other style paints solid in the colour.
QBrush makeWinBrush(int style, const QColor& c, int hatch) {
  if (style == 1) return QBrush(Qt::NoBrush);  // BS_NULL
  if (style == 2) {                            // BS_HATCHED
    static const Qt::BrushStyle h[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                       Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(c, hatch >= 0 && hatch < 6 ? h[hatch] : Qt::SolidPattern);
  }
  return QBrush(c);
}

// A height of 0 falls back to -12, as the default font does; the width is taken as a magnitude,
// and weights of 600 and above count as bold.
QFont makeWinFont(int height, int width, int weight, bool italic, bool underline, const QString& face) {
  QFont f = makeFont(face, std::abs(width), height == 0 ? -12 : height, weight >= 600);
  f.setItalic(italic);
  f.setUnderline(underline);
  return f;
}

// GetStockObject numbers.
Object stockObject(uint32_t n) {
  Object o;
  // 0 to 4 are brushes from white through greys to black, 5 the hollow brush, 6 and 7 white and
  // black pens and 8 the null pen; any other number yields the default font.
  switch (n) {
    case 0: o.kind = Object::Brush, o.brush = QBrush(Qt::white); break;
    case 1: o.kind = Object::Brush, o.brush = QBrush(QColor(192, 192, 192)); break;
    case 2: o.kind = Object::Brush, o.brush = QBrush(QColor(128, 128, 128)); break;
    case 3: o.kind = Object::Brush, o.brush = QBrush(QColor(64, 64, 64)); break;
    case 4: o.kind = Object::Brush, o.brush = QBrush(Qt::black); break;
    case 5: o.kind = Object::Brush, o.brush = QBrush(Qt::NoBrush); break;
    case 6: o.kind = Object::Pen, o.pen = makeWinPen(0, 0, Qt::white); break;
    case 7: o.kind = Object::Pen, o.pen = makeWinPen(0, 0, Qt::black); break;
    case 8: o.kind = Object::Pen, o.pen = QPen(Qt::NoPen); break;
    default: o.kind = Object::Font, o.font = makeFont({}, 0, -12); break;
  }
  return o;
}

// ---- WMF -------------------------------------------------------------

bool playWmf(const QByteArray& d, State& s) {
  Reader r{d};
  // A placeable file has a 22-byte header before the standard one; a plain file begins with the
  // standard header itself.
  qsizetype at = r.u32(0) == kPlaceableKey ? 22 : 0;
  const int headerWords = r.u16(at + 2);
  const int objects = r.u16(at + 10);
  // A standard header whose length is not 9 words is not played, and the call returns false.
  if (headerWords != 9) return false;
  // The table is sized from the header's object count, so add() fills these empty slots before it
  // grows the table.
  s.objects.resize(size_t(objects));
  at += 18;
  // Each record begins with its size in 16-bit words and its function number, so 3 words, 6 bytes,
  // is the smallest record. Play stops at function 0 or at a size that is too small or runs past
  // the data, and still returns true.
  while (at + 6 <= d.size()) {
    const qsizetype size = qsizetype(r.u32(at)) * 2;
    const int fn = r.u16(at + 4);
    if (fn == 0 || size < 6 || at + size > d.size()) break;  // META_EOF or damage
    const qsizetype a = at + 6;  // parameters, 16-bit words
    // Parameters are signed 16-bit words; points are read with y from the lower word and x from
    // the next, as in w(1), w(0).
    auto w = [&](int i) { return r.i16(a + 2 * i); };
    switch (fn) {
      case 0x020B: s.origin = QPointF(w(1), w(0)); break;            // SETWINDOWORG
      case 0x0209: s.textColor = r.color(a); break;                  // SETTEXTCOLOR
      case 0x0201: s.bkColor = r.color(a); break;                    // SETBKCOLOR
      // Mode 2 is opaque; any other value makes text backgrounds transparent.
      case 0x0102: s.opaque = w(0) == 2; break;                      // SETBKMODE
      case 0x012E: s.textAlign = r.u16(a); break;                    // SETTEXTALIGN
      case 0x0106: s.fill = w(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case 0x0214: s.pos = s.at(w(1), w(0)); break;                  // MOVETO
      case 0x0213: {                                                 // LINETO
        const QPointF to = s.at(w(1), w(0));
        s.p.drawLine(s.pos, to);
        s.pos = to;
        break;
      }
      case 0x041B: s.p.drawRect(s.rect(w(3), w(2), w(1), w(0))); break;          // RECTANGLE
      case 0x0418: s.p.drawEllipse(s.rect(w(3), w(2), w(1), w(0))); break;       // ELLIPSE
      case 0x061C:                                                               // ROUNDRECT
        // The corner ellipse's width and height are halved to give Qt's x and y radii.
        s.p.drawRoundedRect(s.rect(w(5), w(4), w(3), w(2)), w(1) / 2.0, w(0) / 2.0);
        break;
      case 0x0324:    // POLYGON
      case 0x0325: {  // POLYLINE
        QPolygonF poly;
        // Word 0 is the point count; point i has x at word 1 + 2i and y at word 2 + 2i.
        for (int i = 0; i < w(0); ++i) poly << s.at(w(1 + 2 * i), w(2 + 2 * i));
        if (fn == 0x0324) s.p.drawPolygon(poly, s.fill);
        else s.p.drawPolyline(poly);
        break;
      }
      case 0x0538: {  // POLYPOLYGON
        const int n = w(0);
        // Word 0 is the polygon count and words 1 to n their point counts; points start at word 1
        // + n and k runs on across polygons. With n = 2 and counts 3 and 4, the first polygon
        // reads words 3 to 8 and the second words 9 to 16.
        int k = 1 + n;
        for (int i = 0; i < n; ++i) {
          QPolygonF poly;
          for (int j = 0; j < w(1 + i); ++j, k += 2) poly << s.at(w(k), w(k + 1));
          s.p.drawPolygon(poly, s.fill);
        }
        break;
      }
      case 0x02FA:  // CREATEPENINDIRECT
        // Parameters: style, then the width as the x of a point (its y word is skipped), then the
        // colour at byte 6.
        s.add({Object::Pen, makeWinPen(w(0), w(1), r.color(a + 6)), {}, {}, 0});
        break;
      case 0x02FC:  // CREATEBRUSHINDIRECT
        // Style at word 0, colour in words 1 and 2, hatch at word 3.
        s.add({Object::Brush, {}, makeWinBrush(w(0), r.color(a + 2), w(3)), {}, 0});
        break;
      case 0x02FB: {  // CREATEFONTINDIRECT
        // The face name is a 32-byte field at byte 18, cut at its first zero byte and read as
        // Latin-1; height, width and weight come from words 0, 1 and 4, and italic, underline and
        // character set from bytes 10, 11 and 13.
        QByteArray face = d.mid(a + 18, 32);
        face.truncate(int(qstrnlen(face.constData(), face.size())));
        Object o{Object::Font, {}, {}, {}, r.u8(a + 13)};
        o.font = makeWinFont(w(0), w(1), w(4), r.u8(a + 10), r.u8(a + 11), QString::fromLatin1(face));
        s.add(o);
        break;
      }
      case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF:  // palette, pattern brushes, region
        // These objects are not played, but each takes a slot so that the slots handed out
        // afterwards match the file's numbering.
        s.add({Object::Other, {}, {}, {}, 0});
        break;
      // A selected pen or brush reaches the painter at once through apply(); a font only affects
      // later text.
      case 0x012D: s.select(size_t(r.u16(a))); s.apply(); break;  // SELECTOBJECT
      case 0x01F0: s.remove(size_t(r.u16(a))); break;             // DELETEOBJECT
      case 0x0521:                                                // TEXTOUT
      case 0x0A32: {                                              // EXTTEXTOUT
        QByteArray bytes;
        QPointF ref;
        if (fn == 0x0521) {
          const int n = w(0);
          bytes = d.mid(a + 2, n);
          // The string is padded to an even byte count and followed by y, then x: with 5 bytes the
          // point starts 6 bytes after the string.
          const qsizetype p = a + 2 + ((n + 1) & ~1);
          ref = s.at(r.i16(p + 2), r.i16(p));
        } else {
          // y and x at words 0 and 1, length at word 2, options at word 3; when bit 2 or bit 4 of
          // the options is set, an 8-byte rectangle comes before the string.
          const int n = w(2);
          const int options = r.u16(a + 6);
          const qsizetype str = a + 8 + ((options & 6) ? 8 : 0);
          bytes = d.mid(str, n);
          ref = s.at(w(1), w(0));
        }
        // Text in a font of character set 222 is converted with xb::toUtf8; text in any other font
        // is taken byte for byte as Latin-1.
        const QString t = s.charset == kThaiCharset
                              ? QString::fromStdString(xb::toUtf8(bytes.toStdString()))
                              : QString::fromLatin1(bytes);
        s.text(ref, t);
        break;
      }
      default: break;
    }
    // Moves on by the record's own size, so records of unhandled functions are skipped whole.
    at += size;
  }
  return true;
}

// ---- EMF -------------------------------------------------------------

bool playEmf(const QByteArray& d, State& s) {
  Reader r{d};
  qsizetype at = 0;
  // Each record has a 32-bit type and a byte size that must be at least 8, a multiple of 4 and
  // inside the data, or play stops and still returns true; parameters begin at byte 8.
  while (at + 8 <= d.size()) {
    const uint32_t type = r.u32(at);
    const qsizetype size = r.u32(at + 4);
    if (size < 8 || (size & 3) || at + size > d.size()) break;
    const qsizetype a = at + 8;
    auto i = [&](int k) { return r.i32(a + 4 * k); };
    // Reads up to n points of 8 bytes (wide) or 4 bytes, stopping at the end of the current
    // record, so a count larger than the record holds yields fewer points.
    auto points = [&](qsizetype from, uint32_t n, bool wide) {
      QPolygonF poly;
      for (uint32_t k = 0; k < n && from + (wide ? 8 : 4) <= at + size; ++k) {
        poly << (wide ? s.at(r.i32(from), r.i32(from + 4)) : s.at(r.i16(from), r.i16(from + 2)));
        from += wide ? 8 : 4;
      }
      return poly;
    };
    switch (type) {
      // The EOF record ends play; reaching the end of the bytes without one ends it as well.
      case 14: return true;  // EOF
      case 10: s.origin = QPointF(i(0), i(1)); break;  // SETWINDOWORGEX
      case 24: s.textColor = r.color(a); break;        // SETTEXTCOLOR
      case 25: s.bkColor = r.color(a); break;          // SETBKCOLOR
      case 18: s.opaque = i(0) == 2; break;            // SETBKMODE
      case 22: s.textAlign = i(0); break;              // SETTEXTALIGN
      case 19: s.fill = i(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case 27: s.pos = s.at(i(0), i(1)); break;        // MOVETOEX
      case 54: {                                       // LINETO
        const QPointF to = s.at(i(0), i(1));
        s.p.drawLine(s.pos, to);
        s.pos = to;
        break;
      }
      case 43: s.p.drawRect(s.rect(i(0), i(1), i(2), i(3))); break;     // RECTANGLE
      case 42: s.p.drawEllipse(s.rect(i(0), i(1), i(2), i(3))); break;  // ELLIPSE
      case 44:                                                          // ROUNDRECT
        s.p.drawRoundedRect(s.rect(i(0), i(1), i(2), i(3)), i(4) / 2.0, i(5) / 2.0);
        break;
      case 3: case 4: case 86: case 87: {  // POLYGON, POLYLINE (32- and 16-bit points)
        // After the 16-byte bounds come the point count at byte 16 and the points at byte 20;
        // types 3 and 4 use 32-bit points, 86 and 87 16-bit ones.
        const QPolygonF poly = points(a + 20, r.u32(a + 16), type < 86);
        if (type == 3 || type == 86) s.p.drawPolygon(poly, s.fill);
        else s.p.drawPolyline(poly);
        break;
      }
      case 90: case 91: {  // POLYPOLYLINE16, POLYPOLYGON16
        const uint32_t n = r.u32(a + 16);
        // The polygon count is at byte 16, the per-polygon counts start at byte 24 and the points
        // follow them: with n = 2 the points start at byte 32, and the second polygon begins
        // count0 * 4 bytes later. The loop stops after 65536 polygons.
        qsizetype from = a + 24 + qsizetype(n) * 4;
        for (uint32_t k = 0; k < n && k < 65536; ++k) {
          const uint32_t count = r.u32(a + 24 + qsizetype(k) * 4);
          const QPolygonF poly = points(from, count, false);
          from += qsizetype(count) * 4;
          if (type == 91) s.p.drawPolygon(poly, s.fill);
          else s.p.drawPolyline(poly);
        }
        break;
      }
      case 38:  // CREATEPEN
        // The first parameter is the object's index; the style, the width as the x of a point, and
        // the colour at byte 16 follow it.
        s.put(r.u32(a), {Object::Pen, makeWinPen(i(1), i(2), r.color(a + 16)), {}, {}, 0});
        break;
      case 95:  // EXTCREATEPEN
        // Same index first; the style, the width and the colour are read from parameters 5 and 6
        // and from byte 32.
        s.put(r.u32(a), {Object::Pen, makeWinPen(i(5), i(6), r.color(a + 32)), {}, {}, 0});
        break;
      case 39:  // CREATEBRUSHINDIRECT
        s.put(r.u32(a), {Object::Brush, {}, makeWinBrush(i(1), r.color(a + 8), i(3)), {}, 0});
        break;
      case 82: {  // EXTCREATEFONTINDIRECTW
        // The LOGFONT follows the index: height, width and weight at bytes 0, 4 and 16, italic,
        // underline and character set at bytes 20, 21 and 23, and a UTF-16 face name of up to 32
        // units at byte 28, ended by a zero unit.
        const qsizetype lf = a + 4;
        QString face;
        for (int k = 0; k < 32; ++k) {
          const char16_t c = r.u16(lf + 28 + 2 * k);
          if (!c) break;
          face += QChar(c);
        }
        Object o{Object::Font, {}, {}, {}, r.u8(lf + 23)};
        o.font = makeWinFont(r.i32(lf), r.i32(lf + 4), r.i32(lf + 16), r.u8(lf + 20), r.u8(lf + 21), face);
        s.put(r.u32(a), o);
        break;
      }
      case 37: {  // SELECTOBJECT
        const uint32_t h = r.u32(a);
        // A set high bit names a stock object by the remaining bits; it only replaces the current
        // pen, brush or font and takes no slot in the table.
        if (h & 0x80000000u) {
          Object o = stockObject(h & 0x7FFFFFFFu);
          if (o.kind == Object::Pen) s.pen = o.pen;
          else if (o.kind == Object::Brush) s.brush = o.brush;
          else s.font = o.font;
        } else {
          s.select(h);
        }
        s.apply();
        break;
      }
      case 40: s.remove(r.u32(a)); break;  // DELETEOBJECT
      case 84: {                           // EXTTEXTOUTW
        // The EMRTEXT follows the bounds, the graphics mode and two scales; it holds the reference
        // x and y, the character count, and the string's offset, which counts from the start of
        // the record rather than from the parameters.
        const qsizetype t = a + 28;        // the EMRTEXT after bounds and scales
        const QPointF ref = s.at(r.i32(t), r.i32(t + 4));
        const uint32_t n = r.u32(t + 8);
        const qsizetype off = at + qsizetype(r.u32(t + 12));
        QString str;
        // UTF-16 units are read until the count or the record's end is reached, whichever comes
        // first.
        for (uint32_t k = 0; k < n && off + 2 * qsizetype(k) + 2 <= at + size; ++k)
          str += QChar(char16_t(r.u16(off + 2 * k)));
        s.text(ref, str);
        break;
      }
      default: break;
    }
    at += size;
  }
  return true;
}

}  // namespace

MetafileKind metafileKind(const QByteArray& data) {
  Reader r{data};
  // A placeable WMF needs its key and at least 40 bytes; an EMF needs type 1 in its first record
  // and the signature at byte 40, in at least 88 bytes; a plain WMF is known by type 1 or 2 and a
  // 9-word header.
  if (data.size() >= 40 && r.u32(0) == kPlaceableKey) return MetafileKind::Wmf;
  if (data.size() >= 88 && r.u32(0) == 1 && r.u32(40) == kEmfSignature) return MetafileKind::Emf;
  // A WMF without the placeable header: type 1 (memory) or 2 (disk), 9-word header.
  if (data.size() >= 18 && (r.u16(0) == 1 || r.u16(0) == 2) && r.u16(2) == 9) return MetafileKind::Wmf;
  return MetafileKind::None;
}

bool playMetafile(const QByteArray& data, QPainter& p) {
  const MetafileKind kind = metafileKind(data);
  if (kind == MetafileKind::None) return false;
  // Saving first keeps the pen, brush, font and background mode set during play from reaching the
  // caller.
  p.save();
  State s(p);
  s.apply();
  // Transparent so that drawText paints no background of its own; opaque text backgrounds are
  // filled by State::text.
  p.setBackgroundMode(Qt::TransparentMode);
  const bool ok = kind == MetafileKind::Wmf ? playWmf(data, s) : playEmf(data, s);
  p.restore();
  return ok;
}

}  // namespace kit
