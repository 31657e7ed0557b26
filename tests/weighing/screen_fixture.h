#pragma once
// A fresh installation for the weighing screen's tests: every table of the
// screen in a temporary folder, the settings the screen reads at their
// defaults, a logged-in user with every right, and recording seams for the
// pick lists, the scale, the sounds and the error handler.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../data/datatest.h"
#include "errors/handler.h"
#include "scale/reader.h"
#include "weighing/screen.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace weighingtest {

inline std::string rights(std::initializer_list<int> positions) {
  std::string s(20, ' ');
  for (int p : positions) s[size_t(p - 1)] = '\x02';
  return s;
}

// The error dialog's stand-in: records what it was shown, answers Default.
struct ErrorUi : errors::Ui {
  std::vector<errors::DialogContent> shown;
  errors::Outcome answer = errors::Outcome::Default;
  errors::Outcome choose(const errors::DialogContent& c) override {
    shown.push_back(c);
    return answer;
  }
  void stop(const std::string&) override {}
};

// One stored weighing (UTF-8 texts).
struct Weighing {
  std::string ticket, date, time, carType, company, product, subcon;
  double gross = 0, tare = 0;
  std::string staff = "ADMIN";
  bool marked = false;
  std::string remark1 = "", remark2 = "", remark3 = "";
};

class ScreenTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    using data::Table;
    for (Table t : {Table::WDATA, Table::AUDIT, Table::COMPANY, Table::PRODUCT, Table::CARTYPE,
                    Table::SUBCON, Table::USERLIST, Table::CONSEC})
      create(t);
    auto& p = xb::publics();
    const std::map<std::string, std::string> settings = {
        {"cSound", "N"},      {"cUser", "ADMIN "}, {"cTable", "กลุ่ม"}, {"cRmk1", "อ้างอิง"},
        {"cRmk2", "จำนวน"},   {"cRmk3", "หมายเหตุ"}, {"cMethod", "1"},     {"cDefault", "1"},
        {"cAuditR", "N"},     {"cCondV", "123456"}, {"cLiveScl", "N"},
    };
    for (const auto& [k, v] : settings) p.setText(k, xb::fromUtf8(v));
    for (const char* v : {"cPVar1", "cPVar2", "cPVar3", "cCond1", "cCond2", "cCond3", "cCond7",
                          "cCond8", "cCond9", "cCond10", "cMTare"})
      p.setText(v, "");
    p.setText("cTrustee", rights({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    errors::setUi(&errorUi);
    errors::setExit([](int) {});
    errors::setLogFile((dir / "Error.log").string());

    addCode(data::Table::CARTYPE, "T1", "รถขาเข้า", 41);
    addCode(data::Table::CARTYPE, "T2", "รถขาออก", 7);
    addCode(data::Table::COMPANY, "C1", "บริษัท หนึ่ง จำกัด");
    addCode(data::Table::COMPANY, "c2", "บริษัท สอง จำกัด");  // stored with a lower-case letter
    addCode(data::Table::PRODUCT, "P1", "ข้าวโพด");
    addCode(data::Table::SUBCON, "S1", "กลุ่มแรก");
    addCode(data::Table::USERLIST, "ADMIN", "ผู้ดูแล");
  }
  void TearDown() override {
    screen.reset();
    errors::setUi(nullptr);
    errors::setExit({});
    errors::setLogFile({});
    DataTest::TearDown();
  }

  // A code-table record, written by another station's work areas.
  void addCode(data::Table t, const std::string& code, const std::string& name, double qin = -1) {
    xb::WorkAreas other;
    ASSERT_TRUE(data::openTable(other, t, false));
    xb::WorkArea& w = other.current();
    ASSERT_TRUE(w.append());
    w.put("CODE", xb::Value::text(xb::fromUtf8(code)));
    w.put("NAME", xb::Value::text(xb::fromUtf8(name)));
    if (qin >= 0) w.put("QIN", xb::Value::number(qin));
    w.commit();
    other.closeAll();
  }

  // Weighings written by another station (possibly while the screen is open).
  void addWeighings(const std::vector<Weighing>& rows) {
    xb::WorkAreas other;
    ASSERT_TRUE(data::openTable(other, data::Table::WDATA, false));
    xb::WorkArea& w = other.current();
    for (const Weighing& r : rows) {
      ASSERT_TRUE(w.append());
      auto put = [&](const char* f, const std::string& v) {
        w.put(f, xb::Value::text(xb::fromUtf8(v)));
      };
      put("TICKET", r.ticket);
      w.put("DATE", xb::Value::date(xb::ctod(r.date)));
      put("TIME", r.time);
      put("CARTYPE", r.carType);
      put("COMPANY", r.company);
      put("PRODUCT", r.product);
      put("SUBCON", r.subcon);
      put("REMARK1", r.remark1);
      put("REMARK2", r.remark2);
      put("REMARK3", r.remark3);
      put("STAFF", r.staff);
      w.put("GROSS", xb::Value::number(r.gross));
      w.put("TARE", xb::Value::number(r.tare));
      if (r.marked) w.markDeleted();
      w.commit();
      w.unlock();
    }
    other.closeAll();
  }

  weighing::Hooks hooks() {
    weighing::Hooks h;
    h.pickList = [this](int n, const xb::Bytes& start) {
      picks.push_back({n, xb::toUtf8(start)});
      if (pickChoice) pickChoice(n);
    };
    h.readWeight = [this](int which, scale::ReadEffects* e) {
      scale::applyWeight(which, which == 1 ? nextTare : nextGross, e);
    };
    h.sound = [this](int n) { sounds.push_back(n); };
    h.tone = [this](double hz, double) { tones.push_back(int(hz)); };
    return h;
  }

  weighing::Screen& open() {
    screen = std::make_unique<weighing::Screen>(xb::station(), hooks());
    EXPECT_TRUE(screen->open());
    screen->PRODISP();
    return *screen;
  }

  // Screen values as UTF-8 without trailing blanks, numbers as numbers.
  static std::string text(const char* var) { return xb::toUtf8(xb::rtrim(xb::publics().text(var))); }
  static double num(const char* var) { return xb::publics().number(var); }
  static void type(const char* var, const std::string& utf8) {
    const size_t w = xb::publics().text(var).size();
    xb::publics().setText(var, xb::padRight(xb::fromUtf8(utf8), w));
  }
  static xb::WorkArea& wdata() { return *xb::station().find("WDATA"); }
  static std::string field(const char* name) {
    const xb::Value v = wdata().get(name);
    return v.isDate() ? xb::dtoc(v.dateValue()) : xb::toUtf8(xb::rtrim(v.str()));
  }

  // The audit table's records: (ticket, old, new, description), UTF-8 trimmed.
  std::vector<std::vector<std::string>> auditRows() {
    xb::WorkAreas other;
    EXPECT_TRUE(data::openTable(other, data::Table::AUDIT, false));
    xb::WorkArea& a = other.current();
    std::vector<std::vector<std::string>> rows;
    a.clearIndexes();  // physical order is the order of writing
    for (a.goTop(); !a.eof(); a.skip(1)) {
      std::vector<std::string> r;
      for (const char* f : {"TICKET", "OLDDATA", "NEWDATA", "DESCRIP"})
        r.push_back(xb::toUtf8(xb::rtrim(a.get(f).str())));
      rows.push_back(r);
    }
    other.closeAll();
    return rows;
  }

  ErrorUi errorUi;
  std::unique_ptr<weighing::Screen> screen;
  std::vector<std::pair<int, std::string>> picks;
  std::function<void(int)> pickChoice;  // moves the code table to the chosen record
  std::vector<int> sounds, tones;
  double nextTare = 12000, nextGross = 32000;
};

}  // namespace weighingtest
