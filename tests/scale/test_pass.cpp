// One polling pass against a pseudo-terminal: frames found in the bytes as
// they arrive, the factor, the 4-second limit on a monotonic clock, ports that
// cannot be used.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "kit/messages.h"
#include "kit/serial.h"
#include "pty.h"
#include "scale/poll.h"
#include "testutil.h"
#include "xbase/publics.h"

using namespace std::chrono_literals;
using scale::PollPass;

namespace {

const std::string kStx(1, '\x02');

// A clock the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  scale::Clock fn() {
    return [this] { return now; };
  }
};

// Steps the pass until it ends or `until` holds (bounded by two seconds).
template <class Pred>
void stepUntil(PollPass& pass, Pred until) {
  for (int i = 0; i < 400 && pass.step() == PollPass::State::Running && !until(); ++i)
    std::this_thread::sleep_for(5ms);
}
void stepToEnd(PollPass& pass) {
  stepUntil(pass, [] { return false; });
}

class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    pty.asPort(3);
    xb::publics().setText("cCPort3", "09600,E,7,1,002,005,005");
    xb::publics().setText("cFactor", "1");
  }
  void TearDown() override {
    for (const char* v : {"cCDev3", "cCDev4", "cCPort3", "cFactor"}) xb::publics().erase(v);
  }
  testutil::Pty pty;
  FakeClock clock;
};

}  // namespace

