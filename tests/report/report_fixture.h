#pragma once
// An installation in a temporary folder for report tests: the settings file
// with its defaults, the code tables and the weighing table, all open in the
// station's work areas as the report dialog opens them, and the range
// variables at their defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "data/tables.h"
#include "errors/handler.h"
#include "kit/messages.h"
#include "report/ranges.h"
#include "testutil.h"
#include "xbase/date.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    xb::station().closeAll();
    xb::publics().clear();
    const std::string f = folder();
    {
      std::ofstream ini(dir / "KALMO.INI");
      ini << "[Main]\r\nName=" << xb::fromUtf8("บริษัท ชั่งดี จำกัด") << "\r\n[Path]\r\nTable=" << f
          << "\r\nExe=" << f << "\r\nWork=" << f << "\r\nBackup=" << f << "\r\n";
    }
    config::loadSettings((dir / "KALMO.INI").string());
    xb::publics().setText("cUser", "ADMIN ");
    for (data::Table t : {data::Table::COMPANY, data::Table::PRODUCT, data::Table::CARTYPE, data::Table::SUBCON,
                          data::Table::REPLIST, data::Table::USERLIST, data::Table::WDATA})
      data::createEmptyTable(t, f);
    openAll();
  }
  void TearDown() override {
    report::setProgressObserver({});
    xb::station().closeAll();
    report::releaseRangeVars();
  }

  // Opens the tables in the dialog's order and sets the range defaults.
  void openAll() {
    xb::station().closeAll();
    for (data::Table t : {data::Table::COMPANY, data::Table::PRODUCT, data::Table::CARTYPE, data::Table::SUBCON,
                          data::Table::REPLIST, data::Table::USERLIST, data::Table::WDATA})
      ASSERT_TRUE(data::openTable(ws(), t, false));
  }

  xb::WorkAreas& ws() { return xb::station(); }
  xb::WorkArea& area(const char* alias) { return *ws().find(alias); }
  std::string folder() const { return dir.str() + "/"; }

  void addCode(const char* alias, const std::string& code, const std::string& nameUtf8) {
    xb::WorkArea& a = area(alias);
    ASSERT_TRUE(a.append());
    a.put("CODE", xb::Value::text(code));
    a.put("NAME", xb::Value::text(xb::fromUtf8(nameUtf8)));
    a.commit();
    a.unlock();
  }

  struct W {
    std::string ticket, date, time;  // date dd/mm/yyyy
    std::string company = "C1", cartype = "IN", product = "P1", subcon = "S1";
    double gross = 20000, tare = 5000;
    bool deleted = false;
  };
  void addWeighing(const W& w) {
    xb::WorkArea& a = area("WDATA");
    ASSERT_TRUE(a.append());
    a.put("TICKET", xb::Value::text(w.ticket));
    a.put("DATE", xb::Value::date(xb::ctod(w.date)));
    a.put("TIME", xb::Value::text(w.time));
    a.put("COMPANY", xb::Value::text(w.company));
    a.put("CARTYPE", xb::Value::text(w.cartype));
    a.put("PRODUCT", xb::Value::text(w.product));
    a.put("SUBCON", xb::Value::text(w.subcon));
    a.put("GROSS", xb::Value::number(w.gross));
    a.put("TARE", xb::Value::number(w.tare));
    a.put("STAFF", xb::Value::text("ADMIN"));
    if (w.deleted) a.markDeleted();
    a.commit();
    a.unlock();
  }

  // Codes C1/C2 (companies), IN (type), P1 (product), S1 (extra table).
  void addStandardCodes() {
    addCode("Company", "C1", "บริษัท หนึ่ง");
    addCode("Company", "C2", "บริษัท สอง");
    addCode("Cartype", "IN", "ขาเข้า");
    addCode("Product", "P1", "ทราย");
    addCode("Subcon", "S1", "กลุ่มหนึ่ง");
    addCode("Replist", "D01", "รายงานตามบริษัท");
  }

  // Layout lines as LoadLayout leaves them: 200 characters each, cp874.
  static std::vector<std::string> lines(const std::vector<std::string>& utf8) {
    std::vector<std::string> out;
    for (const auto& l : utf8) out.push_back(xb::padRight(xb::fromUtf8(l), 200));
    return out;
  }

  testutil::TempDir dir;
  kit::ScriptedMessages msgs;
};
