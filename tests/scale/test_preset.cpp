// Indicator presets: recorded frame sequences through each decoder, and the
// simulator's frames read back by the decoder of their preset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scale/preset.h"

using namespace scale;

namespace {

struct Want {
  double weight;
  Motion motion;
  bool overRange;
  double division;
};

// Byte by byte, so that every frame is also split at every place.
std::vector<Reading> decodeAll(FrameDecoder& d, const std::string& bytes) {
  std::vector<Reading> out;
  for (char c : bytes)
    if (auto r = d.feed(std::string_view(&c, 1))) out.push_back(*r);
  return out;
}

const std::string stx(1, '\x02');

}  // namespace

TEST(Preset, DecodesRecordedSequences) {
  const auto S = Motion::Stable, M = Motion::Moving, U = Motion::Unknown;
  // Toledo: SWA '*' = count by 1, no decimals; ';' = count by 5, one decimal.
  // SWB '0' stable kg, '8' moving, '2' negative, '4' out of range.
  const std::string tStable = stx + "*0 012340000000\r";
  struct Case {
    const char* name;
    Preset preset;
    std::string bytes;
    std::vector<Want> want;
  } cases[] = {
      {"toledo stable, moving, decimals", Preset::Toledo,
       tStable + stx + "*8 012300000000\r" + stx + ";0 000125000000\r",
       {{12340, S, false, 1}, {12300, M, false, 1}, {12.5, S, false, 0.5}}},
      {"toledo noise between frames and a cut frame", Preset::Toledo,
       "40000000\r" + tStable + "\r\n\xff" + stx + "*0 0123" + tStable,
       {{12340, S, false, 1}, {12340, S, false, 1}}},
      {"toledo negative and over range", Preset::Toledo,
       stx + "*2 000120000000\r" + stx + "*4 999999000000\r",
       {{-120, S, false, 1}, {999999, S, true, 1}}},
      {"toledo status byte that is no status byte", Preset::Toledo,
       stx + "*\x10 012340000000\r" + stx + "*0 01A340000000\r" + stx + "*0 012340000000X", {}},
      {"toledo checksum right, wrong, missing", Preset::ToledoChecksum,
       tStable + "-" + tStable + "+" + tStable + stx + tStable + "-",
       {{12340, S, false, 1}, {12340, S, false, 1}}},
      // Frames written out from the indicator's published format, not by our
      // encoder: STX; SWA (0x2A count by 1, no point; 0x2C two decimals);
      // SWB (0x30 gross kg stable, 0x31 net, 0x38 in motion); SWC 0x20; six
      // weight and six tare digits; CR; the checksum, the 7-bit two's
      // complement of the sum of every byte before it. 7,990 over a tare of
      // 19,990 and 890 moving over the same tare sum to a checksum of STX.
      {"toledo checksum byte that is STX, decimals, net with a tare", Preset::ToledoChecksum,
       "\x02\x2A\x30\x20" "007990" "019990" "\x0D\x02"
       "\x02\x2A\x30\x20" "007990" "019990" "\x0D\x02"
       "\x02\x2A\x38\x20" "000890" "019990" "\x0D\x02"
       "\x02\x2C\x30\x20" "001250" "000000" "\x0D\x2D"
       "\x02\x2A\x31\x20" "012340" "002000" "\x0D\x2A",
       {{7990, S, false, 1}, {7990, S, false, 1}, {890, M, false, 1}, {12.5, S, false, 0.01},
        {12340, S, false, 1}}},
      {"toledo frame cut before its checksum, then one whose checksum is STX", Preset::ToledoChecksum,
       "\x02\x2A\x30\x20" "012340" "000000" "\x0D"
       "\x02\x2A\x30\x20" "007990" "019990" "\x0D\x02"
       "\x02\x2A\x30\x20" "0123"
       "\x02\x2A\x30\x20" "007990" "019990" "\x0D\x02",
       {{7990, S, false, 1}, {7990, S, false, 1}}},
      {"a&d stable, unstable, over, split by noise", Preset::AnD,
       "GS,+0012\r\nST,GS,+0012340kg\r\nUS,GS,+0012300kg\r\n\x13\x11\r\nOL,GS,+9999999kg\r\n",
       {{12340, S, false, 1}, {12300, M, false, 1}, {9999999, U, true, 0}}},
      {"a&d net, decimals, negative, blank unit", Preset::AnD,
       "ST,NT,-0012.50 kg\r\nST,TR,+000.125 t\r\n", {{-12.5, S, false, 0.01}, {0.125, S, false, 0.001}}},
      {"a&d lines of other shapes", Preset::AnD,
       "QT,GS,+0000012PC\r\nST,GS,0012340kg\r\nST;GS,+0012340kg\r\nST,XX,+0012340kg\r\nST,GS,+00A2340kg\r\n"
       "ST,GS,kg\r\n" + std::string(80, '0') + "ST,GS,+0000010kg\r\n",
       {}},
      {"xk3190 frames lowest digit first", Preset::XK3190,
       "=000.3000=00.1000-=04321000", {{3, U, false, 0.001}, {-1, U, false, 0.01}, {12340, U, false, 1}}},
      {"xk3190 cut frame, noise, bad characters and sign", Preset::XK3190,
       "1000=0432=04321000\r\n=04A21000=0432100+", {{12340, U, false, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = makeDecoder(c.preset, {});
    auto got = decodeAll(*d, c.bytes);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(got[i].weight, c.want[i].weight);
      EXPECT_EQ(got[i].motion, c.want[i].motion);
      EXPECT_EQ(got[i].overRange, c.want[i].overRange);
      EXPECT_DOUBLE_EQ(got[i].division, c.want[i].division);
    }
  }
}

TEST(Preset, ReadsTheFirstFrameOfAReadAndJoinsSplitOnes) {
  auto d = makeDecoder(Preset::AnD, {});
  EXPECT_FALSE(d->feed("ST,GS,+00"));
  auto r = d->feed("12340kg\r\nST,GS,+0000020kg\r\n");
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->weight, 12340);
  // The settings' frame: no flag, the division from the weight digits.
  auto s = makeDecoder(Preset::Settings, parsePortSettings(kDefaultPortSettings));
  EXPECT_FALSE(s->feed("0\r\n" + stx + "+00"));
  r = s->feed("1012.5\r\n");
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->weight, 12.5);
  EXPECT_EQ(r->motion, Motion::Unknown);
  EXPECT_DOUBLE_EQ(r->division, 0.1);
}

