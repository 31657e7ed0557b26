/*
 * Embeds fonts in written PDF pages and measures text as Qt's PDF printer does. Face wraps one raw
 * font per family, style and weight: it reads the font's metrics scaled to 1000 units per em, maps
 * glyph ids back to characters, and writes a TrueType file that holds only the glyphs used. Font
 * wraps a QFont at a resolution and shapes text into runs of glyph ids and positions, each run
 * tied to its Face. Printable ASCII goes through a table of advances and learnt kerning pairs, and
 * anything else through QTextLayout, with those results cached by text. All Face and Font objects
 * live for the rest of the process.
 */
#include "kit/pdffont.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kit::pdf {

namespace {

// Big-endian reads, as font tables use; a read past the end gives 0, so a short or missing table
// yields zero fields.
uint16_t u16(const QByteArray& t, qsizetype at) {
  if (at < 0 || at + 2 > t.size()) return 0;
  return uint16_t((uint8_t(t[at]) << 8) | uint8_t(t[at + 1]));
}
int16_t s16(const QByteArray& t, qsizetype at) { return int16_t(u16(t, at)); }
uint32_t u32(const QByteArray& t, qsizetype at) {
  return (uint32_t(u16(t, at)) << 16) | u16(t, at + 2);
}
// Writes are not bounds-checked: the caller sizes the array to cover at + 2 or at + 4 first.
void put16(QByteArray& t, qsizetype at, uint16_t v) {
  t[at] = char(v >> 8);
  t[at + 1] = char(v);
}
void put32(QByteArray& t, qsizetype at, uint32_t v) {
  put16(t, at, uint16_t(v >> 16));
  put16(t, at + 2, uint16_t(v));
}

QByteArray table(const QRawFont& raw, const char* tag) { return raw.fontTable(tag); }

// Text is measured and shaped as on the PDF printer of Qt, at its resolution:
// the metrics the pages were laid out with before they were written by us.
QPaintDevice* measuringDevice() {
  // Created on the first call and never deleted, so every Font measures against the same
  // high-resolution printer device.
  static QPrinter* device = [] {
    auto* p = new QPrinter(QPrinter::HighResolution);  // lives as long as the process
    p->setOutputFormat(QPrinter::PdfFormat);
    return p;
  }();
  return device;
}

}  // namespace

// ---------------------------------------------------------------- Face

Face* Face::of(const QRawFont& raw) {
  // One Face per family, style name, weight and style for the whole process; the returned pointer
  // stays valid because the map owns each Face.
  static std::map<QString, std::unique_ptr<Face>> faces;
  const QString key = raw.familyName() + '\n' + raw.styleName() + '\n' +
                      QString::number(raw.weight()) + '\n' + QString::number(int(raw.style()));
  auto it = faces.find(key);
  if (it == faces.end()) it = faces.emplace(key, std::unique_ptr<Face>(new Face(raw))).first;
  return it->second.get();
}

