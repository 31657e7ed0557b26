// The system settings dialog: what it shows, its field rules, the keys written
// when it closes, and the running number in CONSEC.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/settings.h"
#include "app/core/tini.h"
#include "app/sound.h"
#include "data/tables.h"
#include "kit/get.h"
#include "kit/messages.h"
#include "modal.h"
#include "settings/varset.h"
#include "testutil.h"
#include "wavfile.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/workarea.h"

namespace {

constexpr double kShortWait = 0.3;  // seconds another station may hold CONSEC

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Recorder : app::SoundOutput {
  std::vector<int> played;  // samples of each cue
  void play(const app::Pcm& pcm, bool) override { played.push_back(int(pcm.samples.size() / 2)); }
};

// The entry field beside a label.
kit::Get* field(QWidget* dlg, const char* label) {
  for (QLabel* l : dlg->findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8(label)) return qobject_cast<kit::Get*>(l->buddy());
  return nullptr;
}

// Shows the field's tab, empties the field and types `text` into it.
void retype(kit::Get* g, const char* text) {
  auto* tabs = g->window()->findChild<QTabWidget*>();
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->isAncestorOf(g)) tabs->setCurrentIndex(i);
  g->setFocus();
  QTest::keyClick(g, Qt::Key_Home);
  for (size_t i = 0; i < g->value().str().size(); ++i) QTest::keyClick(g, Qt::Key_Delete);
  QTest::keyClicks(g, text);
}

// Leaves the field by Tab; true when the focus could leave it.
bool leave(kit::Get* g) {
  QTest::keyClick(g, Qt::Key_Tab);
  QTest::qWait(30);
  return QApplication::focusWidget() != g;
}

class Varset : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = dir / "KALMO.INI";
    app::loadSettings(ini.string());
    folder = dir.str() + "/";
    for (const char* v : {"cDrv1", "cDrv2", "cDrv3", "cDrv4"}) xb::publics().setText(v, folder);
    data::createEmptyTable(data::Table::CONSEC, folder);
    std::filesystem::create_directories(dir / "sounds");
    testutil::writeWav(dir / "sounds" / "TSound07.wav", 700);
    xb::publics().setText("cSound", "Y");
    before = app::setSoundOutput(&sound);
  }
  void TearDown() override {
    app::setSoundOutput(before);
    xb::station().closeAll();
    xb::publics().clear();
  }
  std::string key(const char* section, const char* k) { return *app::TIni(ini.string()).Read(section, k); }
  std::string consec() {
    xb::WorkAreas ws;
    ws.use(folder + "consec");
    ws.current().go(1);
    return ws.current().get("CODE").str();
  }

  testutil::TempDir dir;
  std::filesystem::path ini;
  std::string folder;
  kit::ScriptedMessages msgs;
  Recorder sound;
  app::SoundOutput* before = nullptr;
};

}  // namespace

