// The indicator simulator on one end of a socat pseudo-terminal pair and the
// live reader on the other, as a site would test its set-up without a truck.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kit/fonts.h"
#include "kit/messages.h"
#include "modal.h"
#include "pty.h"
#include "scale/poll.h"
#include "scale/reader.h"
#include "testutil.h"
#include "xbase/publics.h"

using namespace std::chrono_literals;

namespace {

// With KALMO_SCREENSHOT_DIR set, a picture of the screen as the dialog shows
// a state, for a person to look at (under Xvfb:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" test_scale
//     --gtest_filter=SimTest.WeightIsTakenOnlyAtRest).
// The program's Thai faces are set up first, so the dialog looks as on a station.
const char* screenshotDir() {
  const char* dir = std::getenv("KALMO_SCREENSHOT_DIR");
  static const bool faces = dir ? (kit::installFontSubstitutions(), true) : false;
  (void)faces;
  return dir;
}

void screenshot(const std::string& name) {
  const char* dir = screenshotDir();
  if (!dir) return;
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("socat").isEmpty()) GTEST_SKIP() << "socat is not installed";
    a = dir / "indicator";
    b = dir / "com3";
    socat.start("socat", {"pty,raw,echo=0,link=" + QString::fromStdString(a.string()),
                          "pty,raw,echo=0,link=" + QString::fromStdString(b.string())});
    ASSERT_TRUE(socat.waitForStarted(5000));
    for (int i = 0; i < 500 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(b));
    xb::publics().setText("cCDev3", b.string());
    xb::publics().setText("cFactor", "1");
  }
  void TearDown() override {
    stop(sim);
    stop(socat);
    for (const char* v : {"cCDev3", "cFactor", "nInterv"}) xb::publics().erase(v);
  }
  static void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
      p.kill();
      p.waitForFinished(3000);
    }
  }
  void runSim(QStringList args) {
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(KALMO_INDICATOR_SIM, QStringList{"--device", QString::fromStdString(a.string())} + args);
    ASSERT_TRUE(sim.waitForStarted(5000));
  }
  // One real pass on COM3.
  scale::PollPass::State pass(double& weight) {
    scale::PollPass p(3);
    while (p.step() == scale::PollPass::State::Running) std::this_thread::sleep_for(10ms);
    weight = p.weight();
    return p.state();
  }

  testutil::TempDir dir;
  std::filesystem::path a, b;
  QProcess socat, sim;
};

}  // namespace

TEST_F(SimTest, DialogReadsTheSimulatedIndicator) {
  runSim({"--weight", "12.5", "--rate", "20", "--noise", "40"});
  xb::publics().setNumber("nInterv", 10);
  scale::WeightDialog d(3);
  d.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return d.weight() == 12.5; }, 5000));
  EXPECT_EQ(d.display()->text(), "12.500");
}

TEST_F(SimTest, SettingsStringShapesTheFrames) {
  // Start character "@", a header of 3 and a weight of 7, with a factor of 10.
  xb::publics().setText("cCPort3", "09600,N,8,1,064,003,007");
  xb::publics().setText("cFactor", "10");
  runSim({"--weight", "23450", "--settings", "09600,N,8,1,064,003,007", "--rate", "20"});
  double w = -1;
  EXPECT_EQ(pass(w), scale::PollPass::State::Frame);
  EXPECT_DOUBLE_EQ(w, 2345);
  xb::publics().erase("cCPort3");
}

TEST_F(SimTest, DriftingWeightIsAWholeTruckWeight) {
  runSim({"--rate", "20"});
  double w = -1;
  EXPECT_EQ(pass(w), scale::PollPass::State::Frame);
  EXPECT_GE(w, 0);
  EXPECT_LE(w, 40000);
}

TEST_F(SimTest, EveryPresetReadsItsSimulator) {
  for (const char* preset : {"", "TOLEDO", "TOLEDOCS", "AND", "XK3190"}) {
    SCOPED_TRACE(preset);
    xb::publics().setText("cCPreset3", preset);
    runSim({"--weight", "12.5", "--preset", preset, "--rate", "20", "--noise", "30"});
    double w = -1;
    EXPECT_EQ(pass(w), scale::PollPass::State::Frame);
    EXPECT_DOUBLE_EQ(w, 12.5);
    stop(sim);
  }
  xb::publics().erase("cCPreset3");
}

