#include "scale/motion.h"

#include <algorithm>

namespace scale {

const char* stateWord(WeightState s) {
  switch (s) {
    case WeightState::NoSignal: return "ไม่มีสัญญาณ";
    case WeightState::Moving: return "ไม่นิ่ง";
    case WeightState::Stable: return "นิ่ง";
    case WeightState::OverRange: return "เกินพิกัด";
    case WeightState::Negative: return "ติดลบ";
  }
  return "";
}

WeightState MotionDetector::add(TimePoint t, const Reading& r) {
  if (r.overRange) {
    run_.clear();
    return state_ = WeightState::OverRange;
  }
  run_.push_back({t, r.weight});
  // The run is the longest tail of readings within the tolerance of one
  // another; a reading that breaks it can never be part of a later run.
  const double tol = (tolerance_ > 0 ? tolerance_ : r.division) + 1e-9;
  double lo = r.weight, hi = r.weight;
  size_t keep = 0;
  for (size_t i = run_.size(); i-- > 0;) {
    lo = std::min(lo, run_[i].w);
    hi = std::max(hi, run_[i].w);
    if (hi - lo > tol) {
      keep = i + 1;
      break;
    }
  }
  run_.erase(run_.begin(), run_.begin() + long(keep));
  bool stable;
  if (r.motion != Motion::Unknown) stable = r.motion == Motion::Stable;
  else stable = t - run_.front().t >= period_;
  if (r.weight < 0) return state_ = WeightState::Negative;
  return state_ = stable ? WeightState::Stable : WeightState::Moving;
}

WeightState MotionDetector::lost() {
  run_.clear();
  return state_ = WeightState::NoSignal;
}

}  // namespace scale
