// The range defaults and the selection rule shared by both report engines.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "report_fixture.h"

namespace {

using Ranges = ReportFixture;

TEST_F(Ranges, DefaultsComeFromTheCodeTablesInCodeOrder) {
  // The codes are added out of order. The defaults still come out as the first and last in code
  // order: A and Z for the company, and D01 for the report name because D01 sorts before R01. Each
  // value is padded to 10 characters.
  addCode("Company", "M ", "m");
  addCode("Company", "A ", "a");
  addCode("Company", "Z ", "z");
  addCode("Replist", "R01", "r");
  addCode("Replist", "D01", "d");
  report::setRangeDefaults(ws());
  const xb::Publics& p = xb::publics();
  EXPECT_EQ(p.text("cRepNam"), xb::padRight("D01", 10));
  EXPECT_EQ(p.text("cComBeg"), xb::padRight("A", 10));
  EXPECT_EQ(p.text("cComEnd"), xb::padRight("Z", 10));
  // An empty code table gives blank ends.
  EXPECT_EQ(p.text("cProBeg"), std::string(10, ' '));
  EXPECT_EQ(p.text("cProEnd"), std::string(10, ' '));
  EXPECT_EQ(p.text("cEject"), "N");
  EXPECT_EQ(p.text("cNumBeg"), "0000000000");
  EXPECT_EQ(p.text("cNumEnd"), "9999999999");
  EXPECT_EQ(p.text("cTimBeg"), "00:00:00");
  EXPECT_EQ(p.text("cTimEnd"), "24:00:00");
  EXPECT_EQ(p.get("dDayBeg").dateValue(), xb::today());
  EXPECT_EQ(p.get("dDayEnd").dateValue(), xb::today());
  // The progress value starts at 0. releaseRangeVars later erases it together with the range
  // variables, so find returns nullptr for both.
  EXPECT_EQ(p.number("nActual"), 0);
  report::releaseRangeVars();
  EXPECT_EQ(p.find("cComBeg"), nullptr);
  EXPECT_EQ(p.find("nActual"), nullptr);
}

// The dates and times form one span, from 01/03 08:00:00 to 03/03 17:00:00 inclusive, not a daily
// window. A middle day at 03:00 is therefore selected, while 07:59:59 on the first day and
// 17:00:01 on the last are not. Dates are written day/month/year.
TEST_F(Ranges, TheDateAndTimeRangeIsOneContinuousSpan) {
  addStandardCodes();
  report::setRangeDefaults(ws());
  xb::publics().set("dDayBeg", xb::Value::date(xb::ctod("01/03/2024")));
  xb::publics().set("dDayEnd", xb::Value::date(xb::ctod("03/03/2024")));
  xb::publics().setText("cTimBeg", "08:00:00");
  xb::publics().setText("cTimEnd", "17:00:00");
  struct Case {
    const char* date;
    const char* time;
    bool selected;
  } cases[] = {
      {"02/03/2024", "03:00:00", true},   // a whole middle day, outside the daily window
      {"01/03/2024", "07:59:59", false},  {"01/03/2024", "08:00:00", true},
      {"03/03/2024", "17:00:00", true},   {"03/03/2024", "17:00:01", false},
      {"28/02/2024", "12:00:00", false},  {"04/03/2024", "00:00:00", false},
  };
  int n = 0;
  // Tickets are numbered 1..n and zero-padded to 10 characters, so that TICKET-1 leads each record
  // back to its case whatever order the scan returns.
  for (const Case& c : cases) addWeighing({xb::padLeft(std::to_string(++n), 10, '0'), c.date, c.time});
  xb::WorkArea& w = area("WDATA");
  // The Selection is built only after the range publics are set.
  const report::Selection sel(w);
  for (w.goTop(); !w.eof(); w.skip(1)) {
    const Case& c = cases[std::stoi(w.get("TICKET").str()) - 1];
    EXPECT_EQ(sel(w.record()), c.selected) << c.date << " " << c.time;
  }
}

// A code range end left at its default (the table's first or last code) is
// no bound: weighings whose code was deleted from its table, or is blank, are
// still reported; an end the user set bounds the range on its side.
TEST_F(Ranges, DefaultCodeRangesTakeEveryCodeAndSetEndsBound) {
  addStandardCodes();
  // C3 is added after the standard codes and becomes the last company code, so the default company
  // end is C3.
  addCode("Company", "C3", "สาม");
  report::setRangeDefaults(ws());
  const std::string today = xb::dtoc(xb::today());
  W in{"0000000001", today, "23:59:59"};
  W blankCompany{"0000000002", today, "10:00:00"};
  blankCompany.company = "";
  W deleted{"0000000003", today, "10:00:00"};
  // The deleted record is expected to be out in every case below. So is the one from yesterday,
  // because the default date range is today only.
  deleted.deleted = true;
  W yesterday{"0000000004", xb::dtoc(xb::Date{xb::today().jd - 1}), "10:00:00"};
  W lastCode{"0000000005", today, "00:00:00"};
  lastCode.company = "C3";
  W goneProduct{"0000000006", today, "00:00:00"};
  goneProduct.product = "P2";  // no longer in the product table
  W goneCompany{"0000000007", today, "00:00:00"};
  // C9 lies past the last table code C3, yet it is selected while the company end is still at its
  // default.
  goneCompany.company = "C9";
  for (const W& w : {in, blankCompany, deleted, yesterday, lastCode, goneProduct, goneCompany}) addWeighing(w);
  struct Case {
    const char *comBeg, *comEnd;
    std::vector<bool> selected;
  } cases[] = {
      {nullptr, nullptr, {true, true, false, false, true, true, true}},
      {nullptr, "C2", {true, true, false, false, false, true, false}},  // the end set
      {"C2", nullptr, {false, false, false, false, true, false, true}},  // the begin set
      {"C1", "C3", {true, true, false, false, true, true, true}},      // typed as the defaults
  };
  xb::WorkArea& w = area("WDATA");
  for (const Case& c : cases) {
    // The defaults are restored for each case so that an end set in one case does not carry into
    // the next.
    report::setRangeDefaults(ws());
    if (c.comBeg) xb::publics().setText("cComBeg", xb::padRight(c.comBeg, 10));
    if (c.comEnd) xb::publics().setText("cComEnd", xb::padRight(c.comEnd, 10));
    const report::Selection sel(w);
    for (w.goTop(); !w.eof(); w.skip(1)) {
      const int i = std::stoi(w.get("TICKET").str()) - 1;
      EXPECT_EQ(sel(w.record()), c.selected[size_t(i)]) << i << " " << (c.comBeg ? c.comBeg : "-") << " "
                                                        << (c.comEnd ? c.comEnd : "-");
    }
  }
}

TEST_F(Ranges, TicketRangeComparesTheTenDigits) {
  addStandardCodes();
  report::setRangeDefaults(ws());
  xb::publics().setText("cNumBeg", "0000000010");
  xb::publics().setText("cNumEnd", "0000000020");
  const std::string today = xb::dtoc(xb::today());
  // 9 and 21 fall just outside the range 10..20, while 10 and 20 are included because both ends
  // bound inclusively.
  for (const char* t : {"0000000009", "0000000010", "0000000020", "0000000021"}) addWeighing({t, today, "10:00:00"});
  const std::map<std::string, bool> expected = {
      {"0000000009", false}, {"0000000010", true}, {"0000000020", true}, {"0000000021", false}};
  xb::WorkArea& w = area("WDATA");
  const report::Selection sel(w);
  for (w.goTop(); !w.eof(); w.skip(1))
    EXPECT_EQ(sel(w.record()), expected.at(w.get("TICKET").str())) << w.get("TICKET").str();
}

// The walk of the layout-driven report, whether it goes through the index
// straight to the span or reads every record, hands out the records the rule
// selects in the order's sequence, with a gap wherever records that are not
// selected lie before, between or after them.
TEST_F(Ranges, WalkGivesTheSelectedRecordsAndTheGapsOfEveryOrder) {
  // The seed 3 fixes the random sequence, so the 250 weighings are the same on every run. They
  // spread over six days from 01/03, five companies and three products, and roughly one in ten is
  // deleted.
  for (const char* c : {"C1", "C2", "C3", "C4", "C5"}) addCode("Company", c, "x");
  std::mt19937 rng(3);
  for (int i = 1; i <= 250; ++i) {
    W w;
    w.ticket = xb::padLeft(std::to_string(i), 10, '0');
    // Adds 0 to 5 days to the julian day of 01/03/2024.
    w.date = xb::dtoc(xb::Date{xb::ctod("01/03/2024").jd + int32_t(rng() % 6)});
    char t[16];
    std::snprintf(t, sizeof t, "%02u:%02u:00", unsigned(rng() % 24), unsigned(rng() % 60));
    w.time = t;
    w.company = "C" + std::to_string(1 + rng() % 5);
    w.product = "P" + std::to_string(1 + rng() % 3);
    w.deleted = rng() % 10 == 0;
    addWeighing(w);
  }
  // The first three keys expect reaches() to be true. TICKET and the key that begins with CARTYPE
  // expect it to be false.
  const struct {
    const char* key;
    bool reaches;
  } orders[] = {{"DTOS(DATE)+TIME+TICKET", true},
                {"WDATA->COMPANY+DTOS(WDATA->DATE)+WDATA->TIME", true},
                {"PRODUCT + DTOS(DATE) + TIME", true},
                {"TICKET", false},
                {"CARTYPE+TIME+DTOS(DATE)", false}};
  // The last two ranges select nothing: the January dates come before every weighing, and C6..C9
  // lie past the companies C1..C5.
  const struct {
    const char *from, *to, *timBeg, *timEnd, *comBeg, *comEnd, *proBeg, *proEnd;
  } ranges[] = {
      {"02/03/2024", "04/03/2024", "08:00:00", "15:00:00", "C2", "C4", "P1", "P3"},
      {"01/03/2024", "06/03/2024", "00:00:00", "24:00:00", "C1", "C5", "P1", "P3"},
      {"03/03/2024", "03/03/2024", "10:00:00", "10:30:00", "C3", "C3", "P2", "P2"},
      {"01/01/2024", "02/01/2024", "00:00:00", "24:00:00", "C1", "C5", "P1", "P3"},  // nothing
      {"01/03/2024", "06/03/2024", "00:00:00", "24:00:00", "C6", "C9", "P1", "P3"},  // nothing
  };
  report::setRangeDefaults(ws());
  xb::WorkArea& w = area("WDATA");
  for (const auto& o : orders) {
    // The index is rebuilt under each key, so the full scan below and the walk both follow that
    // key's order.
    w.createIndex(folder() + "walk.ntx", o.key);
    for (const auto& r : ranges) {
      SCOPED_TRACE(std::string(o.key) + " " + r.from + " " + r.comBeg + " " + r.proBeg);
      xb::Publics& p = xb::publics();
      p.set("dDayBeg", xb::Value::date(xb::ctod(r.from)));
      p.set("dDayEnd", xb::Value::date(xb::ctod(r.to)));
      p.setText("cTimBeg", r.timBeg);
      p.setText("cTimEnd", r.timEnd);
      p.setText("cComBeg", r.comBeg);
      p.setText("cComEnd", r.comEnd);
      p.setText("cProBeg", r.proBeg);
      p.setText("cProEnd", r.proEnd);
      const report::Selection sel(w);
      // The reference comes from a full scan. It lists the record numbers the rule selects and
      // collapses each run of unselected records into a single -1. For example, skipped, 4,
      // skipped, skipped, 9 gives {-1, 4, -1, 9}.
      std::vector<long> expect;  // record numbers, -1 for a gap
      for (w.goTop(); !w.eof(); w.skip(1)) {
        if (sel(w.record()))
          expect.push_back(long(w.recno()));
        else if (expect.empty() || expect.back() != -1)
          expect.push_back(-1);
      }
      // The area is placed on record 7 before the walk, so that the check below shows the walk
      // puts the record pointer back where it found it.
      w.go(7);
      report::SelectionWalk walk(w, sel);
      EXPECT_EQ(walk.reaches(), o.reaches);
      std::vector<long> got;
      for (auto s = walk.next(); s != report::SelectionWalk::Step::End; s = walk.next())
        got.push_back(s == report::SelectionWalk::Step::Gap ? -1 : long(walk.recno()));
      EXPECT_EQ(got, expect);
      EXPECT_EQ(w.recno(), 7u);
      // After every walk the progress value stands at 100.
      EXPECT_EQ(p.number("nActual"), 100);
    }
  }
}

TEST(Progress, NActualAndTheObserverFollowTheRecordsRead) {
  std::vector<int> seen;
  report::setProgressObserver([&](int v) { seen.push_back(v); });
  // setProgress(i, 8) reports i/8 as a truncated percentage: 1/8 is 12.5 and gives 12, and 3/8 is
  // 37.5 and gives 37.
  for (int i = 0; i <= 8; ++i) report::setProgress(uint64_t(i), 8);
  // The observer is cleared before the checks, so it no longer points into this test's local
  // vector.
  report::setProgressObserver({});
  EXPECT_EQ(seen, (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
  EXPECT_EQ(xb::publics().number("nActual"), 100);
  // Erased so that the value does not leak into other tests.
  xb::publics().erase("nActual");
}

}  // namespace
