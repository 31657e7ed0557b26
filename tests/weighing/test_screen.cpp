// The weighing screen's logic without a screen: opening, display and paging,
// new weighings and corrections with the [Condition] expressions, the
// deletion mark and the audit entries.
#include "screen_fixture.h"

#include "kit/messages.h"

using weighing::Field;
using weighing::Push;
using weighingtest::Weighing;

namespace {

// Three weighings in date order; the fields run ticket, date, time, car type, company, product,
// subcon, gross, tare. Ticket 6 carries company ZZ, which the display test finds has no name, and
// ticket 7 carries lower-case c2 with 1234.4 gross and 200 tare, so its net is 1034.4.
const std::vector<Weighing> kThree = {
    {"0000000005", "01/03/2024", "08:00:00", "T1", "C1", "P1", "S1", 30000, 10000},
    {"0000000006", "01/03/2024", "09:30:00", "T2", "ZZ", "P1", "", 25000.5, 5000},
    {"0000000007", "02/03/2024", "07:15:00", "T1", "c2", "P1", "S1", 1234.4, 200},
};

}  // namespace

// Adds nothing to the shared fixture, so every test below starts from the same stations, tables
// and recorded tones, sounds, messages and picks.
class Screen : public weighingtest::ScreenTest {};

TEST_F(Screen, EmptyTableOpensAtTheEndAndANewWeighingIsSavedFromThere) {
  auto& s = open();
  EXPECT_EQ(text("cRecStat"), "ข้อมูล 0/0");
  EXPECT_EQ(text("cTicket"), "");
  EXPECT_EQ(text("cDisStat"), "");
  EXPECT_TRUE(s.browsing());
  EXPECT_TRUE(s.imagesEnabled());
  // With no record to show, every field stays closed while browsing.
  for (int f = 0; f < weighing::kFieldCount; ++f) EXPECT_FALSE(s.enabled(Field(f)));
  // On an empty table each move is already at an end, so both calls only beep (tone 900) and the
  // display stays blank.
  s.PRONEXT();
  s.PROPREV();
  EXPECT_EQ(tones, (std::vector<int>{900, 900}));

  s.PROADD();
  EXPECT_FALSE(s.browsing());
  EXPECT_FALSE(s.imagesEnabled());
  EXPECT_EQ(text("cTicket"), "0000000001");  // the global counter of a new installation
  EXPECT_EQ(xb::publics().get("cDate").dateValue(), xb::today());
  EXPECT_EQ(text("cTime").size(), 8u);
  // A new weighing opens the codes, remarks and tare for typing, while ticket, date, time, gross,
  // net and the looked-up car name stay computed.
  for (Field f : {Field::CarType, Field::Company, Field::Product, Field::Subcon, Field::Remark1,
                  Field::Remark2, Field::Remark3, Field::Tare})
    EXPECT_TRUE(s.enabled(f));
  for (Field f : {Field::Ticket, Field::Date, Field::Time, Field::Gross, Field::Net, Field::CarName})
    EXPECT_FALSE(s.enabled(f));
  EXPECT_TRUE(s.enabled(Push::Cancel));
  EXPECT_TRUE(s.enabled(Push::ReadTare));
  EXPECT_TRUE(s.enabled(Push::ReadGross));
  // Save opens only once the gross has been read; reading the tare alone, as below, still leaves
  // it closed.
  EXPECT_FALSE(s.enabled(Push::Save));

  type("cCarType", "t1");  // the field turns letters to upper case; here typed as found
  type("cCarType", "T1");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cCarName"), "รถขาเข้า");
  type("cCompany", "C1");
  EXPECT_TRUE(s.validCode(2));
  EXPECT_EQ(text("cComName"), "บริษัท หนึ่ง จำกัด");
  s.readTare();
  EXPECT_FALSE(s.enabled(Push::ReadTare));
  EXPECT_FALSE(s.enabled(Push::Save));
  s.readGross();
  EXPECT_FALSE(s.enabled(Push::ReadGross));
  EXPECT_TRUE(s.enabled(Push::Save));
  // 32000 gross less 12000 tare, the weights the fixture's scale gives by default (checked against
  // the stored record below).
  EXPECT_EQ(num("cNet"), 20000);
  s.PROGETU();

  EXPECT_TRUE(s.browsing());
  EXPECT_TRUE(s.imagesEnabled());
  EXPECT_EQ(text("cRecStat"), "ข้อมูล 1/1");
  EXPECT_EQ(field("TICKET"), "0000000001");
  EXPECT_EQ(field("STAFF"), "ADMIN");
  EXPECT_EQ(field("CARTYPE"), "T1");
  EXPECT_EQ(field("COMPANY"), "C1");
  EXPECT_EQ(wdata().get("GROSS").num(), 32000);
  EXPECT_EQ(wdata().get("TARE").num(), 12000);
  // Sound 10 follows a save; a cancel or a refused save ends on sound 11 instead.
  EXPECT_EQ(sounds.back(), 10);
  EXPECT_TRUE(picks.empty());
  // An empty report from checkIndex means the index still agrees with the records after the
  // append.
  EXPECT_TRUE(wdata().checkIndex().empty());
}

