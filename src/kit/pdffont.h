#pragma once
// Fonts as the PDF writer sees them: a face (one TrueType font file, embedded
// once per document) and a sized font (a QFont at a resolution) that measures
// and shapes text into glyph ids and positions.
//
// Shaping goes through Qt's text layout, so glyphs, positions and widths are
// exactly what a QPainter would draw; shaped texts are kept per font, and the
// texts reports are mostly made of (digits, dates, times, plain Latin) take a
// fast path: the font's own glyphs and advances plus the pair kerning Qt
// applies, learnt from Qt one pair at a time.
#include <QByteArray>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kit::pdf {

class Face {
 public:
  // The face of a raw font: one object per font file for the whole process.
  static Face* of(const QRawFont& raw);

  const QRawFont& raw() const { return raw_; }
  double unitsPerEm() const { return upm_; }
  // The lowest character the font maps to a glyph; 0 when none does.
  uint32_t charOf(uint32_t gid) const;
  int glyphCount() const { return numGlyphs_; }
  QString postScriptName() const { return psName_; }
  // TrueType outlines, which are embedded; a face without them (PostScript
  // outlines) has its glyphs drawn as shapes instead.
  bool trueType() const { return trueType_; }
  // The font's outline, metrics and naming tables as one TrueType
  // file, keeping only the outlines of the glyphs marked in `used` (the others
  // are left empty, so glyph ids stay as they are).
  QByteArray fontFile(const std::vector<bool>& used) const;
  // Font bounding box, ascent and descent in thousandths of the em.
  int bbox[4] = {0, 0, 1000, 1000};
  int ascent1000 = 800, descent1000 = -200;
  bool italic = false;

 private:
  explicit Face(const QRawFont& raw);
  QRawFont raw_;
  double upm_ = 1000;
  int numGlyphs_ = 0;
  std::vector<uint32_t> reverse_;   // glyph -> lowest character
  QString psName_;
  bool trueType_ = true;
};

// A shaped text: runs of glyphs of one face, positions relative to the start
// of the text on its baseline (y grows downwards).
struct Glyphs {
  struct Run {
    Face* face = nullptr;
    double size = 0;  // pixel size of the face
    QRawFont raw;     // the face at that size (and the font's stretch), as Qt measures it
    std::vector<uint16_t> gids;
    std::vector<QPointF> pos;
  };
  double width = 0;
  std::vector<Run> runs;
};

// True when every glyph of a text at (x, baseline) is surely inside `r`: the
// faces' bounding boxes above and below the baseline, and a quarter of the
// size beyond either end of the advances.
bool inside(const Glyphs& g, double x, double baseline, const QRectF& r);

class Font {
 public:
  // The font for a QFont laid out at `dpi` dots per inch (the resolution only
  // matters to fonts sized in points). Process-wide; fonts are few.
  static Font& of(const QFont& font, int dpi);

  const QFont& qfont() const { return font_; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }
  double lineSpacing() const { return lineSpacing_; }
  double averageCharWidth() const { return avgCharWidth_; }
  double underlinePos() const { return underlinePos_; }
  double lineWidth() const { return lineWidth_; }
  // Horizontal scaling of the glyphs in percent (the font's stretch).
  double stretch() const { return stretch_; }
  bool syntheticBold() const { return synthBold_; }
  bool syntheticItalic() const { return synthItalic_; }

  double width(const QString& text);
  // The glyphs of a text; the result lives until the next call.
  const Glyphs& shape(const QString& text);

 private:
  Font(const QFont& font, int dpi);
  bool fast(const QString& text, Glyphs& out);
  // Kerning of an ASCII pair (characters 0x20..0x7E less 0x20) in a text with
  // Latin letters or without (digits and signs alone are shaped as a script
  // of their own, and fonts kern them differently); +inf: not a plain pair.
  double kern(int a, int b, bool latin);
  void layout(const QString& text, Glyphs& out) const;

  QFont font_;
  int dpi_;
  double ascent_ = 0, descent_ = 0, lineSpacing_ = 0, avgCharWidth_ = 0;
  double underlinePos_ = 0, lineWidth_ = 1;
  double stretch_ = 100;
  bool synthBold_ = false, synthItalic_ = false;
  // Fast path: ASCII glyphs and advances in pixels, pair kerning learnt lazily.
  Face* face_ = nullptr;
  double size_ = 0;
  QRawFont raw_;
  uint16_t asciiGid_[95] = {};
  double asciiAdv_[95] = {};
  std::vector<float> kern_;  // 2 x 95 x 95; NaN unknown, +inf not a plain pair
  std::unordered_map<QString, Glyphs> cache_;
  Glyphs scratch_;
};

}  // namespace kit::pdf
