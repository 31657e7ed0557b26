#include "settings/fontsel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "config/tini.h"
#include "kit/printer.h"
#include "kit/prompts.h"
#include "settings/rights.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace settings {

namespace {

std::string var(const char* stem, int n) { return stem + std::to_string(n); }

// The ratio as its user reads it: the settings file's number (1 to 2).
double fontRatio() {
  const double r = xb::publics().number("nFontRatio");
  return r >= 1 ? r : 1;
}

}  // namespace

std::string storedFontHeight(int chosenHeight, double ratio) {
  const std::string r = xb::shortestNumber(ratio);
  const size_t point = r.find('.');
  const int decimals = point == std::string::npos ? 0 : int(r.size() - point - 1);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::abs(chosenHeight) * -ratio);
  return buf;
}

void FONTSEL(int n) {
  if (n < 1 || n > 6) return;
  if (!users::refuseUnless(kSettingsRight)) return;
  xb::Publics& p = xb::publics();
  const double ratio = fontRatio();
  kit::FontDesc start;
  start.face = xb::toUtf8(xb::alltrim(p.text(var("cFont", n))));
  start.height = int(std::lround(xb::readNumber(p.text(var("cHeight", n))) / ratio));
  start.width = int(std::lround(xb::readNumber(p.text(var("cWidth", n)))));
  // Report fonts are sized in screen pixels; ticket fonts print in the
  // printer's pixels, so the dialog converts its points with that resolution.
  if (n >= 4) start.dpi = kit::currentPrinterResolution();
  const kit::FontDesc chosen = kit::ChooseFont(start);
  if (chosen.height != 0) {
    p.setText(var("cHeight", n), storedFontHeight(chosen.height, ratio));
    p.setText(var("cWidth", n), xb::shortestNumber(std::abs(chosen.width)));
    p.setText(var("cFont", n), xb::fromUtf8(chosen.face));
  }
  config::CHKFONT();
  // All eighteen keys, whichever font changed: a failed write leaves the
  // variables in force for this run and is not reported.
  config::TIni ini(p.text("varFile"));
  for (int i = 1; i <= 6; ++i) {
    ini.Set("Font", var("Font", i), p.text(var("cFont", i)));
    ini.Set("Font", var("Width", i), p.text(var("cWidth", i)));
    ini.Set("Font", var("Height", i), p.text(var("cHeight", i)));
  }
}

}  // namespace settings