// Opening lands on the last weighing by index and positions each code table on that record's
// codes, so the names beside the codes are looked up, not stored.
TEST_F(Screen, DisplayPositionsTheCodeTablesAndShowsTheRecordStatus) {
  addWeighings(kThree);
  auto& s = open();
  // The latest weighing first.
  EXPECT_EQ(text("cTicket"), "0000000007");
  EXPECT_EQ(text("cRecStat"), "ข้อมูล 3/3");
  EXPECT_EQ(text("cComName"), "บริษัท สอง จำกัด");
  EXPECT_EQ(text("cSubName"), "กลุ่มแรก");
  // 1234.4 gross less 200 tare.
  EXPECT_EQ(num("cNet"), 1034.4);
  // The user table is positioned along with the code tables.
  EXPECT_EQ(xb::toUtf8(xb::rtrim(xb::station().find("USERLIST")->get("NAME").str())), "ผู้ดูแล");
  // Moving back to ticket 6 repositions the code tables; a code found in none of them blanks its
  // name instead of keeping the last one.
  s.PROPREV();
  // A company code that is no longer in the table: the code, a blank name.
  EXPECT_EQ(text("cCompany"), "ZZ");
  EXPECT_EQ(text("cComName"), "");
  EXPECT_EQ(text("cSubName"), "");
  EXPECT_EQ(text("cCarName"), "รถขาออก");
  EXPECT_EQ(text("cRecStat"), "ข้อมูล 2/3");
  // A move that stays inside the table makes no tone.
  EXPECT_TRUE(tones.empty());
}

// Moving past either end beeps and leaves the display where it was; jumping to the top or bottom
// never beeps.
TEST_F(Screen, PagingBeepsAtEitherEndAndStays) {
  addWeighings(kThree);
  auto& s = open();
  // Already on the last record: one tone, ticket 7 stays.
  s.PRONEXT();
  EXPECT_EQ(tones.size(), 1u);
  EXPECT_EQ(text("cTicket"), "0000000007");
  s.PROTOP();
  EXPECT_EQ(text("cTicket"), "0000000005");
  EXPECT_EQ(text("cRecStat"), "ข้อมูล 1/3");
  // The first step back from the top and the second each beep, bringing the count from 1 to 3.
  s.PROPREV();
  s.PROPREV();
  EXPECT_EQ(tones.size(), 3u);
  EXPECT_EQ(text("cTicket"), "0000000005");
  s.PRONEXT();
  EXPECT_EQ(text("cTicket"), "0000000006");
  s.PROBOTTOM();
  EXPECT_EQ(text("cTicket"), "0000000007");
  EXPECT_EQ(tones.size(), 3u);
  // Another station's new weighing appears when the screen moves to it.
  addWeighings({{"0000000008", "03/03/2024", "10:00:00", "T1", "C1", "P1", "S1", 5, 1}});
  s.PRONEXT();
  EXPECT_EQ(text("cTicket"), "0000000008");
  EXPECT_EQ(text("cRecStat"), "ข้อมูล 4/4");
}

// Display rereads the current record from disk rather than from a copy, so another station's
// committed change and deletion mark both show.
TEST_F(Screen, DisplayRereadsARecordAnotherStationChanged) {
  addWeighings(kThree);
  auto& s = open();
  {
    xb::WorkAreas other;
    ASSERT_TRUE(data::openTable(other, data::Table::WDATA, false));
    other.current().goBottom();
    // The record is locked before the change, and closing the work areas lets the lock go before
    // the screen redisplays.
    ASSERT_TRUE(other.current().lockRecord());
    other.current().markDeleted();
    other.current().put("GROSS", xb::Value::number(999));
    other.current().commit();
    other.closeAll();
  }
  s.PRODISP();
  EXPECT_EQ(num("cGross"), 999);
  EXPECT_EQ(text("cDisStat"), "สั่งลบข้อมูล");
}