Face::Face(const QRawFont& raw) : raw_(raw) {
  const QByteArray head = table(raw, "head"), hhea = table(raw, "hhea"), maxp = table(raw, "maxp");
  // Units per em come from the head table, at least 16. With 2048 units, k is about 0.488 and a
  // bbox edge of -1000 units becomes -488.
  upm_ = std::max<int>(16, u16(head, 18));
  const double k = 1000.0 / upm_;
  for (int i = 0; i < 4; ++i) bbox[i] = int(std::lround(s16(head, 36 + 2 * i) * k));
  ascent1000 = int(std::lround(s16(hhea, 4) * k));
  descent1000 = int(std::lround(s16(hhea, 6) * k));
  numGlyphs_ = u16(maxp, 4);
  italic = raw.style() != QFont::StyleNormal;
  trueType_ = !table(raw, "glyf").isEmpty() && !table(raw, "loca").isEmpty();

  // The lowest character of each glyph, from the Unicode character map.
  reverse_.assign(size_t(numGlyphs_), 0);
  // Glyph 0 is never noted, and a glyph reached by several characters keeps the lowest: if A and
  // U+0391 share glyph 36, charOf(36) gives A.
  auto note = [&](uint32_t c, uint32_t g) {
    if (g > 0 && g < reverse_.size() && (reverse_[g] == 0 || c < reverse_[g])) reverse_[g] = c;
  };
  const QByteArray cmap = table(raw, "cmap");
  // Of the subtables with a Unicode platform and encoding, the first of format 4 and the first of
  // format 12 are remembered; format 12 wins when both exist because it reaches beyond 16-bit
  // codes.
  const int n = u16(cmap, 2);
  qsizetype fmt4 = -1, fmt12 = -1;
  for (int i = 0; i < n; ++i) {
    const int platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
    const qsizetype off = u32(cmap, 8 + 8 * i);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    if (u16(cmap, off) == 4 && fmt4 < 0) fmt4 = off;
    if (u16(cmap, off) == 12 && fmt12 < 0) fmt12 = off;
  }
  if (fmt12 >= 0) {
    const uint32_t groups = u32(cmap, fmt12 + 12);
    for (uint32_t i = 0; i < groups; ++i) {
      const qsizetype g = fmt12 + 16 + 12 * qsizetype(i);
      const uint32_t start = u32(cmap, g), end = std::min<uint32_t>(u32(cmap, g + 4), 0x10FFFF);
      // Each 12-byte group maps start..end to consecutive glyphs beginning at its third field; end
      // is clamped to the last Unicode value, and c >= start stops the loop should c wrap.
      for (uint32_t c = start, gid = u32(cmap, g + 8); c <= end && c >= start; ++c, ++gid) note(c, gid);
    }
  } else if (fmt4 >= 0) {
    // Format 4 keeps four parallel segment arrays: end codes at byte 14, a 2-byte pad, then start
    // codes, deltas and range offsets; the value at byte 6 is twice the segment count.
    const int segs = u16(cmap, fmt4 + 6) / 2;
    const qsizetype ends = fmt4 + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                    ranges = deltas + 2 * segs;
    for (int s = 0; s < segs; ++s) {
      const uint32_t end = u16(cmap, ends + 2 * s), start = u16(cmap, starts + 2 * s);
      const uint16_t delta = u16(cmap, deltas + 2 * s), range = u16(cmap, ranges + 2 * s);
      for (uint32_t c = start; c <= end && c < 0xFFFF; ++c) {
        uint32_t g;
        // With no range offset the glyph is the code plus the delta modulo 65536; otherwise the
        // offset counts in bytes from the segment's own slot in the range array, and a nonzero
        // glyph found there gets the delta too. Code 0xFFFF is never mapped.
        if (range == 0) {
          g = uint16_t(c + delta);
        } else {
          g = u16(cmap, ranges + 2 * s + range + 2 * qsizetype(c - start));
          if (g != 0) g = uint16_t(g + delta);
        }
        note(c, g);
      }
    }
  }

  // The PostScript name is the family without spaces, plus a dash and the style unless the style
  // is Regular: Sans Serif in Bold Italic gives SansSerif-BoldItalic.
  QString family = raw.familyName(), style = raw.styleName();
  family.remove(' ');
  style.remove(' ');
  psName_ = family;
  if (!style.isEmpty() && style.compare("Regular", Qt::CaseInsensitive) != 0) psName_ += '-' + style;
}

uint32_t Face::charOf(uint32_t gid) const { return gid < reverse_.size() ? reverse_[gid] : 0; }

