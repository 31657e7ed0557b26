// The weight origins store beside WDATA.
#include <sys/stat.h>

#include "data/origins.h"
#include "datatest.h"
#include "xbase/os.h"

namespace o = data::origins;

namespace {

// Each test gets a fresh folder from DataTest, with the folder settings pointing into it, so the
// origins store starts out absent and is created there by the first record.
class Origins : public DataTest {
 protected:
  // A weighing is told apart by date, time and ticket together: the same ticket at 07:00:00 and at
  // the default 08:00:00 gives two separate entries.
  static o::Key key(const char* ticket, const char* time = "08:00:00") {
    return o::Key{xb::dateFromYmd(2026, 12, 17), time, ticket};
  }
  // Tare and gross each carry their own origin letter, and every entry is made by staff "ADMIN".
  static o::Entry entry(double tare, char to, double gross, char go) {
    return o::Entry{tare, to, gross, go, "ADMIN"};
  }
};

TEST_F(Origins, CreatedOnFirstNeedGroupWritableAndLeavesWdataAlone) {
  create(data::Table::WDATA);
  const auto wdataBefore = std::filesystem::last_write_time(dir / "WData.DBF");
  // With WDATA present but no store yet, lookup finds nothing and creates no file, and remove and
  // rename both give false.
  EXPECT_FALSE(o::lookup(key("1")).has_value());  // a site without the table finds nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "WOrigin.DBF"));
  EXPECT_FALSE(o::remove(key("1")));
  EXPECT_FALSE(o::rename(key("1"), key("2")));

  // A umask of 077 would strip the group bits from new files; the check below shows that record
  // still leaves both files group read-write. The umask is put back before the assert, so a
  // failure cannot leave it changed for later tests.
  const mode_t old = ::umask(077);
  const bool ok = o::record(key("1"), entry(10, o::kTyped, 30, o::kStable));
  ::umask(old);
  ASSERT_TRUE(ok);
  for (const char* f : {"WOrigin.DBF", "WOrigin.NTX"}) {
    struct stat st;
    ASSERT_EQ(::stat((dir / f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0660, 0660u) << f;
  }
  // No temporary folder stays behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".worigin"), std::string::npos);
  // The store lives beside WDATA but never writes to it.
  EXPECT_EQ(std::filesystem::last_write_time(dir / "WData.DBF"), wdataBefore);
}

TEST_F(Origins, RecordLookupReplaceRenameRemove) {
  ASSERT_TRUE(o::record(key("1"), entry(10, o::kTyped, 30, o::kStable)));
  ASSERT_TRUE(o::record(key("2"), entry(0, o::kNone, 25.5, o::kDemo)));
  ASSERT_TRUE(o::record(key("1", "07:00:00"), entry(1, o::kCarried, 2, o::kMoving)));

  auto e = o::lookup(key("1"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->tareOrigin, o::kTyped);
  EXPECT_EQ(e->grossOrigin, o::kStable);
  EXPECT_DOUBLE_EQ(e->gross, 30);
  EXPECT_EQ(e->staff, "ADMIN");
  EXPECT_EQ(o::lookup(key("1", "07:00:00"))->tareOrigin, o::kCarried);

  // A second record of the same weighing replaces its entry (no second one).
  ASSERT_TRUE(o::record(key("1"), entry(12, o::kStable, 30, o::kStable)));
  EXPECT_EQ(o::lookup(key("1"))->tareOrigin, o::kStable);
  {
    // A separate set of work areas reads the store's records directly, apart from the station the
    // tests otherwise use.
    xb::WorkAreas ws;
    ws.select(1);
    ASSERT_TRUE(ws.use(o::tablePath(), "W"));
    EXPECT_EQ(ws.current().recCount(), 3u);
  }

  // A correction moves the entry; one left under the new key gives way.
  ASSERT_TRUE(o::rename(key("1"), key("2")));
  EXPECT_FALSE(o::lookup(key("1")).has_value());
  EXPECT_DOUBLE_EQ(o::lookup(key("2"))->tare, 12);
  EXPECT_FALSE(o::rename(key("9"), key("10")));

  EXPECT_TRUE(o::remove(key("2")));
  EXPECT_FALSE(o::lookup(key("2")).has_value());
  EXPECT_FALSE(o::remove(key("2")));
  // The 07:00 entry of ticket 1 is untouched by every replace, rename and remove of its 08:00
  // namesake.
  EXPECT_EQ(o::lookup(key("1", "07:00:00"))->grossOrigin, o::kMoving);
}

TEST_F(Origins, AMarkHoldsOnlyForTheWeightItWasRecordedFor) {
  ASSERT_TRUE(o::record(key("5"), entry(10, o::kTyped, 30, o::kStable)));
  // A station that knows nothing of origins changed the gross: no mark for it.
  const o::Marks m = o::marksFor(key("5"), 10, 31);
  EXPECT_EQ(m.tare, o::kTyped);
  EXPECT_EQ(m.gross, o::kNone);
  const o::Marks none = o::marksFor(key("6"), 10, 30);
  EXPECT_EQ(none.tare, o::kNone);
  EXPECT_EQ(none.gross, o::kNone);
}

// kTyped is the one origin whose mark differs by side, "PT" on tare and "MAN" on gross; kStable
// and kNone give no text at all.
TEST_F(Origins, Marks) {
  struct Case {
    char origin;
    const char *thai, *tareMark, *grossMark;
  } cases[] = {{o::kStable, "ชั่ง", "", ""},     {o::kMoving, "ไม่นิ่ง", "M", "M"},
               {o::kTyped, "พิมพ์", "PT", "MAN"}, {o::kCarried, "ยกมา", "PT", "C"},
               {o::kPreset, "ตั้งไว้", "PT", "PT"}, {o::kDemo, "สาธิต", "DEMO", "DEMO"},
               {o::kNone, "", "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(o::thaiMark(c.origin), c.thai) << c.origin;
    EXPECT_EQ(o::ticketMark(c.origin, true), c.tareMark) << c.origin;
    EXPECT_EQ(o::ticketMark(c.origin, false), c.grossMark) << c.origin;
  }
}

// WORIGIN() gives a layout the marks of WDATA's current record.
TEST_F(Origins, WoriginGivesTheMarksOfTheCurrentWeighing) {
  create(data::Table::WDATA);
  // Makes WORIGIN callable from expressions.
  data::registerAccessFunctions();
  xb::WorkAreas ws;
  ASSERT_TRUE(data::openTable(ws, data::Table::WDATA, false));
  xb::WorkArea& w = ws.current();
  ASSERT_TRUE(w.append());
  w.put("TICKET", xb::Value::text("1"));
  w.put("DATE", xb::Value::date(xb::dateFromYmd(2026, 12, 17)));
  w.put("TIME", xb::Value::text("08:00:00"));
  w.put("TARE", xb::Value::number(10));
  w.put("GROSS", xb::Value::number(30));
  w.commit();
  // The entry's weights match the record's tare 10 and gross 30, so both marks hold.
  ASSERT_TRUE(o::record(key("1"), entry(10, o::kTyped, 30, o::kMoving)));
  // The side letter is taken in either case, 'T' or 'g'.
  EXPECT_EQ(ws.eval("WORIGIN('T')").str(), "PT");
  EXPECT_EQ(ws.eval("WORIGIN('g')").str(), "M");
  // With .T. the Thai label comes back in the program's code page, so it is converted for
  // comparison.
  EXPECT_EQ(xb::toUtf8(ws.eval("WORIGIN('T', .T.)").str()), "พิมพ์");
  ASSERT_TRUE(o::record(key("1"), entry(10, o::kDemo, 30, o::kStable)));
  EXPECT_EQ(ws.eval("WORIGIN('T')").str(), "DEMO");
  EXPECT_EQ(ws.eval("WORIGIN('G')").str(), "");  // weighed at rest: nothing to say
  w.goBottom();
  w.skip(1);  // no weighing: no mark
  EXPECT_EQ(ws.eval("WORIGIN('T')").str(), "");
  // Any side letter other than T or G is an error.
  EXPECT_THROW(ws.eval("WORIGIN('X')"), xb::Error);
  ws.closeAll();
}

}  // namespace
