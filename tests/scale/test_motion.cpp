// Motion detection on timed readings: the stable period, the tolerance (one
// division by default), the indicator's own flag, lost signal, over range and
// negative weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "errors/handler.h"
#include "scale/motion.h"
#include "scale/settings.h"
#include "testutil.h"
#include "xbase/publics.h"

using namespace scale;
using namespace std::chrono_literals;

namespace {

// One scripted reading: its arrival in milliseconds after a common start, the state add must
// return, and the reading's flag, over-range mark and division, which defaults to 10.
struct Step {
  int ms;  // time of arrival; -1 a lost signal
  double weight;
  WeightState want;
  Motion flag = Motion::Unknown;
  bool over = false;
  double division = 10;
};

}  // namespace

// With a tolerance of 0, the reading's division is the allowed change, and a run turns stable once
// it has lasted the period. In the tolerance case, 160 is only 40 from 120 yet goes back to
// moving, since it is 60 from the 100 that opened the run. In the truck case, 20010 at 1500 ms is
// 30 from 20040 and opens the run that is stable at 2500.
TEST(Motion, StatesOfTimedReadings) {
  const auto S = WeightState::Stable, M = WeightState::Moving, N = WeightState::NoSignal,
             O = WeightState::OverRange, G = WeightState::Negative;
  struct Case {
    const char* name;
    double period, tolerance;
    std::vector<Step> steps;
  } cases[] = {
      {"a steady load is stable once it has held for the period", 1, 0,
       {{0, 20000, M}, {400, 20000, M}, {800, 20010, M}, {1000, 20000, S}, {1300, 20000, S}}},
      {"a truck driving on settles", 1, 0,
       {{0, 0, M}, {300, 5000, M}, {600, 12000, M}, {900, 20000, M}, {1200, 20040, M},
        {1500, 20010, M}, {1800, 20020, M}, {2100, 20010, M}, {2400, 20020, M}, {2500, 20010, S}}},
      {"more than one division apart starts over", 1, 0,
       {{0, 100, M}, {600, 100, M}, {1000, 100, S}, {1100, 120, M}, {2000, 120, M}, {2100, 120, S}}},
      {"the tolerance setting in weight units", 1, 50,
       {{0, 100, M}, {500, 140, M}, {1000, 120, S}, {1100, 160, M}}},
      {"a period of 0 is stable at once", 0, 0, {{0, 500, S}, {10, 600, S}}},
      {"the indicator's flag decides", 1, 0,
       {{0, 100, M, Motion::Moving}, {2000, 100, M, Motion::Moving}, {2100, 300, S, Motion::Stable}}},
      {"a lost signal forgets what came before", 1, 0,
       {{0, 100, M}, {900, 100, M}, {-1, 0, N}, {1000, 100, M}, {1900, 100, M}, {2000, 100, S}}},
      {"over range and negative weights", 0, 0,
       {{0, 99999, O, Motion::Stable, true}, {100, -20, G, Motion::Stable}, {200, -20, G}, {300, 0, S}}},
      {"readings without a division must agree exactly", 1, 0,
       {{0, 100, M, Motion::Unknown, false, 0}, {1000, 100.5, M, Motion::Unknown, false, 0},
        {2000, 100.5, S, Motion::Unknown, false, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionDetector d(c.period, c.tolerance);
    // A new detector has seen nothing and reports no signal.
    EXPECT_EQ(d.state(), WeightState::NoSignal);
    const MotionDetector::TimePoint t0{};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      // A negative time stands for a lost signal. lost() is called instead of add, and the run
      // begun before it counts for nothing afterwards.
      if (s.ms < 0) {
        EXPECT_EQ(d.lost(), s.want);
        continue;
      }
      // The flag, the over mark and the division travel with each reading. The indicator's Stable
      // or Moving decides the state outright, as the 300 at 2100 ms shows.
      Reading r{s.weight, s.flag, s.over, s.division};
      EXPECT_EQ(d.add(t0 + std::chrono::milliseconds(s.ms), r), s.want);
    }
  }
}

// Each port's settings come from the shared variables named with the port number. When unset, they
// give 1 second, a tolerance of 0 and the settings preset. A leading blank and any letter case are
// accepted, a negative tolerance reads as 0, and an unknown preset name gives no value.
TEST(Motion, SettingsOfThePort) {
  auto& p = xb::publics();
  EXPECT_DOUBLE_EQ(stablePeriod(2), 1);
  EXPECT_DOUBLE_EQ(stableTolerance(2), 0);
  EXPECT_EQ(portPreset(2), Preset::Settings);
  p.setText("cCStable2", " 2.5");
  p.setText("cCTol2", "20");
  p.setText("cCPreset2", "and");
  EXPECT_DOUBLE_EQ(stablePeriod(2), 2.5);
  EXPECT_DOUBLE_EQ(stableTolerance(2), 20);
  EXPECT_EQ(portPreset(2), Preset::AnD);
  p.setText("cCTol2", "-1");
  p.setText("cCPreset2", "ABC");
  EXPECT_DOUBLE_EQ(stableTolerance(2), 0);
  EXPECT_FALSE(portPreset(2));
  // The variables are shared by every test, so they are erased to restore the defaults.
  for (const char* v : {"cCStable2", "cCTol2", "cCPreset2"}) p.erase(v);
}

// A stable period the reader cannot judge would make the first reading
// stable: outside (0, 60] the default of 1 second applies, with a line in the
// error log (once per value); the bounds themselves are periods.
TEST(Motion, StablePeriodOutOfRangeFallsBackToTheDefaultAndIsLogged) {
  testutil::TempDir dir;
  const std::string log = (dir / "Error.log").string();
  errors::setLogFile(log);
  auto& p = xb::publics();
  const struct {
    const char* text;
    double period;
    bool logged;
  } cases[] = {
      {"60", 60, false},  {"60.0", 60, false}, {"0.1", 0.1, false}, {"0.01", 0.01, false},
      {"60.1", 1, true},  {"61", 1, true},     {"0", 1, true},      {"-3", 1, true},
      {"abc", 1, true},   {"", 1, true},       {"99.9", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts without a log file, so the first line read can only come from this case.
    std::filesystem::remove(log);
    p.setText("cCStable3", c.text);
    EXPECT_DOUBLE_EQ(stablePeriod(3), c.period);
    std::ifstream in(log, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (c.logged) {
      // The line quotes the variable with its port number and the text as given, and says the
      // default is used.
      EXPECT_NE(line.find(std::string("Stable#3=\"") + c.text + "\""), std::string::npos) << line;
      EXPECT_NE(line.find("1 second is used"), std::string::npos) << line;
    } else {
      EXPECT_TRUE(line.empty()) << line;
    }
  }
  // A number variable is judged the same way; a value already noted is not noted again.
  p.setNumber("cCStable3", 75);
  std::filesystem::remove(log);
  EXPECT_DOUBLE_EQ(stablePeriod(3), 1);
  EXPECT_DOUBLE_EQ(stablePeriod(3), 1);
  std::ifstream in(log, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
  p.erase("cCStable3");
  errors::setLogFile({});
}
