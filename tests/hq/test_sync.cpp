// kalmo-admin sync and report --db against a real PostgreSQL server that this
// program starts privately (initdb in a temporary folder, a Unix socket).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "adminrun.h"
#include "config/settings.h"
#include "data/origins.h"
#include "hq/pg.h"
#include "hq/schema.h"
#include "hq/sync.h"
#include "pgserver.h"
#include "testutil.h"
#include "xbase/date.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

#ifndef KALMO_ADMIN
#error "KALMO_ADMIN must name the built kalmo-admin (see tests/hq/CMakeLists.txt)"
#endif

namespace {

// One server serves the whole test program. It is a function-local static, so it starts on first
// use only.
testutil::PgServer& server() {
  static testutil::PgServer s;
  return s;
}

// Gives each test its own database, named hq1, hq2 and so on, so tests never share rows.
int dbCount = 0;

class HeadOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a running server, every test of this fixture is skipped with the reason rather than
    // failed.
    if (!server().ok()) GTEST_SKIP() << server().why();
    name = "hq" + std::to_string(++dbCount);
    ASSERT_TRUE(server().createDb(name));
    conninfo = server().conninfo(name);
  }
  // A new installation with n demo weighings.
  std::string site(const std::string& sub, int n) {
    // Runs the admin tool's init with n demo weighings in a subfolder of the temporary folder. The
    // path is quoted for the shell.
    const std::string d = (dir / sub).string();
    const AdminRun r = admin("init '" + d + "' --demo " + std::to_string(n));
    EXPECT_EQ(r.status, 0) << r.out;
    return d;
  }
  hq::SyncCounts sync(const std::string& siteDir, const std::string& siteName) {
    // The site's settings are loaded into this process before syncSite runs, so one test can sync
    // several sites in turn.
    config::loadSettings(siteDir + "/KALMO.INI");
    return hq::syncSite({siteName, conninfo, {}});
  }
  // The site's live rows in the database, as text, without the times of runs.
  std::string rows(const std::string& siteName, const char* where = "removed_at IS NULL") {
    hq::Pg db(conninfo);
    return db
        .query(std::string("SELECT coalesce(string_agg(concat_ws(',', weighing_id, ticket, date, time, company, gross, "
                           "tare, net, prints, marked), E'\\n' ORDER BY weighing_id), '') FROM kalmo.weighings w "
                           "JOIN kalmo.sites s USING (site_id) WHERE s.name = $1 AND ") + where,
               {siteName})
        .text(0, 0);
  }
  // Everything a site owns in the database but the times of runs.
  std::string everything(const std::string& siteName) {
    hq::Pg db(conninfo);
    // The filter "true" includes removed rows as well.
    std::string all = rows(siteName, "true");
    // Appends the audit entries, companies, users and the site's counters, each joined into one
    // line. None of them holds a time, so two runs over the same data compare equal.
    for (const char* q :
         {"SELECT string_agg(concat_ws(',', audit_id, ticket, old_value, new_value, removed_at IS NULL), ';' ORDER BY audit_id) "
          "FROM kalmo.audit JOIN kalmo.sites USING (site_id) WHERE name = $1",
          "SELECT string_agg(concat_ws(',', line, code, c.name, marked), ';' ORDER BY line) FROM kalmo.companies c "
          "JOIN kalmo.sites s USING (site_id) WHERE s.name = $1",
          "SELECT string_agg(concat_ws(',', line, code, u.name), ';' ORDER BY line) FROM kalmo.users u "
          "JOIN kalmo.sites s USING (site_id) WHERE s.name = $1",
          "SELECT concat_ws(',', next_weighing_id, next_audit_id, extra_caption) FROM kalmo.sites WHERE name = $1"})
      all += "\n" + db.query(q, {siteName}).text(0, 0);
    return all;
  }
  testutil::TempDir dir;
  std::string name, conninfo;
};

