#pragma once
// Indicator presets: the frame formats of indicators whose output does not
// fit the start character / header length / weight length scheme of the port
// settings string. A decoder turns the bytes of a port, as they arrive, into
// readings; unknown or malformed frames are skipped, never read as a weight.
// No Qt, no device.
//
//   ""        the port settings string's frame (the default; FrameAssembler)
//   "TOLEDO"  STX, status words A B C, 6 weight digits, 6 tare digits, CR
//   "TOLEDOCS" the same followed by its checksum byte
//   "AND"     "ST,GS,+0012340kg" CR LF (header ST stable, US unstable, OL over)
//   "XK3190"  "=" and 7 characters of the weight, lowest digit first
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "scale/frame.h"

namespace scale {

enum class Preset { Settings, Toledo, ToledoChecksum, AnD, XK3190 };
// Every preset, the settings string's frame first (for lists a user picks from).
inline constexpr Preset kAllPresets[] = {Preset::Settings, Preset::Toledo, Preset::ToledoChecksum,
                                         Preset::AnD, Preset::XK3190};

// The preset a port setting names (case and surrounding blanks ignored);
// nothing for a name no preset has.
std::optional<Preset> presetByName(std::string_view name);
const char* presetName(Preset p);  // "" for Settings

enum class Motion { Unknown, Stable, Moving };

struct Reading {
  double weight = 0;           // before the factor
  Motion motion = Motion::Unknown;  // the indicator's own flag, when the frame has one
  bool overRange = false;      // over capacity or under zero, as the indicator says
  double division = 0;         // the smallest step of the weight digits; 0 unknown
};

class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  // Takes the bytes of one read in order and returns the first reading they
  // complete; the bytes after it are not looked at.
  virtual std::optional<Reading> feed(std::string_view bytes) = 0;
  virtual void clear() = 0;
  // The bytes of the frame being collected (or just completed).
  virtual const std::string& text() const = 0;
};

// A decoder for the preset; Settings reads the frame the settings describe.
std::unique_ptr<FrameDecoder> makeDecoder(Preset p, const PortSettings& ps);

// The frame the indicator of preset p sends for a weight (also for the
// settings' frame, then without any flag). decimals is the number of decimals
// shown. Nothing when the weight does not fit the frame's digits.
std::optional<std::string> encodeFrame(Preset p, const PortSettings& ps, double weight,
                                       int decimals, Motion motion, bool overRange = false);

// The step of the last digit of a number shown with `decimals` decimals.
double divisionOf(int decimals);
// Decimals written in a weight field ("012.5" has 1).
int decimalsIn(std::string_view field);

}  // namespace scale
