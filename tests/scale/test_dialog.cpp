// The live weight dialog and the two readers, headless, reading a simulated
// indicator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kit/fonts.h"
#include "kit/messages.h"
#include "kit/serial.h"
#include "modal.h"
#include "pty.h"
#include "scale/reader.h"
#include "xbase/publics.h"

using namespace std::chrono_literals;
using scale::WeightDialog;

namespace {

// Start-of-text byte that opens each simulated indicator frame.
const std::string kStx(1, '\x02');

// Records the order of the effect callbacks a reader fires, so a test can check that only the
// right one fired.
struct Screen : scale::ReadEffects {
  std::vector<std::string> calls;
  void tareTaken() override { calls.push_back("tare"); }
  void grossTaken() override { calls.push_back("gross"); }
};

// selectAll makes the typed text replace what the field held, and Return commits it.
void typeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

class DialogTest : public ::testing::Test {
 protected:
  // The first pty serves as port 3, which cCPort names as the configured scale, and the second
  // serves as port 2. Erasing cTare and cGross lets a test see whether a reader wrote them.
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty2.ok());
    pty.asPort(3);
    pty2.asPort(2);
    auto& p = xb::publics();
    p.setNumber("nInterv", 10);
    p.setText("cFactor", "1");
    p.setText("cCPort", "3");
    p.setText("cCStable2", "0.3");
    p.setText("cCStable3", "0.3");
    p.erase("cTare");
    p.erase("cGross");
  }
  // Erases every public any test here may set and clears the sound cue, so no test inherits
  // another's settings.
  void TearDown() override {
    for (const char* v : {"cCDev2", "cCDev3", "cCDev4", "nInterv", "cFactor", "cCPort",
                          "cLiveScl", "cTare", "cGross", "cCStable2", "cCStable3", "cCPreset3",
                          "cTrustee"})
      xb::publics().erase(v);
    scale::setSoundCue(nullptr);
  }
  testutil::Pty pty, pty2;
};

}  // namespace

TEST_F(DialogTest, ReadsTheConfiguredScaleAndHandsTheWeightOver) {
  std::vector<int> cues;
  scale::setSoundCue([&](int n) { cues.push_back(n); });
  // The leading "0\r\n" is noise before the first frame. The weight 23450 must still be read from
  // the frame that follows it.
  testutil::FrameWriter indicator(pty, "0\r\n" + kStx + "+001" + "23450" + "\r\n");
  Screen screen;
  QString shown, title, button, state;
  bool hasField = true;
  int buttons = 0;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<WeightDialog*>(w);
    ASSERT_TRUE(d);
    title = d->windowTitle();
    hasField = d->scaleField() != nullptr;
    buttons = int(d->findChildren<QPushButton*>().size());
    button = d->acceptButton()->text();
    // The weight shows up before the state settles to Stable, so the two are awaited separately
    // and the button is clicked only after both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->weight() == 23450; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->state() == scale::WeightState::Stable; }, 5000));
    state = d->stateLabel()->text();
    shown = d->display()->text();
    QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
  });
  // Argument 1 takes a tare: the result is stored in cTare and only tareTaken fires. The scale
  // comes from cCPort, which is why no scale field is shown.
  EXPECT_DOUBLE_EQ(scale::READWX(1, &screen), 23450);
  EXPECT_EQ(title, QString::fromUtf8("ค่าน้ำหนักจากเครื่องชั่ง"));
  EXPECT_EQ(button, QString::fromUtf8("&ยอมรับ"));
  EXPECT_EQ(buttons, 1);  // no cancel
  EXPECT_FALSE(hasField);
  // The display uses thousands separators and three decimals.
  EXPECT_EQ(shown, "23,450.000");
  EXPECT_EQ(state, QString::fromUtf8("นิ่ง"));
  // A weight taken at rest is not recorded as a moving weight.
  EXPECT_FALSE(scale::movingWeightTaken(1));
  EXPECT_EQ(cues, std::vector<int>{12});
  EXPECT_DOUBLE_EQ(xb::publics().number("cTare"), 23450);
  EXPECT_EQ(screen.calls, std::vector<std::string>{"tare"});
  // nWei exists only while the dialog is open.
  EXPECT_EQ(xb::publics().find("nWei"), nullptr);  // released with the dialog
}

