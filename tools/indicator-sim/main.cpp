// kalmo-indicator-sim: behaves like a weighing indicator on a serial device,
// so a site can test its set-up without a truck and the tests can drive the
// live reader through a pseudo-terminal pair.
//
//   kalmo-indicator-sim --device PATH [--weight W] [--settings TEXT] [--rate HZ]
//                       [--noise N] [--count N] [--preset NAME] [--mode MODE]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "kit/serial.h"
#include "scale/frame.h"
#include "scale/indicator.h"
#include "scale/preset.h"
#include "xbase/text.h"

namespace {

// Set by the signal handler; the loop checks it before each frame, so SIGINT or SIGTERM ends the
// run with exit code 0 after the current sleep.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

const char* kUsage =
    "usage: kalmo-indicator-sim --device PATH [--weight W] [--settings TEXT] [--rate HZ]\n"
    "                           [--noise N] [--count N] [--preset NAME] [--mode MODE]\n"
    "  --device PATH    serial device to write to (a port, or one end of a socat pty pair)\n"
    "  --weight W       weight to send (e.g. 23450 or 12.5); without it the weight\n"
    "                   drifts like a truck driving on, standing and driving off\n"
    "  --settings TEXT  port settings string as in [Comm] Port#n\n"
    "                   (default \"09600,E,7,1,002,005,005\")\n"
    "  --rate HZ        frames per second (default 10)\n"
    "  --noise N        N bytes of line noise before the first start character\n"
    "  --count N        stop after N frames (default: run until interrupted)\n"
    "  --preset NAME    frame format as in [Comm] Preset#n: TOLEDO, TOLEDOCS, AND or\n"
    "                   XK3190 (default: the frame of the settings string)\n"
    "  --mode MODE      with --weight: steady (default, the load at rest), truck (a\n"
    "                   truck driving on: rising, unsteady, at rest after 5 seconds)\n"
    "                   or lost (the load for 2 seconds, then the cable is lost)\n";

// Exit code 2 is used for every argument, settings and device error; only --help and a normal end
// return 0.
int fail(const std::string& msg) {
  std::fprintf(stderr, "kalmo-indicator-sim: %s\n", msg.c_str());
  return 2;
}

// Accepts a value only if strtod consumes the whole string: "12.5" passes, while "12x" and "" are
// rejected.
bool number(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end && end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::string device, weightText, settings = scale::kDefaultPortSettings, presetText, modeText = "steady";
  double rate = 10, noise = 0, count = -1;
  // Every option except --help takes the next argument as its value, so a trailing option without
  // a value fails; an option given twice keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return fail("missing value after " + a + "\n" + kUsage);
    const char* v = argv[++i];
    if (a == "--device") device = v;
    else if (a == "--weight") weightText = v;
    else if (a == "--settings") settings = v;
    else if (a == "--preset") presetText = v;
    else if (a == "--mode") modeText = v;
    else if (a == "--rate") { if (!number(v, rate) || rate <= 0 || rate > 1000) return fail("--rate wants 0 < HZ <= 1000"); }
    else if (a == "--noise") { if (!number(v, noise) || noise < 0) return fail("--noise wants a count"); }
    else if (a == "--count") { if (!number(v, count) || count < 0) return fail("--count wants a count"); }
    else return fail("unknown option " + a + "\n" + kUsage);
  }
  if (device.empty()) return fail("--device is required\n" + std::string(kUsage));

  const scale::PortSettings ps = scale::parsePortSettings(settings);
  const auto preset = scale::presetByName(presetText);
  if (!preset) return fail("unknown preset " + presetText + "\n" + kUsage);
  scale::SimMode mode;
  if (modeText == "steady") mode = scale::SimMode::Steady;
  else if (modeText == "truck") mode = scale::SimMode::Truck;
  else if (modeText == "lost") mode = scale::SimMode::Lost;
  else return fail("unknown mode " + modeText + "\n" + kUsage);
  // The mode text is turned into port settings before the device is opened, so a bad mode fails
  // without touching the port.
  kit::Dcb dcb;
  if (!kit::BuildCommDcb(ps.mode, dcb))
    return fail("the settings' mode text \"" + ps.mode + "\" is not valid");

