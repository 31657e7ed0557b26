// The shell's sound cues: 2 when the main window is first shown, 8 when the
// exit question opens, 9 played to its end once the exit is confirmed.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "app/startup.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "modal.h"
#include "sound/sound.h"
#include "testutil.h"
#include "wavfile.h"
#include "xbase/publics.h"

namespace {

struct Recorder : sound::SoundOutput {
  std::vector<std::pair<int, bool>> played;  // (samples, wait)
  void play(const sound::Pcm& pcm, bool wait) override {
    played.emplace_back(static_cast<int>(pcm.samples.size() / 2), wait);
  }
};

using testutil::writeWav;
using testutil::buttonOf;

}  // namespace

TEST(ShellSounds, MainWindowAndExitCues) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "sounds");
  for (int n : {2, 8, 9}) {
    char name[32];
    std::snprintf(name, sizeof name, "TSound%02d.wav", n);
    writeWav(dir / "sounds" / name, 100 * n);
  }
  xb::publics().setText("cDrv1", dir.str() + "/");
  xb::publics().setText("cSound", "Y");
  xb::publics().setText("cTrustee", std::string(20, ' '));
  kit::ScriptedMessages msgs;
  Recorder rec;
  sound::SoundOutput* before = sound::setSoundOutput(&rec);

  std::unique_ptr<kit::MainWindow> w(app::buildMainWindow());
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_EQ(rec.played.size(), 1u);
  EXPECT_EQ(rec.played[0], std::make_pair(200, false));

  auto modal = testutil::onNextModal([](QWidget* dlg) { buttonOf(dlg, "&ตกลง")->click(); });
  w->close();
  EXPECT_FALSE(w->isVisible());
  ASSERT_EQ(rec.played.size(), 3u);
  EXPECT_EQ(rec.played[1], std::make_pair(800, false));
  EXPECT_EQ(rec.played[2], std::make_pair(900, true));  // played to its end before closing

  sound::setSoundOutput(before);
  xb::publics().clear();
}
