// kalmo-indicator-sim: behaves like a weighing indicator on a serial device,
// so a site can test its set-up without a truck and the tests can drive the
// live reader through a pseudo-terminal pair.
//
//   kalmo-indicator-sim --device PATH [--weight W] [--settings TEXT] [--rate HZ]
//                       [--noise N] [--count N]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "kit/serial.h"
#include "scale/frame.h"
#include "scale/indicator.h"
#include "xbase/text.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

const char* kUsage =
    "usage: kalmo-indicator-sim --device PATH [--weight W] [--settings TEXT] [--rate HZ]\n"
    "                           [--noise N] [--count N]\n"
    "  --device PATH    serial device to write to (a port, or one end of a socat pty pair)\n"
    "  --weight W       weight to send (e.g. 23450 or 12.5); without it the weight\n"
    "                   drifts like a truck driving on, standing and driving off\n"
    "  --settings TEXT  port settings string as in [Comm] Port#n\n"
    "                   (default \"09600,E,7,1,002,005,005\")\n"
    "  --rate HZ        frames per second (default 10)\n"
    "  --noise N        N bytes of line noise before the first start character\n"
    "  --count N        stop after N frames (default: run until interrupted)\n";

int fail(const std::string& msg) {
  std::fprintf(stderr, "kalmo-indicator-sim: %s\n", msg.c_str());
  return 2;
}

bool number(const char* s, double& out) {
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end && end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::string device, weightText, settings = scale::kDefaultPortSettings;
  double rate = 10, noise = 0, count = -1;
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
    else if (a == "--rate") { if (!number(v, rate) || rate <= 0 || rate > 1000) return fail("--rate wants 0 < HZ <= 1000"); }
    else if (a == "--noise") { if (!number(v, noise) || noise < 0) return fail("--noise wants a count"); }
    else if (a == "--count") { if (!number(v, count) || count < 0) return fail("--count wants a count"); }
    else return fail("unknown option " + a + "\n" + kUsage);
  }
  if (device.empty()) return fail("--device is required\n" + std::string(kUsage));

  const scale::PortSettings ps = scale::parsePortSettings(settings);
  kit::Dcb dcb;
  if (!kit::BuildCommDcb(ps.mode, dcb))
    return fail("the settings' mode text \"" + ps.mode + "\" is not valid");

  // A fixed weight keeps the decimals it was given with ("12.5" stays 12.5).
  int decimals = 0;
  double fixed = 0;
  if (!weightText.empty()) {
    if (!number(weightText.c_str(), fixed)) return fail("--weight wants a number");
    if (size_t p = weightText.find('.'); p != std::string::npos)
      decimals = int(weightText.size() - p - 1);
    if (!scale::weightField(fixed, decimals, std::max(ps.weight, 0)))
      return fail("the weight " + weightText + " does not fit in " +
                  std::to_string(ps.weight) + " characters");
  }

  kit::SerialPort port;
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
      char c = pool[gen() % (sizeof pool - 1)];
      if (static_cast<unsigned char>(c) != ps.start) junk += c;
    }
    port.write(junk);
  }

  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
  auto next = t0;
  for (long sent = 0; !gStop && (count < 0 || sent < long(count)); ++sent) {
    double w = fixed;
    if (weightText.empty()) w = scale::driftWeight(std::chrono::duration<double>(clock::now() - t0).count());
    auto field = scale::weightField(w, decimals, std::max(ps.weight, 0));
    // A drifting weight that outgrows a short weight field shows as its last digits.
    if (!field) {
      std::string s = std::to_string(long(w));
      field = s.substr(s.size() - size_t(std::max(ps.weight, 0)));
    }
    port.write(scale::makeFrame(ps, *field));
    if (port.takeErrors() & kit::CE_IOE) return fail(device + ": the device went away");
    next += period;
    std::this_thread::sleep_until(next);
  }
  return 0;
}
