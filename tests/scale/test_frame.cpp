// Frame decoding, port settings strings, the weight picture and the frames of
// the indicator simulator: pure functions, no device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/serial.h"
#include "scale/frame.h"
#include "scale/indicator.h"

using namespace scale;

// Fields are read by position, not by splitting at commas. The mode is the characters after the
// first one, through the stop bits, and three-character number fields follow it. A field that is
// not a number, or that the string is too short to reach, reads as 0.
TEST(PortSettings, ReadByPosition) {
  struct Case {
    const char* text;
    const char* mode;
    // start is the code of the frame's first byte. header counts the frame's characters before the
    // weight, with the start byte included. weight counts the weight characters: 5 plus 5 covers
    // the start byte, '+001' and '23450'.
    int start, header, weight;
  } cases[] = {
      {"09600,E,7,1,002,005,005", "9600,E,7,1", 2, 5, 5},
      // Position 1 is not part of the mode: a five-digit rate loses its first digit.
      {"19200,E,7,1,002,005,005", "9200,E,7,1", 2, 5, 5},
      {"02400,N,8,1, 13,  4,  7", "2400,N,8,1", 13, 4, 7},
      {"09600,E,7,1,xyz,005,abc", "9600,E,7,1", 0, 5, 0},
      {"09600,E,7,1,258,000,000", "9600,E,7,1", 2, 0, 0},  // CHR() wraps at 256
      {"09600,E,7", "9600,E,7", 0, 0, 0},
      {"", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PortSettings ps = parsePortSettings(c.text);
    EXPECT_EQ(ps.mode, c.mode);
    EXPECT_EQ(ps.start, c.start);
    EXPECT_EQ(ps.header, c.header);
    EXPECT_EQ(ps.weight, c.weight);
  }
}

// Bytes before the start character are dropped. Once header plus weight characters have arrived,
// the field is read as a number: a line end inside it keeps the digits before it (23), and letters
// give 0. With both lengths 0, any first byte completes a frame worth 0, even one that is not the
// start character.
TEST(FrameAssembler, DecodesFramesAsTheyArrive) {
  const std::string stx(1, '\x02');
  struct Case {
    const char* name;
    const char* settings;
    std::string bytes;
    double weight;
  } cases[] = {
      {"default frame", kDefaultPortSettings, stx + "+001" + "23450" + "\r\n", 23450},
      {"decimal weight", kDefaultPortSettings, stx + "+001" + "012.5", 12.5},
      {"leading blank", kDefaultPortSettings, stx + "+001" + " 12.5", 12.5},
      {"negative", kDefaultPortSettings, stx + "-001" + "-0120", -120},
      {"noise before the start", kDefaultPortSettings, "3450\r\n+00" + stx + "+001" + "00125", 125},
      // From the start character on every byte counts: a second start does not restart.
      {"second start inside", kDefaultPortSettings, stx + "+0" + stx + "123450", 23450},
      {"line end inside", kDefaultPortSettings, stx + "+001" + "23\r\n4", 23},
      {"lengths 0, first byte", "09600,E,7,1,002,000,000", "Z", 0},
      {"header only", "09600,E,7,1,002,003,000", stx + "12", 0},
      {"other start", "09600,E,7,1,064,001,004", "12@0150", 150},
      {"letters in the weight", kDefaultPortSettings, stx + "+001" + "ABCDE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameAssembler f(parsePortSettings(c.settings));
    auto w = f.feed(c.bytes);
    ASSERT_TRUE(w.has_value());
    EXPECT_DOUBLE_EQ(*w, c.weight);
  }
}

// feed yields nothing until the frame is complete. The leading '99\r\n' never enters text(), and
// the six characters gathered after two reads wait for four more.
TEST(FrameAssembler, JoinsAFrameSplitAcrossReadsAndWaitsForShortOnes) {
  FrameAssembler f(parsePortSettings(kDefaultPortSettings));
  EXPECT_FALSE(f.feed("99\r\n"));
  EXPECT_EQ(f.text(), "");
  EXPECT_FALSE(f.feed("\x02+0"));
  EXPECT_FALSE(f.feed("012"));
  EXPECT_EQ(f.text(), "\x02+0012");
  auto w = f.feed("3450\x02+00");  // bytes after the completing one are not taken
  ASSERT_TRUE(w);
  EXPECT_DOUBLE_EQ(*w, 23450);
  // The finished ten characters stay as the text: the start byte, '+001' and the five weight
  // digits.
  EXPECT_EQ(f.text(), "\x02+00123450");

  FrameAssembler shortOnly(parsePortSettings(kDefaultPortSettings));
  EXPECT_FALSE(shortOnly.feed("\x02+0012345"));  // nine of ten characters
}

// A factor of 0 gives 0 rather than a division by zero.
TEST(Factor, DividesAndZeroGivesZero) {
  EXPECT_DOUBLE_EQ(divideByFactor(23450, 1), 23450);
  EXPECT_DOUBLE_EQ(divideByFactor(23450, 10), 2345);
  EXPECT_DOUBLE_EQ(divideByFactor(23450, 0), 0);
}

// The picture has six integer digits in comma groups and three decimals. A weight that needs more
// places turns every digit place into an asterisk; this happens for 1000000, and for -100000 with
// its sign.
TEST(FormatWeight, PictureWithBlanksRemoved) {
  struct Case {
    double w;
    const char* text;
  } cases[] = {
      {0, "0.000"},         {12.5, "12.500"},          {23450, "23,450.000"},
      {999, "999.000"},     {1000, "1,000.000"},       {123456.7894, "123,456.789"},
      {-12, "-12.000"},     {999999.999, "999,999.999"}, {1000000, "***,***.***"},
      {-100000, "***,***.***"}, {0.0004, "0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatWeight(c.w), c.text) << c.w;
}

// The COMn: prefix is optional and any letter case is accepted. Two-digit rates are abbreviations,
// and stop bits are kept times ten, so 1.5 becomes 15. Trailing fields that are left off keep
// their earlier value, and a bad, empty or extra field fails the whole call.
TEST(BuildCommDcb, ModeSyntax) {
  struct Case {
    const char* text;
    bool ok;
    kit::Dcb dcb;
  } cases[] = {
      {"COM1:9600,E,7,1", true, {9600, 'E', 7, 10}},
      {"COM2:9200,E,7,1", true, {9200, 'E', 7, 10}},
      {"9600,n,8,2", true, {9600, 'N', 8, 20}},
      {"com3:1200,O,5,1.5", true, {1200, 'O', 5, 15}},
      {"COM4:96,M,8,1", true, {9600, 'M', 8, 10}},  // the mode syntax's abbreviation
      {"COM1:19,S,8,1", true, {19200, 'S', 8, 10}},
      {"COM1:4800", true, {4800, 'N', 8, 10}},      // omitted fields keep what was there
      {"COM1: 9600 , E , 7 , 1", true, {9600, 'E', 7, 10}},
      {"COM1:9600,Q,7,1", false, {}},
      {"COM1:9600,E,9,1", false, {}},
      {"COM1:9600,E,7,3", false, {}},
      {"COM1:96OO,E,7,1", false, {}},
      {"COM1:0,E,7,1", false, {}},
      {"COM1:", false, {}},
      {"COM1:9600,E,7,1,X", false, {}},
      {"COM1:9600,,7,1", false, {}},
      {"LPT1:9600,E,7,1", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    kit::Dcb d;  // 9600 N 8 1
    kit::Dcb before = d;
    EXPECT_EQ(kit::BuildCommDcb(c.text, d), c.ok);
    // A failed call must leave every field as it was; returning false is not enough.
    EXPECT_EQ(d, c.ok ? c.dcb : before);
  }
}

// weightField pads to the width with zeros. It has no value for a width of 0, or for digits that
// do not fit, such as 123456 in five places.
TEST(Indicator, FramesDecodeToTheWeightSent) {
  const PortSettings def = parsePortSettings(kDefaultPortSettings);
  EXPECT_EQ(makeFrame(def, "23450"), "\x02+00123450\r\n");

  struct Case {
    double w;
    int dec, width;
    const char* field;
  } fields[] = {{23450, 0, 5, "23450"}, {125, 0, 5, "00125"}, {12.5, 1, 5, "012.5"},
                {-120, 0, 5, "-0120"},  {0, 0, 0, nullptr},  {123456, 0, 5, nullptr}};
  for (const auto& c : fields) {
    auto f = weightField(c.w, c.dec, c.width);
    if (!c.field) EXPECT_FALSE(f) << c.w;
    else EXPECT_EQ(f.value_or("-"), c.field);
  }

  // Whatever the settings, a frame the simulator makes decodes to its weight.
  for (const char* s : {"09600,E,7,1,002,005,005", "09600,E,7,1,002,001,006",
                        "09600,E,7,1,048,008,007", "09600,E,7,1,002,002,004"}) {
    SCOPED_TRACE(s);
    PortSettings ps = parsePortSettings(s);
    FrameAssembler f(ps);
    // The width comes from the settings, so each header length is round-tripped through a fresh
    // assembler, down to 1 where the header is the start byte alone.
    auto w = f.feed(makeFrame(ps, *weightField(1230, 0, ps.weight)));
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(*w, 1230);
  }
}

// The load stays within 0 to 40,000 in whole tens and starts at 0. It passes 30,000 within a
// minute, and 17 and 47 seconds give the same weight.
TEST(Indicator, DriftingTruckStaysInRangeAndCycles) {
  double top = 0;
  for (double t = 0; t < 60; t += 0.1) {
    double w = driftWeight(t);
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 40000);
    EXPECT_EQ(std::fmod(w, 10), 0) << t;
    top = std::max(top, w);
  }
  EXPECT_EQ(driftWeight(0), 0);
  EXPECT_GT(top, 30000);
  EXPECT_EQ(driftWeight(17), driftWeight(47));
  EXPECT_LT(driftWeight(8), driftWeight(10));  // driving on
}
