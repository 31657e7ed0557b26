/*
 * Writes a PDF file in one pass, from top to bottom. `newObject` hands out object numbers, and
 * `startObject` records each object's byte offset; `close` turns those offsets into the
 * cross-reference table. The calls go in this order: `open`, then `beginPage`, drawing and
 * `endPage` for each page, then `close`. Each page's drawing operators collect in `content_` and
 * are deflated at `endPage`. Fonts (per face, size and stretch), images and alpha states are
 * created on demand, named in one resource dictionary that every page shares, and finished at
 * `close`, where each face is embedded once as a subset with its widths and character map.
 * `Engine` turns QPainter calls into Writer calls, each wrapped in a save/restore with the clip
 * and the transform.
 */
#include "kit/pdfwriter.h"

#include <QDateTime>
#include <QFile>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <libdeflate.h>

#include "kit/pdffont.h"
#include "xbase/os.h"

namespace kit::pdf {

namespace {

// Page content and fonts are deflated at the fastest level: on a long report
// the better levels cost more time than the bytes they save are worth.
constexpr int kLevel = 1;

// Allocated on first use and then reused for every compressed stream.
libdeflate_compressor* compressor() {
  static libdeflate_compressor* c = libdeflate_alloc_compressor(kLevel);  // for the whole process
  return c;
}

// Numbers with at most `decimals` places, no exponent, no trailing zeros.
void appendNum(std::string& out, double v, int decimals = 2) {
  // `decimals` indexes this table, so it must be 0 to 4; callers pass 2, 3 or 4.
  static const long long kScale[] = {1, 10, 100, 1000, 10000};
  const long long scale = kScale[decimals];
  const double scaled = v * double(scale);
  // The negated comparison also catches NaN, since every comparison with NaN is false. The 9e15
  // bound keeps the scaled value within the integers a double holds exactly and within long long.
  if (!(std::abs(scaled) < 9e15)) {  // not a position on any page: keep the file well formed
    out += '0';
    return;
  }
  // Rounds half away from zero. For example, 1.2345 at two places scales to 123.45, which becomes
  // 123 and prints as "1.23"; -0.001 rounds to 0 and prints as "0".
  long long r = (long long)(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  char buf[40];
  char* end = buf + sizeof buf;
  char* p = end;
  const bool negative = r < 0;
  if (negative) r = -r;
  // Digits are built right to left, ending at the end of `buf`.
  long long ip = r / scale, fp = r % scale;
  if (fp > 0) {
    int len = decimals;
    while (fp % 10 == 0) fp /= 10, --len;  // trailing zeros dropped
    // `len` keeps the fraction's leading zeros. For example, 1.05 at two places gives ip 1 and fp
    // 5 with len 2, so the fraction is written as ".05".
    for (int i = 0; i < len; ++i, fp /= 10) *--p = char('0' + fp % 10);
    *--p = '.';
  }
  do {
    *--p = char('0' + ip % 10);
    ip /= 10;
  } while (ip > 0);
  // A lone "0" never gets a sign.
  if (negative && (p[0] != '0' || p + 1 != end)) *--p = '-';
  out.append(p, size_t(end - p));
}

// A colour's red, green and blue (0 to 1) and the operator that sets it.
void appendRgb(std::string& out, QRgb rgb, const char* op) {
  // Each channel is printed at three places, so 128 becomes 0.502. `op` carries its own leading
  // space.
  appendNum(out, qRed(rgb) / 255.0, 3);
  out += ' ';
  appendNum(out, qGreen(rgb) / 255.0, 3);
  out += ' ';
  appendNum(out, qBlue(rgb) / 255.0, 3);
  out += op;
}

std::string numStr(double v, int decimals = 2) {
  std::string s;
  appendNum(s, v, decimals);
  return s;
}

const char kHex[] = "0123456789ABCDEF";

// Writes the low 16 bits as four uppercase hex digits; higher bits are ignored.
void appendHex16(std::string& out, unsigned v) {
  out += kHex[(v >> 12) & 15];
  out += kHex[(v >> 8) & 15];
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

// A PDF text string in hex with a byte-order mark. It iterates UTF-16 code units, so a character
// above U+FFFF comes out as its surrogate pair.
QByteArray utf16Hex(const QString& s) {
  QByteArray out = "<FEFF";
  for (QChar c : s) {
    std::string h;
    appendHex16(h, c.unicode());
    out += h.c_str();
  }
  return out + ">";
}

}  // namespace

Writer::Writer() = default;

Writer::~Writer() {
  if (file_) std::fclose(file_);
}

// Entry 0 is put in place by `open` for the free head of the cross-reference table, so objects are
// numbered from 1. An object's offset stays 0 until `startObject` runs for it.
int Writer::newObject() {
  offsets_.push_back(0);
  return int(offsets_.size()) - 1;
}

void Writer::write(const char* data, size_t n) {
  if (!file_ || n == 0) return;
  // `offset_` still advances after a short write; the failure is kept in `failed_`, and `close`
  // reports it. Without an open file nothing is written.
  if (std::fwrite(data, 1, n, file_) != n) failed_ = true;
  offset_ += (long long)n;
}

// Must be called just before the object's body is written, since the offset recorded here is what
// the cross-reference table points at.
void Writer::startObject(int n) {
  offsets_[size_t(n)] = offset_;
  write(std::to_string(n) + " 0 obj\n");
}

// `dict` is the inside of the dictionary without its brackets, and callers start it with a space.
// `/Length` is the stored length, which is the compressed length when deflated.
void Writer::writeStream(const QByteArray& dict, const QByteArray& data, bool compress) {
  const char* body = data.constData();
  size_t length = size_t(data.size());
  if (compress) {
    const size_t bound = libdeflate_zlib_compress_bound(compressor(), length);
    // `zbuf_` only grows, to the largest bound seen so far, and every stream reuses it.
    if (zbuf_.size() < bound) zbuf_.resize(bound);
    length = libdeflate_zlib_compress(compressor(), body, length, zbuf_.data(), zbuf_.size());
    body = zbuf_.data();
    if (length == 0) failed_ = true;  // cannot happen with room for the bound
  }
  std::string head = "<<" + dict.toStdString() + " /Length " + std::to_string(length);
  if (compress) head += " /Filter /FlateDecode";
  head += ">>\nstream\n";
  write(head);
  write(body, length);
  write("\nendstream\nendobj\n");
}

// Objects 1 to 4 are reserved for the catalog, the page tree, the shared resources and the info
// dictionary. Page objects can therefore refer to them before `close` writes them. The header's
// second line is a comment of bytes above 127, the usual mark of a binary PDF.
bool Writer::open(const QString& path, const QString& title) {
  file_ = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!file_) return false;
  xb::shareWithFolderGroup(fileno(file_), QFile::encodeName(path).toStdString());
  // A 1 MiB fully buffered stream, because the writer issues many small writes.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  title_ = title;
  offsets_.assign(1, 0);
  catalogObject_ = newObject();
  pagesObject_ = newObject();
  resourcesObject_ = newObject();
  infoObject_ = newObject();
  write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  return true;
}

// Opening a page ends any open one. A non-positive dpi falls back to 600, and the graphics state
// mirror starts afresh to match the page's initial state.
void Writer::beginPage(QSizeF paper, QPointF origin, double dpi) {
  if (pageOpen_) endPage();
  pageOpen_ = true;
  paper_ = paper;
  origin_ = origin;
  dpi_ = dpi > 0 ? dpi : 600;
  content_.clear();
  st_ = State{};
  saved_.clear();
  inText_ = false;
  // Printer pixels, y down from the printable area's top-left corner.
  const double s = 72.0 / dpi_;
  // Maps printer pixels to points, flipping y and moving the origin, which is given in points from
  // the paper's top-left. At 600 dpi, s = 0.12, so pixel (600, 600) lands 72 pt right of and 72 pt
  // below the origin.
  content_ += numStr(s, 4) + " 0 0 " + numStr(-s, 4) + ' ' + numStr(origin.x(), 3) + ' ' +
              numStr(paper.height() - origin.y(), 3) + " cm\n";
}

// Text objects and pending saves are closed first, so the stream's BT/ET and q/Q are balanced. The
// contents object is written before the page object that refers to it.
void Writer::endPage() {
  if (!pageOpen_) return;
  pageOpen_ = false;
  endText();
  while (!saved_.empty()) restore();
  const int contents = newObject();
  startObject(contents);
  writeStream("", QByteArray::fromRawData(content_.data(), qsizetype(content_.size())), true);
  content_.clear();
  const int page = newObject();
  startObject(page);
  write("<</Type /Page /Parent " + std::to_string(pagesObject_) + " 0 R /MediaBox [0 0 " +
        numStr(paper_.width()) + ' ' + numStr(paper_.height()) + "] /Resources " +
        std::to_string(resourcesObject_) + " 0 R /Contents " + std::to_string(contents) +
        " 0 R>>\nendobj\n");
  pages_.push_back(page);
}

// One document font per face, size and horizontal scale. `lastFont_` returns at once for
// consecutive runs of the same font.
Writer::DocFont& Writer::docFont(const QRawFont& raw, Face* face, double size, double hscale) {
  if (lastFont_ && lastFont_->face == face && lastFont_->size == size && lastFont_->hscale == hscale)
    return *lastFont_;
  auto it = fonts_.find({face, size, hscale});
  if (it == fonts_.end()) {
    DocFont& f = fonts_[{face, size, hscale}];
    // Taken after the insertion, so numbers go 1, 2, … in creation order and give the /F names.
    // The object number is reserved now but written in `close`.
    f.number = int(fonts_.size());
    f.object = newObject();
    f.face = face;
    f.raw = raw;
    f.size = size;
    f.hscale = hscale;
    // At least one entry, even for a face that reports no glyphs.
    const size_t n = size_t(std::max(1, face->glyphCount()));
    f.used.assign(n, false);
    f.advance.assign(n, -1.0f);
    // The face's own used set, which `close` fills with the union over all its sizes.
    if (faces_[face].used.empty()) faces_[face].used.assign(n, false);
    it = fonts_.find({face, size, hscale});
  }
  lastFont_ = &it->second;
  return it->second;
}

// The advance in pixels, as Qt measures it for this size and stretch, queried on first use and
// cached. A negative entry means not yet known; an id past the face's glyph count gives 0.
double Writer::DocFont::advanceOf(uint16_t gid) {
  if (gid >= advance.size()) return 0;
  if (advance[gid] < 0) {
    const QList<QPointF> a = raw.advancesForGlyphIndexes(QList<quint32>{gid});
    advance[gid] = a.isEmpty() ? 0.0f : float(a.front().x());
  }
  return advance[gid];
}

// Returns false if the file was never opened, or if any write, the flush or the close failed.
bool Writer::close() {
  if (!file_) return false;
  if (pageOpen_) endPage();

  std::string res = "<</ProcSet [/PDF /Text /ImageB /ImageC]";
  if (!fonts_.empty()) {
    res += " /Font <<";
    for (const auto& [face, f] : fonts_)
      res += " /F" + std::to_string(f.number) + ' ' + std::to_string(f.object) + " 0 R";
    res += ">>";
  }
  if (!images_.empty()) {
    res += " /XObject <<";
    // Images are named /Im plus their object number, matching the name `image` uses in the
    // content.
    for (const auto& [key, obj] : images_) res += " /Im" + std::to_string(obj) + ' ' + std::to_string(obj) + " 0 R";
    res += ">>";
  }
  if (!alphas_.empty()) {
    res += " /ExtGState <<";
    for (const auto& [a, obj] : alphas_) res += " /A" + std::to_string(a) + ' ' + std::to_string(obj) + " 0 R";
    res += ">>";
  }
  res += ">>";

  // Each face once: its glyphs, descriptor and character map, shared by its sizes.
  struct FaceObjects {
    int descriptor, file, toUnicode;
    std::string name;
  };
  std::map<Face*, FaceObjects> faceObjects;
  // The used glyphs of all sizes of a face are merged, so that one subset file serves every size.
  for (auto& [key, f] : fonts_) {
    std::vector<bool>& used = faces_[f.face].used;
    for (size_t g = 0; g < f.used.size() && g < used.size(); ++g) used[g] = used[g] || f.used[g];
  }
  int faceNumber = 0;
  for (auto& [face, df] : faces_) {
    FaceObjects o{newObject(), newObject(), newObject(), {}};
    // A subset's name: six capital letters of its own, then the font's name.
    std::string tag;
    // The face's sequence number in base 26, least significant letter first. Face 0 gives AAAAAA,
    // and face 27 gives BBAAAA.
    for (int i = 0, n = faceNumber++; i < 6; ++i, n /= 26) tag += char('A' + n % 26);
    o.name = tag + '+' + face->postScriptName().toStdString();
    startObject(o.descriptor);
    // CapHeight reuses the ascent, and StemV is a fixed value.
    write("<</Type /FontDescriptor /FontName /" + o.name + " /Flags 4 /FontBBox [" +
          std::to_string(face->bbox[0]) + ' ' + std::to_string(face->bbox[1]) + ' ' +
          std::to_string(face->bbox[2]) + ' ' + std::to_string(face->bbox[3]) + "] /ItalicAngle " +
          (face->italic ? "-12" : "0") + " /Ascent " + std::to_string(face->ascent1000) + " /Descent " +
          std::to_string(face->descent1000) + " /CapHeight " + std::to_string(face->ascent1000) +
          " /StemV 80 /FontFile2 " + std::to_string(o.file) + " 0 R>>\nendobj\n");
    // Unused glyphs are emptied but keep their ids, which is what `/CIDToGIDMap /Identity` relies
    // on.
    const QByteArray ttf = face->fontFile(df.used);
    startObject(o.file);
    // `/Length1` is the uncompressed size of the font file.
    writeStream(" /Length1 " + QByteArray::number(ttf.size()), ttf, true);
    // Each glyph stands for the lowest character the font maps to it.
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Only glyphs that were used and that map to some character get an entry.
    std::vector<std::pair<unsigned, uint32_t>> map;
    for (size_t g = 0; g < df.used.size(); ++g)
      if (df.used[g] && face->charOf(uint32_t(g))) map.emplace_back(unsigned(g), face->charOf(uint32_t(g)));
    // Blocks of at most 100 entries, the limit for one bfchar block. 250 entries give blocks of
    // 100, 100 and 50.
    for (size_t i = 0; i < map.size(); i += 100) {
      const size_t n = std::min<size_t>(100, map.size() - i);
      cmap += std::to_string(n) + " beginbfchar\n";
      for (size_t j = i; j < i + n; ++j) {
        cmap += '<';
        appendHex16(cmap, map[j].first);
        cmap += "> <";
        uint32_t c = map[j].second;
        // Written as a UTF-16 surrogate pair. U+1F600 leaves 0xF600, which gives D83D followed by
        // DE00.
        if (c > 0xFFFF) {
          c -= 0x10000;
          appendHex16(cmap, 0xD800 + (c >> 10));
          appendHex16(cmap, 0xDC00 + (c & 0x3FF));
        } else {
          appendHex16(cmap, c);
        }
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    startObject(o.toUnicode);
    writeStream("", QByteArray::fromStdString(cmap), true);
    faceObjects[face] = o;
  }
  // Each document font is a Type0 font over a CIDFontType2 that shares its face's descriptor, file
  // and ToUnicode map.
  for (auto& [key, f] : fonts_) {
    const FaceObjects& o = faceObjects[f.face];
    const int cid = newObject();
    // Widths in thousandths of the size, from the advances the glyphs were laid out with.
    const double unit = f.size * f.hscale / 100.0 / 1000.0;
    std::string widths = "[";
    // Each stretch of consecutive used glyphs becomes "first [w w …]". Unused glyphs fall to `/DW
    // 0`.
    for (size_t g = 0; g < f.used.size();) {
      if (!f.used[g]) {
        ++g;
        continue;
      }
      widths += std::to_string(g) + " [";
      for (; g < f.used.size() && f.used[g]; ++g) {
        appendNum(widths, unit > 0 ? f.advanceOf(uint16_t(g)) / unit : 0, 3);
        widths += ' ';
      }
      widths += "] ";
    }
    widths += "]";
    startObject(f.object);
    write("<</Type /Font /Subtype /Type0 /BaseFont /" + o.name + " /Encoding /Identity-H /DescendantFonts [" +
          std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(o.toUnicode) + " 0 R>>\nendobj\n");
    startObject(cid);
    write("<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + o.name +
          " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor " +
          std::to_string(o.descriptor) + " 0 R /CIDToGIDMap /Identity /DW 0 /W " + widths + ">>\nendobj\n");
  }

  // Written last, once every font, image and alpha object it names exists.
  startObject(resourcesObject_);
  write(res + "\nendobj\n");
  std::string kids;
  for (int p : pages_) kids += std::to_string(p) + " 0 R ";
  startObject(pagesObject_);
  write("<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + ">>\nendobj\n");
  startObject(catalogObject_);
  write("<</Type /Catalog /Pages " + std::to_string(pagesObject_) + " 0 R>>\nendobj\n");
  startObject(infoObject_);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  write(("<</Title " + utf16Hex(title_) + " /CreationDate (D:" + now.toString("yyyyMMddHHmmss").toLatin1() +
         "Z)>>\nendobj\n")
            .toStdString());

  const long long xref = offset_;
  std::string x = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  for (size_t i = 1; i < offsets_.size(); ++i) {
    char line[24];
    // Each entry is exactly 20 bytes with its " \n" ending, as the table's fixed layout needs.
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", offsets_[i]);
    x += line;
  }
  x += "trailer\n<</Size " + std::to_string(offsets_.size()) + " /Root " + std::to_string(catalogObject_) +
       " 0 R /Info " + std::to_string(infoObject_) + " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  write(x);
  // The file is closed whatever the outcome, and `file_` is cleared so the destructor does not
  // close it again.
  const bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok && closed;
}

// ---------------------------------------------------------------- drawing

void Writer::num(double v) {
  // Two places, a hundredth of a printer pixel, with a separating space.
  appendNum(content_, v);
  content_ += ' ';
}

void Writer::op(const char* s) {
  content_ += s;
  content_ += '\n';
}

// ExtGState objects are written as soon as a new alpha is first needed and are shared by all
// pages. A stroke alpha of 128 becomes /A1128 with /CA 0.502.
void Writer::setAlpha(int fill, int stroke) {
  // Fill alphas are named by the alpha, stroke alphas by 1000 + the alpha.
  auto gs = [&](int key) {
    auto it = alphas_.find(key);
    if (it == alphas_.end()) {
      const int obj = newObject();
      startObject(obj);
      const std::string v = numStr((key % 1000) / 255.0, 3);
      write((key < 1000 ? "<</ca " : "<</CA ") + v + ">>\nendobj\n");
      it = alphas_.emplace(key, obj).first;
    }
    content_ += "/A" + std::to_string(key) + " gs\n";
  };
  // Only an alpha that differs from the mirrored state emits a `gs`.
  if (fill != st_.fillAlpha) gs(fill), st_.fillAlpha = fill;
  if (stroke != st_.strokeAlpha) gs(1000 + stroke), st_.strokeAlpha = stroke;
}

void Writer::setFill(const QColor& c) {
  const QRgb rgb = c.rgba();
  // The colour's alpha goes through the ExtGState; the RGB comparison then ignores it.
  if (qAlpha(rgb) != st_.fillAlpha) setAlpha(qAlpha(rgb), st_.strokeAlpha);
  setColor(rgb, st_.fill, st_.fillSet, " rg\n");
}

void Writer::setStroke(const QColor& c) {
  const QRgb rgb = c.rgba();
  if (qAlpha(rgb) != st_.strokeAlpha) setAlpha(st_.fillAlpha, qAlpha(rgb));
  setColor(rgb, st_.stroke, st_.strokeSet, " RG\n");
}

void Writer::setColor(QRgb rgb, QRgb& current, bool& set, const char* op) {
  // Until a colour is set the page's own is black.
  const bool same = (rgb & 0xFFFFFF) == (set ? current & 0xFFFFFF : 0);
  if (!same) appendRgb(content_, rgb, op);
  current = rgb;
  set = true;
}

// `q` may not stand inside a text object, so the text is closed first. `saved_` mirrors the state
// so that redundant operators can be skipped after `Q`.
void Writer::save() {
  endText();
  content_ += "q\n";
  saved_.push_back(st_);
}

void Writer::restore() {
  // An unmatched restore writes nothing, keeping q/Q balanced.
  if (saved_.empty()) return;
  endText();
  content_ += "Q\n";
  st_ = saved_.back();
  saved_.pop_back();
}

void Writer::clipRect(const QRectF& r) {
  endText();
  num(r.x()), num(r.y()), num(r.width()), num(r.height());
  // Clips to the rectangle without painting it.
  op("re W n");
}

void Writer::path(const QPainterPath& p) {
  for (int i = 0; i < p.elementCount(); ++i) {
    const QPainterPath::Element& e = p.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      num(e.x), num(e.y);
      op("m");
    } else if (e.type == QPainterPath::LineToElement) {
      num(e.x), num(e.y);
      op("l");
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < p.elementCount()) {
      const QPainterPath::Element& b = p.elementAt(i + 1);
      const QPainterPath::Element& c = p.elementAt(i + 2);
      num(e.x), num(e.y), num(b.x), num(b.y), num(c.x), num(c.y);
      op("c");
      i += 2;
    }
  }
}

void Writer::clipPath(const QPainterPath& p) {
  endText();
  if (p.isEmpty()) {
    // An empty clip becomes a zero-area rectangle, so nothing draws until the enclosing restore.
    op("0 0 0 0 re W n");
    return;
  }
  path(p);
  op(p.fillRule() == Qt::OddEvenFill ? "W* n" : "W n");
}

void Writer::transform(const QTransform& t) {
  if (t.isIdentity()) return;
  endText();
  // The matrix part is written at four places; the translation is written in pixels at two.
  appendNum(content_, t.m11(), 4), content_ += ' ';
  appendNum(content_, t.m12(), 4), content_ += ' ';
  appendNum(content_, t.m21(), 4), content_ += ' ';
  appendNum(content_, t.m22(), 4), content_ += ' ';
  num(t.dx()), num(t.dy());
  op("cm");
}

void Writer::fillPath(const QPainterPath& p, const QColor& color) {
  if (p.isEmpty()) return;
  endText();
  // An upright rectangle is written as one: readers snap its edges to pixels
  // as they do for Qt's rectangles.
  if (p.elementCount() == 5) {
    const QRectF b = p.boundingRect();
    bool rect = true;
    for (int i = 0; i < 5 && rect; ++i) {
      const QPainterPath::Element& e = p.elementAt(i);
      rect = (i == 0 ? e.isMoveTo() : e.isLineTo()) && (e.x == b.left() || e.x == b.right()) &&
             (e.y == b.top() || e.y == b.bottom());
    }
    if (rect && p.elementAt(0).x == p.elementAt(4).x && p.elementAt(0).y == p.elementAt(4).y) {
      fillRect(b, color);
      return;
    }
  }
  setFill(color);
  path(p);
  op(p.fillRule() == Qt::OddEvenFill ? "f*" : "f");
}

void Writer::fillRect(const QRectF& r, const QColor& color) {
  endText();
  setFill(color);
  num(r.x()), num(r.y()), num(r.width()), num(r.height());
  op("re f");
}

void Writer::line(const QLineF& l, const QPen& pen) {
  if (pen.style() == Qt::NoPen) return;
  endText();
  setStroke(pen.color());
  const double w = pen.widthF();
  if (w != st_.lineWidth) {
    num(w);
    op("w");
    st_.lineWidth = w;
  }
  // Qt's flat cap and miter join fall through to PDF's 0.
  const int cap = pen.capStyle() == Qt::SquareCap ? 2 : pen.capStyle() == Qt::RoundCap ? 1 : 0;
  if (cap != st_.cap) {
    content_ += std::to_string(cap) + " J\n";
    st_.cap = cap;
  }
  const int join = pen.joinStyle() == Qt::RoundJoin ? 1 : pen.joinStyle() == Qt::BevelJoin ? 2 : 0;
  if (join != st_.join) {
    content_ += std::to_string(join) + " j\n";
    st_.join = join;
  }
  const bool dashed = pen.style() != Qt::SolidLine;
  if (dashed) {
    content_ += '[';
    // Qt's dash lengths are in pen widths, so they are scaled by the width, taking at least 1.
    for (qreal d : pen.dashPattern()) num(d * std::max(1.0, w));
    content_ += "] 0 d\n";
  } else if (st_.dashed) {
    op("[] 0 d");
  }
  st_.dashed = dashed;
  num(l.x1()), num(l.y1());
  content_ += "m ";
  num(l.x2()), num(l.y2());
  op("l S");
}

void Writer::image(const QRectF& target, const QImage& img) {
  if (img.isNull() || target.isEmpty()) return;
  endText();
  // Images are keyed by their cache key, so the same image is written once per document and then
  // only referenced.
  auto it = images_.find(img.cacheKey());
  if (it == images_.end()) {
    const bool alpha = img.hasAlphaChannel();
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
      pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    int smask = 0;
    if (alpha) {
      const QImage a = img.convertToFormat(QImage::Format_ARGB32);
      QByteArray mask;
      mask.reserve(qsizetype(a.width()) * a.height());
      for (int y = 0; y < a.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) mask.append(char(qAlpha(line[x])));
      }
      // The alpha channel becomes a DeviceGray soft mask, written before the image that refers to
      // it.
      smask = newObject();
      startObject(smask);
      writeStream(" /Type /XObject /Subtype /Image /Width " + QByteArray::number(a.width()) + " /Height " +
                      QByteArray::number(a.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                  mask, true);
    }
    const int obj = newObject();
    startObject(obj);
    QByteArray dict = " /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) + " /Height " +
                      QByteArray::number(rgb.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    if (smask) dict += " /SMask " + QByteArray::number(smask) + " 0 R";
    writeStream(dict, pixels, true);
    it = images_.emplace(img.cacheKey(), obj).first;
  }
  // The image's unit square goes to the target. The height is negated and the origin moved to the
  // target's bottom edge, so the image's first row lands at the target's top in this y-down space.
  content_ += "q ";
  num(target.width());
  content_ += "0 0 ";
  num(-target.height());
  num(target.x()), num(target.y() + target.height());
  content_ += "cm /Im" + std::to_string(it->second) + " Do Q\n";
}

void Writer::text(Font& font, const QString& s, double x, double y, const QColor& color) {
  // The source text goes along for ActualText when it is not ASCII.
  glyphs(font, font.shape(s), x, y, color, s);
}

void Writer::endText() {
  if (!inText_) return;
  content_ += "ET\n";
  inText_ = false;
}

namespace {

// Bytes inside a literal string: the delimiters escaped, and line ends too
// (a reader would turn a bare CR into LF).
void appendLiteralBytes(std::string& out, std::initializer_list<char> bytes) {
  // Any other byte, including zero, is written as it is.
  for (const char b : bytes) {
    switch (b) {
      case '(': case ')': case '\\': out += '\\'; out += b; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += b;
    }
  }
}

// An empty text counts as ASCII, so calls that pass no text take the plain path.
bool isAscii(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

void Writer::withText(QStringView text, bool inTextObject, const std::function<void()>& draw) {
  // A marked span may lie inside a text object or around whole ones, but may
  // not cross a text object's bounds.
  if (inTextObject && !inText_) {
    content_ += "BT\n";
    inText_ = true;
  } else if (!inTextObject) {
    endText();
  }
  beginSpan(text);
  draw();
  if (!inTextObject) endText();
  content_ += "EMC\n";
}

bool Writer::glyphsByWord(Font& font, const Glyphs& g, double x, double y, const QColor& color,
                          QStringView text) {
  // Each word carries its own text and spaces stay plain glyphs, so a reader
  // still sees the words of a line apart (a Latin code beside a Thai name is
  // a word of its own). Words are matched to the glyphs at the space glyphs;
  // when they do not match, the caller gives the whole text instead. The
  // spans go between the text's glyph arrays, on the same line.
  if (font.qfont().underline() || font.qfont().strikeOut() || !text.contains(u' ')) return false;
  if (std::any_of(g.runs.begin(), g.runs.end(), [](const Glyphs::Run& r) { return !r.face; })) return false;
  std::vector<QStringView> words;
  for (qsizetype i = 0; i < text.size();) {
    qsizetype j = i;
    while (j < text.size() && text[j] != u' ') ++j;
    if (j > i) words.push_back(text.mid(i, j - i));
    i = j + 1;
  }
  std::vector<Mark> marks;
  size_t w = 0, spaces = 0;
  bool inWord = false;
  for (size_t ri = 0; ri < g.runs.size(); ++ri) {
    const Glyphs::Run& r = g.runs[ri];
    // Each face's space glyph is looked up once. 0 means none, and then no glyph counts as a
    // space, so the space count cannot match.
    auto [at, added] = spaceGlyphs_.try_emplace(r.face, 0);
    if (added) {
      const QList<quint32> sp = r.raw.glyphIndexesForString(QStringLiteral(" "));
      at->second = sp.isEmpty() ? 0 : sp.front();
    }
    const uint32_t spaceGid = at->second;
    for (size_t i = 0; i < r.gids.size(); ++i) {
      const bool space = spaceGid != 0 && r.gids[i] == spaceGid;
      if (space && inWord) {
        marks.push_back({ri, i, {}});  // the word ends before this space
        inWord = false;
      } else if (!space && !inWord) {
        // More glyph words than text words means the words cannot be matched to the glyphs.
        if (w == words.size()) return false;
        marks.push_back({ri, i, {}});
        marks.back().word = words[w++];
        inWord = true;
      }
      spaces += space;
    }
  }
  // A word still open at the end closes after the last glyph of the last run.
  if (inWord) marks.push_back({g.runs.size() - 1, g.runs.back().gids.size(), {}});
  if (w != words.size() || spaces != size_t(std::count(text.begin(), text.end(), u' '))) return false;
  // Plain words need no span: drop their marks (a start and the end after it).
  std::vector<Mark> spans;
  for (size_t k = 0; k < marks.size(); ++k) {
    const bool start = !marks[k].word.isNull();
    if (start && isAscii(marks[k].word)) {
      // Starts and ends alternate, so the mark after a start is always its end. For "AB ทดสอบ",
      // only the Thai word's start and end remain.
      ++k;  // and its end
      continue;
    }
    spans.push_back(marks[k]);
  }
  // Points at a local vector only for the duration of this call.
  marks_ = &spans;
  glyphs(font, g, x, y, color);
  marks_ = nullptr;
  return true;
}

void Writer::putMarks(size_t run, size_t glyph, size_t& next) {
  // Emits every mark sitting at this run and glyph, in order, and moves `next` past them.
  for (; marks_ && next < marks_->size() && (*marks_)[next].run == run && (*marks_)[next].glyph == glyph; ++next) {
    const Mark& m = (*marks_)[next];
    if (m.word.isNull()) {
      content_ += "EMC\n";
      continue;
    }
    beginSpan(m.word);
  }
}

void Writer::beginSpan(QStringView text) {
  // UTF-16 with its byte-order mark, as a literal string (half the bytes of hex).
  content_ += "/Span <</ActualText (\xFE\xFF";
  for (QChar c : text) appendLiteralBytes(content_, {char(c.unicode() >> 8), char(c.unicode() & 0xFF)});
  content_ += ")>> BDC\n";
}

void Writer::glyphs(Font& font, const Glyphs& g, double x, double y, const QColor& color,
                    QStringView text) {
  if (!pageOpen_ || g.runs.empty()) return;
  // Thai glyphs do not map back to their text: the fonts place marks with
  // private-use variants and split sara am in two. The text goes with them,
  // so that copying from a viewer and pdftotext give what was printed. ASCII
  // maps back one to one and needs nothing.
  if (!isAscii(text)) {
    // Drawing stays inside one text object unless it is bold made by stroking
    // (a state of its own) or shapes of faces that are not embedded.
    const bool inTextObject =
        !font.syntheticBold() &&
        std::all_of(g.runs.begin(), g.runs.end(), [](const Glyphs::Run& r) { return !r.face || r.face->trueType(); });
    if (!inTextObject || !glyphsByWord(font, g, x, y, color, text))
      withText(text, inTextObject, [&] { glyphs(font, g, x, y, color); });
    return;
  }
  const bool bold = font.syntheticBold();
  if (bold) {
    save();
    setStroke(color);
    // Render mode 2 fills and then strokes the glyphs; a size of 60 pixels strokes at 2. The save
    // lets the restore undo both `w` and `Tr`.
    num(g.runs.front().size / 30.0);
    op("w 2 Tr");
    st_.lineWidth = -1;  // the page's line width is unknown after this
  }
  setFill(color);
  const double hs = font.stretch() / 100.0;
  const bool skew = font.syntheticItalic();
  // Texts follow each other in one text object; glyph ids go as two-byte strings.
  size_t nextMark = 0;
  for (const Glyphs::Run& r : g.runs) {
    // The run's index, which is what the marks refer to.
    const size_t ri = size_t(&r - g.runs.data());
    if (r.gids.empty() || !r.face) continue;
    if (!r.face->trueType()) {
      // Outlines this writer cannot embed are drawn as shapes: the text looks
      // the same but cannot be copied out of the page.
      endText();
      // Each glyph outline is placed at the text's origin plus the glyph's position.
      for (size_t i = 0; i < r.gids.size(); ++i) {
        QPainterPath gp = r.raw.pathForGlyph(r.gids[i]);
        if (gp.isEmpty()) continue;
        gp.setFillRule(Qt::WindingFill);
        gp.translate(x + r.pos[i].x(), y + r.pos[i].y());
        fillPath(gp, color);
      }
      continue;
    }
    if (!inText_) {
      content_ += "BT\n";
      inText_ = true;
    }
    DocFont& df = docFont(r.raw, r.face, r.size, font.stretch());
    // Tf and Tz are emitted only when the mirrored state differs.
    if (st_.font != &df || st_.fontSize != r.size) {
      content_ += "/F" + std::to_string(df.number) + ' ';
      num(r.size);
      op("Tf");
      st_.font = &df;
      st_.fontSize = r.size;
    }
    if (st_.hscale != font.stretch()) {
      num(font.stretch());
      op("Tz");
      st_.hscale = font.stretch();
    }
    // Pixels one thousandth of the em moves the pen.
    const double unit = r.size * hs / 1000.0;
    // `cur` is where a reader's pen stands after the glyphs written so far, measured from the
    // text's origin. `px` is where Qt placed the next glyph.
    double cur = 0, lineY = 0;
    bool inString = false;
    auto startLine = [&](double px, double py) {
      // Each line placed on its own (pdftotext reads marks placed relative to
      // the line before differently from Qt's pages).
      content_ += skew ? "1 0 0.2 -1 " : "1 0 0 -1 ";
      appendNum(content_, x + px, 3);
      content_ += ' ';
      appendNum(content_, y + py, 3);
      content_ += " Tm [";
      cur = px;
      lineY = py;
    };
    putMarks(ri, 0, nextMark);
    startLine(r.pos[0].x(), r.pos[0].y());
    content_.reserve(content_.size() + 16 * r.gids.size() + 16);
    for (size_t i = 0; i < r.gids.size(); ++i) {
      const double px = r.pos[i].x(), py = r.pos[i].y();
      // Marked content cannot sit inside a TJ array, so the array is closed, the marks are
      // written, and a new array opens.
      if (i > 0 && marks_ && nextMark < marks_->size() && (*marks_)[nextMark].run == ri &&
          (*marks_)[nextMark].glyph == i) {
        // The pen goes on from where the array before it left off.
        content_ += inString ? ")] TJ\n" : "] TJ\n";
        inString = false;
        putMarks(ri, i, nextMark);
        content_ += '[';
      }
      // A glyph off the current baseline, such as a raised mark, starts a new line with its own
      // Tm.
      if (std::abs(py - lineY) > 0.005) {
        content_ += inString ? ")] TJ\n" : "] TJ\n";
        inString = false;
        startLine(px, py);
      } else if (std::abs(cur - px) > 0.002) {  // kerning, marks
        // TJ numbers are thousandths, and a positive number moves the pen back. With cur 100, px
        // 99 and unit 0.04, adj is 25. `cur` then takes the rounded step.
        const double adj = std::round((cur - px) / unit * 100) / 100;
        if (inString) content_ += ')';
        inString = false;
        appendNum(content_, adj);
        cur -= adj * unit;
      }
      if (!inString) content_ += '(';
      inString = true;
      const uint16_t gid = r.gids[i];
      // Two-byte big-endian glyph ids, as Identity-H reads them.
      appendLiteralBytes(content_, {char(gid >> 8), char(gid & 0xFF)});
      if (gid < df.used.size()) {
        df.used[gid] = true;
        const float a = df.advance[gid];
        // The same advance that `close` writes into `W`, so `cur` follows the reader's pen.
        cur += a >= 0 ? double(a) : df.advanceOf(gid);
      }
    }
    content_ += inString ? ")] TJ\n" : "] TJ\n";
    putMarks(ri, r.gids.size(), nextMark);
  }
  // Restored before the lines are drawn, so they are plain fills and not also stroked.
  if (bold) restore();
  if (font.qfont().underline() || font.qfont().strikeOut()) {
    const double lw = std::max(1.0, font.lineWidth());
    // The width is the shaped text's advance width, and the thickness is the font's line width, at
    // least 1 pixel. Strike-out sits a third of the ascent above the baseline.
    if (font.qfont().underline()) fillRect(QRectF(x, y + font.underlinePos() - lw / 2, g.width, lw), color);
    if (font.qfont().strikeOut()) fillRect(QRectF(x, y - font.ascent() / 3 - lw / 2, g.width, lw), color);
  }
}

// ---------------------------------------------------------------- painter

namespace {

class Engine : public QPaintEngine {
 public:
  Engine()
      : QPaintEngine(QPaintEngine::AllFeatures &
                     ~(QPaintEngine::PerspectiveTransform | QPaintEngine::PorterDuff |
                       QPaintEngine::BlendModes | QPaintEngine::RasterOpModes |
                       QPaintEngine::LinearGradientFill | QPaintEngine::RadialGradientFill |
                       QPaintEngine::ConicalGradientFill | QPaintEngine::ObjectBoundingModeGradients)) {}

  bool begin(QPaintDevice* d) override {
    // The device is assumed to be a PaintDevice.
    dev_ = static_cast<PaintDevice*>(d);
    setActive(true);
    return true;
  }
  bool end() override {
    setActive(false);
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& s) override {
    const DirtyFlags f = s.state();
    if (f & DirtyPen) pen_ = s.pen();
    if (f & DirtyBrush) brush_ = s.brush();
    if (f & DirtyTransform) t_ = s.transform();
    if (f & DirtyClipEnabled) clipOn_ = s.isClipEnabled();
    if (f & (DirtyClipPath | DirtyClipRegion)) {
      QPainterPath p;
      if (f & DirtyClipPath) p = s.clipPath();
      else p.addRegion(s.clipRegion());
      // The clip is mapped through the painter's transform into device pixels, because `enter`
      // sets it before applying the transform. A transform that changed in the same update is
      // already in `t_`.
      p = t_.map(p);
      if (s.clipOperation() == Qt::NoClip) {
        hasClip_ = false;
      } else if (s.clipOperation() == Qt::IntersectClip && hasClip_) {
        clip_ = clip_.intersected(p);
      } else {
        clip_ = p;
        hasClip_ = true;
        clipOn_ = true;
      }
    }
  }

  void drawPath(const QPainterPath& p) override {
    Writer& w = dev_->writer();
    enter();
    if (brush_.style() != Qt::NoBrush) fill(p);
    if (pen_.style() != Qt::NoPen) {
      // The pen is drawn as the filled outline of its stroke, so the stroker's caps, joins and
      // dashes come out as shapes.
      QPainterPathStroker stroker(pen_);
      double width = pen_.widthF();
      if (pen_.isCosmetic()) {
        // A cosmetic pen is as wide in device pixels whatever the transform.
        const double scale = std::sqrt(std::abs(t_.determinant()));
        width = (width > 0 ? width : 1) / (scale > 0 ? scale : 1);
      }
      stroker.setWidth(width);
      QPainterPath s = stroker.createStroke(p);
      s.setFillRule(Qt::WindingFill);
      w.fillPath(s, pen_.color());
    }
    // Pairs with the save in `enter`.
    w.restore();
  }

  void drawPolygon(const QPointF* pts, int n, PolygonDrawMode mode) override {
    if (n < 2) return;
    QPainterPath p;
    p.moveTo(pts[0]);
    for (int i = 1; i < n; ++i) p.lineTo(pts[i]);
    if (mode != PolylineMode) p.closeSubpath();
    p.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    // A polyline is stroked only, never filled.
    if (mode == PolylineMode) {
      const QBrush keep = brush_;
      brush_ = Qt::NoBrush;
      drawPath(p);
      brush_ = keep;
    } else {
      drawPath(p);
    }
  }

  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }

  void drawImage(const QRectF& r, const QImage& img, const QRectF& sr, Qt::ImageConversionFlags) override {
    Writer& w = dev_->writer();
    enter();
    const QRect src = sr.toAlignedRect();
    // The source rectangle is copied out only when it is not the whole image.
    w.image(r, src == img.rect() ? img : img.copy(src));
    w.restore();
  }

  void drawTextItem(const QPointF& p, const QTextItem& ti) override {
    Writer& w = dev_->writer();
    enter();
    // Fonts are sized at the device's vertical dpi; the text is drawn in the pen's colour.
    Font& f = Font::of(ti.font(), dev_->logicalDpiY());
    w.text(f, ti.text(), p.x(), p.y(), pen_.color());
    w.restore();
  }

 private:
  // Every drawing is made in a saved state of its own: the clip in device
  // pixels, then the painter's transform.
  void enter() {
    Writer& w = dev_->writer();
    w.save();
    if (clipOn_ && hasClip_) w.clipPath(clip_);
    w.transform(t_);
  }

  void fill(const QPainterPath& p) {
    Writer& w = dev_->writer();
    const Qt::BrushStyle style = brush_.style();
    // Solid, dense, gradient and texture brushes are all filled with the brush's plain colour.
    if (style == Qt::SolidPattern || style >= Qt::LinearGradientPattern ||
        (style >= Qt::Dense1Pattern && style <= Qt::Dense7Pattern)) {
      w.fillPath(p, brush_.color());
      return;
    }
    // Hatches: lines of the brush's colour about a twelfth of an inch apart,
    // cut to the shape.
    const double dpi = dev_->logicalDpiY();
    const double scale = std::sqrt(std::abs(t_.determinant()));
    // A twelfth of an inch between lines and a line width of a ninety-sixth of an inch (at least
    // one pixel), both in user units. At 600 dpi without scaling, that is 50 and 6.25.
    const double step = dpi / 12.0 / (scale > 0 ? scale : 1), lw = std::max(1.0, dpi / 96.0) / (scale > 0 ? scale : 1);
    w.save();
    w.clipPath(p);
    const QRectF b = p.boundingRect();
    QPen pen(brush_.color(), lw);
    // Lines run along (dx, dy) through points spaced `step` apart across them. Reaching `span`
    // (width plus height) each way covers the box at any angle.
    auto hatch = [&](double dx, double dy) {  // lines along (dx, dy) through the box
      const double span = b.width() + b.height();
      for (double k = -span; k <= span; k += step) {
        const QPointF c = b.center() + QPointF(-dy, dx) * k;
        w.line(QLineF(c - QPointF(dx, dy) * span, c + QPointF(dx, dy) * span), pen);
      }
    };
    if (style == Qt::HorPattern || style == Qt::CrossPattern) hatch(1, 0);
    if (style == Qt::VerPattern || style == Qt::CrossPattern) hatch(0, 1);
    if (style == Qt::FDiagPattern || style == Qt::DiagCrossPattern) hatch(M_SQRT1_2, M_SQRT1_2);
    if (style == Qt::BDiagPattern || style == Qt::DiagCrossPattern) hatch(M_SQRT1_2, -M_SQRT1_2);
    w.restore();
  }

  PaintDevice* dev_ = nullptr;
  QPen pen_;
  QBrush brush_;
  QTransform t_;
  QPainterPath clip_;
  bool hasClip_ = false, clipOn_ = false;
};

}  // namespace

PaintDevice::PaintDevice(Writer& w, QSize pixels, int dpi)
    : w_(w), size_(pixels), dpi_(dpi), engine_(std::make_unique<Engine>()) {}

PaintDevice::~PaintDevice() = default;

QPaintEngine* PaintDevice::paintEngine() const { return engine_.get(); }

// Millimetres are truncated: 4960 pixels at 600 dpi give 209.
int PaintDevice::metric(PaintDeviceMetric m) const {
  switch (m) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    case PdmWidthMM: return int(size_.width() * 25.4 / dpi_);
    case PdmHeightMM: return int(size_.height() * 25.4 / dpi_);
    case PdmNumColors: return 1 << 24;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmDevicePixelRatio: return 1;
    // With a ratio of 1, the scaled ratio is the scale factor itself.
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
  }
}

}  // namespace kit::pdf