TEST_F(Screen, ANewWeighingStartsWithTheWeightsOnDisplayOnlyWhenDefaultIsOne) {
  addWeighings(kThree);
  // Runs once with the switch on and once off, opening a fresh screen each time.
  for (const char* dflt : {"1", "0"}) {
    SCOPED_TRACE(dflt);
    xb::publics().setText("cDefault", dflt);
    auto& s = open();
    s.PROADD();
    // With 1, the new weighing starts from the weights on display (ticket 7's 1234.4 and 200);
    // with 0 both start at zero.
    EXPECT_EQ(num("cGross"), dflt[0] == '1' ? 1234.4 : 0);
    EXPECT_EQ(num("cTare"), dflt[0] == '1' ? 200 : 0);
    // The codes and remarks on display are the new weighing's defaults.
    EXPECT_EQ(text("cCarType"), "T1");
    // A cancelled new weighing returns to ticket 7 and writes no record.
    s.cancel();
    EXPECT_EQ(sounds.back(), 11);
    EXPECT_EQ(text("cTicket"), "0000000007");
    EXPECT_EQ(wdata().recCount(), 3u);
    // Drops the screen so the next pass opens a new one under the other setting.
    screen.reset();
  }
}

TEST_F(Screen, MethodOtherThanOneKeepsTheTareClosedInANewWeighing) {
  // Any method other than 1 keeps the tare out of reach in a new weighing.
  xb::publics().setText("cMethod", "2");
  auto& s = open();
  s.PROADD();
  EXPECT_FALSE(s.enabled(Field::Tare));
}

TEST_F(Screen, UnknownCodeOpensThePickListWithTheTrimmedTextAndTakesItsChoice) {
  auto& s = open();
  s.PROADD();
  // Stands in for the operator's choice by seeking the current table, the company table while the
  // list is open, to the stored code c2.
  pickChoice = [](int) { xb::station().current().seek(std::string("c2")); };
  type("cCompany", "C");
  EXPECT_TRUE(s.validCode(2));
  ASSERT_EQ(picks.size(), 1u);
  // The list gets the field number (2 for company) and the typed text with its trailing blanks
  // removed.
  EXPECT_EQ(picks[0], (std::pair<int, std::string>{2, "C"}));
  // The stored lower-case code reaches the screen through the list.
  EXPECT_EQ(text("cCompany"), "c2");
  EXPECT_EQ(text("cComName"), "บริษัท สอง จำกัด");
  // After the list, the weighing table is current again, so later work on the current table hits
  // WDATA.
  EXPECT_TRUE(xb::iequals(xb::station().current().alias(), "WDATA"));
}

TEST_F(Screen, LeavingTheTypeShowsThatTypesNextNumber) {
  // Per-type numbering: the global counter is not in force.
  {
    xb::WorkAreas other;
    // Record 1 of consec holds the global-counter switch; writing 0 there puts numbering per car
    // type in force.
    ASSERT_TRUE(data::NET_USE(other, folder() + "consec", true, 1));
    other.current().go(1);
    other.current().put("CODE", xb::Value::text("0"));
    other.current().commit();
    other.closeAll();
  }
  auto& s = open();
  s.PROADD();
  type("cCarType", "T2");
  EXPECT_TRUE(s.validCode(1));
  // Each car type has its own next number: 7 for T2 here, and 41 for T1 once the code is changed.
  EXPECT_EQ(text("cTicket"), "0000000007");
  type("cCarType", "T1");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cTicket"), "0000000041");
  s.readGross();
  s.PROGETU();
  EXPECT_EQ(field("TICKET"), "0000000041");
  // Saving advances T1's counter to 42, one past the number the weighing used.
  EXPECT_EQ(xb::station().find("CARTYPE")->get("QIN").num(), 42);
}

