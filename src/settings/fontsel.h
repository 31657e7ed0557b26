#pragma once
// The choice of the six print fonts: report fonts 1 to 3 (data, group lines,
// headings) and ticket fonts 4 to 6.
#include <string>

namespace settings {

// FONTSEL: refused (with the message) without the system settings right;
// otherwise the font dialog started on font n (1..6): its face, its width and
// its height divided by nFontRatio. The dialog shows and takes points: report
// fonts (1-3) are counted in screen pixels, ticket fonts (4-6) in pixels of
// the current printer's resolution, and converted with it. A chosen font replaces cFont<n>,
// cWidth<n> and cHeight<n>; its height is stored as a character height
// (negative) multiplied by the ratio. CHKFONT then raises heights that are too
// small, and all eighteen [Font] keys Font1..6, Width1..6, Height1..6 are
// written to the settings file `varFile`, also after a cancel. The printing
// code builds its fonts from these variables, so the next ticket or report
// uses the choice.
void FONTSEL(int n);

// The stored height text for a chosen height and the ratio: |height| times
// -ratio, with as many decimals as the ratio has ("-16"; 16 at 1.5: "-24.0").
std::string storedFontHeight(int chosenHeight, double ratio);

}  // namespace settings