// Opens a site's weighing table for a change, as a station would.
struct Site {
  // Opens WData in area 1 with its index, shared unless `exclusive` is set. The pack and the
  // rewrite below use exclusive mode.
  explicit Site(const std::string& d, bool exclusive = false) {
    ws.select(1);
    EXPECT_TRUE(ws.use(d + "/WData", "WDATA", exclusive));
    w().setIndex(d + "/WData.NTX");
  }
  xb::WorkArea& w() { return ws.current(); }
  // Each change locks the record, writes, commits and unlocks, as a station would. A failed lock
  // stops the test.
  void change(uint32_t recno, const char* field, const xb::Value& v) {
    w().go(recno);
    ASSERT_TRUE(w().lockRecord());
    w().put(field, v);
    w().commit();
    w().unlock();
  }
  // `on` marks the record deleted; off recalls it.
  void mark(uint32_t recno, bool on) {
    w().go(recno);
    ASSERT_TRUE(w().lockRecord());
    on ? w().markDeleted() : w().recall();
    w().commit();
    w().unlock();
  }
  xb::WorkAreas ws;
};

// Maps each row's ticket to its weighing id. The id is the text before the first comma, and the
// ticket is the next 10 characters. For example, "12,0000000005,..." gives m["0000000005"] = "12".
std::map<std::string, std::string> idsByTicket(const std::string& rowsText) {
  std::map<std::string, std::string> m;
  std::istringstream in(rowsText);
  for (std::string l; std::getline(in, l);) {
    const auto c = l.find(',');
    m[l.substr(c + 1, 10)] = l.substr(0, c);
  }
  return m;
}

// The first sync sends all 300 weighings and the codes. A second run with nothing changed counts
// nothing and leaves every row and counter as it was.
TEST_F(HeadOffice, FirstSyncThenNothingChangesOnTheSecondRun) {
  const std::string s = site("a", 300);
  const hq::SyncCounts first = sync(s, "north");
  EXPECT_EQ(first.weighingsNew, 300);
  EXPECT_TRUE(first.codesChanged);
  const std::string before = everything("north");
  const hq::SyncCounts again = sync(s, "north");
  EXPECT_EQ(again.weighingsNew + again.weighingsChanged + again.weighingsRemoved + again.auditNew + again.auditRemoved, 0);
  EXPECT_FALSE(again.codesChanged);
  EXPECT_EQ(everything("north"), before);

  hq::Pg db(conninfo);
  // Net weight, dates and times as a BI tool reads them; Thai as UTF-8.
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.weighings WHERE net <> gross - tare OR date IS NULL OR time IS NULL")
                .text(0, 0),
            "0");
  // The date and time columns must be SQL date and time types, not text.
  EXPECT_EQ(db.query("SELECT pg_typeof(date)::text || pg_typeof(time)::text FROM kalmo.weighings LIMIT 1").text(0, 0),
            "datetime without time zone");
  EXPECT_NE(db.query("SELECT string_agg(name, '') FROM kalmo.products").text(0, 0).find("อ้อย"), std::string::npos);
  // Each of the two runs left one sync_runs row.
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.sync_runs").text(0, 0), "2");
  // No password of the site reaches the database.
  EXPECT_EQ(db.query("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'kalmo' AND column_name ~ 'pass'")
                .text(0, 0),
            "0");
}

