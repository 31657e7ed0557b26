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
#include <string>

#include "xbase/text.h"

namespace scale {

xb::Bytes portSettingsText(int port);  // the settings string of port 1..4
int defaultScale();      // 1..4, or 0 when the dialog must ask for the scale
int pollInterval();      // milliseconds, at least 10
double scaleFactor();
bool liveReaderChosen();

}  // namespace scale
