#pragma once
// One polling pass of a scale: open the port, collect bytes until a complete
// frame or until the pass length (4 seconds) has passed, close the port.
//
// The pass does not block: step() does what can be done now and returns, so
// the window keeps answering between steps. Elapsed time is taken from a
// monotonic clock, so a pass ends on time across midnight and across changes
// of the system clock.
#include <chrono>
#include <functional>
#include <string>

#include <memory>

#include "scale/frame.h"
#include "scale/preset.h"

namespace scale {

using Clock = std::function<std::chrono::steady_clock::time_point()>;
inline constexpr std::chrono::milliseconds kPassLength{4000};

class PollPass {
 public:
  enum class State { Running, Frame, TimedOut };

  // Takes port n's settings now; the clock and the length are for tests.
  explicit PollPass(int port, Clock clock = {}, std::chrono::milliseconds length = kPassLength);
  ~PollPass();  // closes the port if it is still open
  PollPass(const PollPass&) = delete;
  PollPass& operator=(const PollPass&) = delete;

  // Opens and sets up the port when it is not open (a failed attempt is
  // retried by the next step), reads what has arrived and assembles it.
  // Once the state is not Running, further steps change nothing.
  State step();
  State state() const { return state_; }
  // The weight of the frame divided by the factor, or 0 after a timeout.
  double weight() const { return weight_; }
  // The frame's reading with its weight and division divided by the factor.
  const Reading& reading() const { return reading_; }
  int handle() const { return handle_; }  // the open port, 0 between attempts
  const std::string& frameText() const;

 private:
  bool expired() const;
  void openPort();
  void closePort();

  int port_;
  Clock clock_;
  std::chrono::milliseconds length_;
  std::chrono::steady_clock::time_point start_;
  PortSettings settings_;
  std::unique_ptr<FrameDecoder> frame_;  // none for a preset name that is no preset
  int handle_ = 0;
  State state_ = State::Running;
  double weight_ = 0;
  Reading reading_;
};

}  // namespace scale