TEST_F(DialogTest, LooksTheWayOperatorsKnowIt) {
  WeightDialog d(3);
  QLabel* w = d.display();
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(w->font().family(), kit::mapFace("LilyUPC"));
  EXPECT_TRUE(w->font().bold());
  EXPECT_EQ(w->text(), "0.000");
  EXPECT_EQ(d.palette().color(QPalette::Window), QColor(0, 0, 128));
  EXPECT_EQ(d.palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(DialogTest, ScaleFieldRefusesFiveAcceptsThreeAndANewChoiceReplacesTheOld) {
  // " x" names no usable port, so the dialog shows a scale field and focuses it.
  xb::publics().setText("cCPort", " x");
  testutil::FrameWriter scale3(pty, kStx + "+001" + "00300");
  testutil::FrameWriter scale2(pty2, kStx + "+001" + "00200");
  bool refusedKeepsFocus = false, pollAfterFive = true, firstStopped = false;
  double from3 = -1, from2 = -1;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<WeightDialog*>(w);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->scaleField());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->scaleField()->hasFocus(); }, 1000));
    typeInto(d->scaleField(), "5");
    // Gives the refusal of "5" time to take effect before the poll and the focus are checked.
    QTest::qWait(50);
    pollAfterFive = d->poll() != nullptr;
    refusedKeepsFocus = d->scaleField()->hasFocus() && d->isVisible();

    typeInto(d->scaleField(), "3");
    ASSERT_TRUE(d->poll());
    EXPECT_EQ(d->poll()->port(), 3);
    // A QPointer becomes null when its object is deleted, so choosing port 2 is expected to delete
    // the port-3 poll rather than leave it running.
    QPointer<scale::ScalePoll> first = d->poll();
    (void)QTest::qWaitFor([&] { return d->weight() == 300; }, 3000);
    from3 = d->weight();

    typeInto(d->scaleField(), "2");
    firstStopped = first.isNull();
    (void)QTest::qWaitFor([&] { return d->weight() == 200; }, 3000);
    from2 = d->weight();
    (void)QTest::qWaitFor([&] { return d->state() == scale::WeightState::Stable; }, 5000);
    QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
  });
  Screen screen;
  // Argument 2 takes a gross weight: 200 from port 2 goes to cGross and fires only grossTaken.
  EXPECT_DOUBLE_EQ(scale::READWX(2, &screen), 200);
  EXPECT_FALSE(pollAfterFive);
  EXPECT_TRUE(refusedKeepsFocus);
  EXPECT_EQ(from3, 300);
  EXPECT_TRUE(firstStopped);
  EXPECT_EQ(from2, 200);
  EXPECT_DOUBLE_EQ(xb::publics().number("cGross"), 200);
  EXPECT_EQ(screen.calls, std::vector<std::string>{"gross"});
}

TEST_F(DialogTest, ClosingTakesNothing) {
  // These preset values must survive a closed dialog unchanged.
  xb::publics().setNumber("cGross", 999);
  xb::publics().setNumber("cTare", 100);
  testutil::FrameWriter indicator(pty, kStx + "+001" + "00300");
  Screen screen;
  auto modal = testutil::onNextModal([](QWidget* w) {
    auto* d = qobject_cast<WeightDialog*>(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->state() == scale::WeightState::Stable; }, 5000));
    w->close();
  });
  // Closing the dialog without accepting returns 0, writes neither public and fires no effect.
  EXPECT_DOUBLE_EQ(scale::READWX(2, &screen), 0);
  EXPECT_EQ(xb::publics().number("cGross"), 999);
  EXPECT_EQ(xb::publics().number("cTare"), 100);
  EXPECT_TRUE(screen.calls.empty());
}

