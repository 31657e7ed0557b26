// The fonts, the printer set-up and the date test their right themselves,
// whatever opened them: a user holding every right but the one needed is
// refused and nothing opens or is written; a user holding that right alone
// gets the dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "config/settings.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "modal.h"
#include "settings/dtset.h"
#include "settings/fontsel.h"
#include "settings/prnset.h"
#include "testutil.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

std::string rightsWith(int only) {
  std::string r(20, ' ');
  r[size_t(only - 1)] = users::kGranted;
  return r;
}
std::string rightsWithout(int missing) {
  std::string r = users::allRights();
  r[size_t(missing - 1)] = ' ';
  return r;
}

}  // namespace

TEST(SettingsRights, EachDialogNeedsItsRight) {
  testutil::TempDir dir;
  const std::filesystem::path ini = dir / "KALMO.INI";
  kit::ScriptedMessages msgs;
  kit::ScriptedPrompts prompts;
  const struct {
    const char* name;
    int right;
    std::function<void()> run;
  } cases[] = {
      {"report font", 6, [] { settings::FONTSEL(2); }},
      {"ticket font", 6, [] { settings::FONTSEL(5); }},
      {"printer set-up", 6, [] { settings::PRNSET(); }},
      {"date", 5, [] { settings::DTSET(); }},
  };
  for (const auto& c : cases) {
    for (bool holds : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (holds ? " with its right alone" : " without its right"));
      config::loadSettings(ini.string());
      std::filesystem::remove(ini);
      xb::publics().setText("cTrustee", holds ? rightsWith(c.right) : rightsWithout(c.right));
      msgs.clear();
      const size_t asked = prompts.asked().size();
      // No answers queued: the font dialog is cancelled, the calendar closed.
      int modals = 0;
      {
        testutil::ModalWatch watch;  // the printer dialog, closed at once
        c.run();
        modals = watch.seen;
      }
      bool refused = false, printerWord = false;
      for (const auto& m : msgs.shown()) {
        refused |= m.text == users::kNoRightMessage;
        printerWord |= m.caption == "PRINTING";  // no printer here: the kit says so
      }
      const bool opened = prompts.asked().size() > asked || modals > 0 || printerWord;
      EXPECT_EQ(refused, !holds);
      EXPECT_EQ(opened, holds);
      if (!holds) {
        EXPECT_EQ(msgs.shown().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(ini));  // no font written
      }
    }
  }
  xb::publics().clear();
}
