#pragma once
// Fonts from the settings' face/width/height triples, as the Windows font mapper
// reads them, on the Thai fonts that Debian installs.
#include <QFont>
#include <QPen>
#include <QString>

namespace kit {

// The installed face used for a Windows face name ("MS Sans Serif" -> Loma,
// "EucrosiaUPC" -> Norasi, "LilyUPC" -> Garuda, ...). A face that is installed
// is returned unchanged; an unknown missing face maps to the default Thai face.
QString mapFace(const QString& windowsFace);

// Registers the substitutions with Qt so that a QFont built from a Windows face
// name anywhere finds a Thai-capable font. Call once after QApplication exists.
void installFontSubstitutions();

// A font from a face and the Windows width/height in device pixels of the target
// (screen or printer). A negative height is the character (em) height; a positive
// one is the cell height (ascent + descent). Width 0 keeps the face's own width;
// otherwise the average character width is stretched to it.
QFont makeFont(const QString& face, int width, int height, bool bold = false);

// The room one character of an entry field or a browse column takes in a
// font: the wider of an average Latin letter or digit and an average Thai
// consonant, measured on the glyphs themselves (the average width a face
// declares is smaller than its letters and digits). Thai vowels and tone marks are
// characters of a field's width that take no room, so n of this hold n
// characters of either script.
int charWidth(const QFont& f);

// The application-wide font objects oFont1 to oFont6 (fonts 2 and 3 bold) and
// the solid black pens oPen1 to oPen3, built from the variables cFont1..6,
// cWidth1..6, cHeight1..6 and cPen1..3 as they stand when this is called (the
// program calls it once the user has logged in).
void buildFontsAndPens();
// oFont1..oFont6 (n from 1 to 6); before buildFontsAndPens, a default font.
QFont appFont(int n);
// oPen1..oPen3 (n from 1 to 3); before buildFontsAndPens, a one-pixel pen.
QPen appPen(int n);

}  // namespace kit