// Checks corrections, marks and an append; then an unmark and a pack; then a range delete and a
// re-append. After each run it checks the counts and that every untouched weighing keeps its id.
TEST_F(HeadOffice, CorrectionsMarksPacksRangeDeletesAndRestoresShowAfterTheNextRun) {
  const std::string s = site("a", 40);
  sync(s, "north");
  const auto ids = idsByTicket(rows("north"));
  {
    Site st(s);
    // A correction of every key field: date, time and ticket.
    st.change(5, "TICKET", xb::Value::text("0000009005"));
    st.change(5, "DATE", xb::Value::date(xb::ctod("01/01/2020")));
    st.change(5, "GROSS", xb::Value::number(99999, 10, 3));
    st.mark(7, true);
    st.mark(8, true);
    ASSERT_TRUE(st.w().append());
    st.w().put("TICKET", xb::Value::text("0000000041"));
    st.w().put("DATE", xb::Value::date(xb::ctod("02/02/2027")));
    st.w().commit();
    st.w().unlock();
  }
  // The three changes are record 5 and the two marks; the one new weighing is the append.
  hq::SyncCounts c = sync(s, "north");
  EXPECT_EQ(c.weighingsNew, 1);
  EXPECT_EQ(c.weighingsChanged, 3);
  EXPECT_EQ(c.weighingsRemoved, 0);
  auto now = idsByTicket(rows("north"));
  EXPECT_EQ(now.size(), 41u);  // corrected, not doubled
  EXPECT_EQ(now["0000009005"], ids.at("0000000005"));
  EXPECT_EQ(now.count("0000000005"), 0u);
  EXPECT_NE(rows("north", "ticket = '0000009005'").find("2020-01-01,"), std::string::npos);
  // ",t" in the row means its marked column is true.
  EXPECT_NE(rows("north", "ticket = '0000000007'").find(",t"), std::string::npos);

  {
    Site st(s);
    // Record 8 is unmarked before the pack, so the pack removes record 7 alone.
    st.mark(8, false);  // unmarked before the pack: it stays
  }
  {
    Site st(s, true);
    st.w().pack();
  }
  c = sync(s, "north");
  // One removed (7), one changed (the unmark of 8), and nothing new.
  EXPECT_EQ(c.weighingsRemoved, 1);
  EXPECT_EQ(c.weighingsChanged, 1);  // the unmark
  EXPECT_EQ(c.weighingsNew, 0);
  // The removed row stays in the table, with removed_at equal to the start time of the run that
  // counted one removal.
  hq::Pg db(conninfo);
  // Gone with the time of the run that saw it go; every other one keeps its identity.
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.weighings w JOIN kalmo.sync_runs r ON r.site_id = w.site_id AND "
                     "r.started_at = w.removed_at AND r.weighings_removed = 1 WHERE ticket = '0000000007'")
                .text(0, 0),
            "1");
  now = idsByTicket(rows("north"));
  EXPECT_EQ(now.size(), 40u);
  // Every ticket except 5 (renamed) and 7 (removed) keeps its id.
  for (const auto& [ticket, id] : ids) {
    if (ticket != "0000000005" && ticket != "0000000007") {
      EXPECT_EQ(now[ticket], id) << ticket;
    }
  }

  // A range delete of the records 10 to 19 (by their position now), then a restore of two of them.
  std::vector<std::string> cut;
  {
    Site st(s, true);
    st.w().clearIndexes();
    uint32_t n = 0;
    // The callback sees each record in turn and returns false to drop it. n counts from 1, so
    // records 10 to 19 are dropped and their tickets are kept in `cut`.
    st.w().rewrite([&](const char* rec) {
      ++n;
      if (n < 10 || n > 19) return true;
      cut.emplace_back(rec + 1 + 50 + 60, 10);  // the ticket
      return false;
    }, {});
  }
  c = sync(s, "north");
  // Ten removed, and nothing counted as changed, although the records after the range moved
  // position.
  EXPECT_EQ(c.weighingsRemoved, 10);
  EXPECT_EQ(c.weighingsNew, 0);
  EXPECT_EQ(c.weighingsChanged, 0);
  {
    Site st(s);
    // Two of the cut tickets are appended again. They count as new weighings, not as the old rows
    // coming back: 40 - 10 + 2 = 32 live rows, with cut[0] present and cut[5] absent.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(st.w().append());
      st.w().put("TICKET", xb::Value::text(cut[size_t(i)]));
      st.w().commit();
      st.w().unlock();
    }
  }
  c = sync(s, "north");
  EXPECT_EQ(c.weighingsNew, 2);
  now = idsByTicket(rows("north"));
  EXPECT_EQ(now.size(), 32u);
  EXPECT_EQ(now.count(cut[0]), 1u);
  EXPECT_EQ(now.count(cut[5]), 0u);
}

