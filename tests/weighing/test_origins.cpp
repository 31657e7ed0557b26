// Where each weight of a weighing came from: recorded by the save and the
// correction, shown for the record on display, and traced in the audit when
// typed or carried over whatever the audit switch says.
#include "screen_fixture.h"

#include "data/origins.h"

using weighingtest::Weighing;
namespace o = data::origins;

namespace {

class Origins : public weighingtest::ScreenTest {
 protected:
  void setNum(const char* var, double n) { xb::publics().set(var, xb::Value::number(n, 10, 3)); }
  o::Marks stored() { return o::marksOf(wdata()); }
};

// One weighing per way a weight arrives; each is stored, shown again when
// paged back to, and the typed and carried ones are traced with the audit off.
TEST_F(Origins, EachWayAWeightArrivesIsRecordedShownAndTyped_CarriedAreTraced) {
  addWeighings({{"0000000001", "01/03/2024", "08:00:00", "T1", "C1", "P1", "S1", 30000, 10000}});
  auto& s = open();  // on the legacy weighing: no origins known
  EXPECT_EQ(s.origin(1), o::kNone);
  EXPECT_EQ(s.origin(2), o::kNone);

  // 1: the demonstration reader gives the gross; the tare of the record on
  // display is carried over (Misc/Default "1").
  s.PROADD();
  EXPECT_EQ(s.origin(1), o::kCarried);
  nextGross = 31000;
  s.readGross();
  EXPECT_EQ(s.origin(2), o::kDemo);
  s.PROGETU();
  ASSERT_TRUE(s.browsing());
  EXPECT_EQ(stored().tare, o::kCarried);
  EXPECT_EQ(stored().gross, o::kDemo);

  // 2: a typed tare and a gross read at rest from the live reader.
  xb::publics().setText("cLiveScl", "Y");
  s.PROADD();
  setNum("cTare", 9500);
  nextGross = 29000;
  s.readGross();
  EXPECT_EQ(s.origin(1), o::kTyped);
  EXPECT_EQ(s.origin(2), o::kStable);
  s.PROGETU();
  EXPECT_EQ(stored().tare, o::kTyped);
  EXPECT_EQ(stored().gross, o::kStable);

  // 3: both read, the gross while moving (confirmed by a user with right 8).
  s.PROADD();
  nextTare = 9000;
  s.readTare();
  scale::setMovingWeightTaken(2, 28000);
  nextGross = 28000;
  s.readGross();
  s.PROGETU();
  EXPECT_EQ(stored().tare, o::kStable);
  EXPECT_EQ(stored().gross, o::kMoving);

  // Paging shows each record's own origins.
  s.PROTOP();
  EXPECT_EQ(s.origin(1), o::kNone);
  s.PRONEXT();
  EXPECT_EQ(s.origin(1), o::kCarried);
  EXPECT_EQ(s.origin(2), o::kDemo);
  s.PRONEXT();
  EXPECT_EQ(s.origin(1), o::kTyped);
  s.PRONEXT();
  EXPECT_EQ(s.origin(2), o::kMoving);

  // The audit switch is off (the fixture's "N"): still the carried tare,
  // the typed tare and the moving gross are traced, each with its origin.
  const std::vector<std::vector<std::string>> want = {
      {"0000000001", "", "          10000", "น้ำหนักภาชนะ (ยกมา)"},
      {"0000000002", "          10000", "           9500", "น้ำหนักภาชนะ (พิมพ์)"},
      {"0000000003", "", "          28000", "น้ำหนักรวมขณะไม่นิ่ง"},
  };
  // New weighings number from the running number: tickets as issued.
  auto rows = auditRows();
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 1, rows[i].end()),
              std::vector<std::string>(want[i].begin() + 1, want[i].end()))
        << i;
  }
}

// A correction keeps the origins of the weights it leaves alone, marks a
// weight it changes by hand as typed, and moves the entry with the ticket.
TEST_F(Origins, ACorrectionMovesTheEntryAndMarksATypedWeight) {
  xb::publics().setText("cLiveScl", "Y");
  auto& s = open();
  s.PROADD();
  nextTare = 10000;
  s.readTare();
  nextGross = 30000;
  s.readGross();
  s.PROGETU();
  const o::Key before = o::keyOf(wdata());
  ASSERT_EQ(stored().gross, o::kStable);

  s.PROEDIT();
  type("cTicket", "0000000099");
  setNum("cGross", 45000);
  s.PROGETU();
  ASSERT_TRUE(s.browsing());
  EXPECT_EQ(field("TICKET"), "0000000099");
  EXPECT_FALSE(o::lookup(before).has_value());
  EXPECT_EQ(stored().tare, o::kStable);
  EXPECT_EQ(stored().gross, o::kTyped);
  EXPECT_EQ(s.origin(2), o::kTyped);
  const auto rows = auditRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 1, rows[0].end()),
            (std::vector<std::string>{"          30000", "          45000", "น้ำหนักรวม (พิมพ์)"}));
}

// A station that knows nothing of origins changes a weight: the screen shows
// no origin for it rather than one that no longer holds.
TEST_F(Origins, AWeightChangedByALegacyStationShowsNoOrigin) {
  xb::publics().setText("cLiveScl", "Y");
  auto& s = open();
  s.PROADD();
  nextTare = 10000;
  s.readTare();
  nextGross = 30000;
  s.readGross();
  s.PROGETU();
  {
    xb::WorkAreas other;
    ASSERT_TRUE(data::openTable(other, data::Table::WDATA, false));
    xb::WorkArea& w = other.current();
    w.goTop();
    ASSERT_TRUE(w.lockRecord());
    w.put("GROSS", xb::Value::number(31000));
    w.commit();
    other.closeAll();
  }
  s.PRODISP();
  EXPECT_EQ(s.origin(1), o::kStable);
  EXPECT_EQ(s.origin(2), o::kNone);
}

}  // namespace
