#pragma once
// Reading back the PDF files the printer object writes: text (pdftotext), page
// count and size (pdfinfo), word boxes (pdftotext -bbox) and page pictures
// (pdftoppm). Thai of pages Qt draws (a printer's PDF) comes out of pdftotext
// garbled, so such text is compared normalised.
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdftest {

inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// Text of one page (1-based) or of all pages (0), in reading order.
inline QString text(const std::string& pdf, int page = 0) {
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return QString::fromUtf8(run("pdftotext -layout" + range + " " + quote(pdf) + " - 2>/dev/null"));
}

inline int pages(const std::string& pdf) {
  QString info = QString::fromUtf8(run("pdfinfo " + quote(pdf) + " 2>/dev/null"));
  auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page size in points (first page, or `page`).
inline QSizeF pageSize(const std::string& pdf, int page = 1) {
  QString info = QString::fromUtf8(run("pdfinfo -f " + std::to_string(page) + " -l " +
                                       std::to_string(page) + " " + quote(pdf) + " 2>/dev/null"));
  auto m = QRegularExpression(R"(Page\s+\d*\s*size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;  // points from the top-left of the page
  int page;
};

inline std::vector<Word> words(const std::string& pdf) {
  QString html = QString::fromUtf8(run("pdftotext -bbox " + quote(pdf) + " - 2>/dev/null"));
  std::vector<Word> out;
  int page = 0;
  static const QRegularExpression re(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = re.globalMatch(html); it.hasNext();) {
    auto m = it.next();
    if (m.captured(0).startsWith("<page")) {
      ++page;
      continue;
    }
    out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                   m.captured(3).toDouble(), m.captured(4).toDouble(), page});
  }
  return out;
}

inline const Word* find(const std::vector<Word>& ws, const QString& t, int page = 0) {
  for (const auto& w : ws)
    if (w.text == t && (page == 0 || w.page == page)) return &w;
  return nullptr;
}

// Thai as pdftotext gives it, brought back to comparable form: private-use
// glyph variants mapped to the standard marks, white space dropped, sara am
// rejoined, NFC.
inline QString normThai(const QString& s) {
  static const char16_t pua[][2] = {
      {0xF700, 0x0E10}, {0xF701, 0x0E34}, {0xF702, 0x0E35}, {0xF703, 0x0E36}, {0xF704, 0x0E37},
      {0xF705, 0x0E48}, {0xF706, 0x0E49}, {0xF707, 0x0E4A}, {0xF708, 0x0E4B}, {0xF709, 0x0E4C},
      {0xF70A, 0x0E48}, {0xF70B, 0x0E49}, {0xF70C, 0x0E4A}, {0xF70D, 0x0E4B}, {0xF70E, 0x0E4C},
      {0xF70F, 0x0E0D}, {0xF710, 0x0E31}, {0xF711, 0x0E4D}, {0xF712, 0x0E47}, {0xF713, 0x0E48},
      {0xF714, 0x0E49}, {0xF715, 0x0E4A}, {0xF716, 0x0E4B}, {0xF717, 0x0E4C}, {0xF718, 0x0E38},
      {0xF719, 0x0E39}, {0xF71A, 0x0E3A}};
  QString out;
  for (QChar c : s) {
    if (c.isSpace()) continue;
    char16_t u = c.unicode();
    if (u >= 0xF700 && u <= 0xF71A) u = pua[u - 0xF700][1];
    out += QChar(u);
  }
  // nikhahit (+ tone mark) + sara aa -> tone mark + sara am
  static const QRegularExpression am(QString::fromUtf8("\u0E4D([\u0E48-\u0E4B]?)\u0E32"));
  out.replace(am, QString::fromUtf8("\\1\u0E33"));
  return out.normalized(QString::NormalizationForm_C);
}

// With KALMO_KEEP_PDF set to a folder, keeps a copy of the PDF there under
// `name`, for looking at the pages by eye.
inline void keep(const std::string& pdf, const std::string& name) {
  if (const char* dir = std::getenv("KALMO_KEEP_PDF"))
    run("cp " + quote(pdf) + " " + quote(std::string(dir) + "/" + name));
}

// Page `page` (1-based) as a picture at `dpi`.
inline QImage picture(const std::string& pdf, const std::string& pngBase, int page, int dpi) {
  run("pdftoppm -png -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
      std::to_string(page) + " -singlefile " + quote(pdf) + " " + quote(pngBase));
  return QImage(QString::fromStdString(pngBase + ".png"));
}

// The box around the dark pixels (grey below 128) of a page picture, within
// rows y0 to y1 (the whole page by default).
inline QRect inkBox(const QImage& img, int y0 = 0, int y1 = INT_MAX) {
  QRect box;
  for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

// The thickness in pixels of each horizontal rule of a page picture: runs of
// rows whose dark pixels (grey below 128) span at least `minRun` pixels in a
// row without a break, top to bottom.
inline std::vector<int> ruleThicknesses(const QImage& img, int minRun) {
  std::vector<int> out;
  int rows = 0;
  for (int y = 0; y <= img.height(); ++y) {
    bool rule = false;
    if (y < img.height()) {
      int run = 0;
      for (int x = 0; x < img.width() && !rule; ++x) {
        run = qGray(img.pixel(x, y)) < 128 ? run + 1 : 0;
        rule = run >= minRun;
      }
    }
    if (rule) {
      ++rows;
    } else if (rows > 0) {
      out.push_back(rows);
      rows = 0;
    }
  }
  return out;
}

}  // namespace pdftest