// Each site's run touches only that site's rows. A report over the database adds up to the sum of
// the reports made from each site's own files.
TEST_F(HeadOffice, TwoSitesInOneDatabaseAndAGroupReportAddsUp) {
  const std::string a = site("a", 500), b = site("b", 300);
  sync(a, "north");
  const std::string north = everything("north");
  sync(b, "south");
  EXPECT_EQ(everything("north"), north);  // one site's run leaves the other's rows alone
  {
    Site st(b);
    st.change(3, "GROSS", xb::Value::number(12345, 10, 3));
  }
  sync(b, "south");
  EXPECT_EQ(everything("north"), north);

  // Returns the last non-empty line of the CSV, CR stripped, without its first field: count,
  // gross, tare and net.
  auto total = [&](const std::string& args) {
    const std::string out = (dir / "r.csv").string();
    const AdminRun r = admin("report " + args + " S01 --from 01/01/2000 --to 31/12/2099 --csv '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(out);
    std::string last, l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (!l.empty()) last = l;
    }
    return last.substr(last.find(',') + 1);  // count, gross, tare, net
  };
  // Adds two such lines field by field. A field with a decimal point is summed to 3 decimals,
  // others as whole numbers: "2,10.000" plus "3,5.500" gives "5,15.500".
  auto sum = [](const std::string& x, const std::string& y) {
    std::istringstream a(x), b(y);
    std::string out, p, q;
    while (std::getline(a, p, ',') && std::getline(b, q, ',')) {
      char buf[64];
      std::snprintf(buf, sizeof buf, p.find('.') == std::string::npos ? "%.0f" : "%.3f", std::stod(p) + std::stod(q));
      out += (out.empty() ? "" : ",") + std::string(buf);
    }
    return out;
  };
  const std::string ta = total("--ini '" + a + "/KALMO.INI'");
  const std::string tb = total("--ini '" + b + "/KALMO.INI'");
  // With --db the report reads the database. Without --site it covers every site, so it must equal
  // the two sites' totals together.
  const std::string db = "--ini '" + a + "/KALMO.INI' --db '" + conninfo + "'";
  EXPECT_EQ(total(db), sum(ta, tb));
  EXPECT_EQ(total(db + " --site north --site south"), sum(ta, tb));
  EXPECT_EQ(total(db + " --site south"), tb);
  // An unknown site ends with status 1, and the message names the site.
  const AdminRun r = admin("report " + db + " --site west S01 --csv '" + (dir / "x.csv").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no site west"), std::string::npos) << r.out;
}

// Kills a sync at random moments and checks that the database holds either none or all of the run.
// It then checks that a full run gives the same result as one never interrupted.
TEST_F(HeadOffice, ARunKilledAtAnyMomentLeavesTheDatabaseAsItWasAndTheNextRunCompletes) {
  const std::string s = site("a", 20000);
  // The uninterrupted result, in a database of its own.
  const std::string reference = name + "ref";
  ASSERT_TRUE(server().createDb(reference));
  const std::string syncArgs = "sync --ini '" + s + "/KALMO.INI' --site north --db ";
  ASSERT_EQ(admin(syncArgs + "'" + server().conninfo(reference) + "'").status, 0);
  std::string expected;
  // conninfo points at the reference database only while everything() reads it, then goes back to
  // this test's database.
  std::swap(conninfo, expected);
  conninfo = server().conninfo(reference);
  expected = everything("north");
  conninfo = server().conninfo(name);

  // A fixed seed makes the kill times the same from run to run.
  std::mt19937 rnd(12345);
  int interrupted = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t pid = ::fork();
    // "exec" in the command makes the tool replace the shell, so SIGKILL reaches the tool itself.
    // _exit(127) runs only if execl fails.
    if (pid == 0) {
      const std::string cmd = std::string("exec '") + KALMO_ADMIN + "' " + syncArgs + "'" + conninfo + "' >/dev/null 2>&1";
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits 0 to 699 ms before the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(rnd() % 700));
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A run that completed before the kill exits with status 0.
    const bool finished = WIFEXITED(st) && WEXITSTATUS(st) == 0;
    // Killed: nothing of the run is there (or all of it, when it finished first).
    hq::Pg db(conninfo);
    // to_regclass is NULL while the table does not exist, and then the count is taken as 0.
    const bool schema = !db.query("SELECT to_regclass('kalmo.weighings')").isNull(0, 0);
    const std::string have = schema ? db.query("SELECT count(*) FROM kalmo.weighings").text(0, 0) : "0";
    EXPECT_TRUE(have == "0" || have == "20000") << have;
    // Stops once a run got through; otherwise at most six rounds are tried.
    if (finished || have == "20000") break;
    ++interrupted;
  }
  // At least one round must have been cut short, or the loop proved nothing about kills.
  EXPECT_GT(interrupted, 0);
  ASSERT_EQ(admin(syncArgs + "'" + conninfo + "'").status, 0);
  EXPECT_EQ(everything("north"), expected);
}

