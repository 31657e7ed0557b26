// The start from the application menu: the station's own settings file, made
// from the site's template on the first start, and the working folder it names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/station.h"
#include "kit/prompts.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) savedXdg_ = v;
    if (const char* v = std::getenv("HOME")) savedHome_ = v;
    setenv("XDG_CONFIG_HOME", (tmp_ / "config").c_str(), 1);
    setenv("HOME", (tmp_ / "home").c_str(), 1);
    fs::create_directories(tmp_ / "home");
    site_ = tmp_ / "site" / "KALMO.INI";
    write(site_, "[Path]\r\nTable=" + (tmp_ / "site").string() + "/\r\n");
  }
  void TearDown() override {
    restore("XDG_CONFIG_HOME", savedXdg_);
    restore("HOME", savedHome_);
  }
  static void restore(const char* name, const std::string& value) {
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }
  testutil::TempDir tmp_;
  fs::path site_;
  std::string savedXdg_, savedHome_;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The first start copies the site's template into the station's own file;
// later starts use that file, whatever becomes of the template.
TEST_F(Station, FirstStartCopiesTheTemplateLaterStartsUseTheCopy) {
  const fs::path own = tmp_ / "config/kalmo/kalmo.ini";
  EXPECT_EQ(app::stationSettingsPath(), own.string());
  EXPECT_EQ(app::rememberedSettingsPath(), (tmp_ / "config/kalmo/settings-file").string());
  {
    kit::ScriptedPrompts prompts;
    prompts.answerFile(site_.string());
    EXPECT_EQ(app::stationSettings(false), own.string());
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, 'F');
    EXPECT_EQ(prompts.asked()[0].startDir, (tmp_ / "home").string());
  }
  EXPECT_EQ(slurp(own), slurp(site_));
  // This station's settings change; the template and other stations' copies do not.
  write(own, "[Comm]\r\nDefault=3\r\n");
  write(site_, "[Comm]\r\nDefault=1\r\n");
  {
    kit::ScriptedPrompts prompts;  // no answer: asking would cancel
    EXPECT_EQ(app::stationSettings(false), own.string());
    EXPECT_TRUE(prompts.asked().empty());
  }
  EXPECT_EQ(slurp(own), "[Comm]\r\nDefault=3\r\n");
  // A station whose copy was removed copies the remembered template again, unasked.
  fs::remove(own);
  {
    kit::ScriptedPrompts prompts;
    EXPECT_EQ(app::stationSettings(false), own.string());
    EXPECT_TRUE(prompts.asked().empty());
  }
  EXPECT_EQ(slurp(own), "[Comm]\r\nDefault=1\r\n");
  // Without XDG_CONFIG_HOME the files go under ~/.config.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(app::stationSettingsPath(), (tmp_ / "home/.config/kalmo/kalmo.ini").string());
}

TEST_F(Station, ChoosingAnewCopiesAnotherTemplateAndKeepsTheOldFile) {
  const fs::path own = tmp_ / "config/kalmo/kalmo.ini";
  const fs::path other = tmp_ / "site2" / "SITE2.INI";
  write(other, "[Main]\r\n");
  {
    kit::ScriptedPrompts prompts;
    prompts.answerFile(site_.string());
    ASSERT_EQ(app::stationSettings(false), own.string());
  }
  const std::string before = slurp(own);
  {
    // Choosing anew opens in the remembered template's folder; a name that
    // does not exist is not taken, the dialog comes back.
    kit::ScriptedPrompts prompts;
    prompts.answerFile((tmp_ / "site2" / "TYPO.INI").string());
    prompts.answerFile(other.string());
    EXPECT_EQ(app::stationSettings(true), own.string());
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[0].startDir, (tmp_ / "site").string());
  }
  EXPECT_EQ(slurp(own), "[Main]\r\n");
  EXPECT_EQ(slurp(own.string() + ".bak"), before);
  {
    // Cancelling starts nothing and changes nothing.
    kit::ScriptedPrompts prompts;
    prompts.answerFile("");
    EXPECT_EQ(app::stationSettings(true), "");
  }
  EXPECT_EQ(slurp(own), "[Main]\r\n");
  // Nothing but the files named is left in the configuration folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(own.parent_path()), {}), 3);
}

TEST_F(Station, WorkingFolderIsTheTableFolderOfTheSettings) {
  const fs::path data = tmp_ / "Share" / "Kalmo";
  fs::create_directories(data);
  struct Case {
    std::string ini;
    fs::path folder;
  } cases[] = {
      {"[Path]\r\nTable=" + data.string() + "/\r\n", data},
      // Written the Windows way, another letter case, through a drive variable.
      {"[path]\r\ntable=X:\\share\\KALMO\\\r\n", data},
      {"[Main]\r\n", site_.parent_path()},                            // no table folder
      {"[Path]\r\nTable=/no/such/folder/\r\n", site_.parent_path()},  // not there
  };
  setenv("KALMO_DRIVE_X", tmp_.str().c_str(), 1);
  for (const Case& c : cases) {
    write(site_, c.ini);
    EXPECT_EQ(fs::path(app::workingFolderOf(site_.string())).lexically_normal(),
              c.folder.lexically_normal())
        << c.ini;
  }
  unsetenv("KALMO_DRIVE_X");
}

}  // namespace
