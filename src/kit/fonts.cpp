/*
 * Builds the application's fonts and pens from settings held in public variables, and maps Windows
 * face names onto installed faces. mapFace resolves a name through a fixed table of candidate
 * faces, then the name itself, then a default Thai face; installFontSubstitutions registers that
 * same mapping with Qt. makeFont turns a face and a Windows width/height pair into a pixel-sized,
 * stretched QFont. buildFontsAndPens fills the six fonts and three pens that appFont and appPen
 * hand out, so values read before it runs are the initial ones.
 */
#include "kit/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/value.h"

namespace kit {

namespace {

// One table row: a Windows face and up to three replacement faces, tried in order.
struct Substitute {
  const char* windowsFace;
  const char* candidates[3];  // first installed one wins
};

// The UPC faces are Thai faces of Windows; Debian's fonts-thai-tlwg has look-alikes.
const Substitute kSubstitutes[] = {
    {"MS Sans Serif", {"Loma", "Waree", "DejaVu Sans"}},
    {"Microsoft Sans Serif", {"Loma", "Waree", "DejaVu Sans"}},
    {"Tahoma", {"Loma", "Waree", "DejaVu Sans"}},
    {"EucrosiaUPC", {"Norasi", "Kinnari", "Loma"}},
    {"AngsanaUPC", {"Norasi", "Kinnari", "Loma"}},
    {"Angsana New", {"Norasi", "Kinnari", "Loma"}},
    {"BrowalliaUPC", {"Loma", "Waree", "Norasi"}},
    {"CordiaUPC", {"Loma", "Waree", "Norasi"}},
    {"LilyUPC", {"Garuda", "Purisa", "Loma"}},
    {"FreesiaUPC", {"Garuda", "Loma", "Norasi"}},
    {"IrisUPC", {"Garuda", "Loma", "Norasi"}},
    {"JasmineUPC", {"Garuda", "Loma", "Norasi"}},
    {"KodchiangUPC", {"Kinnari", "Norasi", "Loma"}},
    {"DilleniaUPC", {"Kinnari", "Norasi", "Loma"}},
    {"Courier New", {"Tlwg Typo", "Tlwg Mono", "DejaVu Sans Mono"}},
    {"Courier", {"Tlwg Typo", "Tlwg Mono", "DejaVu Sans Mono"}},
    {"Arial", {"Loma", "Waree", "DejaVu Sans"}},
    {"Times New Roman", {"Norasi", "Kinnari", "DejaVu Serif"}},
};

// Slots for fonts 1 to 6 and pens 1 to 3, indexed n - 1; they are rebuilt in place by
// buildFontsAndPens.
std::array<QFont, 6> gFonts;
std::array<QPen, 3> gPens = {QPen(Qt::black, 1), QPen(Qt::black, 1), QPen(Qt::black, 1)};

// A variable that holds a number as text (the settings) or as a number.
double numberVar(const std::string& name, double dflt) {
  // A missing variable gives the default; a text value is parsed by xb::readNumber.
  const xb::Value* v = xb::publics().find(name);
  if (!v) return dflt;
  return v->isNumber() ? v->num() : xb::readNumber(v->str());
}

bool installed(const QString& face) {
  // The family list is read once, on the first call, so a face installed later in the run is not
  // seen.
  static const QStringList families = QFontDatabase::families();
  return families.contains(face, Qt::CaseInsensitive);
}

// Used whenever neither the table nor the face itself gives an installed font; it ends at a fixed
// name without checking whether that face is installed.
QString defaultThaiFace() {
  for (const char* f : {"Loma", "Waree", "Norasi", "Garuda"})
    if (installed(f)) return f;
  return QStringLiteral("DejaVu Sans");
}

}  // namespace

QString mapFace(const QString& windowsFace) {
  // Matching is on the trimmed name and ignores letter case, so " tahoma" finds the Tahoma row.
  const QString face = windowsFace.trimmed();
  for (const auto& s : kSubstitutes) {
    if (face.compare(QLatin1String(s.windowsFace), Qt::CaseInsensitive) == 0) {
      for (const char* c : s.candidates)
        if (installed(c)) return c;
      // A listed Windows face whose candidates are all missing goes to the default rather than on
      // to the check of the face itself.
      return defaultThaiFace();
    }
  }
  if (!face.isEmpty() && installed(face)) return face;
  return defaultThaiFace();
}

void installFontSubstitutions() {
  for (const auto& s : kSubstitutes) {
    const QString target = mapFace(s.windowsFace);
    QFont::insertSubstitution(s.windowsFace, target);
  }
}

// Width of one field character: the larger of the two average glyph advances, rounded up and never
// below 1. For example, averages of 6.2 and 7.4 pixels give ceil(7.4) = 8.
int charWidth(const QFont& f) {
  static const QString latin = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  static const QString thai = QString::fromUtf8("กขคงจฉชซญดตถทนบปผพฟมยรลวสหอฮ");
  const QFontMetricsF fm(f);
  const double w = std::max(fm.horizontalAdvance(latin) / latin.size(),
                            fm.horizontalAdvance(thai) / thai.size());
  return std::max(1, int(std::ceil(w)));
}

QFont makeFont(const QString& face, int width, int height, bool bold) {
  QFont f(mapFace(face));
  f.setBold(bold);
  // Only the size is taken from the height's magnitude; its sign later chooses between em and cell
  // height.
  int h = std::abs(height);
  if (h == 0) h = 13;  // the mapper's default size when none is asked for
  f.setPixelSize(h);
  if (height > 0) {
    // A positive height is the cell height: shrink the em so ascent + descent fit it.
    QFontMetricsF fm(f);
    if (fm.height() > 0) {
      // Scales the em by h over the measured cell height. For example, h = 20 with a 23-pixel cell
      // gives lround(400 / 23) = 17 pixels.
      int em = int(std::lround(h * h / fm.height()));
      f.setPixelSize(std::max(1, em));
    }
  }
  if (width > 0) {
    QFontMetricsF fm(f);
    double avg = fm.averageCharWidth();
    // The stretch is the requested width as a percentage of the face's average width, kept within
    // Qt's 1..4000. For example, width 8 over an average of 10 gives 80.
    if (avg > 0) f.setStretch(std::clamp(int(std::lround(100.0 * width / avg)), 1, 4000));
  }
  return f;
}

void buildFontsAndPens() {
  for (int n = 1; n <= 6; ++n) {
    const std::string i = std::to_string(n);
    const xb::Value* face = xb::publics().find("cFont" + i);
    // A face variable that is missing or not text gives an empty name, which mapFace turns into
    // the default face.
    std::string name = face && face->isText() ? xb::toUtf8(xb::alltrim(face->str())) : "";
    gFonts[size_t(n - 1)] = makeFont(QString::fromStdString(name), int(numberVar("cWidth" + i, 0)),
                                     int(numberVar("cHeight" + i, 0)), n == 2 || n == 3);
  }
  // A pen width variable defaults to 1, and a negative value is raised to 0.
  for (int n = 1; n <= 3; ++n)
    gPens[size_t(n - 1)] = QPen(QBrush(Qt::black), std::max(0, int(numberVar("cPen" + std::to_string(n), 1))),
                                Qt::SolidLine);
}

QFont appFont(int n) {
  // Numbers outside 1..6 throw std::out_of_range rather than reading outside the array.
  if (n < 1 || n > 6) throw std::out_of_range("font number " + std::to_string(n));
  return gFonts[size_t(n - 1)];
}

QPen appPen(int n) {
  if (n < 1 || n > 3) throw std::out_of_range("pen number " + std::to_string(n));
  return gPens[size_t(n - 1)];
}

}  // namespace kit