TEST_F(Screen, RemarkExpressionsFollowConditionValid) {
  auto& p = xb::publics();
  // Remarks 1, 2 and 3 can all be typed; a remark left out of this list is closed (see the next
  // test, with 13).
  p.setText("cCondV", "123");
  // Worked through: gross 32000 gives cVar1 = 32000/1000 = 32, cVar2 = 33, and remark 2 = "N" +
  // "33" + "ab" = "N33ab".
  p.setText("cPVar1", "cGross/1000");
  p.setText("cPVar2", "cVar1+1");
  p.setText("cCond2", "\"N\"+ALLTRIM(STR(cVar2,5,0))+cRemark1");
  auto& s = open();
  s.PROADD();
  s.readGross();
  type("cRemark1", "ab");
  EXPECT_TRUE(s.validRemark(1));
  EXPECT_EQ(num("cVar1"), 32);
  EXPECT_EQ(num("cVar2"), 33);
  EXPECT_EQ(text("cRemark2"), "N33ab");
  // Typed over, and kept when remark 2 itself is left.
  type("cRemark2", "typed");
  EXPECT_TRUE(s.validRemark(2));
  EXPECT_EQ(text("cRemark2"), "typed");
  // Leaving a weight recomputes only the remarks that cannot be typed.
  EXPECT_TRUE(s.validWeight());
  EXPECT_EQ(text("cRemark2"), "typed");
  // Going back to a code field recomputes every configured remark.
  type("cCarType", "T1");
  EXPECT_TRUE(s.validCode(1));
  EXPECT_EQ(text("cRemark2"), "N33ab");
}

TEST_F(Screen, ARemarkThatCannotBeTypedIsAlwaysComputed) {
  auto& p = xb::publics();
  // Remark 2 is missing from the list, so it is closed and its expression always wins.
  p.setText("cCondV", "13");
  p.setText("cCond2", "\"fixed\"");
  auto& s = open();
  s.PROADD();
  EXPECT_TRUE(s.enabled(Field::Remark1));
  EXPECT_FALSE(s.enabled(Field::Remark2));
  EXPECT_TRUE(s.enabled(Field::Remark3));
  // Text put into the closed remark is overwritten by the recompute when a weight is left.
  type("cRemark2", "x");
  EXPECT_TRUE(s.validWeight());
  EXPECT_EQ(text("cRemark2"), "fixed");
  s.cancel();
  // A correction keeps the same remark closed.
  s.PROEDIT();
  EXPECT_FALSE(s.enabled(Field::Remark2));
}

TEST_F(Screen, RangeCheckDiscardsAnEntryOutsideTheRange) {
  auto& p = xb::publics();
  // The range check needs four items: the expression checked, its minimum, its maximum and the
  // message shown when it falls outside.
  p.setText("cCond7", "cNet");
  p.setText("cCond8", "100");
  p.setText("cCond9", "50000");
  p.setText("cCond10", xb::fromUtf8("น้ำหนักเกินกำหนด"));
  auto& s = open();
  s.PROADD();
  nextTare = 1000;
  // Net is 61000 less 1000 = 60000, above the 50000 maximum, so the save is refused with the
  // configured message and nothing is written.
  nextGross = 61000;
  s.readTare();
  s.readGross();
  s.PROGETU();
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "น้ำหนักเกินกำหนด");
  EXPECT_EQ(msgs.shown()[0].caption, " ส่วนกำหนดเงื่อนไขการบันทึก");
  EXPECT_EQ(sounds.back(), 11);
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(wdata().recCount(), 0u);

  // Within the range it saves; with any of the four empty it never checks.
  s.PROADD();
  // A net of at most 11000 sits inside 100..50000 and saves.
  nextGross = 11000;
  s.readGross();
  s.PROGETU();
  EXPECT_EQ(wdata().recCount(), 1u);
  // With the message empty the check is skipped altogether: 99000 saves and no further message
  // appears.
  p.setText("cCond10", "");
  s.PROADD();
  nextGross = 99000;
  s.readGross();
  s.PROGETU();
  EXPECT_EQ(wdata().recCount(), 2u);
  EXPECT_EQ(msgs.shown().size(), 1u);
}

TEST_F(Screen, TareExpressionAppliesOnlyAfterTheGrossIsReadByButton) {
  // The tare expression is applied only when the gross comes from the read button.
  xb::publics().setText("cMTare", "cGross/4");
  auto& s = open();
  s.PROADD();
  // A gross set as if typed, then left, leaves the tare at zero.
  xb::publics().set("cGross", xb::Value::number(8000, 10, 3));
  EXPECT_TRUE(s.validWeight());  // typed: no computed tare
  EXPECT_EQ(num("cTare"), 0);
  // The read gross of 32000 gives a tare of 32000/4 = 8000 and a net of 24000.
  s.readGross();
  EXPECT_EQ(num("cTare"), 8000);
  EXPECT_EQ(num("cNet"), 24000);
}

