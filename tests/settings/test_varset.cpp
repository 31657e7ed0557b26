// The system settings dialog: what it shows, its field rules, the keys written
// when it closes, and the running number in CONSEC.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "config/tini.h"
#include "data/tables.h"
#include "kit/get.h"
#include "kit/messages.h"
#include "kit/serial.h"
#include "modal.h"
#include "scale/frame.h"
#include "scale/settings.h"
#include "settings/varset.h"
#include "sound/sound.h"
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

struct Recorder : sound::SoundOutput {
  std::vector<int> played;  // samples of each cue
  void play(const sound::Pcm& pcm, bool) override { played.push_back(int(pcm.samples.size() / 2)); }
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

// Shows the tab of a widget named by its settings key ("Stable#2").
template <typename W>
W* shown(QWidget* dlg, const char* key) {
  W* w = dlg->findChild<W*>(key);
  if (!w) return nullptr;
  auto* tabs = dlg->findChild<QTabWidget*>();
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->isAncestorOf(w)) tabs->setCurrentIndex(i);
  return w;
}

// Types a new number into the numeric field of a settings key: entered
// afresh (the focus first moved away by code, which does not validate), the
// first key typed at its start clears it.
kit::Get* typeNumber(QWidget* dlg, const char* key, const char* text) {
  kit::Get* g = shown<kit::Get>(dlg, key);
  if (!g) return nullptr;
  dlg->findChild<QTabWidget*>()->setFocus();
  g->setFocus();
  QTest::keyClicks(g, text);
  return g;
}

