// The reindex-and-pack dialog: its boxes, the run over the ticked tables, the
// messages for a missing table and a table another station holds, sounds.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include <unistd.h>

#include <fstream>

#include "countingsound.h"
#include "errors/handler.h"
#include "maint/fgindex.h"
#include "maint_fixture.h"
#include "modal.h"

namespace {

using testutil::buttonOf;

// A short valid wave file for sound cue n.
void writeCue(const std::filesystem::path& dir, int n) {
  std::filesystem::create_directories(dir / "sounds");
  char name[32];
  std::snprintf(name, sizeof name, "TSound%02d.wav", n);
  std::ofstream f(dir / "sounds" / name, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4), u32(36 + 16), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(8000),
      u32(16000), u16(2), u16(16), f.write("data", 4), u32(16);
  for (int i = 0; i < 8; ++i) u16(0);
}

class FgIndex : public MaintFixture {
 protected:
  // Marks the first record of a table and adds a second, unmarked.
  void markOne(const char* table, const char* keyField, const std::string& key) {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(folder() + table, {}, true));
    xb::WorkArea& w = ws.current();
    for (const char* k : {"A", "B"}) {
      ASSERT_TRUE(w.append());
      w.put(keyField, xb::Value::text(key + k));
    }
    w.go(1);
    w.markDeleted();
    w.commit();
  }
  uint32_t count(const char* table) {
    xb::WorkAreas ws;
    EXPECT_TRUE(ws.use(folder() + table, {}, false, true));
    return ws.current().recCount();
  }
  std::string indexKey(const char* table, const char* index) {
    xb::WorkAreas ws;
    EXPECT_TRUE(ws.use(folder() + table, {}, false, true));
    ws.current().setIndex(folder() + index);
    EXPECT_TRUE(ws.current().checkIndex().empty());
    return ws.current().indexKey();
  }
};

TEST_F(FgIndex, StartPacksAndReindexesTheTickedTables) {
  markOne("Company", "CODE", "C");
  markOne("Product", "CODE", "P");
  markOne("Replist", "CODE", "R");
  {
    xb::WorkAreas ws;
    xb::WorkArea& w = open(ws, wdata(), false);
    add(w, ymd(2024, 1, 1), "01:00:00", "1", /*marked=*/true);
    add(w, ymd(2024, 1, 2), "01:00:00", "2");
  }
  // The weighing index was built on another key; it is replaced whatever it held.
  {
    xb::WorkAreas ws;
    ASSERT_TRUE(ws.use(wdata(), {}, true));
    ws.current().createIndex(folder() + "WData.NTX", "TICKET");
  }
  std::filesystem::remove(dir / "Cartype.DBF");
  writeCue(dir.path(), 5);
  xb::publics().setText("cSound", "Y");
  testutil::CountingSound sound;
  int cuesAtOpen = -1;
  auto modal = testutil::onNextModal([&](QWidget* w) {
    cuesAtOpen = sound.plays;
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("การบำรุงรักษาแฟ้มข้อมูล"));
    QStringList boxes;
    for (auto* c : w->findChildren<QCheckBox*>()) {
      boxes << c->text();
      EXPECT_TRUE(c->isChecked());
    }
    EXPECT_EQ(boxes, QStringList({"ตารางรหัส&บริษัท", "ตารางรหัส&สินค้า", "ตารางรหัส&ประเภท",
                                  "ตารางรหัส&หมวด", "ตารางรหัส&ผู้ใช้", "แฟ้มข้อมูลการ&ชั่ง",
                                  "แฟ้มข้อมูลการ&บันทึก"}));
    bool status = false;
    for (auto* l : w->findChildren<QLabel*>()) status |= l->text() == QString::fromUtf8("ส่วนบำรุงรักษาแฟ้ม");
    EXPECT_TRUE(status);
    EXPECT_TRUE(xb::publics().find("lIndex8"));
    w->findChildren<QCheckBox*>()[1]->setChecked(false);  // not the products
    buttonOf(w, "เ&ริ่ม")->click();
    EXPECT_FALSE(w->isVisible());  // closed by itself once done
  });
  maint::FGINDEX();
  EXPECT_EQ(cuesAtOpen, 1);
  EXPECT_EQ(sound.plays, 1 + 7);  // the opening cue; one beep per table processed, none for the products
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Alert);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้มตารางรหัสประเภท");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนบำรุงรักษาแฟ้มข้อมูล");
  EXPECT_EQ(count("Company"), 1u);
  EXPECT_EQ(count("Product"), 2u);  // not ticked: its mark stays
  EXPECT_EQ(count("Replist"), 1u);  // always processed
  EXPECT_EQ(count("WData"), 1u);
  EXPECT_EQ(indexKey("Company", "Company.NTX"), "CODE");
  EXPECT_EQ(indexKey("WData", "WData.NTX"), "DTOS(DATE)+TIME+TICKET");
  EXPECT_EQ(indexKey("Audit", "Audit.NTX"), "DTOS(DATE)+TIME");
  EXPECT_FALSE(xb::publics().find("lIndex1"));  // released with the dialog
  EXPECT_FALSE(xb::publics().find("cIndexMsg"));
  xb::publics().setText("cSound", "N");
}