TEST_F(Screen, AFailingConditionExpressionGoesToTheErrorHandlerAndSavesNothing) {
  auto& p = xb::publics();
  // An undefined name makes the remark expression fail; the error handler receives a description
  // naming Condition/Remark1, and the typed remark is kept.
  p.setText("cCond1", "NOSUCHVAR+1");
  auto& s = open();
  s.PROADD();
  type("cRemark1", "kept");
  EXPECT_TRUE(s.validCode(1));
  ASSERT_EQ(errorUi.shown.size(), 1u);
  EXPECT_NE(errorUi.shown[0].descriptionLine.find("Condition/Remark1"), std::string::npos)
      << errorUi.shown[0].descriptionLine;
  EXPECT_EQ(text("cRemark1"), "kept");

  // A range check that cannot be evaluated never lets the weighing through.
  p.setText("cCond1", "");
  p.setText("cCond7", "cNet");
  // The minimum is text against a numeric net and the maximum cannot be parsed; the error reported
  // names Condition/Maximum and the weighing is not saved.
  p.setText("cCond8", "\"abc\"");  // a text against a number
  p.setText("cCond9", "1)");
  p.setText("cCond10", "x");
  s.readGross();
  s.PROGETU();
  ASSERT_EQ(errorUi.shown.size(), 2u);
  EXPECT_NE(errorUi.shown[1].descriptionLine.find("Condition/Maximum"), std::string::npos)
      << errorUi.shown[1].descriptionLine;
  EXPECT_EQ(wdata().recCount(), 0u);
  // Mending the maximum alone is not enough: the text minimum still fails, a third error is
  // reported and the table stays empty.
  p.setText("cCond9", "100000");
  s.PROADD();
  s.readGross();
  s.PROGETU();
  EXPECT_EQ(wdata().recCount(), 0u);
  EXPECT_EQ(errorUi.shown.size(), 3u);
}

TEST_F(Screen, CorrectionRightsAndAMarkedRecord) {
  addWeighings(kThree);
  // Builds the rights text from the listed right numbers.
  xb::publics().setText("cTrustee", weighingtest::rights({1, 7, 8}));
  auto& s = open();
  s.PROEDIT();
  // Step 3 is a correction, as step 1 is a new weighing.
  EXPECT_EQ(s.step(), 3);
  for (Field f : {Field::Ticket, Field::Date, Field::Time, Field::CarType, Field::Subcon, Field::Tare})
    EXPECT_TRUE(s.enabled(f));
  EXPECT_FALSE(s.enabled(Field::Gross));  // right 8 without right 9
  // The read buttons follow their fields.
  for (Push b : {Push::Save, Push::Cancel, Push::ReadTare}) EXPECT_TRUE(s.enabled(b));
  // The read-gross button is closed because the gross field is.
  EXPECT_FALSE(s.enabled(Push::ReadGross));
  s.cancel();

  xb::publics().setText("cTrustee", weighingtest::rights({1}));
  // edit and remove, like the button handlers, check rights: with right 1 alone both show the same
  // refusal and stay browsing.
  s.edit();
  s.remove();
  ASSERT_EQ(msgs.shown().size(), 2u);
  EXPECT_EQ(msgs.shown()[0].text, "คุณไม่มีอำนาจในหัวข้อนี้");
  EXPECT_EQ(msgs.shown()[1].text, "คุณไม่มีอำนาจในหัวข้อนี้");
  EXPECT_TRUE(s.browsing());

  // A weighing added already marked, to show that a marked record cannot be corrected.
  addWeighings({{"0000000009", "09/03/2024", "10:00:00", "T1", "C1", "P1", "S1", 5, 1, "ADMIN", true}});
  s.PROBOTTOM();
  msgs.clear();
  s.PROEDIT();
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ข้อมูลถูกทำเครื่องหมายลบ");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนแก้ไขปรับปรุงข้อมูล");
  EXPECT_TRUE(s.browsing());
}

