// The code-table logic over real tables: start position, CODCHK, search,
// the mark toggle, the add/edit values, the rights of the buttons.
#include <gtest/gtest.h>

#include "codes/codetable.h"
#include "codes/members.h"
#include "codes_fixture.h"

using codes::MemberId;
using codestest::CodesTest;
using codestest::rights;
using Kind = kit::ScriptedMessages::Kind;

namespace {
const codes::Member& M(MemberId id) { return codes::member(id); }
}  // namespace

// COMPANY.DBF holds codes that differ only by case (bkk000, BKK004, Bkk008)
// and 27 marked records (ABC132, record 264, among them).
TEST_F(CodesTest, StartTextFindsFirstCodeBeginningWithItOrTheFirstRecord) {
  xb::WorkArea& wa = openFixture("COMPANY", "COMPANY");
  const struct { const char* start; uint32_t recno; } cases[] = {
      {"BKK", 9},        // first code beginning BKK, in code order
      {"Bkk", 17},       // case counts: company codes keep theirs
      {"abc", 8},
      {"ZZZ", 24},       // begins no code: the first record (ABC012)
      {"Abc", 24},
      {"", 24},
  };
  for (const auto& c : cases) {
    wa.goBottom();
    codes::startAt(wa, c.start);
    EXPECT_EQ(wa.recno(), c.recno) << c.start;
    EXPECT_FALSE(wa.eof()) << c.start;
  }
}

TEST_F(CodesTest, CodchkRefusesTakenCodesMarkedOnesIncludedAndKeepsThePointer) {
  xb::WorkArea& wa = openFixture("COMPANY", "COMPANY");
  wa.go(2);
  // Unchanged code passes without a look-up or message.
  EXPECT_TRUE(codes::CODCHK(ws, "CNX001", "CNX001    "));
  // A code of a marked record (ABC132) counts as taken.
  EXPECT_TRUE(ws.current().recno() == 2);
  EXPECT_FALSE(codes::CODCHK(ws, "CNX001", "ABC132"));
  EXPECT_EQ(wa.recno(), 2u);
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].kind, Kind::Alert);
  EXPECT_EQ(msgs.shown()[0].text, "รหัสนี้มีในตารางข้อมูลแล้ว !");
  EXPECT_EQ(msgs.shown()[0].caption, "คำเตือน");
  EXPECT_EQ(sound.plays, 1);  // the 900 Hz tone
  // Codes differ by case: "bkk004" is free although BKK004 exists; a prefix
  // of an existing code is free too.
  EXPECT_TRUE(codes::CODCHK(ws, "CNX001", "bkk004"));
  EXPECT_TRUE(codes::CODCHK(ws, "CNX001", "BKK"));
  EXPECT_FALSE(codes::CODCHK(ws, "CNX001", "bkk000"));
  EXPECT_EQ(wa.recno(), 2u);
}

TEST_F(CodesTest, SearchFindsLatinTextCaseInsensitivelyAndNeverWraps) {
  xb::WorkArea& wa = openEmpty(data::Table::COMPANY);
  add(wa, "A1", "บริษัท ทดสอบ จำกัด");
  add(wa, "B2", "Thai ABC Trading", /*marked=*/true);
  add(wa, "C3", "บริษัท ขนส่ง จำกัด");
  const codes::Member& m = M(MemberId::Company);

  wa.goTop();
  EXPECT_TRUE(codes::searchNext(m, wa, "  abc "));  // a marked record is searched too
  EXPECT_EQ(code(wa), "B2");
  EXPECT_TRUE(codes::searchNext(m, wa, xb::fromUtf8("ขนส่ง")));  // Thai compared unchanged
  EXPECT_EQ(code(wa), "C3");
  EXPECT_TRUE(msgs.shown().empty());

  // From the last record: not found, and the pointer stays there.
  EXPECT_FALSE(codes::searchNext(m, wa, "a1"));
  EXPECT_EQ(code(wa), "C3");
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, "ไม่พบข้อมูลที่ระบุ !");
  EXPECT_EQ(msgs.shown()[0].caption, "ส่วนทำการค้นหา");

  // The code is searched as well as the name; an empty text finds nothing.
  wa.goTop();
  EXPECT_TRUE(codes::searchNext(m, wa, "c3"));
  EXPECT_EQ(code(wa), "C3");
  wa.goTop();
  EXPECT_FALSE(codes::searchNext(M(MemberId::Product), wa, "   "));
  EXPECT_EQ(code(wa), "A1");
  EXPECT_EQ(msgs.last(), "ไม่พบข้อความที่ระบุ !");
}

