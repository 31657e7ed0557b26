#pragma once
// The weighing indicator's frames: the port settings string that describes
// them and the assembly of a frame from the bytes as they arrive. No Qt, no
// device: everything here is a pure function of its input.
//
// Port settings string (one per port, 23 characters, positions from 1):
//
//   1      unused by the port code (first digit of a five-digit baud field)
//   2-11   mode text handed to BuildCommDcb after "COMn:"   "9600,E,7,1"
//   12     separator
//   13-15  decimal code of the frame's start character      "002" (STX)
//   16     separator
//   17-19  header length: start character up to the weight  "005"
//   20     separator
//   21-23  weight length, directly after the header         "005"
//
// A frame is found by its start character and its length alone: from the
// start character on every byte counts (a second start character or a line
// end included) until header + weight characters are collected; the weight
// is the number read from the last weight-length characters.
#include <optional>
#include <string>
#include <string_view>

#include "xbase/text.h"

namespace scale {

inline constexpr const char* kDefaultPortSettings = "09600,E,7,1,002,005,005";

struct PortSettings {
  xb::Bytes mode;      // positions 2-11
  int start = 2;       // start character code, 0..255
  int header = 5;      // may be 0 (or negative, from a bad setting)
  int weight = 5;
};

// Reads a settings string by position. Numbers are read as xBase reads text
// (leading blanks and zeros allowed; a text that is no number counts as 0).
// A short string gives what its positions hold.
PortSettings parsePortSettings(std::string_view s);

// A settings string a port can be opened and read with: 23 characters in the
// layout above, the baud rate above 0, parity N, E, O, M or S, 5 to 8 data
// bits, 1 or 2 stop bits, a start code up to 255, a header length and a
// weight length of at least 1 (numbers may have leading blanks).
bool portSettingsValid(std::string_view s);

// Collects the bytes of one port opening. feed() takes the bytes of one read
// in order and returns the weight (before the factor) when they complete a
// frame; bytes after the completing one are not looked at.
class FrameAssembler {
 public:
  explicit FrameAssembler(const PortSettings& ps) : ps_(ps) {}
  std::optional<double> feed(std::string_view bytes);
  void clear() { text_.clear(); }
  const std::string& text() const { return text_; }

 private:
  PortSettings ps_;
  std::string text_;
};

// weight / factor; a factor of 0 gives 0, as every division by zero does.
double divideByFactor(double weight, double factor);

// The weight as the dialog shows it: picture "999,999.999" with the
// surrounding blanks removed ("23,450.000", "12.500", "-12.000"). A value that
// does not fit the picture gives stars, as a picture overflow does.
std::string formatWeight(double w);

}  // namespace scale