TEST_F(Screen, CorrectionWritesAuditEntriesInOrderAndKeepsTheCreator) {
  addWeighings(kThree);
  xb::publics().setText("cAuditR", "Y");
  // A different user makes the correction, yet STAFF keeps the creator.
  xb::publics().setText("cUser", "CLERK ");
  auto& s = open();  // on ticket 7: T1, c2, gross 1234.4, tare 200, staff ADMIN
  s.PROEDIT();
  type("cProduct", "P9");
  type("cRemark3", "แก้ไข");
  type("cTicket", "0000000070");
  xb::publics().set("cDate", xb::Value::date(xb::ctod("05/03/2024")));
  // Changing the tare from 200 to 250 as if typed gives the tare entry with the typed suffix in
  // place of the plain one.
  xb::publics().set("cGross", xb::Value::number(1234.2, 10, 3));  // 1234 as a whole number: no entry
  xb::publics().set("cTare", xb::Value::number(250, 10, 3));
  s.PROGETU();
  // Entries follow a fixed order (product, remarks, ticket, date, weights) and all carry the
  // ticket as it was before the change.
  const std::vector<std::vector<std::string>> want = {
      {"0000000007", "P1", "P9", "รหัสสินค้า"},
      {"0000000007", "", "แก้ไข", "หมายเหตุ"},
      {"0000000007", "0000000007", "0000000070", "เลขลำดับเข้า"},
      {"0000000007", "02/03/2024", "05/03/2024", "วันที่ชั่ง"},
      // A typed weight's entry names its origin (and stands for the plain one).
      {"0000000007", "            200", "            250", "น้ำหนักภาชนะ (พิมพ์)"},
  };
  EXPECT_EQ(auditRows(), want);
  EXPECT_TRUE(s.browsing());
  EXPECT_EQ(text("cTicket"), "0000000070");
  EXPECT_EQ(field("STAFF"), "ADMIN");
  EXPECT_EQ(field("PRODUCT"), "P9");
  // The stored gross keeps its decimals even though the audit compares whole numbers.
  EXPECT_EQ(wdata().get("GROSS").num(), 1234.2);
  EXPECT_EQ(wdata().recCount(), 3u);
  EXPECT_TRUE(wdata().checkIndex().empty());
}

TEST_F(Screen, AWeightTakenInMotionLeavesOneAuditEntryWhenTheWeighingIsSaved) {
  auto& s = open();  // the audit switch is off: the entry is written all the same
  s.PROADD();
  type("cCarType", "T1");
  type("cCompany", "C1");
  s.readTare();
  s.readGross();
  // Slot 2 is the gross (slot 1, in the last test, the tare); the entry is written on save and the
  // flag cleared.
  scale::setMovingWeightTaken(2, 32000);  // as the dialog leaves it after the question
  s.PROGETU();
  const std::vector<std::vector<std::string>> want = {
      {"0000000001", "", "          32000", "น้ำหนักรวมขณะไม่นิ่ง"}};
  EXPECT_EQ(auditRows(), want);
  EXPECT_FALSE(scale::movingWeightTaken(2));
  // A cancelled weighing forgets it: the next save writes nothing more.
  s.PROADD();
  // Cancelling clears a pending moving-weight flag, so no entry is left for a later save.
  scale::setMovingWeightTaken(1, 100);
  s.cancel();
  EXPECT_FALSE(scale::movingWeightTaken(1));
  EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(Screen, CorrectionIsSavedOntoTheRecordItStartedFrom) {
  addWeighings(kThree);
  auto& s = open();
  s.PROTOP();
  s.PROEDIT();
  // The record number at the start of the correction, to show where the save lands.
  const uint32_t started = wdata().recno();
  // Another station changes the record meanwhile; the later save wins.
  {
    xb::WorkAreas other;
    ASSERT_TRUE(data::openTable(other, data::Table::WDATA, false));
    other.current().goTop();
    ASSERT_TRUE(other.current().lockRecord());
    other.current().put("REMARK1", xb::Value::text("other"));
    other.current().commit();
    other.closeAll();
  }
  // Saving goes back to the record the correction started from and overwrites the other station's
  // remark with this one.
  wdata().goBottom();  // the pointer moved away (a relation, a lookup)
  type("cRemark1", "mine");
  s.PROGETU();
  EXPECT_EQ(wdata().recno(), started);
  EXPECT_EQ(field("REMARK1"), "mine");
  EXPECT_EQ(field("TICKET"), "0000000005");
}

TEST_F(Screen, CloseReleasesTheScreenValues) {
  auto& s = open();
  EXPECT_NE(xb::publics().find("cTicket"), nullptr);
  s.close();
  // Closing removes the screen's public variables, the computed ones too, and closes WDATA.
  for (const char* v : {"cTicket", "cGross", "nStep", "lExit", "cRecStat", "cVar1"})
    EXPECT_EQ(xb::publics().find(v), nullptr) << v;
  EXPECT_EQ(xb::station().find("WDATA"), nullptr);
}

TEST_F(Screen, MissingTableShowsOpensMessageAndNoScreen) {
  // Without the company table, open fails with one message naming the file, and no audit table is
  // left open.
  std::filesystem::remove(dir / "Company.DBF");
  screen = std::make_unique<weighing::Screen>(xb::station(), hooks());
  EXPECT_FALSE(screen->open());
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบแฟ้ม Company");
  EXPECT_EQ(xb::station().find("AUDIT"), nullptr);
}

TEST_F(Screen, DeletionMarkAskedSetAndClearedWithAuditEntries) {
  addWeighings(kThree);
  xb::publics().setText("cAuditR", "Y");
  auto& s = open();
  // Declining the question still plays tones 900 then 800 and sound 8, but sets no mark and writes
  // no entry.
  msgs.answer(false);
  s.PRODEL();
  EXPECT_EQ(tones, (std::vector<int>{900, 800}));
  EXPECT_EQ(sounds.back(), 8);
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "สั่งทำเครื่องหมายลบข้อมูลนี้");
  EXPECT_EQ(msgs.shown()[0].caption, "กรุณายืนยันการทำงาน");
  EXPECT_FALSE(wdata().deleted());
  EXPECT_TRUE(auditRows().empty());

  msgs.answer(true);
  s.PRODEL();
  EXPECT_TRUE(wdata().deleted());
  EXPECT_EQ(text("cDisStat"), "สั่งลบข้อมูล");
  // Another station sees the mark.
  auto markedOnDisk = [] {
    xb::WorkAreas other;
    EXPECT_TRUE(data::openTable(other, data::Table::WDATA, false));
    other.current().goBottom();
    return other.current().deleted();
  };
  EXPECT_TRUE(markedOnDisk());
  msgs.answer(true);
  // On a marked record the same command asks the clearing question and takes the mark back.
  s.PRODEL();
  EXPECT_EQ(msgs.shown().back().text, "ยกเลิกการสั่งลบข้อมูลนี้");
  EXPECT_FALSE(wdata().deleted());
  EXPECT_EQ(text("cDisStat"), "");
  const std::string blanks;  // twenty blanks, trimmed
  // Setting the mark records the ticket as old and blanks as new; clearing records the reverse.
  const std::vector<std::vector<std::string>> want = {
      {"0000000007", "0000000007", blanks, "สั่งลบข้อมูล"},
      {"0000000007", blanks, "0000000007", "ยกเลิกการสั่งลบ"},
  };
  EXPECT_EQ(auditRows(), want);
  EXPECT_FALSE(markedOnDisk());  // and the mark taken back
}

