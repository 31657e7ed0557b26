// The print-font choice: what is stored for a chosen font at each ratio, the
// raise of small heights, and the eighteen keys written even after a cancel.
#include <gtest/gtest.h>

#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "config/tini.h"
#include "kit/printer.h"
#include "kit/prompts.h"
#include "kit/qtmessages.h"
#include "modal.h"
#include "settings/fontsel.h"
#include "testutil.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

class FontSel : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = (dir / "KALMO.INI").string();
    config::loadSettings(ini);  // every key with its default, CHKFONT applied
    xb::publics().setText("cTrustee", users::allRights());
  }
  void TearDown() override { xb::publics().clear(); }
  std::string key(const char* k) { return *config::TIni(ini).Read("Font", k); }
  std::string var(const char* v) { return xb::publics().text(v); }

  testutil::TempDir dir;
  std::string ini;
  kit::ScriptedPrompts prompts;
};

}  // namespace

TEST(FontHeight, StoredNegativeAndScaledByTheRatio) {
  struct Case {
    int chosen;
    double ratio;
    const char* stored;
  } cases[] = {
      {-16, 1, "-16"}, {16, 1, "-16"}, {-16, 1.5, "-24.0"}, {-11, 1.5, "-16.5"},
      {-20, 2, "-40"}, {-7, 1.25, "-8.75"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings::storedFontHeight(c.chosen, c.ratio), c.stored) << c.chosen << " " << c.ratio;
}

TEST_F(FontSel, ChosenFontIsStoredAndAllEighteenKeysWritten) {
  xb::publics().setNumber("nFontRatio", 1.5);
  xb::publics().setText("cHeight1", "-24");
  prompts.answerFont({.face = "Norasi", .height = -16, .width = -9});
  settings::FONTSEL(1);
  ASSERT_EQ(prompts.asked().size(), 1u);
  // The dialog is offered the stored height divided by the ratio.
  EXPECT_EQ(prompts.asked()[0].font.face, "EucrosiaUPC");
  EXPECT_EQ(prompts.asked()[0].font.height, -16);
  EXPECT_EQ(prompts.asked()[0].font.width, 0);
  EXPECT_EQ(var("cFont1"), "Norasi");
  EXPECT_EQ(var("cWidth1"), "9");
  EXPECT_EQ(var("cHeight1"), "-24.0");
  EXPECT_EQ(key("Font1"), "Norasi");
  EXPECT_EQ(key("Width1"), "9");
  EXPECT_EQ(key("Height1"), "-24.0");
  // The other fonts' keys carry their variables (raised by CHKFONT at start-up).
  EXPECT_EQ(key("Height2"), "-16");
  EXPECT_EQ(key("Height5"), "50");

  // The order of the keys in the file: Font1, Width1, Height1, Font2, ...
  std::ifstream in(ini);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  size_t last = 0;
  for (int n = 1; n <= 6; ++n)
    for (const char* stem : {"Font", "Width", "Height"}) {
      const size_t at = text.find(std::string(stem) + std::to_string(n) + "=");
      ASSERT_NE(at, std::string::npos);
      EXPECT_GT(at, last) << stem << n;
      last = at;
    }
}

TEST_F(FontSel, SmallTicketFontIsRaisedAndACancelStillWritesTheKeys) {
  prompts.answerFont({.face = "Garuda", .height = -8, .width = 0});
  settings::FONTSEL(5);
  EXPECT_EQ(var("cHeight5"), "-30");
  EXPECT_EQ(key("Height5"), "-30");
  EXPECT_EQ(key("Font5"), "Garuda");

  // The file still holds the default "-10" for Height1 until the first save.
  config::TIni(ini).Set("Font", "Height1", "-10");
  prompts.answerFont({});  // cancelled
  settings::FONTSEL(4);
  EXPECT_EQ(var("cFont4"), "EucrosiaUPC");
  EXPECT_EQ(key("Height1"), "-16");
  EXPECT_EQ(key("Height4"), "30");
}

// The font dialog shows and takes points. Report fonts are counted in screen
// pixels; ticket fonts print in the printer's pixels, so their points come
// from the printer's resolution: a ticket font of 12 points is not stored as
// the 16 pixels a screen would make of it.
TEST_F(FontSel, TheDialogShowsAndTakesPointsAtTheResolutionTheFontIsDrawnAt) {
  const double screen = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  const int printer = kit::currentPrinterResolution();
  ASSERT_GT(printer, 2 * screen);  // else the two could not be told apart
  kit::QtPrompts qt;
  kit::Prompts* before = kit::setPrompts(&qt);
  const struct {
    int font;
    double dpi;
  } cases[] = {{2, screen}, {5, double(printer)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    const std::string n = std::to_string(c.font);
    xb::publics().setText("cHeight" + n, "-" + std::to_string(std::lround(12 * c.dpi / 72)));
    double shown = 0;
    auto modal = testutil::onNextModal([&](QWidget* w) {
      auto* fd = qobject_cast<QFontDialog*>(w);
      ASSERT_NE(fd, nullptr);
      shown = fd->currentFont().pointSizeF();
      QFont f("Norasi");
      f.setPointSize(20);
      fd->setCurrentFont(f);
      QMetaObject::invokeMethod(fd, "accept");
    });
    settings::FONTSEL(c.font);
    EXPECT_NEAR(shown, 12, 0.5);
    EXPECT_EQ(var(("cHeight" + n).c_str()), "-" + std::to_string(std::lround(20 * c.dpi / 72)));
    EXPECT_EQ(key(("Height" + n).c_str()), var(("cHeight" + n).c_str()));
  }
  kit::setPrompts(before);
}
