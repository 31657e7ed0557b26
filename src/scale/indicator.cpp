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

SimSample simulate(SimMode mode, double load, double step, double seconds) {
  SimSample s;
  s.weight = load;
  const double t = std::max(0.0, seconds);
  if (mode == SimMode::Lost) {
    s.silent = t >= 2;
    return s;
  }
  if (mode == SimMode::Steady || t >= 5) return s;
  // Axles rolling on, then the platform swinging as the truck comes to rest.
  const double swing = std::max(std::fabs(load) * 0.005, step * 4);
  double w = t < 3 ? load * t / 3 + swing * std::sin(t * 11) : load + swing * std::sin(t * 9) * (5 - t) / 2;
  if (step > 0) w = std::round(w / step) * step;
  // Never at rest while it moves: a sample that happens to land on the load is nudged.
  if (w == load) w += step > 0 ? step * 2 : 1;
  s.weight = w;
  s.moving = true;
  return s;
}

}  // namespace scale
