/*
 * Reads the scale settings from the application-wide variables, each with a built-in default used
 * when the variable is missing. Each function looks its variable up again on every call, so
 * changed variables take effect at once. Text variables are parsed as numbers where needed, and
 * out-of-range port numbers get fixed answers.
 */
#include "scale/settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "errors/handler.h"

#include "scale/frame.h"
#include "xbase/publics.h"

namespace scale {

namespace {

// The variable's text, or the default when the variable does not exist yet.
xb::Bytes textOr(const char* name, const char* dflt) {
  const xb::Value* v = xb::publics().find(name);
  return v && v->isText() ? v->str() : xb::Bytes(dflt);
}

}  // namespace

xb::Bytes portSettingsText(int port) {
  // Ports outside 1..4 get an empty text rather than the default settings.
  if (port < 1 || port > 4) return {};
  return textOr(("cCPort" + std::to_string(port)).c_str(), kDefaultPortSettings);
}

// Only the first character after leading spaces counts: " 3" gives 3, "12" gives 1, and "5" or an
// empty text gives 0.
int defaultScale() {
  xb::Bytes s = xb::ltrim(textOr("cCPort", "2"));
  if (s.empty() || s[0] < '1' || s[0] > '4') return 0;
  return s[0] - '0';
}

// A number is used as it is and a text is parsed; either is clamped, so 0 or 5 gives 10 and
// 4000000 gives 3600000.
int pollInterval() {
  const xb::Value* v = xb::publics().find("nInterv");
  double ms = 300;
  if (v && v->isNumber()) ms = v->num();
  else if (v && v->isText()) ms = xb::readNumber(v->str());
  // A window timer does not fire faster than this; 0 would spin.
  return ms < 10 ? 10 : ms > 3600000 ? 3600000 : int(ms);
}

double scaleFactor() {
  const xb::Value* v = xb::publics().find("cFactor");
  if (v && v->isNumber()) return v->num();
  return xb::readNumber(textOr("cFactor", "1"));
}

// Only an uppercase Y as the first character chooses the live reader; "y" or "Yes " with a leading
// space does not.
bool liveReaderChosen() {
  xb::Bytes s = textOr("cLiveScl", "N");
  return !s.empty() && s[0] == 'Y';
}

std::optional<Preset> portPreset(int port) {
  // Ports outside 1..4 use the Settings preset rather than no preset.
  if (port < 1 || port > 4) return Preset::Settings;
  return presetByName(xb::toUtf8(textOr(("cCPreset" + std::to_string(port)).c_str(), "")));
}

namespace {

double numberOr(const std::string& name, double dflt) {
  const xb::Value* v = xb::publics().find(name);
  if (v && v->isNumber()) return v->num();
  if (v && v->isText()) return xb::readNumber(v->str());
  return dflt;
}

}  // namespace

bool stablePeriodValid(double seconds) { return seconds > 0 && seconds <= 60; }

// A missing variable gives the default silently; only a value that is present but unusable is
// logged.
double stablePeriod(int port) {
  const std::string name = "cCStable" + std::to_string(port);
  const xb::Value* v = xb::publics().find(name);
  if (!v) return kDefaultStablePeriod;  // not read from any file: the default
  const double s = numberOr(name, kDefaultStablePeriod);
  // isfinite rejects NaN and infinities, which the range test alone would not catch for NaN.
  if (std::isfinite(s) && stablePeriodValid(s)) return s;
  // Noted once per port and value, however often the reader starts.
  static std::mutex m;
  static std::set<std::string> noted;
  const std::string text = v->isNumber() ? xb::shortestNumber(v->num()) : xb::Bytes(v->str());
  const std::string line = "[Comm] Stable#" + std::to_string(port) + "=\"" + text +
                           "\" is not a period above 0 and at most 60 seconds: 1 second is used";
  std::lock_guard<std::mutex> lock(m);
  if (noted.insert(line).second) errors::logNote(line);
  return kDefaultStablePeriod;
}

double stableTolerance(int port) {
  // A negative tolerance is clamped to 0, which means one division.
  return std::max(0.0, numberOr("cCTol" + std::to_string(port), 0));
}

}  // namespace scale