TEST_F(PassTest, DecodesTheFrameWithTheFactor) {
  struct Case {
    const char* settings;
    const char* factor;
    std::string bytes;
    double weight;
  } cases[] = {
      {"09600,E,7,1,002,005,005", "1", kStx + "+001" + "23450", 23450},
      {"09600,E,7,1,002,005,005", "10", kStx + "+001" + "23450", 2345},
      {"09600,E,7,1,002,005,005", "0", kStx + "+001" + "23450", 0},
      {"09600,E,7,1,002,005,005", "1", kStx + "+001" + "012.5", 12.5},
      {"09600,E,7,1,002,005,005", "1", "450\r\n" + kStx + "+001" + "00125", 125},
      {"09600,N,8,1,002,000,000", "1", "?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    xb::publics().setText("cCPort3", c.settings);
    xb::publics().setText("cFactor", c.factor);
    PollPass pass(3, clock.fn());
    ASSERT_EQ(pass.step(), PollPass::State::Running);
    ASSERT_GT(pass.handle(), 0);
    pty.send(c.bytes);
    stepToEnd(pass);
    EXPECT_EQ(pass.state(), PollPass::State::Frame);
    EXPECT_DOUBLE_EQ(pass.weight(), c.weight);
    EXPECT_EQ(pass.handle(), 0);  // the port is closed as soon as the frame is in
  }
}

TEST_F(PassTest, JoinsAFrameSplitAcrossReads) {
  PollPass pass(3, clock.fn());
  pass.step();
  pty.send("23450\r\n" + kStx + "+0");
  stepUntil(pass, [&] { return pass.frameText().size() == 3; });
  ASSERT_EQ(pass.frameText(), kStx + "+0");  // the tail before the start was skipped
  pty.send("01234");
  stepUntil(pass, [&] { return pass.frameText().size() == 8; });
  ASSERT_EQ(pass.state(), PollPass::State::Running);
  pty.send("50" + kStx);
  stepToEnd(pass);
  EXPECT_EQ(pass.state(), PollPass::State::Frame);
  EXPECT_DOUBLE_EQ(pass.weight(), 23450);
}

TEST_F(PassTest, RateInPositionOneToFiveReachesThePortWithoutItsFirstDigit) {
  xb::publics().setText("cCPort3", "19200,E,7,1,002,005,005");
  PollPass pass(3, clock.fn());
  pass.step();
  ASSERT_GT(pass.handle(), 0);
  kit::Dcb dcb;
  ASSERT_TRUE(kit::GetCommState(pass.handle(), dcb));
  EXPECT_EQ(dcb.baud, 9200);
}

TEST_F(PassTest, NoFrameWithinFourSecondsGivesZero) {
  PollPass pass(3, clock.fn());
  pass.step();
  pty.send(kStx + "+0012");  // a frame too short to count
  clock.now += 3999ms;
  stepUntil(pass, [&] { return pass.frameText().size() == 6; });
  EXPECT_EQ(pass.state(), PollPass::State::Running);
  clock.now += 1ms;
  EXPECT_EQ(pass.step(), PollPass::State::TimedOut);
  EXPECT_EQ(pass.weight(), 0);
  EXPECT_EQ(pass.handle(), 0);
  // Bytes that come later change nothing: the pass is over and the port free.
  pty.send("345");
  EXPECT_EQ(pass.step(), PollPass::State::TimedOut);
  int h = kit::OpenComm("COM3", 1024, 1024);
  EXPECT_GT(h, 0);
  kit::CloseComm(h);
}

TEST_F(PassTest, UnusablePortsEndTheirPassWithZeroAndNoMessage) {
  kit::ScriptedMessages msgs;
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::string device;
    const char* settings;
  } cases[] = {
      {"missing device", (dir / "ttyS9").string(), "09600,E,7,1,002,005,005"},
      {"mode rejected", pty.path(), "09600,Q,7,1,002,005,005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xb::publics().setText("cCDev3", c.device);
    xb::publics().setText("cCPort3", c.settings);
    PollPass pass(3, clock.fn());
    for (int i = 0; i < 5; ++i) {  // every step tries again, and fails again
      EXPECT_EQ(pass.step(), PollPass::State::Running);
      EXPECT_EQ(pass.handle(), 0);
      clock.now += 500ms;
    }
    clock.now += 2s;
    EXPECT_EQ(pass.step(), PollPass::State::TimedOut);
    EXPECT_EQ(pass.weight(), 0);
  }
  EXPECT_TRUE(msgs.shown().empty());
}

TEST_F(PassTest, PortInUseIsRetriedWithinThePass) {
  int other = kit::OpenComm("COM3", 1024, 1024);
  ASSERT_GT(other, 0);
  PollPass pass(3, clock.fn());
  EXPECT_EQ(pass.step(), PollPass::State::Running);
  EXPECT_EQ(pass.handle(), 0);
  kit::CloseComm(other);
  pass.step();
  ASSERT_GT(pass.handle(), 0);
  pty.send(kStx + "+00100042");
  stepToEnd(pass);
  EXPECT_DOUBLE_EQ(pass.weight(), 42);
}

// The one pass on the real clock: a silent indicator holds it for 4 seconds.
TEST_F(PassTest, RealPassLastsFourSeconds) {
  const auto t0 = std::chrono::steady_clock::now();
  PollPass pass(3);
  while (pass.step() == PollPass::State::Running) std::this_thread::sleep_for(20ms);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(pass.state(), PollPass::State::TimedOut);
  EXPECT_GE(took, 4s);
  EXPECT_EQ(pass.weight(), 0);
}

TEST_F(PassTest, PresetOfThePortDecidesTheFrame) {
  struct Case {
    const char* preset;
    std::string bytes;
    bool frame;
    double weight;
    scale::Motion motion;
  } cases[] = {
      {"AND", "ST,GS,+0023450kg\r\n", true, 2345, scale::Motion::Stable},
      {"toledo", kStx + "*8 023450000000\r", true, 2345, scale::Motion::Moving},
      // The settings string's frame is not read on a preset port, and a
      // preset name that is no preset reads nothing at all.
      {"AND", kStx + "+001" + "23450\r\n", false, 0, scale::Motion::Unknown},
      {"XK319", "=05432000", false, 0, scale::Motion::Unknown},
  };
  xb::publics().setText("cFactor", "10");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    xb::publics().setText("cCPreset3", c.preset);
    PollPass pass(3, clock.fn());
    pass.step();
    pty.send(c.bytes);
    if (c.frame) {
      stepToEnd(pass);
      ASSERT_EQ(pass.state(), PollPass::State::Frame);
      EXPECT_DOUBLE_EQ(pass.weight(), c.weight);
      EXPECT_EQ(pass.reading().motion, c.motion);
      EXPECT_DOUBLE_EQ(pass.reading().division, 0.1);  // divided by the factor as well
    } else {
      for (int i = 0; i < 40; ++i) {
        pass.step();
        std::this_thread::sleep_for(5ms);
      }
      EXPECT_EQ(pass.state(), PollPass::State::Running);
    }
  }
  xb::publics().erase("cCPreset3");
}