TEST_F(CodesTest, ToggleAsksAndFlipsTheMarkOnlyOnYes) {
  xb::WorkArea& wa = openEmpty(data::Table::REPLIST);
  add(wa, "R1", "รายงานประจำวัน");
  const codes::Member& m = M(MemberId::RepList);
  wa.goTop();

  // Each change reaches the file at once: another station sees it.
  auto markedOnFile = [&] {
    xb::WorkAreas other;
    other.select(1);
    EXPECT_TRUE(other.use(folder + "Replist"));
    other.current().go(1);
    return other.current().deleted();
  };
  msgs.answer(false);
  EXPECT_FALSE(codes::toggleMark(m, ws));
  EXPECT_FALSE(wa.deleted());
  EXPECT_FALSE(markedOnFile());
  msgs.answer(true);
  EXPECT_TRUE(codes::toggleMark(m, ws));
  EXPECT_TRUE(wa.deleted());
  EXPECT_TRUE(markedOnFile());
  msgs.answer(true);
  EXPECT_TRUE(codes::toggleMark(m, ws));
  EXPECT_FALSE(wa.deleted());
  EXPECT_FALSE(markedOnFile());

  ASSERT_EQ(msgs.shown().size(), 3u);
  EXPECT_EQ(msgs.shown()[0].kind, Kind::NoYes);
  EXPECT_EQ(msgs.shown()[0].text, "คุณสั่งทำเครื่องหมายลบ ?");
  EXPECT_EQ(msgs.shown()[0].caption, "กรุณายืนยันการทำงาน");
  EXPECT_EQ(msgs.shown()[2].text, "คุณสั่งยกเลิกเครื่องหมายลบ ?");
}

// Marking a code that weighings use says how many use it; a code no weighing
// uses, and recalling a mark, ask as before.
TEST_F(CodesTest, MarkingACodeInUseSaysHowManyWeighingsUseIt) {
  xb::publics().setText("cDrv2", folder);
  data::createEmptyTable(data::Table::WDATA, folder);
  {
    xb::WorkAreas w;
    w.select(1);
    ASSERT_TRUE(w.use(folder + data::tableDef(data::Table::WDATA).name));
    for (const char* c : {"C1", "C2", "C1", "C1", "C10"}) {
      ASSERT_TRUE(w.current().append());
      w.current().put("COMPANY", xb::Value::text(c));
      if (w.current().recno() == 4) w.current().markDeleted();  // not counted
      w.current().commit();
      w.current().unlock();
    }
  }
  xb::WorkArea& wa = openEmpty(data::Table::COMPANY);
  add(wa, "C1", "หนึ่ง");
  add(wa, "C3", "สาม");
  const codes::Member& m = M(MemberId::Company);
  wa.goTop();
  ASSERT_EQ(wa.get("CODE").str(), xb::padRight("C1", size_t(wa.field(0).len)));
  EXPECT_EQ(codes::weighingsUsing(m, "C1"), 2);
  msgs.answer(false);
  EXPECT_FALSE(codes::toggleMark(m, ws));
  wa.skip(1);
  msgs.answer(false);
  EXPECT_FALSE(codes::toggleMark(m, ws));
  ASSERT_EQ(msgs.shown().size(), 2u);
  const std::string ask = codes::text(m.askMark);
  EXPECT_EQ(msgs.shown()[0].text, "รหัสนี้ใช้อยู่ในรายการชั่ง 2 รายการ\n" + ask);
  EXPECT_EQ(msgs.shown()[1].text, ask);
}

TEST_F(CodesTest, CompanyCodeKeepsItsCaseWhileProductCodeTurnsUpper) {
  for (auto [t, id, stored] : {std::tuple{data::Table::COMPANY, MemberId::Company, "abc01"},
                               std::tuple{data::Table::PRODUCT, MemberId::Product, "ABC01"}}) {
    xb::WorkArea& wa = openEmpty(t);
    codes::EditValues ev(M(id), wa, /*adding=*/true);
    EXPECT_EQ(ev.display(0), "");
    ev.setDisplay(0, "abc01");
    ev.setDisplay(1, "บริษัท ทดสอบ");
    EXPECT_TRUE(ev.check(ws, 0));
    EXPECT_TRUE(ev.check(ws, 1));
    EXPECT_TRUE(ev.finish(ws, true));
    EXPECT_EQ(code(wa), stored);
    EXPECT_EQ(wa.recCount(), 1u);
    EXPECT_EQ(xb::toUtf8(xb::rtrim(wa.get("NAME").str())), "บริษัท ทดสอบ");
    ws.close();
  }
}

