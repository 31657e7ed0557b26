#pragma once
// What a weighing indicator sends, for the indicator simulator and the tests:
// the frames a port settings string describes and the weight of a truck that
// drives onto the scale, stands and drives off.
#include <optional>
#include <string>
#include <string_view>

#include "scale/frame.h"

namespace scale {

// The weight field of a frame: the number right-aligned in `width`
// characters with leading zeros ("23450", "012.5", "-0120"), with `decimals`
// decimals. Nothing when it does not fit.
std::optional<std::string> weightField(double weight, int decimals, int width);

// One frame: the start character, the rest of the header (a sign and a status
// field, never the start character), the weight field, then CR LF.
std::string makeFrame(const PortSettings& ps, std::string_view weightField);

// The weight of the drifting truck `seconds` after the start: empty scale,
// driving on, standing (with a little jitter), driving off, in a 30-second
// cycle; whole multiples of 10 kg, never below 0 nor above 40000.
double driftWeight(double seconds);

// What the simulated indicator shows `seconds` after the start in each mode:
//  - Steady: the load, at rest.
//  - Truck: a truck driving on: the weight rises unsteadily for 3 seconds,
//    swings round the load for 2 more and is at rest from 5 seconds on.
//  - Lost: the load at rest for 2 seconds, then nothing (a cable pulled out).
// step is the smallest step of the weight digits.
enum class SimMode { Steady, Truck, Lost };
struct SimSample {
  double weight = 0;
  bool moving = false;
  bool silent = false;
};
SimSample simulate(SimMode mode, double load, double step, double seconds);

}  // namespace scale