TEST(Preset, NamesOfTheSetting) {
  EXPECT_EQ(presetByName(""), Preset::Settings);
  EXPECT_EQ(presetByName("  "), Preset::Settings);
  EXPECT_EQ(presetByName("toledo"), Preset::Toledo);
  EXPECT_EQ(presetByName(" TOLEDOCS "), Preset::ToledoChecksum);
  EXPECT_EQ(presetByName("And"), Preset::AnD);
  EXPECT_EQ(presetByName("XK3190"), Preset::XK3190);
  EXPECT_FALSE(presetByName("XK3191"));
}

TEST(Preset, EveryPresetReadsTheFramesTheSimulatorSends) {
  const PortSettings ps = parsePortSettings(kDefaultPortSettings);
  struct Case {
    double weight;
    int decimals;
    Motion motion;
    bool over;
  } cases[] = {
      {23450, 0, Motion::Stable, false}, {12.5, 1, Motion::Moving, false},
      {-120, 0, Motion::Stable, false},  {3.25, 2, Motion::Stable, false},
      {40010, 0, Motion::Stable, true},
  };
  for (Preset p : {Preset::Settings, Preset::Toledo, Preset::ToledoChecksum, Preset::AnD, Preset::XK3190}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(presetName(p)) + " " + std::to_string(c.weight));
      auto frame = encodeFrame(p, ps, c.weight, c.decimals, c.motion, c.over);
      ASSERT_TRUE(frame);
      auto d = makeDecoder(p, ps);
      auto got = decodeAll(*d, *frame + *frame);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_DOUBLE_EQ(got[0].weight, c.weight);
      const bool flags = p == Preset::Toledo || p == Preset::ToledoChecksum || p == Preset::AnD;
      if (flags && !(p == Preset::AnD && c.over)) {
        EXPECT_EQ(got[0].motion, c.motion);
      }
      const bool overFlag = p != Preset::Settings && p != Preset::XK3190;
      EXPECT_EQ(got[0].overRange, overFlag && c.over);
    }
  }
  // Weights beyond the frame's digits are not sent.
  EXPECT_FALSE(encodeFrame(Preset::Toledo, ps, 1234567, 0, Motion::Stable));
  EXPECT_FALSE(encodeFrame(Preset::XK3190, ps, 12345678, 0, Motion::Stable));
  EXPECT_FALSE(encodeFrame(Preset::Settings, ps, 123456, 0, Motion::Stable));
}