QByteArray Face::fontFile(const std::vector<bool>& usedIn) const {
  const QByteArray head0 = table(raw_, "head"), loca = table(raw_, "loca"), glyf = table(raw_, "glyf");
  // A nonzero index format at byte 50 of head means 32-bit loca offsets; 16-bit ones hold half the
  // byte offset.
  const bool longLoca = s16(head0, 50) != 0;
  auto offset = [&](int g) -> qsizetype {
    return longLoca ? qsizetype(u32(loca, 4 * g)) : qsizetype(u16(loca, 2 * g)) * 2;
  };
  // Glyphs used, with the parts of composite glyphs and the missing glyph.
  std::vector<bool> keep(size_t(numGlyphs_), false);
  // Glyph 0 is always kept, as is every used id below the glyph count; composites push their
  // parts, and keep stops any glyph being walked or copied twice.
  std::vector<int> todo{0};
  for (size_t g = 0; g < usedIn.size() && g < keep.size(); ++g)
    if (usedIn[g]) todo.push_back(int(g));
  while (!todo.empty()) {
    const int g = todo.back();
    todo.pop_back();
    if (g < 0 || g >= numGlyphs_ || keep[size_t(g)]) continue;
    keep[size_t(g)] = true;
    const qsizetype at = offset(g), end = offset(g + 1);
    // A glyph under 10 bytes or with a nonnegative contour count is simple; only composites have
    // parts to follow.
    if (end - at < 10 || s16(glyf, at) >= 0) continue;
    qsizetype p = at + 10;
    for (;;) {
      // A component holds flags and a glyph id, then two arguments of 2 bytes each with flag 1 or
      // 1 byte each without, then a scale of 2, 4 or 8 bytes for flags 8, 0x40 and 0x80; flag 0x20
      // says another follows, and the glyph's end bounds the walk.
      const uint16_t flags = u16(glyf, p);
      todo.push_back(u16(glyf, p + 2));
      p += 4 + ((flags & 1) ? 4 : 2);
      if (flags & 8) p += 2;
      else if (flags & 0x40) p += 4;
      else if (flags & 0x80) p += 8;
      if (!(flags & 0x20) || p >= end) break;
    }
  }
  // Glyph ids keep their places so the pages' ids stay valid: a glyph not kept gets zero length.
  // The new loca is always long, and each kept glyph is padded to 4 bytes.
  QByteArray newGlyf, newLoca(4 * (numGlyphs_ + 1), '\0');
  for (int g = 0; g < numGlyphs_; ++g) {
    put32(newLoca, 4 * g, uint32_t(newGlyf.size()));
    if (!keep[size_t(g)]) continue;
    const qsizetype at = offset(g), end = offset(g + 1);
    if (end > at && end <= glyf.size()) newGlyf.append(glyf.constData() + at, end - at);
    while (newGlyf.size() % 4) newGlyf.append('\0');
  }
  put32(newLoca, 4 * numGlyphs_, uint32_t(newGlyf.size()));
  QByteArray head = head0;
  if (head.size() >= 54) {
    // The index format is set to long to match the rebuilt loca.
    put32(head, 8, 0);  // checkSumAdjustment: not kept up to date
    put16(head, 50, 1);  // long loca offsets
  }

  // The tables a PDF reader needs to draw the glyphs, in tag order. The
  // hinting programs are left out: pages are read at any size, and glyphs
  // look as they did when Qt wrote the pages, without them.
  static const char* const kTags[] = {"OS/2", "cmap", "glyf", "head", "hhea",
                                      "hmtx", "loca", "maxp", "name", "post"};
  std::vector<std::pair<QByteArray, QByteArray>> tables;
  for (const char* tag : kTags) {
    QByteArray data = std::string_view(tag) == "glyf"   ? newGlyf
                      : std::string_view(tag) == "loca" ? newLoca
                      : std::string_view(tag) == "head" ? head
                                                        : table(raw_, tag);
    // Tables the font lacks are left out, so the file may hold fewer than ten.
    if (!data.isEmpty()) tables.emplace_back(QByteArray(tag, 4), data);
  }
  const int count = int(tables.size());
  // The search fields come from the largest power of two not above the count: 10 tables give 8, so
  // searchRange 128, entrySelector 3 and rangeShift 32.
  int pow2 = 1, log2 = 0;
  while (pow2 * 2 <= count) pow2 *= 2, ++log2;
  QByteArray out(12 + 16 * count, '\0');
  put32(out, 0, 0x00010000);
  put16(out, 4, uint16_t(count));
  put16(out, 6, uint16_t(pow2 * 16));
  put16(out, 8, uint16_t(log2));
  put16(out, 10, uint16_t(count * 16 - pow2 * 16));
  for (int i = 0; i < count; ++i) {
    QByteArray data = tables[size_t(i)].second;
    const qsizetype length = data.size();
    while (data.size() % 4) data.append('\0');
    // The checksum sums the padded table as big-endian 32-bit words; the offset is where the table
    // starts in out, and the recorded length is the unpadded one.
    uint32_t sum = 0;
    for (qsizetype p = 0; p < data.size(); p += 4) sum += u32(data, p);
    const qsizetype rec = 12 + 16 * i;
    out.replace(rec, 4, tables[size_t(i)].first);
    put32(out, rec + 4, sum);
    put32(out, rec + 8, uint32_t(out.size()));
    put32(out, rec + 12, uint32_t(length));
    out.append(data);
  }
  return out;
}

