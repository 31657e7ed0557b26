/*
 * Runs one non-blocking polling pass. The constructor takes the port's settings, its decoder and
 * the start time. Each step() opens the port if needed and feeds what has arrived to the decoder.
 * The pass ends in Frame on the first reading or in TimedOut once the length has passed; either
 * way the port is closed.
 */
#include "scale/poll.h"

#include "kit/serial.h"
#include "scale/settings.h"

namespace scale {

PollPass::PollPass(int port, Clock clock, std::chrono::milliseconds length)
    : port_(port),
      clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)),
      length_(length),
      start_(clock_()),
      settings_(parsePortSettings(portSettingsText(port))),
      frame_() {
  // Without a decoder frame_ stays empty: the port is still read, but the pass can only end in
  // TimedOut.
  if (auto p = portPreset(port)) frame_ = makeDecoder(*p, settings_);
}

const std::string& PollPass::frameText() const {
  // Static, so the returned reference stays valid when there is no decoder.
  static const std::string none;
  return frame_ ? frame_->text() : none;
}

PollPass::~PollPass() { closePort(); }

bool PollPass::expired() const { return clock_() - start_ >= length_; }

void PollPass::openPort() {
  // Every attempt starts a new frame: bytes of an earlier opening do not count.
  if (frame_) frame_->clear();
  const std::string name = "COM" + std::to_string(port_);
  handle_ = kit::OpenComm(name, 1024, 1024);
  kit::Dcb dcb;
  // The mode follows the port name, as "COM3:9600,E,7,1".
  if (handle_ > 0 && kit::BuildCommDcb(name + ":" + settings_.mode, dcb) &&
      kit::SetCommState(handle_, dcb))
    return;
  // Sets handle_ back to 0, so the next step retries the opening.
  closePort();
}

void PollPass::closePort() {
  if (handle_ > 0) kit::CloseComm(handle_);
  handle_ = 0;
}

PollPass::State PollPass::step() {
  if (state_ != State::Running) return state_;
  if (!expired()) {
    if (handle_ <= 0) openPort();
    if (handle_ > 0) {
      char buf[1024];
      int n = kit::ReadComm(handle_, buf, sizeof buf);
      if (n > 0 && frame_) {
        if (auto r = frame_->feed(std::string_view(buf, size_t(n)))) {
          const double factor = scaleFactor();
          reading_ = *r;
          reading_.weight = divideByFactor(r->weight, factor);
          reading_.division = divideByFactor(r->division, factor);
          weight_ = reading_.weight;
          state_ = State::Frame;
          closePort();
          return state_;
        }
      }
    }
    // Checked again, so a pass that ran out during this read ends in this step.
    if (!expired()) return state_;
  }
  weight_ = 0;
  state_ = State::TimedOut;
  closePort();
  return state_;
}

}  // namespace scale