QStringList items(QComboBox* b) {
  QStringList l;
  for (int i = 0; i < b->count(); ++i) l << b->itemText(i);
  return l;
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
    config::loadSettings(ini.string());
    folder = dir.str() + "/";
    for (const char* v : {"cDrv1", "cDrv2", "cDrv3", "cDrv4"}) xb::publics().setText(v, folder);
    data::createEmptyTable(data::Table::CONSEC, folder);
    std::filesystem::create_directories(dir / "sounds");
    testutil::writeWav(dir / "sounds" / "TSound07.wav", 700);
    xb::publics().setText("cSound", "Y");
    before = sound::setSoundOutput(&sound);
  }
  void TearDown() override {
    sound::setSoundOutput(before);
    xb::station().closeAll();
    xb::publics().clear();
  }
  std::string key(const char* section, const char* k) { return *config::TIni(ini.string()).Read(section, k); }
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
  sound::SoundOutput* before = nullptr;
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
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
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
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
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
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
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
  modal = testutil::onNextModal([&](QWidget* dlg) {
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

// A file written by hand, without most motion keys and in its own spelling:
// the dialog shows what the reader makes of it and, left unchanged, writes
// none of these keys.
TEST_F(Varset, MotionSettingsLeftAloneKeepTheFileAsItWas) {
  {
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out << "[Comm]\r\nPreset#2=and\r\nStable#2= 2.50\r\nPreset#3=Abc\r\n";
  }
  const std::string file = slurp(ini);
  for (const char* v : {"cCPreset1", "cCStable1", "cCTol1", "cCPreset4"}) xb::publics().erase(v);  // never read
  xb::publics().setText("cCPreset2", "and");
  xb::publics().setText("cCStable2", "2.50");
  xb::publics().setText("cCPreset3", "Abc");

  QStringList choices;
  QString preset1, preset2, preset3;
  double stable1 = -1, stable2 = -1, tol1 = -1;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    auto* p1 = shown<QComboBox>(dlg, "Preset#1");
    ASSERT_NE(p1, nullptr);
    choices = items(p1);
    preset1 = p1->currentText();
    preset2 = dlg->findChild<QComboBox*>("Preset#2")->currentText();
    preset3 = dlg->findChild<QComboBox*>("Preset#3")->currentText();
    stable1 = dlg->findChild<kit::Get*>("Stable#1")->value().num();
    stable2 = dlg->findChild<kit::Get*>("Stable#2")->value().num();
    tol1 = dlg->findChild<kit::Get*>("Tolerance#1")->value().num();
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();

  EXPECT_EQ(choices, (QStringList{settings::kPresetNone, "TOLEDO", "TOLEDOCS", "AND", "XK3190"}));
  EXPECT_EQ(preset1, settings::kPresetNone);
  EXPECT_EQ(preset2, "AND");
  EXPECT_EQ(preset3, QString("Abc") + settings::kPresetUnknown);  // shown, not replaced
  EXPECT_EQ(stable1, 1);
  EXPECT_EQ(stable2, 2.5);
  EXPECT_EQ(tol1, 0);
  EXPECT_EQ(xb::publics().text("cCPreset3"), "Abc");
  // Only the keys of the fixed list were added; the motion lines are as typed.
  const std::string now = slurp(ini);
  EXPECT_EQ(now.substr(0, file.size()), file);
  config::TIni read(ini.string());
  for (int port = 1; port <= 4; ++port) {
    const std::string n = std::to_string(port);
    if (port != 2 && port != 3) {
      EXPECT_FALSE(read.Read("Comm", "Preset#" + n)) << port;
    }
    if (port != 2) {
      EXPECT_FALSE(read.Read("Comm", "Stable#" + n)) << port;
    }
    EXPECT_FALSE(read.Read("Comm", "Tolerance#" + n)) << port;
  }
  EXPECT_TRUE(msgs.shown().empty());
}

TEST_F(Varset, MotionSettingsTakeEffectAtOnceAndChangedOnesAreWritten) {
  xb::publics().setText("cCPreset2", "AND");
  config::TIni(ini.string()).Set("Comm", "Preset#2", "AND");
  const struct {
    const char* key;
    const char* typed;
    bool accepted;
    const char* message;
  } cases[] = {
      // The bounds themselves: above 0 (the smallest step the field takes
      // is accepted) and at most 60.
      {"Stable#1", "0", false, settings::kStableRange},
      {"Stable#1", "0.1", true, ""},
      {"Stable#1", "60", true, ""},
      {"Stable#1", "60.1", false, settings::kStableRange},
      {"Stable#1", "61", false, settings::kStableRange},
      {"Stable#1", "2.5", true, ""},
      {"Tolerance#1", "-1", false, settings::kToleranceNegative},
      {"Tolerance#1", "20", true, ""},
  };
  std::optional<scale::Preset> during1, during2;
  double stableDuring = 0, tolDuring = -1;
  std::vector<std::string> failed;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    auto* p1 = shown<QComboBox>(dlg, "Preset#1");
    p1->setCurrentIndex(p1->findText("XK3190"));
    auto* p2 = dlg->findChild<QComboBox*>("Preset#2");
    p2->setCurrentIndex(0);  // back to the port string's frame
    auto* p4 = dlg->findChild<QComboBox*>("Preset#4");
    p4->setCurrentIndex(p4->findText("TOLEDO"));
    p4->setCurrentIndex(0);  // changed and changed back: nothing to write
    during1 = scale::portPreset(1);
    during2 = scale::portPreset(2);
    for (const auto& c : cases) {
      msgs.clear();
      kit::Get* g = typeNumber(dlg, c.key, c.typed);
      ASSERT_NE(g, nullptr) << c.key;
      if (leave(g) != c.accepted || msgs.last() != c.message)
        failed.push_back(std::string(c.key) + " " + c.typed + ": " + msgs.last());
    }
    stableDuring = scale::stablePeriod(1);
    tolDuring = scale::stableTolerance(1);
    msgs.clear();
    // Closed while a field still holds a value it refuses.
    typeNumber(dlg, "Stable#3", "0");
    testutil::buttonOf(dlg, "&ตกลง")->click();
    if (dlg->isVisible()) QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();

  EXPECT_TRUE(failed.empty()) << failed.front();
  EXPECT_EQ(during1, scale::Preset::XK3190);
  EXPECT_EQ(during2, scale::Preset::Settings);
  EXPECT_EQ(stableDuring, 2.5);
  EXPECT_EQ(tolDuring, 20);
  EXPECT_EQ(key("Comm", "Preset#1"), "XK3190");
  EXPECT_EQ(key("Comm", "Preset#2"), "");
  EXPECT_EQ(key("Comm", "Preset#4"), "");
  EXPECT_EQ(key("Comm", "Stable#1"), "2.5");
  EXPECT_EQ(key("Comm", "Tolerance#1"), "20");
  EXPECT_EQ(key("Comm", "Stable#3"), "1");
  EXPECT_EQ(xb::publics().text("cCStable3"), "1");
  EXPECT_EQ(msgs.last(), std::string(settings::kInvalidKept) + "Stable#3");
}

// The running number may not go back to tickets already issued: with ticket
// 500 in WDATA, 5 and 500 are refused (the field and, for a dialog closed
// while holding one, the save alike); 501 is taken, and 0 always is.
TEST_F(Varset, RunningNumberAtOrBelowAnIssuedTicketIsRefused) {
  data::createEmptyTable(data::Table::WDATA, folder);
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(folder + "WData"));
    for (const char* t : {"0000000017", "0000000500", "0000000042"}) {
      ASSERT_TRUE(ws.current().append());
      ws.current().put("TICKET", xb::Value::text(t));
      ws.current().commit();
    }
    ws.closeAll();
  }
  const std::string refused = std::string(settings::kNumberIssued) + "0000000500";
  std::vector<bool> left;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    kit::Get* number = field(dlg, "เ&ลขที่");
    for (const char* n : {"5", "500", "501"}) {
      retype(number, n);
      left.push_back(leave(number));
    }
    testutil::buttonOf(dlg, "&ตกลง")->click();
  });
  settings::VARSET();
  EXPECT_EQ(left, (std::vector<bool>{false, false, true}));
  ASSERT_EQ(msgs.shown().size(), 2u);
  EXPECT_EQ(msgs.shown()[0].text, refused);
  EXPECT_EQ(xb::alltrim(consec()), "501");

  // Closed by Escape while the field holds 5: the number in force stays.
  msgs.clear();
  modal = testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    retype(field(dlg, "เ&ลขที่"), "5");
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();
  EXPECT_EQ(xb::alltrim(consec()), "501");
  EXPECT_EQ(msgs.last(), refused);
  EXPECT_TRUE(settings::runningNumberValid("0"));
}