TEST_F(CodesTest, EditValuesSaveOnlyWhenConfirmedWithACode) {
  xb::WorkArea& wa = openEmpty(data::Table::CARTYPE);
  add(wa, "IN", "ชั่งเข้า");
  add(wa, "OUT", "ชั่งออก", /*marked=*/true);
  wa.goTop();
  const uint32_t first = wa.recno();

  {  // adding with QIN left empty stores 0; typed digits are stored as entered
    codes::EditValues ev(M(MemberId::CarType), wa, true);
    ev.setDisplay(0, "tr");
    ev.setDisplay(1, "โอน");
    ev.setDisplay(2, "");
    EXPECT_TRUE(ev.finish(ws, true));
    EXPECT_EQ(code(wa), "TR");
    EXPECT_EQ(wa.get("QIN").num(), 0);
  }
  {  // cancelled: nothing changes, back on the remembered record
    wa.go(first);
    codes::EditValues ev(M(MemberId::CarType), wa, false);
    EXPECT_EQ(ev.display(0), "IN");
    ev.setDisplay(0, "xx");
    EXPECT_FALSE(ev.finish(ws, false));
    EXPECT_EQ(wa.recno(), first);
    EXPECT_EQ(code(wa), "IN");
  }
  {  // confirmed with a blank code: nothing saved
    codes::EditValues ev(M(MemberId::CarType), wa, true);
    ev.setDisplay(1, "ไม่มีรหัส");
    EXPECT_FALSE(ev.finish(ws, true));
    EXPECT_EQ(wa.recCount(), 3u);
  }
  {  // editing: the code of a marked record is refused, an unchanged one passes,
     // and a new code and counter are written to the same record
    wa.go(first);
    codes::EditValues ev(M(MemberId::CarType), wa, false);
    ev.setDisplay(0, "out");
    EXPECT_FALSE(ev.check(ws, 0));
    EXPECT_EQ(wa.recno(), first);
    ev.setDisplay(0, "IN");
    EXPECT_TRUE(ev.check(ws, 0));
    ev.setDisplay(1, "   ");
    EXPECT_FALSE(ev.check(ws, 1));  // a blank name keeps the focus
    ev.setDisplay(1, "ชั่งเข้า");
    ev.setDisplay(0, "IN2");
    ev.setDisplay(2, "000123");
    EXPECT_EQ(ev.display(2), "123");
    EXPECT_TRUE(ev.finish(ws, true));
    EXPECT_EQ(wa.recno(), first);
    EXPECT_EQ(code(wa), "IN2");
    EXPECT_EQ(wa.get("QIN").num(), 123);
    EXPECT_EQ(wa.recCount(), 3u);
  }
}