// Tests whether glyphs drawn from x on the baseline fit in r. Vertically each run's face bbox,
// scaled by size / 1000, must lie inside r; horizontally a margin of 250 thousandths of an em is
// added beyond the first and last glyph and the width, 5 pixels at size 20. Runs without a face or
// glyphs are not checked.
bool inside(const Glyphs& g, double x, double baseline, const QRectF& r) {
  double left = x, right = x + g.width;
  for (const Glyphs::Run& run : g.runs) {
    if (!run.face || run.pos.empty()) continue;
    const double em = run.size / 1000.0;
    if (baseline - run.face->bbox[3] * em < r.top() || baseline - run.face->bbox[1] * em > r.bottom())
      return false;
    left = std::min(left, x + run.pos.front().x() - 250 * em);
    right = std::max(right, x + run.pos.back().x() + 250 * em);
    right = std::max(right, x + g.width + 250 * em);
  }
  return left >= r.left() && right <= r.right();
}

// ---------------------------------------------------------------- Font

Font& Font::of(const QFont& font, int dpi) {
  // Fonts are kept per QFont and resolution for the whole process, and the last hit is tried
  // first; the returned reference stays valid because the vector holds pointers, not the Fonts
  // themselves.
  struct Entry {
    QFont font;
    int dpi;
    std::unique_ptr<Font> f;
  };
  static std::vector<Entry> fonts;
  static size_t last = 0;
  if (last < fonts.size() && fonts[last].dpi == dpi && fonts[last].font == font) return *fonts[last].f;
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (fonts[i].dpi == dpi && fonts[i].font == font) {
      last = i;
      return *fonts[i].f;
    }
  }
  fonts.push_back(Entry{font, dpi, std::unique_ptr<Font>(new Font(font, dpi))});
  last = fonts.size() - 1;
  return *fonts.back().f;
}

