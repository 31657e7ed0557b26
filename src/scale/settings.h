#pragma once
// The settings the scale reading uses, read from the application-wide
// variables with the defaults of the settings file, so that the reading works
// the same before and after the settings file has been read.
//
//   cCPort1..cCPort4  [Comm] Port#1..Port#4  "09600,E,7,1,002,005,005"
//   cCPort            [Comm] Default          "2"     scale polled by the dialog
//   nInterv           [Comm] Timer            300     idle interval between passes, ms
//   cFactor           [Misc] Factor           "1"     divisor of every weight read
//   cLiveScl          [Comm] LiveScale        "N"     "Y": the read buttons use the live reader
//   cCDev1..cCDev4    [Comm] Device#1..4      /dev/ttyS0..3 (read by the serial kit)
//   cCPreset1..4      [Comm] Preset#1..4      ""      the indicator's frame format
//   cCStable1..4      [Comm] Stable#1..4      "1"     seconds a weight must hold still
//   cCTol1..4         [Comm] Tolerance#1..4   "0"     weight units it may move; 0: one division
#include <string>

#include <optional>

#include "scale/preset.h"
#include "xbase/text.h"

namespace scale {

xb::Bytes portSettingsText(int port);  // the settings string of port 1..4
int defaultScale();      // 1..4, or 0 when the dialog must ask for the scale
int pollInterval();      // milliseconds, at least 10
double scaleFactor();
bool liveReaderChosen();

// The frame preset of port 1..4; nothing when the setting names no preset
// (such a port yields no weight at all).
std::optional<Preset> portPreset(int port);
// The seconds a weight of port 1..4 must hold still. A setting outside the
// period the reader can judge (above 0, at most 60 seconds), or no number,
// would let a rolling weight count as stable: the default of 1 second applies
// instead, and the error log says so.
double stablePeriod(int port);
inline constexpr double kDefaultStablePeriod = 1;
bool stablePeriodValid(double seconds);  // above 0 and at most 60
double stableTolerance(int port);  // weight units after the factor, 0: one division

}  // namespace scale
