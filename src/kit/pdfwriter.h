#pragma once
// A PDF file written page by page: pages are drawn in printer pixels (y down
// from the top-left corner of the printable area) and written when they end,
// so a document of any length holds one page's content at a time. Fonts are
// embedded as TrueType (the glyphs used) with their character map, images as
// deflated pictures; everything else is the page's own drawing operators.
//
// PaintDevice puts a QPainter over the same page, for drawings that come as
// painter calls (Windows metafiles).
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPen>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QTransform>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class QPainterPath;

namespace kit::pdf {

class Face;
class Font;
struct Glyphs;

class Writer {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Creates the file; false when it cannot be written.
  bool open(const QString& path, const QString& title);
  // A page of `paper` points; printer pixels are `dpi` to the inch and start
  // `origin` points from the sheet's top-left corner.
  void beginPage(QSizeF paper, QPointF origin, double dpi);
  void endPage();
  // Writes what is left (fonts, the page list) and closes the file; false when
  // anything could not be written.
  bool close();
  bool isOpen() const { return file_ != nullptr; }

  // Text whose baseline starts at (x, y).
  void text(Font& font, const QString& s, double x, double y, const QColor& color);
  // `text` is what the glyphs show, for copying the text out of the page.
  void glyphs(Font& font, const Glyphs& g, double x, double y, const QColor& color, QStringView text = {});
  void line(const QLineF& l, const QPen& pen);
  void fillRect(const QRectF& r, const QColor& color);
  void image(const QRectF& target, const QImage& img);
  void fillPath(const QPainterPath& path, const QColor& color);
  // Saved state: clipping and transforms end with restore().
  void save();
  void restore();
  void clipRect(const QRectF& r);
  void clipPath(const QPainterPath& path);
  void transform(const QTransform& t);

 private:
  // A face is embedded once; each size of it (with its stretch) is a font of
  // its own whose widths are the advances Qt lays the glyphs out with, so a
  // text needs no positioning but its kerning and marks.
  struct DocFace {
    std::vector<bool> used;
  };
  struct DocFont {
    int number = 0;     // /F<number>
    int object = 0;     // the Type0 font object
    Face* face = nullptr;
    QRawFont raw;
    double size = 0, hscale = 100;
    std::vector<bool> used;
    std::vector<float> advance;  // pixels per glyph; negative: not measured yet
    double advanceOf(uint16_t gid);
  };
  struct State {  // what the page's graphics state holds, to write only changes
    QRgb fill = 0xFF000000, stroke = 0xFF000000;
    bool fillSet = false, strokeSet = false;
    const DocFont* font = nullptr;
    double fontSize = -1, hscale = 100;
    double lineWidth = 1;
    int cap = 0, join = 0;
    bool dashed = false;
    int fillAlpha = 255, strokeAlpha = 255;
  };

  int newObject();
  void startObject(int n);
  void write(const char* data, size_t n);
  void write(const std::string& s) { write(s.data(), s.size()); }
  void writeStream(const QByteArray& dict, const QByteArray& data, bool compress);
  DocFont& docFont(const QRawFont& raw, Face* face, double size, double hscale);
  void setFill(const QColor& c);
  void setStroke(const QColor& c);
  // Writes the fill or stroke colour `op` sets unless the page has it already.
  void setColor(QRgb rgb, QRgb& current, bool& set, const char* op);
  void setAlpha(int fill, int stroke);
  void num(double v);
  void op(const char* s);
  void path(const QPainterPath& p);
  void endText();  // closes the open text object
  // Draws inside a marked span that gives `text` as what the glyphs show;
  // inTextObject when `draw` only shows glyphs (it ends no text object).
  void withText(QStringView text, bool inTextObject, const std::function<void()>& draw);
  bool glyphsByWord(Font& font, const Glyphs& g, double x, double y, const QColor& color, QStringView text);
  // A span's start (with its word) or end, before glyph `glyph` of run `run`.
  struct Mark {
    size_t run = 0, glyph = 0;
    QStringView word;  // null for an end
  };
  void putMarks(size_t run, size_t glyph, size_t& next);
  void beginSpan(QStringView text);  // a marked span giving the text of what follows

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  long long offset_ = 0;
  std::vector<long long> offsets_;  // per object number, 0 unused
  std::vector<int> pages_;          // page objects
  int pagesObject_ = 0, resourcesObject_ = 0, catalogObject_ = 0, infoObject_ = 0;
  std::map<Face*, DocFace> faces_;
  std::map<std::tuple<Face*, double, double>, DocFont> fonts_;
  DocFont* lastFont_ = nullptr;
  std::map<qint64, int> images_;    // picture key -> XObject number
  std::map<int, int> alphas_;       // alpha -> ExtGState object
  std::map<Face*, uint32_t> spaceGlyphs_;  // a face's glyph for a space (0: none)
  std::string content_;             // the open page
  std::vector<char> zbuf_;          // deflated streams
  bool pageOpen_ = false;
  QSizeF paper_;
  QPointF origin_;
  double dpi_ = 600;
  State st_;
  bool inText_ = false;  // a text object is open
  std::vector<State> saved_;
  const std::vector<Mark>* marks_ = nullptr;  // spans to put between the glyphs being drawn
  QString title_;
};

// A paint device whose painter draws onto the writer's open page.
class PaintDevice : public QPaintDevice {
 public:
  PaintDevice(Writer& w, QSize pixels, int dpi);
  ~PaintDevice() override;
  QPaintEngine* paintEngine() const override;
  Writer& writer() { return w_; }

 protected:
  int metric(PaintDeviceMetric m) const override;

 private:
  Writer& w_;
  QSize size_;
  int dpi_;
  std::unique_ptr<QPaintEngine> engine_;
};

}  // namespace kit::pdf