TEST_F(CodesTest, UserAndReportCodesMustBeFileNameStems) {
  const struct { const char* code; bool ok; } cases[] = {
      {"R01", true},     {"ADMIN", true}, {"", true},        {"A.B", true},
      {"..", false},     {"A/B", false},  {"A\\B", false},   {"C:", false},
      {"R*", false},     {"R?", false},   {"A\tB", false},   {"X\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(codes::validFileStem(c.code), c.ok) << c.code;

  xb::WorkArea& wa = openEmpty(data::Table::REPLIST);
  codes::EditValues ev(M(MemberId::RepList), wa, true);
  ev.setDisplay(0, "../x");
  EXPECT_FALSE(ev.check(ws, 0));
  EXPECT_EQ(msgs.last(), codes::txt::kBadStem);
  // The same text is an ordinary company code.
  xb::WorkArea& co = openEmpty(data::Table::COMPANY);
  codes::EditValues ev2(M(MemberId::Company), co, true);
  ev2.setDisplay(0, "A/B");
  EXPECT_TRUE(ev2.check(ws, 0));
}

TEST_F(CodesTest, NewUserStartsWithoutPasswordAndRights) {
  xb::WorkArea& wa = openEmpty(data::Table::USERLIST);
  codes::EditValues ev(M(MemberId::UserList), wa, true);
  ASSERT_EQ(ev.count(), 2u);  // only CODE and NAME are edited and written
  ev.setDisplay(0, "somchai");
  ev.setDisplay(1, "สมชาย");
  EXPECT_TRUE(ev.check(ws, 0));
  EXPECT_TRUE(ev.finish(ws, true));
  EXPECT_EQ(code(wa), "SOMCHA");  // the 6-character user code
  EXPECT_EQ(xb::alltrim(wa.get("PASS_W").str()), "");
  EXPECT_EQ(xb::alltrim(wa.get("TRUSTEE").str()), "");
}

TEST_F(CodesTest, EditingButtonsFollowPositionThreeAndNineForUsers) {
  const struct { std::string trustee; MemberId id; bool edit; bool seek; } cases[] = {
      {rights({3}), MemberId::Company, true, true},
      {rights({1, 2, 4, 9}), MemberId::Company, false, false},
      {rights({1, 2, 4, 9}), MemberId::RepList, false, true},  // search stays for reports
      {rights({3}), MemberId::UserList, false, false},
      {rights({9}), MemberId::UserList, false, false},
      {rights({3, 9}), MemberId::UserList, true, true},
      {"", MemberId::Product, false, false},
      {"\x02\x02", MemberId::Subcon, false, false},  // too short: position 3 missing
  };
  for (const auto& c : cases) {
    xb::publics().setText("cTrustee", c.trustee);
    const auto r = codes::buttonRights(M(c.id));
    EXPECT_EQ(r.edit, c.edit) << M(c.id).op;
    EXPECT_EQ(r.seek, c.seek) << M(c.id).op;
  }
}

TEST_F(CodesTest, MarkedRecordsCannotBeChosenByButtonOrEnterNorEdited) {
  xb::WorkArea& wa = openEmpty(data::Table::USERLIST);
  add(wa, "OLD", "ผู้ใช้เก่า", /*marked=*/true);
  wa.goTop();
  const codes::Member& m = M(MemberId::UserList);
  EXPECT_FALSE(codes::mayChoose(m, wa, /*enterKey=*/false));
  EXPECT_EQ(msgs.shown().back().text, "ข้อมูลนี้ถูกทำเครื่องหมายลบ");
  EXPECT_EQ(msgs.shown().back().caption, "ส่วนจัดการตารางรหัส");
  EXPECT_FALSE(codes::mayChoose(m, wa, /*enterKey=*/true));
  EXPECT_EQ(msgs.shown().back().text, "ข้อมูลถูกทำเครื่องหมายลบ");
  EXPECT_EQ(msgs.shown().back().caption, "ส่วนตารางรหัส");
  EXPECT_FALSE(codes::mayEdit(m, wa));
  EXPECT_EQ(msgs.shown().back().caption, "ส่วนกำหนดตารางรหัส");
  add(wa, "NEW", "ผู้ใช้ใหม่");
  EXPECT_TRUE(codes::mayChoose(m, wa, true));
  EXPECT_TRUE(codes::mayEdit(m, wa));

  using codes::DoubleClick;
  EXPECT_EQ(codes::doubleClick(true, true, false), DoubleClick::Edit);
  EXPECT_EQ(codes::doubleClick(true, true, true), DoubleClick::Close);    // marked row closes
  EXPECT_EQ(codes::doubleClick(true, false, false), DoubleClick::Close);  // editing not allowed
  EXPECT_EQ(codes::doubleClick(false, true, true), DoubleClick::Close);   // a pick list chooses
}

TEST(CodeMembers, ExtraTableTextsCarryItsCaption) {
  xb::publics().setText("cTable", xb::fromUtf8("ผู้รับเหมา"));
  const codes::Member& m = codes::member(MemberId::Subcon);
  EXPECT_EQ(codes::text(m.title), "ตารางข้อมูลรหัสผู้รับเหมา");
  EXPECT_EQ(codes::text(m.fields[0].label), "&รหัสผู้รับเหมา");
  EXPECT_EQ(codes::text(codes::member(MemberId::Company).title), "ตารางข้อมูลรหัสบริษัท");
  for (MemberId id : codes::allMembers()) {
    const codes::Member& mm = codes::member(id);
    EXPECT_EQ(mm.id, id);
    EXPECT_STREQ(mm.fields[0].field, "CODE");
    EXPECT_STREQ(mm.fields[1].field, "NAME");
  }
}
