#include "scale/indicator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scale {

std::optional<std::string> weightField(double weight, int decimals, int width) {
  if (width < 0 || decimals < 0 || decimals > 6) return std::nullopt;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0*.*f", width, decimals, weight);
  std::string s(buf);
  if (int(s.size()) > width) return std::nullopt;
  return s;
}

std::string makeFrame(const PortSettings& ps, std::string_view weightField) {
  std::string f(1, char(ps.start));
  // Header after the start character: "+", zeros, "1" (a status byte), as
  // "+001" with the usual header of five.
  for (int i = 1; i < ps.header; ++i) {
    char c = i == 1 ? '+' : i == ps.header - 1 ? '1' : '0';
    if (static_cast<unsigned char>(c) == ps.start) c = ' ';
    f += c;
  }
  f.append(weightField);
  f += "\r\n";
  return f;
}

double driftWeight(double seconds) {
  constexpr double kLoad = 32000;  // kg of a loaded truck
  const double t = std::fmod(std::max(0.0, seconds), 30.0);
  double w;
  if (t < 5) w = 0;                                   // empty scale
  else if (t < 12) w = kLoad * (t - 5) / 7;           // axles rolling on
  else if (t < 24) w = kLoad + 40 * std::sin(t * 7);  // standing, the indicator settling
  else w = kLoad * (30 - t) / 6;                      // driving off
  w = std::round(w / 10) * 10;
  return std::clamp(w, 0.0, 40000.0);
}

}  // namespace scale