// The weights' origins kept at the site travel with the weighings: a letter
// where the site's entry still holds for the weight, NULL otherwise; a changed
// origin (or a weight changed under it) is a change the next run sends.
TEST_F(HeadOffice, WeightOriginsTravelWithTheWeighings) {
  namespace o = data::origins;
  // Until origins are recorded, both origin columns of every row read "-".
  const std::string s = site("a", 4);
  sync(s, "north");  // no origins kept yet
  auto origins = [&] {
    hq::Pg db(conninfo);
    return db
        .query("SELECT string_agg(concat_ws(',', weighing_id, coalesce(tare_origin, '-'), coalesce(gross_origin, '-')), "
               "';' ORDER BY weighing_id) FROM kalmo.weighings WHERE removed_at IS NULL")
        .text(0, 0);
  };
  EXPECT_EQ(origins(), "1,-,-;2,-,-;3,-,-;4,-,-");
  const std::string before = rows("north");
  Site site1(s);
  // Records an origin for the record's current tare and gross weights, so the entry holds for
  // both.
  auto keep = [&](uint32_t recno, char tare, char gross) {
    site1.w().go(recno);
    ASSERT_TRUE(o::record(o::keyOf(site1.w()), o::Entry{site1.w().get("TARE").num(), tare,
                                                         site1.w().get("GROSS").num(), gross, "U1"}));
  };
  keep(1, o::kTyped, o::kStable);
  keep(3, o::kCarried, o::kMoving);
  // Two weighings change through their origins alone. The row data stay as they were, and a
  // further run counts nothing.
  hq::SyncCounts c = sync(s, "north");
  EXPECT_EQ(c.weighingsChanged, 2);
  EXPECT_EQ(c.weighingsNew, 0);
  EXPECT_EQ(origins(), "1,T,S;2,-,-;3,C,M;4,-,-");
  EXPECT_EQ(rows("north"), before);  // the rows themselves as they were
  EXPECT_EQ(sync(s, "north").weighingsChanged, 0);

  // A changed origin; a gross another station changed without one (its
  // origin no longer holds, the tare's does).
  keep(1, o::kDemo, o::kStable);
  // Record 3's gross rises by 10 without a new origin. Its gross origin no longer holds and turns
  // NULL, while its tare origin stays C.
  site1.w().go(3);
  site1.change(3, "GROSS", xb::Value::number(site1.w().get("GROSS").num() + 10));
  c = sync(s, "north");
  EXPECT_EQ(c.weighingsChanged, 2);
  EXPECT_EQ(origins(), "1,D,S;2,-,-;3,C,-;4,-,-");
  // The entries gone (the table with them): every origin unknown again.
  site1.ws.closeAll();
  std::filesystem::remove(s + "/WOrigin.DBF");
  std::filesystem::remove(s + "/WOrigin.NTX");
  c = sync(s, "north");
  EXPECT_EQ(c.weighingsChanged, 2);
  EXPECT_EQ(origins(), "1,-,-;2,-,-;3,-,-;4,-,-");
}