// The accept button on each state: what the user is told and what is taken.
TEST_F(DialogTest, OnlyAWeightAtRestIsTakenAMovingOneWithRightEightAndAQuestion) {
  // Selects the preset under which port 3's comma-separated frames below are parsed.
  xb::publics().setText("cCPreset3", "AND");
  // Right 8 only: blanks in indexes 0..6 and '\x02' at index 7.
  const std::string rights8 = std::string(7, ' ') + '\x02';
  struct Case {
    const char* name;
    std::string frames;  // "" a silent indicator
    scale::WeightState state;
    std::string trustee;
    std::vector<bool> answers;
    bool taken;
    const char* message;
  } cases[] = {
      {"moving, no right", "US,GS,+0012340kg\r\n", scale::WeightState::Moving, "", {}, false,
       "น้ำหนักยังไม่นิ่ง กรุณารอให้น้ำหนักนิ่งก่อน"},
      {"moving, right 8, answered no", "US,GS,+0012340kg\r\n", scale::WeightState::Moving, rights8,
       {false}, false, "น้ำหนักยังไม่นิ่ง ต้องการรับน้ำหนัก 12,340.000 หรือไม่"},
      {"moving, right 8, answered yes", "US,GS,+0012340kg\r\n", scale::WeightState::Moving, rights8,
       {true}, true, "น้ำหนักยังไม่นิ่ง ต้องการรับน้ำหนัก 12,340.000 หรือไม่"},
      {"over range", "OL,GS,+9999999kg\r\n", scale::WeightState::OverRange, rights8, {true}, false,
       "น้ำหนักเกินพิกัดของเครื่องชั่ง"},
      {"negative", "ST,GS,-0000120kg\r\n", scale::WeightState::Negative, rights8, {true}, false,
       "น้ำหนักติดลบ รับค่านี้ไม่ได้"},
      {"lost signal", "", scale::WeightState::NoSignal, rights8, {true}, false,
       "ไม่มีสัญญาณจากเครื่องชั่ง"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xb::publics().setText("cTrustee", c.trustee);
    xb::publics().setNumber("cGross", 5);
    // Clears moving weights recorded by the previous case, so movingWeightTaken reflects this case
    // alone.
    scale::forgetMovingWeights();
    std::optional<testutil::FrameWriter> indicator;
    // A case with no frames starts no writer, which leaves the indicator silent.
    if (!c.frames.empty()) indicator.emplace(pty, c.frames);
    kit::ScriptedMessages msgs;
    // Queues the answer given to the question the dialog asks about a moving weight.
    for (bool a : c.answers) msgs.answer(a);
    bool stillOpen = false;
    auto modal = testutil::onNextModal([&](QWidget* w) {
      auto* d = qobject_cast<WeightDialog*>(w);
      ASSERT_TRUE(d);
      // Shortens each pass to 100 ms so that the silent case reaches NoSignal quickly.
      d->setPassTiming({}, 100ms);
      if (!c.frames.empty()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->poll() && d->poll()->passes() >= 1; }, 3000));
      } else {
        // A silent indicator needs two completed passes before the state is checked, where a
        // sending one needs a single pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->poll() && d->poll()->passes() >= 2; }, 10000));
      }
      EXPECT_EQ(d->state(), c.state);
      QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
      // A weight that is refused leaves the dialog open. It is closed here so that READWX can
      // return.
      stillOpen = d->isVisible();
      if (stillOpen) d->close();
    });
    const double w = scale::READWX(2, nullptr);
    EXPECT_EQ(msgs.last(), c.message);
    EXPECT_EQ(stillOpen, !c.taken);
    if (c.taken) {
      EXPECT_DOUBLE_EQ(w, 12340);
      EXPECT_DOUBLE_EQ(xb::publics().number("cGross"), 12340);
      // Only the gross slot records the moving weight; the tare slot stays empty.
      EXPECT_EQ(scale::movingWeightTaken(2), 12340.0);
      EXPECT_FALSE(scale::movingWeightTaken(1));
    } else {
      EXPECT_DOUBLE_EQ(xb::publics().number("cGross"), 5);
      EXPECT_FALSE(scale::movingWeightTaken(2));
    }
  }
  scale::forgetMovingWeights();
}

TEST_F(DialogTest, ClosingDuringAPassFreesThePort) {
  {
    WeightDialog d(3);  // silent pty: the pass waits
    d.show();
    // While a pass is waiting, the dialog holds COM3, so a second open reports IE_OPEN.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.poll()->passRunning(); }, 2000));
    EXPECT_EQ(kit::OpenComm("COM3", 1024, 1024), kit::IE_OPEN);
    d.close();
  }
  // Once the dialog is closed and destroyed, the port opens again with a positive handle, which is
  // closed straight away.
  int h = kit::OpenComm("COM3", 1024, 1024);
  EXPECT_GT(h, 0);
  kit::CloseComm(h);
}

TEST_F(DialogTest, SilentScaleShowsZeroAndPollingGoesOn) {
  xb::publics().setText("cCPort", "4");
  // A device that cannot be opened still yields counted passes and a weight of 0.
  xb::publics().setText("cCDev4", "/nonexistent/ttyS3");
  WeightDialog d(4);
  d.setPassTiming({}, 60ms);  // short passes, so that several end within the test
  d.show();
  ASSERT_TRUE(d.poll());
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.poll()->passes() >= 3; }, 3000));
  EXPECT_EQ(d.weight(), 0);
  EXPECT_EQ(d.display()->text(), "0.000");
}

