// The search list's line and PROCSEEKS: forward from the record after the
// current one, exact substrings, no wrap-around, marked records included.
#include "screen_fixture.h"
#include "weighing/search.h"

#include <map>
#include <set>

using weighingtest::Weighing;

namespace {

const std::vector<Weighing> kRows = {
    {"0000000001", "01/03/2024", "08:00:00", "T1", "C1", "P1", "", 30000, 10000},
    {"0000000002", "01/03/2024", "09:00:00", "T1", "C2", "P1", "", 500, 800.6},  // net negative
    {"0000000003", "02/03/2024", "07:00:00", "T1", "C1", "P2", "", 99999, 0, "ADMIN", true},
    {"0000000004", "", "10:00:00", "T1", "AB", "P1", "", 0, 0},  // no date: sorts first
};

}  // namespace

class Search : public weighingtest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    addWeighings(kRows);
    open();
    wdata().goTop();
  }
  std::string current() { return field("TICKET"); }
  bool find(const char* text) { return weighing::PROCSEEKS(wdata(), xb::fromUtf8(text)); }
};

TEST_F(Search, LineHoldsTheFieldsAtFullWidthAndTheWholeAbsoluteNet) {
  const std::vector<std::string> want = {
      "0000000004,  /  /    ,10:00:00,AB        ,P1        ,     0",
      "0000000001,01/03/2024,08:00:00,C1        ,P1        , 20000",
      "0000000002,01/03/2024,09:00:00,C2        ,P1        ,   301",
      "0000000003,02/03/2024,07:00:00,C1        ,P2        , 99999",
  };
  std::vector<std::string> got;
  for (wdata().goTop(); !wdata().eof(); wdata().skip(1)) got.push_back(weighing::searchLine(wdata()));
  EXPECT_EQ(got, want);
  EXPECT_EQ(weighing::netText(1500000, 0), "******");
}

TEST_F(Search, FindsForwardFromTheRecordAfterTheCurrentOne) {
  EXPECT_TRUE(find("C1"));
  EXPECT_EQ(current(), "0000000001");
  EXPECT_TRUE(find("C1"));  // the next one of that company, marked as it is
  EXPECT_EQ(current(), "0000000003");
  wdata().goTop();
  EXPECT_TRUE(find("01/03/2024,09"));
  EXPECT_EQ(current(), "0000000002");
  EXPECT_TRUE(msgs.shown().empty());
}

TEST_F(Search, NoMatchStaysAndSaysSo) {
  struct Case {
    const char* text;
    const char* from;  // ticket to start on
  };
  for (Case c : {Case{"c1", "0000000004"},          // lower case does not find upper case
                 Case{"0000000001", "0000000003"},  // no wrap-around from the last record
                 Case{"", "0000000004"}}) {          // the empty text matches nothing
    SCOPED_TRACE(c.text);
    msgs.clear();
    for (wdata().goTop(); field("TICKET") != c.from; wdata().skip(1)) {
    }
    EXPECT_FALSE(find(c.text));
    EXPECT_EQ(current(), c.from);
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].text, "ไม่พบข้อมูลที่ระบุ");
    EXPECT_EQ(msgs.shown()[0].caption, "ส่วนค้นหาข้อมูลการชั่ง");
  }
}

// The line's net part is made from the record's bytes; it must read exactly
// as the net column does from the field values, halves and overflow included.
TEST_F(Search, NetFromTheRecordBytesMatchesTheNetColumn) {
  const std::pair<double, double> weights[] = {
      {0.5, 0},       {1.5, 0},          {2.5, 0},        {0, 2.5},         {1234.4, 0},
      {1234.5, 0},    {1234.499, 0},     {1234.501, 0},   {99999.999, 0},   {99999.999, -99999.999},
      {0, 99999.999}, {12345.678, 32345.678}, {0.001, 0}, {999999.4, 0},    {999999.5, 0},
      {-0.5, 0},      {10.25, 0.75},     {0, 0}};
  // Each case under a ticket of its own, so the walk can tell which it met.
  std::vector<Weighing> rows;
  std::map<std::string, std::pair<double, double>> cases;
  int n = 100;
  for (auto [g, t] : weights) {
    const std::string ticket = xb::padLeft(std::to_string(n++), 10, '0');
    rows.push_back({ticket, "05/05/2024", "12:00:00", "T1", "C1", "P1", "", g, t});
    cases[ticket] = {g, t};
  }
  addWeighings(rows);
  std::set<std::string> met;
  for (wdata().goTop(); !wdata().eof(); wdata().skip(1)) {
    const auto it = cases.find(field("TICKET"));
    if (it == cases.end()) continue;  // the fixture's own weighings
    const auto [g, t] = it->second;
    SCOPED_TRACE(it->first);
    // The case is only tested when the record holds the weights it names.
    EXPECT_DOUBLE_EQ(wdata().get("GROSS").num(), g);
    EXPECT_DOUBLE_EQ(wdata().get("TARE").num(), t);
    const std::string line = weighing::searchLine(wdata());
    EXPECT_EQ(line.substr(line.size() - 6), weighing::netText(g, t)) << line;
    EXPECT_TRUE(met.insert(it->first).second);
  }
  EXPECT_EQ(met.size(), cases.size());  // every case was walked to, once
}