// The live dialog on the simulator: a settling truck can be taken only once it
// is at rest, a steady load at once, a lost cable never.
TEST_F(SimTest, WeightIsTakenOnlyAtRest) {
  xb::publics().setNumber("nInterv", 10);
  xb::publics().setText("cCPort", "3");
  xb::publics().setText("cCStable3", "0.5");
  (void)screenshotDir();  // before the dialog font is made
  struct Case {
    const char* mode;
    const char* preset;
    bool takenAtOnce, takenLater;
  } cases[] = {
      {"truck", "AND", false, true},
      {"truck", "", false, true},  // no flag in the frame: the stable period decides
      {"steady", "TOLEDO", true, true},
      {"lost", "XK3190", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.preset);
    xb::publics().setText("cCPreset3", c.preset);
    xb::publics().erase("cGross");
    runSim({"--weight", "20000", "--preset", c.preset, "--mode", c.mode, "--rate", "20"});
    kit::ScriptedMessages msgs;
    bool openAfterFirst = false, openAfterLater = false;
    auto modal = testutil::onNextModal(
        [&](QWidget* w) {
          auto* d = qobject_cast<scale::WeightDialog*>(w);
          ASSERT_TRUE(d);
          d->setPassTiming({}, 500ms);
          ASSERT_TRUE(QTest::qWaitFor([&] { return d->poll() && d->poll()->passes() >= 1; }, 5000));
          const std::string shot = std::string("weight-") + c.mode + (*c.preset ? "-" : "") + c.preset;
          screenshot(shot + "-first");
          QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
          openAfterFirst = d->isVisible();
          if (!openAfterFirst) return;
          // Polls until the weight has been at rest for the period (a truck
          // settles after 5 seconds) or the cable has been lost for a while.
          (void)QTest::qWaitFor([&] { return d->state() == scale::WeightState::Stable; }, 12000);
          if (std::string(c.mode) == "lost") {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->state() == scale::WeightState::NoSignal; }, 5000));
          }
          screenshot(shot + "-later");
          QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
          openAfterLater = d->isVisible();
          if (openAfterLater) d->close();
        },
        10000);
    const double w = scale::READWX(2, nullptr);
    EXPECT_EQ(!openAfterFirst, c.takenAtOnce);
    if (!c.takenAtOnce) {
      EXPECT_EQ(!openAfterLater, c.takenLater);
    }
    EXPECT_DOUBLE_EQ(w, c.takenAtOnce || c.takenLater ? 20000 : 0);
    stop(sim);
  }
  for (const char* v : {"cCPreset3", "cCStable3", "cCPort", "cGross"}) xb::publics().erase(v);
}

// Each refusal is tried against a real device, so that only the refused
// value can be what ends the run; the same device with good values sends.
TEST(SimArgs, RefusesWhatItCannotSend) {
  testutil::Pty pty;
  ASSERT_TRUE(pty.ok());
  const QString dev = QString::fromStdString(pty.path());
  testutil::TempDir dir;
  const QString missing = QString::fromStdString((dir / "none").string());
  struct Case {
    QStringList args;
    int status;
    const char* says;  // in the message on standard error
  } cases[] = {
      {{}, 2, "--device is required"},
      {{"--device", missing}, 2, "cannot open"},
      {{"--device", dev, "--settings", "09600,Q,7,1,002,005,005"}, 2, "is not valid"},
      {{"--device", dev, "--weight", "123456"}, 2, "does not fit"},
      {{"--device", dev, "--weight", "heavy"}, 2, "--weight wants a number"},
      {{"--device", dev, "--rate", "0"}, 2, "--rate wants"},
      {{"--device", dev, "--colour", "red"}, 2, "unknown option --colour"},
      {{"--device", dev, "--preset", "XK3191"}, 2, "unknown preset XK3191"},
      {{"--device", dev, "--mode", "bouncing"}, 2, "unknown mode bouncing"},
      {{"--device", dev, "--preset", "TOLEDO", "--weight", "1234567"}, 2, "does not fit"},
      {{"--device", dev, "--weight", "12345", "--rate", "1000", "--count", "1"}, 0, "Hz"},
  };
  for (const auto& c : cases) {
    const std::string args = c.args.join(' ').toStdString();
    QProcess p;
    p.start(KALMO_INDICATOR_SIM, c.args);
    ASSERT_TRUE(p.waitForFinished(5000)) << args;
    EXPECT_EQ(p.exitCode(), c.status) << args;
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find(c.says), std::string::npos) << args << ": " << err;
  }
  // The good run's frame reached the device.
  std::string got;
  for (int i = 0; i < 500 && got.find("12345") == std::string::npos; ++i) {
    got += pty.received();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(got.find("12345"), std::string::npos) << got;
}