// A version 1 schema is upgraded by the tool's sync to the current version, with empty origins and
// the site's rows in a partition of their own. An unreachable database exits with 1, and its
// output must not echo the password. A sync without --ini exits with 2.
TEST_F(HeadOffice, UpgradesAnOlderSchemaAndReportsAnUnreachableDatabase) {
  {
    hq::Pg db(conninfo);
    EXPECT_EQ(hq::ensureSchema(db, 1), 0);
  }
  const std::string s = site("a", 5);
  const AdminRun r = admin("sync --ini '" + s + "/KALMO.INI' --site north --db '" + conninfo + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("site north: 5 new, 0 changed, 0 removed weighings"), std::string::npos) << r.out;
  hq::Pg db(conninfo);
  EXPECT_EQ(db.query("SELECT version FROM kalmo.schema_version").number(0, 0), hq::schemaVersion());
  // The weight origins stay empty until the sites record them.
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.weighings WHERE tare_origin IS NULL AND gross_origin IS NULL").text(0, 0),
            "5");

  // Every site's weighings and audit entries lie in a partition of its own:
  // made by the first run, or by the upgrade for the rows already there.
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.weighings_site_1").text(0, 0), "5");
  EXPECT_EQ(db.query("SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_inherits i "
                     "JOIN pg_class c ON c.oid = i.inhrelid WHERE i.inhparent = 'kalmo.weighings'::regclass")
                .text(0, 0),
            "weighings_site_1");

  // The host is the temporary folder, where no server socket exists, so the connection fails.
  const AdminRun bad = admin("sync --ini '" + s + "/KALMO.INI' --site north --db 'host=" + dir.str() +
                        " user=nobody password=sekrit-pw dbname=x'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("kalmo-admin sync: cannot reach the database: "), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("sekrit"), std::string::npos) << bad.out;
  const AdminRun usage = admin("sync --site north");
  EXPECT_EQ(usage.status, 2);
}