TEST_F(FgIndex, CancelTouchesNothingAndATableInUseIsSkipped) {
  markOne("Company", "CODE", "C");
  auto modal = testutil::onNextModal([&](QWidget* w) { buttonOf(w, "&ยกเลิก")->click(); });
  maint::FGINDEX();
  EXPECT_EQ(count("Company"), 2u);
  EXPECT_TRUE(msgs.shown().empty());
  // Another station has the weighing table open: its message after the wait,
  // and the other tables are still done. A missing index is created.
  std::filesystem::remove(dir / "Company.NTX");
  xb::WorkAreas other;
  ASSERT_TRUE(other.use(wdata()));
  modal = testutil::onNextModal([&](QWidget* w) {
    for (auto* c : w->findChildren<QCheckBox*>()) c->setChecked(c->text().contains(QString::fromUtf8("&บริษัท")) ||
                                                                c->text().contains(QString::fromUtf8("&ชั่ง")));
    buttonOf(w, "เ&ริ่ม")->click();
  }, 15000);
  maint::FGINDEX();
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ข้อมูลการชั่งน้ำหนักถูกใช้งานอยู่");
  EXPECT_EQ(count("Company"), 1u);
  EXPECT_EQ(indexKey("Company", "Company.NTX"), "CODE");
}

// A table that exists but cannot be opened for a reason other than another
// station (a damaged header; no write permission where the test is not run by
// root, who may write anything): the handler reports it and lets the run go
// on, the table gets the in-use message, and the tables after it are done.
TEST_F(FgIndex, ATableThatCannotBeOpenedIsPassedOverAndTheRunGoesOn) {
  struct ScriptedErrors : errors::Ui {
    std::vector<std::string> shown;
    errors::Outcome choose(const errors::DialogContent& c) override {
      shown.push_back(c.descriptionLine);
      return c.canDefault ? errors::Outcome::Default : errors::Outcome::Quit;
    }
    void stop(const std::string&) override {}
  } errs;
  int exits = 0;
  errors::setUi(&errs);
  errors::setExit([&](int) { ++exits; });
  errors::setLogFile((dir / "Error.log").string());
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
    bool dialog;  // a damaged file is the handler's to show; a denied open is not
  };
  std::vector<Case> cases = {
      {"damaged header", [](const std::filesystem::path& f) { std::ofstream(f, std::ios::trunc) << "xx"; }, true}};
  if (geteuid() != 0)
    cases.push_back({"no write permission",
                     [](const std::filesystem::path& f) {
                       std::filesystem::permissions(f, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read);
                     },
                     false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& d : data::allTables()) data::createEmptyTable(d.id, folder());
    c.spoil(dir / "Product.DBF");
    markOne("Company", "CODE", "C");
    markOne("Replist", "CODE", "R");
    msgs.clear();
    errs.shown.clear();
    for (int i = 1; i <= 8; ++i) xb::publics().set("lIndex" + std::to_string(i), xb::Value::logical(true));
    EXPECT_NO_THROW(maint::FGINDEX2());
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(errs.shown.size(), c.dialog ? 1u : 0u);
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].text, "ตารางรหัสสินค้าถูกใช้งานอยู่");
    EXPECT_EQ(count("Company"), 1u);  // before it
    EXPECT_EQ(count("Replist"), 1u);  // the last one
    EXPECT_EQ(indexKey("WData", "WData.NTX"), "DTOS(DATE)+TIME+TICKET");
    std::filesystem::permissions(dir / "Product.DBF", std::filesystem::perms::owner_all);
  }
  for (int i = 1; i <= 8; ++i) xb::publics().erase("lIndex" + std::to_string(i));
  errors::setUi(nullptr);
  errors::setExit({});
  errors::setLogFile({});
}

}  // namespace