Font::Font(const QFont& font, int dpi) : font_(font), dpi_(dpi) {
  QPaintDevice* dev = measuringDevice();
  const int devDpi = dev->logicalDpiY();
  // A font sized in points is rescaled so that measuring on the device gives its size at dpi: 12
  // points at dpi 300 on a 1200-dpi device become 3 points. Fonts sized in pixels are left as they
  // are.
  if (font_.pixelSize() <= 0 && dpi > 0 && dpi != devDpi && font_.pointSizeF() > 0)
    font_.setPointSizeF(font_.pointSizeF() * dpi / devDpi);
  const QFontMetricsF fm(font_, dev);
  ascent_ = fm.ascent();
  descent_ = fm.descent();
  lineSpacing_ = fm.lineSpacing();
  avgCharWidth_ = fm.averageCharWidth();
  underlinePos_ = fm.underlinePos();
  lineWidth_ = fm.lineWidth();
  stretch_ = font_.stretch() > 0 ? font_.stretch() : 100;
  // Two tables of 95 by 95 printable ASCII pairs, the second for texts that hold a Latin letter;
  // NaN marks a pair not yet measured.
  kern_.assign(2 * 95 * 95, std::numeric_limits<float>::quiet_NaN());

  // The face Qt picks for plain Latin in this font carries the fast path.
  Glyphs probe;
  // Shaping one digit finds the face, size and raw font Qt uses for plain text, which fast() then
  // writes into its runs.
  layout(QStringLiteral("0"), probe);
  if (!probe.runs.empty()) {
    face_ = probe.runs.front().face;
    size_ = probe.runs.front().size;
    raw_ = probe.runs.front().raw;
  }
  QRawFont raw;
  {
    QTextLayout tl(QStringLiteral("0"), font_, dev);
    tl.beginLayout();
    tl.createLine();
    tl.endLayout();
    const auto runs = tl.glyphRuns();
    if (!runs.isEmpty()) raw = runs.front().rawFont();
  }
  if (raw.isValid()) {
    // Bold or italic that the raw font lacks is synthesised by Qt, which the fast path cannot
    // reproduce, so face_ is cleared and fast() always declines.
    synthBold_ = font_.bold() && raw.weight() < QFont::DemiBold;
    synthItalic_ = font_.style() != QFont::StyleNormal && raw.style() == QFont::StyleNormal;
    QString ascii;
    for (int c = 0x20; c < 0x7F; ++c) ascii += QChar(c);
    const QList<quint32> gids = raw.glyphIndexesForString(ascii);
    // Ids and advances are taken only when all 95 characters map; an id above 16 bits becomes 0,
    // which fast() treats as unmapped.
    if (gids.size() == 95) {
      const QList<QPointF> adv = raw.advancesForGlyphIndexes(gids);
      for (int i = 0; i < 95; ++i) {
        asciiGid_[i] = gids[i] > 0xFFFF ? 0 : uint16_t(gids[i]);
        asciiAdv_[i] = adv[i].x();
      }
    }
  }
  if (synthBold_ || synthItalic_) face_ = nullptr;  // drawn specially: shaped by Qt only
}

double Font::kern(int a, int b, bool latin) {
  // Learns the kerning of printable characters a and b, counted from space, on first use; infinity
  // marks a pair whose shaping is not plain and sends any text holding it to the slow path.
  float& k = kern_[size_t((latin ? 95 * 95 : 0) + a * 95 + b)];
  if (std::isnan(k)) {
    k = std::numeric_limits<float>::infinity();
    // In a Latin text the pair is measured behind a letter, so that digits and
    // signs take the letters' script as they do in the text.
    const int lead = latin ? 1 : 0;
    QString probe = latin ? QStringLiteral("x") : QString();
    probe += QChar(a + 0x20);
    probe += QChar(b + 0x20);
    Glyphs g;
    layout(probe, g);
    // Accepted only when Qt gives one run in the fast path's face, with exactly the expected
    // glyphs, no vertical shift and a total width equal to both advances plus the kern. With
    // advances 10 and 11 and the second glyph 9.5 after the first, the kern is -0.5 and the width
    // must be 20.5.
    if (g.runs.size() == 1 && g.runs[0].face == face_ && g.runs[0].gids.size() == size_t(2 + lead)) {
      const Glyphs::Run& r = g.runs[0];
      const double x0 = r.pos[size_t(lead)].x();
      bool plain = r.gids[size_t(lead)] == asciiGid_[a] && r.gids[size_t(lead) + 1] == asciiGid_[b];
      for (const QPointF& p : r.pos) plain = plain && p.y() == 0;
      const double kv = r.pos[size_t(lead) + 1].x() - x0 - asciiAdv_[a];
      // The pair must end where its advances and the kern say, nothing else.
      if (plain && std::abs(g.width - (x0 + asciiAdv_[a] + kv + asciiAdv_[b])) < 1e-6) k = float(kv);
    }
  }
  return k;
}

