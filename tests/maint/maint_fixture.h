#pragma once
// A data folder with the system's empty tables, the folder settings pointing
// to it, scripted messages and prompts, and helpers to add weighings.
#include <gtest/gtest.h>

#include <string>

#include "data/tables.h"
#include "kit/messages.h"
#include "kit/prompts.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

class MaintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    xb::station().closeAll();
    std::filesystem::create_directories(dir / "backup");
    for (const char* v : {"cDrv1", "cDrv2"}) xb::publics().setText(v, folder());
    xb::publics().setText("cDrv3", folder() + "backup/");
    xb::publics().setText("cTable", "\xcb\xc1\xc7\xb4");  // a Thai word
    for (const auto& d : data::allTables()) data::createEmptyTable(d.id, folder());
  }
  void TearDown() override { xb::station().closeAll(); }
  std::string folder() const { return dir.str() + "/"; }
  std::string wdata() const { return folder() + "WData"; }

  // Adds a weighing to the table open in w (any mode); marked when asked.
  static void add(xb::WorkArea& w, xb::Date d, const std::string& time, const std::string& ticket,
                  bool marked = false, double gross = 1000) {
    ASSERT_TRUE(w.append());
    w.put("DATE", xb::Value::date(d));
    w.put("TIME", xb::Value::text(time));
    w.put("TICKET", xb::Value::text(ticket));
    w.put("COMPANY", xb::Value::text("C1"));
    w.put("GROSS", xb::Value::number(gross));
    w.put("TARE", xb::Value::number(200));
    w.put("PRINT", xb::Value::number(3));
    if (marked) w.markDeleted();
    w.commit();
    w.unlock();
  }
  // Opens WDATA with its index in a private set of areas.
  static xb::WorkArea& open(xb::WorkAreas& ws, const std::string& base, bool exclusive) {
    EXPECT_TRUE(ws.use(base, "WDATA", exclusive));
    ws.current().setIndex(base.substr(0, base.rfind('/') + 1) + "WData.NTX");
    return ws.current();
  }
  // The tickets in index order, "*" after a marked one.
  static std::vector<std::string> tickets(xb::WorkArea& w) {
    std::vector<std::string> v;
    for (w.goTop(); !w.eof(); w.skip(1)) v.push_back(xb::rtrim(w.get("TICKET").str()) + (w.deleted() ? "*" : ""));
    return v;
  }

  testutil::TempDir dir;
  kit::ScriptedMessages msgs;
  kit::ScriptedPrompts prompts;
};

inline xb::Date ymd(int y, int m, int d) { return xb::dateFromYmd(y, m, d); }
