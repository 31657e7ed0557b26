#pragma once
// Whether the weight on the scale is at rest. A weight counts as stable when
// the readings of the last stable period agree within the tolerance (0: one
// step of the weight digits); when the indicator's frame carries its own
// motion flag, that flag decides. A lost signal, an over-range and a negative
// weight are states of their own and never stable. No Qt.
#include <chrono>
#include <deque>

#include "scale/preset.h"

namespace scale {

enum class WeightState { NoSignal, Moving, Stable, OverRange, Negative };

// The word the weight dialog shows for a state (UTF-8).
const char* stateWord(WeightState s);

class MotionDetector {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  MotionDetector(double periodSeconds, double tolerance)
      : period_(std::chrono::duration<double>(periodSeconds)), tolerance_(tolerance) {}

  // A reading (after the factor) that arrived at t.
  WeightState add(TimePoint t, const Reading& r);
  // A pass that ended without a frame.
  WeightState lost();
  WeightState state() const { return state_; }

 private:
  struct Sample {
    TimePoint t;
    double w;
  };
  std::chrono::duration<double> period_;
  double tolerance_;
  std::deque<Sample> run_;  // the latest readings that agree with one another
  WeightState state_ = WeightState::NoSignal;
};

}  // namespace scale
