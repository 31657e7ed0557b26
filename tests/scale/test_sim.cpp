// The indicator simulator on one end of a socat pseudo-terminal pair and the
// live reader on the other, as a site would test its set-up without a truck.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <thread>

#include "scale/poll.h"
#include "scale/reader.h"
#include "testutil.h"
#include "xbase/publics.h"

using namespace std::chrono_literals;

namespace {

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

TEST(SimArgs, RefusesWhatItCannotSend) {
  testutil::TempDir dir;
  const QString missing = QString::fromStdString((dir / "none").string());
  struct Case {
    QStringList args;
  } cases[] = {
      {{}},
      {{"--device", missing}},
      {{"--device", missing, "--settings", "09600,Q,7,1,002,005,005"}},
      {{"--device", missing, "--weight", "123456"}},
      {{"--device", missing, "--weight", "heavy"}},
      {{"--device", missing, "--rate", "0"}},
      {{"--device", missing, "--colour", "red"}},
  };
  for (const auto& c : cases) {
    QProcess p;
    p.start(KALMO_INDICATOR_SIM, c.args);
    ASSERT_TRUE(p.waitForFinished(5000)) << c.args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
  }
}
