// A weighing from end to end through the screen, with the weights coming from
// the indicator simulator over a pseudo-terminal pair: the read buttons open
// the live weight dialog, which takes each weight once it is at rest; the
// weighing is saved with those weights, corrected, marked deleted and found
// again in the search list. With KALMO_SCREENSHOT_DIR set (under Xvfb with
// QT_QPA_PLATFORM=xcb) the live weight dialog at rest over the screen and the
// saved weighing are kept as pictures there.
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit/browse.h"
#include "kit/get.h"
#include "modal.h"
#include "scale/reader.h"
#include "screen_fixture.h"
#include "weighing/process.h"

using namespace std::chrono_literals;
using weighing::Field;
using weighing::Image;
using weighing::ProcessDialog;
using weighing::Push;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

void shoot(const char* name) {
  const char* dir = std::getenv("KALMO_SCREENSHOT_DIR");
  if (!dir) return;
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name));
}

class WithIndicator : public weighingtest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (QStandardPaths::findExecutable("socat").isEmpty()) GTEST_SKIP() << "socat is not installed";
    const auto a = dir / "indicator", b = dir / "com3";
    indicator_ = QString::fromStdString(a.string());
    socat_.start("socat", {"pty,raw,echo=0,link=" + indicator_,
                           "pty,raw,echo=0,link=" + QString::fromStdString(b.string())});
    ASSERT_TRUE(socat_.waitForStarted(5000));
    for (int i = 0; i < 500 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(b));
    auto& p = xb::publics();
    p.setText("cLiveScl", "Y");
    p.setText("cCPort", "3");
    p.setText("cCDev3", b.string());
    p.setText("cCPreset3", "AND");
    p.setText("cCStable3", "0.5");
    p.setText("cFactor", "1");
    p.setNumber("nInterv", 10);
  }
  void TearDown() override {
    stop(sim_);
    stop(socat_);
    for (const char* v : {"cCPort", "cCDev3", "cCPreset3", "cCStable3", "cFactor", "nInterv"})
      xb::publics().erase(v);
    ScreenTest::TearDown();
  }
  static void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
      p.kill();
      p.waitForFinished(3000);
    }
  }
  // The indicator shows `weight`; "truck" rises, sways and comes to rest.
  void indicator(const char* weight, const char* mode) {
    stop(sim_);
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start(KALMO_INDICATOR_SIM, {"--device", indicator_, "--weight", weight, "--preset", "AND",
                                     "--mode", mode, "--rate", "20"});
    ASSERT_TRUE(sim_.waitForStarted(5000));
  }
  // Presses a read button and takes the weight once the dialog shows it at
  // rest; what the dialog showed when it was taken is kept.
  void readAtRest(QPushButton* button, double want, const char* picture) {
    shown_.clear();
    auto modal = testutil::onNextModal(
        [&](QWidget* w) {
          auto* d = qobject_cast<scale::WeightDialog*>(w);
          ASSERT_TRUE(d);
          d->setPassTiming({}, 500ms);
          ASSERT_TRUE(QTest::qWaitFor(
              [&] { return d->state() == scale::WeightState::Stable && d->weight() == want; }, 15000));
          shown_ = d->display()->text() + " " + d->stateLabel()->text();
          shoot(picture);
          QTest::mouseClick(d->acceptButton(), Qt::LeftButton);
          EXPECT_FALSE(d->isVisible());
        },
        20000);
    button->click();
  }

  QString indicator_, shown_;
  QProcess socat_, sim_;
};

}  // namespace

TEST_F(WithIndicator, AWeighingReadFromTheIndicatorIsSavedCorrectedMarkedAndFound) {
  bool ran = false;
  auto modal = testutil::onNextModal(
      [&](QWidget*) {
        ran = true;
        ProcessDialog* d = ProcessDialog::active();
        ASSERT_NE(d, nullptr);
        d->image(Image::Add)->click();
        EXPECT_EQ(d->get(Field::Ticket)->text(), "0000000001");
        type("cCarType", "T1");
        type("cCompany", "C1");
        type("cProduct", "P1");
        ASSERT_NO_FATAL_FAILURE(indicator("12000", "steady"));
        ASSERT_NO_FATAL_FAILURE(readAtRest(d->button(Push::ReadTare), 12000, "indicator-tare.png"));
        EXPECT_EQ(shown_, q("12,000.000 นิ่ง"));
        EXPECT_FALSE(d->button(Push::ReadTare)->isEnabled());
        ASSERT_NO_FATAL_FAILURE(indicator("32000", "truck"));
        ASSERT_NO_FATAL_FAILURE(readAtRest(d->button(Push::ReadGross), 32000, "indicator-gross.png"));
        EXPECT_EQ(shown_, q("32,000.000 นิ่ง"));
        EXPECT_EQ(num("cNet"), 20000);
        ASSERT_TRUE(d->button(Push::Save)->isEnabled());
        d->button(Push::Save)->click();
        EXPECT_TRUE(d->image(Image::Exit)->isEnabled());
        EXPECT_EQ(d->recordStatus()->text(), q("ข้อมูล 1/1"));
        EXPECT_EQ(wdata().get("TARE").num(), 12000);
        shoot("indicator-saved.png");
        EXPECT_EQ(wdata().get("GROSS").num(), 32000);
        EXPECT_EQ(field("STAFF"), "ADMIN");

        // Corrected: the remark added, the weights kept.
        d->image(Image::Edit)->click();
        type("cRemark1", "แก้ไขแล้ว");
        d->button(Push::Save)->click();
        EXPECT_EQ(field("REMARK1"), "แก้ไขแล้ว");
        EXPECT_EQ(wdata().get("GROSS").num(), 32000);

        // Marked deleted, after the question.
        msgs.answer(true);
        d->image(Image::Delete)->click();
        EXPECT_TRUE(wdata().deleted());
        EXPECT_EQ(d->deletionStatus()->text(), q("สั่งลบข้อมูล"));

        // Found again in the search list, where a marked weighing stays listed.
        d->image(Image::Top)->click();
        auto pick = testutil::onNextModal([&](QWidget* list) {
          auto* browse = list->findChild<kit::Browse*>("searchBrowse");
          ASSERT_NE(browse, nullptr);
          const auto& rows = browse->window().rows();
          ASSERT_EQ(rows.size(), 1u);
          EXPECT_EQ(xb::rtrim(rows[0].cells[0]), "0000000001");
          EXPECT_EQ(xb::ltrim(rows[0].cells[5]), "20000");
          testutil::buttonOf(list, "เ&ลือก")->click();
        });
        d->image(Image::Search)->click();
        EXPECT_EQ(d->get(Field::Ticket)->text(), "0000000001");
        EXPECT_EQ(d->deletionStatus()->text(), q("สั่งลบข้อมูล"));
        d->image(Image::Exit)->click();
      },
      60000);
  weighing::Hooks h = hooks();
  h.readWeight = {};  // the program's own reader: the live weight dialog
  weighing::PROCESS(xb::station(), h);
  EXPECT_TRUE(ran);
}