// Rows written under a version 2 schema for two sites survive the upgrade to per-site partitions
// unchanged. The new site gets site_id 3 and a third partition.
TEST_F(HeadOffice, UpgradeToPartitionsPerSiteKeepsTheRowsAlreadyThere) {
  const char* weighingsNow =
      "SELECT string_agg(concat_ws(',', site_id, weighing_id, ticket, date, time, company, gross, tare, net, marked, "
      "removed_at IS NULL, gross_origin), ';' ORDER BY site_id, weighing_id) FROM kalmo.weighings";
  const char* auditNow =
      "SELECT string_agg(concat_ws(',', site_id, audit_id, ticket, new_value), ';' ORDER BY site_id, audit_id) "
      "FROM kalmo.audit";
  std::string weighings, audit;
  {
    hq::Pg db(conninfo);
    EXPECT_EQ(hq::ensureSchema(db, 2), 0);
    db.exec("INSERT INTO kalmo.sites (name) VALUES ('east'), ('west')");
    db.exec(
        "INSERT INTO kalmo.weighings (site_id, weighing_id, ticket, date, time, weighing_type, company, product, "
        "extra_code, remark1, remark2, remark3, gross, tare, staff, prints, marked, synced_at, removed_at, gross_origin) "
        "VALUES (1, 1, 'T1', '2027-01-02', '08:00:00', 'IN', 'C1', 'P1', '', '', '', '', 30000, 10000, 'A', 1, false, "
        "now(), NULL, 'scale'), (2, 1, 'T1', '2027-01-03', '09:00:00', 'IN', 'C2', 'P1', '', 'อ้อย', '', '', 25000.5, "
        "9000, 'A', 0, true, now(), now(), NULL), (2, 2, 'T2', NULL, NULL, 'OUT', 'C2', 'P2', '', '', '', '', 1, 0, "
        "'A', 0, false, now(), NULL, NULL)");
    db.exec(
        "INSERT INTO kalmo.audit (site_id, audit_id, date, time, ticket, staff, old_value, new_value, description, "
        "marked, synced_at) VALUES (2, 7, '2027-01-03', '10:00:00', 'T1', 'A', '1', '2', 'gross', false, now())");
    weighings = db.query(weighingsNow).text(0, 0);
    audit = db.query(auditNow).text(0, 0);
  }
  const std::string s = site("a", 3);
  const AdminRun r = admin("sync --ini '" + s + "/KALMO.INI' --site north --db '" + conninfo + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  hq::Pg db(conninfo);
  EXPECT_EQ(db.query("SELECT version FROM kalmo.schema_version").number(0, 0), hq::schemaVersion());
  // The old rows as they were, the new site's after them.
  const std::string after = db.query(weighingsNow).text(0, 0);
  // Ordering by site_id puts the old sites' rows first, so the old text must be a prefix of the
  // new.
  EXPECT_EQ(after.substr(0, weighings.size()), weighings);
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.weighings WHERE site_id = 3").text(0, 0), "3");
  EXPECT_EQ(db.query(auditNow).text(0, 0).substr(0, audit.size()), audit);
  // The five live rows are site 1's weighing 1, site 2's weighing 2 and the new site's three; site
  // 2's weighing 1 was removed.
  EXPECT_EQ(db.query("SELECT count(*) FROM kalmo.live_weighings").text(0, 0), "5");
  for (const char* table : {"weighings", "audit"}) {
    const std::string parts = std::string("SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_inherits i ") +
                              "JOIN pg_class c ON c.oid = i.inhrelid WHERE i.inhparent = 'kalmo." + table + "'::regclass";
    const std::string t = table;
    EXPECT_EQ(db.query(parts).text(0, 0), t + "_site_1," + t + "_site_2," + t + "_site_3");
    // Each partitioned table keeps exactly one foreign key, on site_id.
    EXPECT_EQ(db.query("SELECT string_agg(conname, ',') FROM pg_constraint WHERE contype = 'f' AND conrelid = 'kalmo." +
                       t + "'::regclass")
                  .text(0, 0),
              t + "_site_id_fkey");
  }
  // The keys hold on the partitioned tables: a site's weighing once, a site that exists.
  EXPECT_THROW(db.exec("INSERT INTO kalmo.weighings (site_id, weighing_id, ticket, weighing_type, company, product, "
                       "extra_code, remark1, remark2, remark3, staff, marked, synced_at) "
                       "VALUES (2, 2, '', '', '', '', '', '', '', '', '', false, now())"),
               hq::PgError);
  // Like the insert above that repeats site 2's weighing 2, a row for site 9 put straight into
  // site 3's partition must be refused.
  EXPECT_THROW(db.exec("INSERT INTO kalmo.weighings_site_3 (site_id, weighing_id, ticket, weighing_type, company, "
                       "product, extra_code, remark1, remark2, remark3, staff, marked, synced_at) "
                       "VALUES (9, 1, '', '', '', '', '', '', '', '', '', false, now())"),
               hq::PgError);
}

// 5000 weighings fill two blocks of the stored list. The list is folded back into one value per
// site and kind and the version is set to 3. The next run must take that list over: the two
// corrections, one in each block, are its only changes, and every id stays the same.
TEST_F(HeadOffice, ListsOfAnOlderVersionAreTakenOverByTheNextRun) {
  const std::string s = site("a", 5000);  // two blocks of the list
  sync(s, "north");
  const auto ids = idsByTicket(rows("north"));
  {
    // The list as version 3 kept it: one value per site and table.
    hq::Pg db(conninfo);
    // string_agg in block order joins the blocks' bytes end to end.
    db.exec(
        "INSERT INTO kalmo.sync_state (site_id, kind, state) SELECT site_id, kind, string_agg(entries, ''::bytea "
        "ORDER BY block) FROM kalmo.sync_blocks GROUP BY site_id, kind");
    db.exec("DROP TABLE kalmo.sync_blocks");
    db.exec("UPDATE kalmo.schema_version SET version = 3");
  }
  {
    Site st(s);
    st.change(30, "GROSS", xb::Value::number(12345, 10, 3));
    st.change(4500, "GROSS", xb::Value::number(12345, 10, 3));
  }
  const hq::SyncCounts c = sync(s, "north");
  EXPECT_EQ(c.weighingsNew + c.weighingsRemoved, 0);
  EXPECT_EQ(c.weighingsChanged, 2);
  EXPECT_EQ(idsByTicket(rows("north")), ids);
  const hq::SyncCounts again = sync(s, "north");
  // A further run finds nothing to send, so the list taken over matches the table.
  EXPECT_EQ(again.weighingsNew + again.weighingsChanged + again.weighingsRemoved + again.auditNew, 0);
}

}  // namespace