TEST_F(Screen, PrintGoesToThePrinterOfMiscBarcode) {
  addWeighings(kThree);
  std::vector<int> ports;
  weighing::Hooks h = hooks();
  // Records each port asked for and leaves another table current, as a printer routine may.
  h.printTicket = [&](int port) {
    ports.push_back(port);
    xb::station().select("COMPANY");  // a printer may leave another table current
  };
  screen = std::make_unique<weighing::Screen>(xb::station(), h);
  ASSERT_TRUE(screen->open());
  // The port comes from cBarcode whether it holds a number or text: 0 and "2" give ports 0 and 2.
  xb::publics().setNumber("cBarcode", 0);
  screen->print();
  xb::publics().setText("cBarcode", "2");
  screen->print();
  EXPECT_EQ(ports, (std::vector<int>{0, 2}));
  // After printing the weighing table is current again and the display stays on ticket 7.
  EXPECT_TRUE(xb::iequals(xb::station().current().alias(), "WDATA"));
  EXPECT_EQ(text("cTicket"), "0000000007");
}

// Each audited item of a correction, changed alone, gives exactly its own
// entry (old and new value, description).
TEST_F(Screen, EachAuditedItemChangedAloneGivesExactlyItsEntry) {
  addWeighings(kThree);  // the last: ticket 7, 02/03/2024 07:15:00, T1 c2 P1 S1, 1234.4 / 200
  xb::publics().setText("cAuditR", "Y");
  auto& s = open();
  struct Case {
    std::function<void()> change;
    std::vector<std::string> entry;  // old, new, description
  };
  // Sets a weight as if typed, ten wide with three decimals.
  auto setNum = [](const char* v, double n) { xb::publics().set(v, xb::Value::number(n, 10, 3)); };
  const std::vector<Case> cases = {
      {[] { type("cCarType", "T2"); }, {"T1", "T2", "ประเภทการชั่ง"}},
      {[] { type("cCompany", "C1"); }, {"c2", "C1", "รหัสบริษัท"}},
      {[] { type("cProduct", "P9"); }, {"P1", "P9", "รหัสสินค้า"}},
      {[] { type("cSubcon", "S2"); }, {"S1", "S2", "กลุ่ม"}},
      {[] { type("cRemark1", "r1"); }, {"", "r1", "อ้างอิง"}},
      {[] { type("cRemark2", "r2"); }, {"", "r2", "จำนวน"}},
      {[] { type("cRemark3", "r3"); }, {"", "r3", "หมายเหตุ"}},
      {[] { type("cTicket", "0000000071"); }, {"0000000007", "0000000071", "เลขลำดับเข้า"}},
      {[] { xb::publics().set("cDate", xb::Value::date(xb::ctod("05/03/2024"))); },
       {"02/03/2024", "05/03/2024", "วันที่ชั่ง"}},
      {[] { type("cTime", "07:16:00"); }, {"07:15:00", "07:16:00", "เวลาชั่ง"}},
      // Weights typed in a correction: the entry names the origin.
      {[&] { setNum("cTare", 250); }, {"            200", "            250", "น้ำหนักภาชนะ (พิมพ์)"}},
      {[&] { setNum("cGross", 1300); }, {"           1234", "           1300", "น้ำหนักรวม (พิมพ์)"}},
  };
  // The number of audit rows before each case, so each case must add exactly one.
  size_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry[2]);
    // Each case corrects the last weighing, ticket 7, which stays last even after the date case
    // moves it to 05/03.
    s.PROBOTTOM();
    const std::string ticket = field("TICKET");
    s.PROEDIT();
    c.change();
    s.PROGETU();
    ASSERT_TRUE(s.browsing());
    const auto rows = auditRows();
    // Exactly one new entry, carrying the ticket read before the change.
    ASSERT_EQ(rows.size(), written + 1);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{ticket, c.entry[0], c.entry[1], c.entry[2]}));
    written = rows.size();
    // Back as it was, for the next case (not part of the count).
    s.PROBOTTOM();
    s.PROEDIT();
    // The restore runs with auditing off, but typed weights are traced regardless, so the count is
    // taken from the table afterwards.
    xb::publics().setText("cAuditR", "N");
    type("cCarType", "T1"); type("cCompany", "c2"); type("cProduct", "P1"); type("cSubcon", "S1");
    for (const char* r : {"cRemark1", "cRemark2", "cRemark3"}) type(r, "");
    type("cTicket", "0000000007"); type("cTime", "07:15:00");
    xb::publics().set("cDate", xb::Value::date(xb::ctod("02/03/2024")));
    setNum("cTare", 200); setNum("cGross", 1234.4);
    s.PROGETU();
    xb::publics().setText("cAuditR", "Y");
    written = auditRows().size();  // a weight typed back is traced whatever the switch
  }
}