// Lays out printable ASCII from the tables; false sends the text to layout() when face_ is unset,
// a character lies outside 0x20 to 0x7E or is unmapped, or a pair cannot be kerned plainly.
bool Font::fast(const QString& text, Glyphs& out) {
  if (!face_) return false;
  const qsizetype n = text.size();
  const QChar* s = text.constData();
  bool latin = false;
  for (qsizetype i = 0; i < n; ++i) {
    const ushort c = s[i].unicode();
    if (c < 0x20 || c > 0x7E || asciiGid_[c - 0x20] == 0) return false;
    latin = latin || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  out.runs.resize(1);
  Glyphs::Run& r = out.runs[0];
  // out is reused between calls, so face, size and raw font are copied only when they change.
  if (r.face != face_) {
    r.face = face_;
    r.size = size_;
    r.raw = raw_;
  }
  r.gids.resize(size_t(n));
  r.pos.resize(size_t(n));
  const float* kerns = kern_.data() + (latin ? 95 * 95 : 0);
  double x = 0;
  for (qsizetype i = 0, prev = 0; i < n; ++i) {
    const int c = s[i].unicode() - 0x20;
    if (i > 0) {
      float k = kerns[prev * 95 + c];  // learnt pairs read straight from the table
      if (std::isnan(k)) k = float(kern(int(prev), c, latin));
      if (std::isinf(k)) return false;
      x += k;
    }
    r.gids[size_t(i)] = asciiGid_[c];
    r.pos[size_t(i)] = QPointF(x, 0.0);
    x += asciiAdv_[c];
    prev = c;
  }
  out.width = x;
  // An empty text succeeds with no runs and width 0.
  if (n == 0) out.runs.clear();
  return true;
}

void Font::layout(const QString& text, Glyphs& out) const {
  out.runs.clear();
  out.width = 0;
  if (text.isEmpty()) return;
  QPaintDevice* dev = measuringDevice();
  QString t = text;
  // One line, as QPainter draws a text at a point.
  for (QChar& c : t)
    if (c == '\n' || c == '\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = ' ';
  // Line breaks were turned into spaces so the text lays out as a single line.
  QTextLayout tl(t, font_, dev);
  tl.beginLayout();
  QTextLine line = tl.createLine();
  tl.endLayout();
  if (!line.isValid()) return;
  const double base = line.ascent();
  for (const QGlyphRun& gr : tl.glyphRuns()) {
    Glyphs::Run r;
    r.raw = gr.rawFont();
    r.face = Face::of(r.raw);
    r.size = r.raw.pixelSize();
    const QList<quint32> gids = gr.glyphIndexes();
    const QList<QPointF> pos = gr.positions();
    for (qsizetype i = 0; i < gids.size() && i < pos.size(); ++i) {
      r.gids.push_back(uint16_t(gids[i]));
      // Positions are made relative to the baseline by subtracting the line's ascent; glyph ids
      // are cut to 16 bits.
      r.pos.emplace_back(pos[i].x(), pos[i].y() - base);
    }
    out.runs.push_back(std::move(r));
  }
  // The width is the advance of the text as given, not of the laid-out line.
  out.width = QFontMetricsF(font_, dev).horizontalAdvance(text);
}

// A fast result lives in scratch_ and is overwritten by the next fast call; slow results stay
// cached by text until the cache reaches 50000 entries and is cleared, which also drops results
// handed out earlier.
const Glyphs& Font::shape(const QString& text) {
  if (fast(text, scratch_)) return scratch_;
  auto it = cache_.find(text);
  if (it != cache_.end()) return it->second;
  // Reports repeat their names and words; a long one does not grow this for ever.
  if (cache_.size() >= 50000) cache_.clear();
  Glyphs g;
  layout(text, g);
  return cache_.emplace(text, std::move(g)).first->second;
}

double Font::width(const QString& text) { return shape(text).width; }

}  // namespace kit::pdf