  // A fixed weight keeps the decimals it was given with ("12.5" stays 12.5).
  int decimals = 0;
  double fixed = 0;
  if (!weightText.empty()) {
    if (!number(weightText.c_str(), fixed)) return fail("--weight wants a number");
    // Decimals are counted from the text after the point: "12.5" has the point at index 2 and
    // length 4, giving 1 decimal; "23450" gives 0.
    if (size_t p = weightText.find('.'); p != std::string::npos)
      decimals = int(weightText.size() - p - 1);
    // A trial encode of the fixed weight at rest rejects a weight too wide for the frame before
    // the device is opened.
    if (!scale::encodeFrame(*preset, ps, fixed, decimals, scale::Motion::Stable))
      return fail("the weight " + weightText + " does not fit the frame's weight digits");
  }

  kit::SerialPort port;
  // IE_OPEN is reported as the device being in use; any other nonzero code means it could not be
  // opened as a serial device.
  if (int rc = port.open(device, 1024); rc != 0)
    return fail(device + (rc == kit::IE_OPEN ? ": in use" : ": cannot open it as a serial device"));
  if (!port.apply(dcb)) return fail(device + ": the device refuses " + ps.mode);

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::fprintf(stderr, "kalmo-indicator-sim: %s, %s, start %d, header %d, weight %d, %g Hz\n",
               device.c_str(), ps.mode.c_str(), ps.start, ps.header, ps.weight, rate);

  if (noise > 0) {
    // The tail of a frame whose start was missed: digits and line ends.
    std::mt19937 gen(std::random_device{}());
    std::string junk;
    const char pool[] = "0123456789+- \r\n";
    while (junk.size() < size_t(noise)) {
      // sizeof pool counts the terminating NUL, so subtracting 1 keeps it out of the junk.
      // Characters equal to the frame's start byte are skipped so the noise cannot begin a frame.
      char c = pool[gen() % (sizeof pool - 1)];
      if (static_cast<unsigned char>(c) != ps.start) junk += c;
    }
    port.write(junk);
  }

  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  // The period is the inverse of the rate: 10 Hz gives 100 ms between frames.
  const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
  // Deadlines advance from t0 by whole periods rather than from the time of each write, so slow
  // writes do not add up to drift; when behind, sleep_until returns at once.
  auto next = t0;
  double last = -1;
  // A negative count means no limit and 0 sends nothing. A fractional count is truncated, so 2.5
  // stops after 2 ticks.
  for (long sent = 0; !gStop && (count < 0 || sent < long(count)); ++sent) {
    const double t = std::chrono::duration<double>(clock::now() - t0).count();
    std::optional<std::string> frame;
    if (weightText.empty()) {
      const double w = scale::driftWeight(t);
      // The first frame compares with -1 and so goes out as Moving; after that a frame is Stable
      // only when the weight equals the previous frame's.
      const auto motion = w == last ? scale::Motion::Stable : scale::Motion::Moving;
      last = w;
      frame = scale::encodeFrame(*preset, ps, w, 0, motion);
      // A drifting weight that outgrows a short weight field shows as its last digits.
      if (!frame && *preset == scale::Preset::Settings) {
        std::string s = std::to_string(long(w));
        // Keeps the last ps.weight digits. For example, w = 123456 with a 5-digit field sends
        // "23456". A negative field width keeps nothing.
        frame = scale::makeFrame(ps, s.substr(s.size() - std::min(s.size(), size_t(std::max(ps.weight, 0)))));
      }
    } else {
      const scale::SimSample sample = scale::simulate(mode, fixed, scale::divisionOf(decimals), t);
      // A silent tick sends no frame but still counts toward --count and keeps the pace.
      if (!sample.silent)
        frame = scale::encodeFrame(*preset, ps, sample.weight, decimals,
                                   sample.moving ? scale::Motion::Moving : scale::Motion::Stable);
    }
    if (frame) port.write(*frame);
    // Errors are collected after every tick; an I/O error means the device is gone and ends the
    // run with exit code 2.
    if (port.takeErrors() & kit::CE_IOE) return fail(device + ": the device went away");
    next += period;
    std::this_thread::sleep_until(next);
  }
  return 0;
}