TEST_F(DialogTest, StaysResponsiveWhileAPassWaits) {
  WeightDialog d(3);  // the pty is silent: every pass waits its full length
  d.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.poll()->passRunning(); }, 2000));
  int ticks = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
  // A 5 ms timer ticking at least 5 times during 200 ms shows that the waiting pass leaves the
  // event loop free.
  other.start(5);
  QTest::qWait(200);
  EXPECT_TRUE(d.poll()->passRunning());
  EXPECT_GE(ticks, 5);  // the window's other work went on during the pass

  // A frame that comes during the pass is shown at once, and the next pass follows.
  pty.send(kStx + "+00101000");
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.weight() == 1000; }, 2000));
  // The frame ends the first pass, so the count is 1 at the moment the weight appears.
  EXPECT_EQ(d.poll()->passes(), 1);
}

TEST_F(DialogTest, DemonstrationReaderMakesPlausibleWeights) {
  Screen screen;
  // Each round reads a tare and then a gross. The tare must lie within 0..21845, the gross within
  // tare..tare+21845, and each value must also land in its public.
  for (int i = 0; i < 300; ++i) {
    double tare = scale::READW(1, &screen);
    double gross = scale::READW(2, &screen);
    ASSERT_GE(tare, 0);
    ASSERT_LE(tare, 21845);
    ASSERT_GE(gross, tare);
    ASSERT_LE(gross, tare + 21845);
    ASSERT_EQ(xb::publics().number("cTare"), tare);
    ASSERT_EQ(xb::publics().number("cGross"), gross);
  }
  // Each read fires one effect, so 300 rounds give 600 calls, beginning with tare and then gross.
  EXPECT_EQ(screen.calls.size(), 600u);
  EXPECT_EQ(screen.calls[0], "tare");
  EXPECT_EQ(screen.calls[1], "gross");
  // A cFactor of "0" makes the demonstration weight 0.
  xb::publics().setText("cFactor", "0");
  EXPECT_EQ(scale::READW(1, nullptr), 0);
}

TEST_F(DialogTest, ReadButtonsUseTheReaderTheInstallationChose) {
  // Only "Y" opens the live reader's dialog; the others read the demonstration
  // weight at once. A watch every time, so that a wrong choice fails instead of hanging.
  const struct {
    const char* live;
    bool dialog;
  } cases[] = {{"", false}, {"N", false}, {"y", false}, {"Y", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.live);
    if (*c.live) xb::publics().setText("cLiveScl", c.live);
    else xb::publics().erase("cLiveScl");
    testutil::DialogWatch watch = c.dialog ? testutil::onNextModal([](QWidget* w) { w->close(); })
                                          : testutil::failOnModal();
    scale::readWeight(1, nullptr);
  }
}

// The indicator stops: within a polling interval and half a second the
// weight is no signal (the pass that waits for the next frame lasts 4
// seconds) and the button takes nothing.
TEST_F(DialogTest, AStoppedIndicatorIsNoSignalWithinThePollingPeriod) {
  // cTare must still read 5 at the end, showing that the button took nothing.
  xb::publics().setNumber("cTare", 5);
  std::optional<testutil::FrameWriter> indicator;
  indicator.emplace(pty, kStx + "+001" + "23450" + "\r\n");
  kit::ScriptedMessages msgs;
  bool lostInTime = false, stillOpen = false;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<WeightDialog*>(w);
    ASSERT_TRUE(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->state() == scale::WeightState::Stable; }, 5000));
    // Destroying the writer stops its thread and joins it, so nothing more is sent after this
    // point.
    indicator.reset();
    const auto stopped = std::chrono::steady_clock::now();
    // NoSignal must arrive within 3 s of waiting and also within silenceLimit() plus one second of
    // the stop.
    lostInTime = QTest::qWaitFor([&] { return d->state() == scale::WeightState::NoSignal; }, 3000) &&
                 std::chrono::steady_clock::now() - stopped < scale::silenceLimit() + 1s;
    EXPECT_EQ(d->stateLabel()->text(), QString::fromUtf8("ไม่มีสัญญาณ"));
    // Accepting in NoSignal shows a message and leaves the dialog open; the test then closes it.
    QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
    stillOpen = d->isVisible();
    if (stillOpen) d->close();
  });
  scale::READWX(1, nullptr);
  EXPECT_TRUE(lostInTime);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(msgs.last(), "ไม่มีสัญญาณจากเครื่องชั่ง");
  EXPECT_DOUBLE_EQ(xb::publics().number("cTare"), 5);
}