TEST_F(Varset, EscapeRightAfterOpeningWritesEveryKeyAndLeavesConsecAlone) {
  xb::publics().setText("cTable", "A caption far longer than thirty characters");
  xb::publics().setText("cRmk1", "Lot");
  xb::publics().setText("cCPort", "3");
  const std::filesystem::path consecFile = xb::resolvePath(folder + "consec.dbf");
  const std::string consecBefore = slurp(consecFile);
  const auto consecTime = std::filesystem::last_write_time(consecFile);

  QString title;
  QStringList tabs;
  bool companyEnabled = true;
  std::string company;
  testutil::onNextModal([&](QWidget* dlg) {
    title = dlg->windowTitle();
    auto* t = dlg->findChild<QTabWidget*>();
    for (int i = 0; i < t->count(); ++i) tabs << t->tabText(i);
    kit::Get* c = field(dlg, "&บริษัท");
    ASSERT_NE(c, nullptr);
    companyEnabled = c->isEnabled();
    company = c->value().str();
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();

  EXPECT_EQ(title, QString::fromUtf8(settings::kVarsetTitle));
  EXPECT_EQ(tabs, (QStringList{"&Register", "&Path", "&Comm.port", "&Assign", "&Misc."}));
  EXPECT_FALSE(companyEnabled);                 // shown, never entered
  EXPECT_EQ(company.size(), 60u);               // blank-filled for the field
  EXPECT_EQ(sound.played, std::vector<int>{700});  // sound 7 as it opened
  // Trimmed back; the caption cut to 30 characters, in memory and in the file.
  EXPECT_EQ(xb::publics().text("cDrv1"), folder);
  EXPECT_EQ(xb::publics().text("cTable"), "A caption far longer than thir");
  EXPECT_EQ(key("Assign", "Table"), "A caption far longer than thir");
  EXPECT_EQ(key("Assign", "Remark#1"), "Lot");
  EXPECT_EQ(key("Path", "Table"), folder);
  EXPECT_EQ(key("Path", "Work"), folder);
  EXPECT_EQ(key("Comm", "Default"), "3");
  EXPECT_EQ(key("Comm", "I/O"), "640");
  EXPECT_EQ(key("Comm", "Port#1"), "09600,E,7,1,002,005,005");
  EXPECT_EQ(key("Misc", "Printer"), "Y");
  EXPECT_TRUE(msgs.shown().empty());
  // The running number was not changed, so CONSEC was not written.
  EXPECT_EQ(slurp(consecFile), consecBefore);
  EXPECT_EQ(std::filesystem::last_write_time(consecFile), consecTime);
}

TEST_F(Varset, FieldRulesAndTypedValuesAreSaved) {
  std::filesystem::create_directories(dir / "backup");
  bool methodRefused = false, soundRefused = false, folderRefused = false, folderMessage = false;
  testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    kit::Get* method = field(dlg, "&วิธีการชั่ง");
    retype(method, "3");
    methodRefused = !leave(method);
    retype(method, "2");
    EXPECT_TRUE(leave(method));

    kit::Get* voice = field(dlg, "เ&สียงพูด");
    retype(voice, "x");
    EXPECT_EQ(voice->value().str(), "X");  // upper case, still refused
    soundRefused = !leave(voice);
    retype(voice, "N");
    EXPECT_TRUE(leave(voice));

    // A folder that does not exist is refused with a message; one typed in
    // lower case is kept in upper case and found whatever its case.
    kit::Get* work = field(dlg, "&ทำงาน");
    retype(work, "/no/such/folder/");
    folderRefused = !leave(work);
    folderMessage = msgs.last() == std::string(settings::kNoFolder) + "/NO/SUCH/FOLDER/";
    retype(work, (folder + "backup").c_str());
    EXPECT_TRUE(leave(work));

    retype(field(dlg, "เ&ลขที่"), "500");
    retype(field(dlg, "หมายเหตุ&2"), "Bags");
    retype(field(dlg, "Port#&2"), "19200o81003006006");
    testutil::buttonOf(dlg, "&ตกลง")->click();
  });
  settings::VARSET();

  EXPECT_TRUE(methodRefused);
  EXPECT_TRUE(soundRefused);
  EXPECT_TRUE(folderRefused);
  EXPECT_TRUE(folderMessage) << msgs.last();
  EXPECT_EQ(key("Misc", "Method"), "2");
  EXPECT_EQ(key("Misc", "Sound"), "N");
  std::string upper = xb::upper(folder + "backup");
  EXPECT_EQ(key("Path", "Work"), upper);  // stored as typed: no closing slash added
  EXPECT_EQ(xb::publics().text("cDrv4"), upper);
  EXPECT_EQ(key("Assign", "Remark#2"), "Bags");
  EXPECT_EQ(key("Comm", "Port#2"), "19200,O,8,1,003,006,006");  // commas fixed by the picture
  EXPECT_EQ(xb::alltrim(consec()), "500");
}

TEST_F(Varset, ZeroSwitchesToPerTypeNumbersAndAHeldConsecLosesOnlyTheNumber) {
  testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    retype(field(dlg, "เ&ลขที่"), "0");
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();
  EXPECT_EQ(xb::readNumber(consec()), 0);

  // Another station holds CONSEC when the dialog closes: the settings are
  // written, the running number is lost with the dead-lock message.
  xb::WorkAreas other;
  testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    retype(field(dlg, "เ&ลขที่"), "77");
    retype(field(dlg, "หมายเหตุ&3"), "Note");
    ASSERT_TRUE(other.use(folder + "consec", {}, /*exclusive=*/true));
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET(kShortWait);
  other.closeAll();
  EXPECT_EQ(key("Assign", "Remark#3"), "Note");
  EXPECT_EQ(xb::readNumber(consec()), 0);
  ASSERT_FALSE(msgs.shown().empty());
  EXPECT_EQ(msgs.last(), "Variable dead lock !");
  EXPECT_EQ(msgs.shown().back().caption, "Access file error");

  // Held at the start: the dialog is not shown.
  ASSERT_TRUE(other.use(folder + "consec", {}, true));
  msgs.clear();
  {
    testutil::ModalWatch watch;
    settings::VARSET(kShortWait);
    EXPECT_EQ(watch.seen, 0);
  }
  other.closeAll();
  EXPECT_EQ(msgs.last(), "Variable dead lock !");
}