// Every field with a rule is checked again when the dialog closes: Escape
// while fields hold refused values keeps their old values and names them;
// a port string or scale number the reader cannot use is refused on leaving.
TEST_F(Varset, EscapeKeepsNoRefusedValueAndSaysWhichWereNotKept) {
  xb::publics().setText("cMethod", "2");
  xb::publics().setText("cAuditR", "N");
  xb::publics().setText("cPrinter", "Y");
  bool portRefused = false, scaleRefused = false;
  std::string portMessage, scaleMessage;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    kit::Get* port = field(dlg, "Port#&1");
    retype(port, "00000E71000000000");  // no baud rate, no weight length
    portRefused = !leave(port);
    portMessage = msgs.last();
    msgs.clear();
    kit::Get* scale = field(dlg, "เครื่อง&ชั่ง");
    retype(scale, "9");
    scaleRefused = !leave(scale);
    scaleMessage = msgs.last();
    msgs.clear();
    retype(field(dlg, "Port#&3"), "19200X81003006006");  // no such parity
    retype(field(dlg, "&วิธีการชั่ง"), "3");
    retype(field(dlg, "เ&สียงพูด"), "x");
    retype(field(dlg, "&บันทึกแก้ไข"), "Y");  // valid: kept
    retype(field(dlg, "เครื่อง&พิมพ์"), "Q");
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();
  EXPECT_TRUE(portRefused);
  EXPECT_EQ(portMessage, settings::kPortInvalid);
  EXPECT_TRUE(scaleRefused);
  EXPECT_EQ(scaleMessage, settings::kDefaultScaleRange);
  EXPECT_EQ(key("Comm", "Port#1"), "09600,E,7,1,002,005,005");
  EXPECT_EQ(key("Comm", "Port#3"), "09600,E,7,1,002,005,005");
  EXPECT_EQ(key("Comm", "Default"), "2");
  EXPECT_EQ(key("Misc", "Method"), "2");
  EXPECT_EQ(key("Misc", "Sound"), "Y");
  EXPECT_EQ(key("Misc", "Audit"), "Y");
  EXPECT_EQ(key("Misc", "Printer"), "Y");
  EXPECT_EQ(xb::publics().text("cMethod"), "2");
  EXPECT_EQ(xb::publics().text("cCPort1"), "09600,E,7,1,002,005,005");
  ASSERT_FALSE(msgs.shown().empty());
  EXPECT_EQ(msgs.last(), std::string(settings::kInvalidKept) + "Port#1, Port#3, Default, Method, Sound, Printer");
}

TEST_F(Varset, ARunningNumberCONSECCannotHoldIsNamed) {
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(folder + "consec", {}, /*exclusive=*/true));
    ws.current().go(1);
    ws.current().markDeleted();
    ws.current().pack();
    ASSERT_EQ(ws.current().recCount(), 0u);
  }
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    retype(field(dlg, "เ&ลขที่"), "500");
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();
  EXPECT_EQ(msgs.last(), std::string(settings::kNumberNotKept) + "500");
}