// The range check includes its bounds: nets exactly at the minimum and at
// the maximum save; one below and one above do not.
TEST_F(Screen, NetsAtTheBoundsOfTheRangeSave) {
  auto& p = xb::publics();
  // The message is not empty, so the check is in force.
  p.setText("cCond7", "cNet");
  p.setText("cCond8", "100");
  p.setText("cCond9", "50000");
  p.setText("cCond10", "x");
  auto& s = open();
  const std::pair<double, bool> nets[] = {{100, true}, {50000, true}, {99, false}, {50001, false}};
  uint32_t saved = 0;
  for (auto [net, saves] : nets) {
    SCOPED_TRACE(net);
    s.PROADD();
    nextTare = 1000;
    // Tare 1000 plus the net: a net of 100 needs a gross of 1100, and 50001 a gross of 51001.
    nextGross = 1000 + net;
    s.readTare();
    s.readGross();
    s.PROGETU();
    if (saves) ++saved;
    EXPECT_EQ(wdata().recCount(), saved);
  }
}

// A tare taken while the scale moved is traced as the tare's, not the gross's.
TEST_F(Screen, ATareTakenInMotionIsTracedAsTheTare) {
  auto& s = open();
  s.PROADD();
  s.readTare();
  // Raised after the tare read and before the gross, with slot 1, so the single entry takes the
  // tare's in-motion description and 12000.
  scale::setMovingWeightTaken(1, 12000);
  s.readGross();
  s.PROGETU();
  const std::vector<std::vector<std::string>> want = {
      {"0000000001", "", "          12000", "น้ำหนักภาชนะขณะไม่นิ่ง"}};
  EXPECT_EQ(auditRows(), want);
}