// The live reader switch and each port's device are edited here, checked as
// they are left and again on close, and take effect at once.
TEST_F(Varset, LiveScaleAndPortDevicesAreOfferedAndChecked) {
  bool liveRefused = false, deviceRefused = false, deviceTold = false;
  QString liveLabel;
  auto modal = testutil::onNextModal([&](QWidget* dlg) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    kit::Get* live = shown<kit::Get>(dlg, "LiveScale");
    ASSERT_NE(live, nullptr);
    for (QLabel* l : dlg->findChildren<QLabel*>())
      if (l->buddy() == live) liveLabel = l->text();
    EXPECT_EQ(live->value().str(), "N");  // a new installation: the demonstration reader
    retype(live, "x");
    liveRefused = !leave(live);
    retype(live, "y");
    EXPECT_TRUE(leave(live));

    kit::Get* dev2 = shown<kit::Get>(dlg, "Device#2");
    ASSERT_NE(dev2, nullptr);
    EXPECT_EQ(xb::alltrim(dev2->value().str()), "/dev/ttyS1");
    msgs.clear();
    retype(dev2, "ttyUSB0");  // not a full path
    deviceRefused = !leave(dev2);
    deviceTold = msgs.last() == settings::kDeviceInvalid;
    retype(dev2, "/dev/ttyUSB0");
    EXPECT_TRUE(leave(dev2));
    if (const char* shot = std::getenv("KALMO_SCREENSHOT")) dlg->grab().save(QString::fromUtf8(shot));
    // Left holding a path with a blank in it: refused again on close.
    retype(shown<kit::Get>(dlg, "Device#3"), "/dev/tty S2");
    QTest::keyClick(dlg, Qt::Key_Escape);
  });
  settings::VARSET();

  EXPECT_EQ(liveLabel, QString::fromUtf8("เครื่องชั่ง&จริง"));
  EXPECT_TRUE(liveRefused);
  EXPECT_TRUE(deviceRefused);
  EXPECT_TRUE(deviceTold) << msgs.last();
  EXPECT_EQ(key("Comm", "LiveScale"), "Y");
  EXPECT_EQ(key("Comm", "Device#1"), "/dev/ttyS0");
  EXPECT_EQ(key("Comm", "Device#2"), "/dev/ttyUSB0");
  EXPECT_EQ(key("Comm", "Device#3"), "/dev/ttyS2");
  EXPECT_EQ(msgs.last(), std::string(settings::kInvalidKept) + "Device#3");
  // In force at once: the read buttons take the live reader, COM2 is the new device.
  EXPECT_TRUE(scale::liveReaderChosen());
  EXPECT_EQ(kit::commDevice(2), "/dev/ttyUSB0");
  EXPECT_EQ(kit::commDevice(3), "/dev/ttyS2");
}

TEST(PortSettings, WhatADeviceSettingMayHold) {
  for (auto [text, valid] : {std::pair{"/dev/ttyS0", true}, std::pair{"  /dev/ttyUSB1  ", true},
                             std::pair{"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true},
                             std::pair{"", false}, std::pair{"/", false}, std::pair{"ttyS0", false},
                             std::pair{"COM1", false}, std::pair{"/dev/tty S0", false}})
    EXPECT_EQ(settings::deviceValid(text), valid) << text;
}

TEST(PortSettings, WhatAPortCanBeOpenedAndReadWith) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"09600,E,7,1,002,005,005", true},  {"19200,N,8,2,255,000,001", true},
      {" 9600,O,5,1,  2,  0, 10", true},   {"     , , , ,   ,   ,   ", false},
      {"00000,E,7,1,002,005,005", false}, {"09600,X,7,1,002,005,005", false},
      {"09600,E,9,1,002,005,005", false}, {"09600,E,4,1,002,005,005", false},
      {"09600,E,7,3,002,005,005", false}, {"09600,E,7,1,256,005,005", false},
      {"09600,E,7,1,002,005,000", false}, {"09600,E,7,1,002,0A5,005", false},
      {"09600,E,7,1,002,005,005 ", false}, {"09600;E,7,1,002,005,005", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scale::portSettingsValid(c.text), c.valid) << c.text;
}
