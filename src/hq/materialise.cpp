/*
 * Rebuilds site-shaped dBase tables in a folder from the head-office database: each code table in
 * codeDefs, then WDATA with its index. It first reads site ids from kalmo.sites. Each code table
 * is then read by COPY into Variant rows, with local users first when given, and merged by
 * writeCodeTable, which returns a Recode map. The weighings are streamed last by COPY, their coded
 * columns rewritten through those maps, and appended in batches, so the code tables must be
 * written first. The result counts the weighings written and the codes given a site variant.
 */
#include "hq/materialise.h"

#include <map>
#include <set>
#include <stdexcept>

#include "data/tables.h"
#include "hq/sitetables.h"
#include "xbase/date.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace hq {

namespace {

// Splits one COPY text row into tab-separated fields after dropping its line end; the views point
// into `line` and live only as long as it. An empty line gives one empty field, and 1<tab>A<tab>t
// gives three fields.
std::vector<std::string_view> splitTabs(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::vector<std::string_view> f;
  size_t s = 0;
  for (size_t i = 0; i <= line.size(); ++i)
    if (i == line.size() || line[i] == '\t') {
      f.push_back(line.substr(s, i - s));
      s = i + 1;
    }
  return f;
}

// COPY's text format writes SQL NULL as backslash-N.
bool isNull(std::string_view v) { return v == "\\N"; }

// One code-table record from some site: its fields (cp874) in the table's
// column order, the code first.
struct Variant {
  // Site id; the local users read from the DBF carry 0.
  int site;
  std::vector<std::string> fields;
  // The site's deletion mark, written back as the record's deletion flag.
  bool marked;
  std::vector<std::pair<std::string, std::string>> extra;  // more fields (local users: password, rights)
};

using Recode = std::map<std::pair<int, std::string>, std::string>;  // (site, code) -> code in the report's tables

// Writes one code table and returns how its sites' codes are renamed.
Recode writeCodeTable(const CodeDef& def, const std::vector<Variant>& rows, const std::string& folder, long& recoded) {
  // Groups variants by code. The map orders codes and each list keeps input order, so for a code
  // the local users (pushed first) and then the lowest site id come first.
  std::map<std::string, std::vector<const Variant*>> byCode;
  for (const Variant& v : rows) byCode[v.fields[0]].push_back(&v);
  // Every code already in use is reserved, so a made-up code never collides with a code that some
  // site has.
  std::set<std::string> taken;
  for (const auto& [code, vs] : byCode) taken.insert(code);
  const int width = data::tableDef(def.table).fields[0].len;
  Recode recode;
  std::vector<std::pair<std::string, const Variant*>> out;  // code, record
  for (const auto& [code, vs] : byCode) {
    std::vector<const Variant*> kept;  // distinct contents, first site first
    for (const Variant* v : vs) {
      const Variant* same = nullptr;
      // kept holds distinct contents, so at most one entry matches.
      for (const Variant* k : kept)
        if (k->fields == v->fields) same = k;
      // A variant equal to one already kept, code included, reuses that variant's output code and
      // writes no record of its own.
      if (same) {
        recode[{v->site, code}] = recode[{same->site, code}];
        continue;
      }
      std::string mine = code;
      // Only the second and later distinct variants are renamed. With width 5, code A01 from site
      // 3 becomes A01~3; if that is taken, the suffix ~3~1 leaves room for one character and gives
      // A~3~1. A width below the suffix's length keeps only the suffix.
      if (!kept.empty()) {
        ++recoded;
        for (int n = 0;; ++n) {
          const std::string suffix = "~" + std::to_string(v->site) + (n ? "~" + std::to_string(n) : "");
          mine = xb::alltrim(code).substr(0, size_t(std::max<int>(0, width - int(suffix.size())))) + suffix;
          if (taken.insert(mine).second) break;
        }
      }
      kept.push_back(v);
      recode[{v->site, code}] = mine;
      out.emplace_back(mine, v);
    }
  }
  const data::TableDef& td = data::tableDef(def.table);
  // The table is created empty, then opened in work area 1 with its index file set before any
  // record is appended.
  data::createEmptyTable(def.table, folder);
  xb::WorkAreas ws;
  ws.select(1);
  ws.use(folder + td.name, td.alias, true);
  xb::WorkArea& w = ws.current();
  w.setIndex(folder + td.indexName + ".NTX");
  for (const auto& [code, v] : out) {
    w.append();
    w.put(def.cols[0].field, xb::Value::text(code));
    // Columns are matched to values by their position in def.cols, and a column the table has no
    // field for is skipped; extra fields are skipped the same way.
    for (size_t c = 1; c < def.cols.size(); ++c)
      if (w.fieldPos(def.cols[c].field) >= 0) w.put(def.cols[c].field, xb::Value::text(v->fields[c]));
    for (const auto& [f, value] : v->extra)
      if (w.fieldPos(f) >= 0) w.put(f, xb::Value::text(value));
    // Marked variants are still written, flagged deleted.
    if (v->marked) w.markDeleted();
  }
  // Commits the appended records before the work areas close.
  w.commit();
  ws.closeAll();
  return recode;
}

// Formats ids as a Postgres array literal, such as {1,2,5}; no ids gives {}, which ANY matches
// with no row.
std::string idList(const std::vector<int>& ids) {
  std::string s = "{";
  for (int id : ids) s += std::to_string(id) + ",";
  // Drops the trailing comma, left alone when nothing was added.
  if (s.size() > 1) s.pop_back();
  return s + "}";
}

}  // namespace

Materialised materialise(Pg& db, const std::vector<std::string>& sites, const std::string& folder,
                         const std::string& localUsers) {
  Materialised m;
  std::vector<int> ids;
  {
    PgResult r = db.query("SELECT site_id, name FROM kalmo.sites ORDER BY site_id");
    std::set<std::string> wanted(sites.begin(), sites.end());
    // Site ids go in site_id order. set::erase returns how many names it removed, so a row counts
    // when its name was still in the set; with no names given every row passes.
    for (int i = 0; i < r.rows(); ++i)
      if (wanted.empty() || wanted.erase(r.text(i, 1))) ids.push_back(int(r.number(i, 0)));
    // A name that no row matched is still in the set; the smallest such name is reported.
    if (!wanted.empty()) throw std::runtime_error("no site " + *wanted.begin() + " in the database");
  }
  const std::string in = idList(ids);

  // The code tables, and how each site's codes read in them.
  std::map<data::Table, Recode> recodes;
  for (const CodeDef& def : codeDefs()) {
    std::vector<Variant> rows;
    // Local users are read before the database's, so their codes keep their form and a site user
    // that differs from them is renamed.
    if (def.table == data::Table::USERLIST && !localUsers.empty()) {
      xb::WorkAreas ws;
      ws.select(1);
      ws.use(localUsers, "LOCALUSERS", false, true);
      xb::WorkArea& u = ws.current();
      for (u.goTop(); !u.eof(); u.skip(1)) {
        // Site 0 marks a local user; only CODE and NAME go in fields, matching USERLIST's two
        // columns, with the DBF's trailing padding trimmed.
        Variant v{0, {xb::rtrim(u.get("CODE").str()), xb::rtrim(u.get("NAME").str())}, u.deleted(), {}};
        for (const char* f : {"PASS_W", "TRUSTEE"})
          if (u.fieldPos(f) >= 0) v.extra.emplace_back(f, u.get(f).str());
        rows.push_back(std::move(v));
      }
    }
    std::string cols;
    for (const ColDef& c : def.cols) cols += std::string(", ") + c.column;
    // Rows come in site_id order, so a code's lowest site keeps it. The first field is site_id,
    // the last is the marked flag, and the table's columns lie between.
    db.copyOut(std::string("COPY (SELECT site_id") + cols + ", marked FROM " + def.sqlTable +
                   " WHERE site_id = ANY('" + in + "'::int[]) ORDER BY site_id, line) TO STDOUT",
               [&](std::string_view line) {
                 const auto f = splitTabs(line);
                 // COPY writes booleans as t or f.
                 Variant v{std::stoi(std::string(f[0])), {}, f.back() == "t", {}};
                 // NULL becomes an empty field; other values are unescaped and converted back from
                 // UTF-8 by fromCopyText.
                 for (size_t c = 1; c + 1 < f.size(); ++c) v.fields.push_back(isNull(f[c]) ? "" : fromCopyText(f[c]));
                 rows.push_back(std::move(v));
               });
    recodes[def.table] = writeCodeTable(def, rows, folder, m.recoded);
  }

  // The weighings still at their sites, in the weighing table's order.
  const data::TableDef& wd = data::tableDef(data::Table::WDATA);
  // The weighing table is created from its field list without an index; the index is built once
  // all records are in.
  xb::createTable(folder + wd.name + ".DBF", wd.fields);
  xb::WorkAreas ws;
  ws.select(1);
  ws.use(folder + wd.name, wd.alias, true);
  xb::WorkArea& w = ws.current();
  const std::vector<ColDef>& cols = weighingsDef().cols;
  std::vector<int> pos;
  std::string sel;
  for (const ColDef& c : cols) {
    // fieldPos gives -1 for a column the table has no field for; such columns are skipped in every
    // row.
    pos.push_back(w.fieldPos(c.field));
    sel += std::string(", ") + c.column;
  }
  const std::map<std::string, data::Table> coded = {{"CARTYPE", data::Table::CARTYPE},
                                                    {"COMPANY", data::Table::COMPANY},
                                                    {"PRODUCT", data::Table::PRODUCT},
                                                    {"SUBCON", data::Table::SUBCON},
                                                    {"STAFF", data::Table::USERLIST}};
  std::vector<const Recode*> recodeOf;
  for (const ColDef& c : cols) {
    auto it = coded.find(c.field);
    // The five coded columns get a pointer into recodes, whose entries keep their addresses while
    // the map lives; other columns get null. operator[] gives an empty map for a table with no
    // Recode.
    recodeOf.push_back(it == coded.end() ? nullptr : &recodes[it->second]);
  }
  // Each row starts from a blank record image and is filled field by field in memory rather than
  // through append and put.
  const std::string blank = w.blankRecord();
  std::string batch, rec;
  // Removed weighings are left out but marked ones come along; the order puts all sites' weighings
  // together by date and time.
  db.copyOut("COPY (SELECT site_id" + sel + ", marked FROM kalmo.weighings WHERE removed_at IS NULL AND site_id = ANY('" +
                 in + "'::int[]) ORDER BY date, time, ticket, site_id, weighing_id) TO STDOUT",
             [&](std::string_view line) {
               const auto f = splitTabs(line);
               const int site = std::stoi(std::string(f[0]));
               rec = blank;
               for (size_t c = 0; c < cols.size(); ++c) {
                 const std::string_view v = f[c + 1];
                 if (pos[c] < 0 || isNull(v)) continue;
                 switch (cols[c].kind) {
                   case ColKind::Text: {
                     std::string text = fromCopyText(v);
                     if (recodeOf[c]) {
                       // A value with no entry, such as a code that no code table holds, passes
                       // through unchanged.
                       auto it = recodeOf[c]->find({site, text});
                       if (it != recodeOf[c]->end()) text = it->second;
                     }
                     w.putField(rec, pos[c], xb::Value::text(text));
                     break;
                   }
                   case ColKind::Date: {
                     std::string ymd;
                     // Strips the dashes from COPY's YYYY-MM-DD to give the YYYYMMDD form that
                     // xb::stod reads.
                     for (char ch : v)
                       if (ch != '-') ymd += ch;
                     w.putField(rec, pos[c], xb::Value::date(xb::stod(ymd)));
                     break;
                   }
                   // Keeps HH:MM:SS and drops any fractional seconds.
                   case ColKind::Time: w.putField(rec, pos[c], xb::Value::text(std::string(v.substr(0, 8)))); break;
                   case ColKind::Number: w.putField(rec, pos[c], xb::Value::number(std::stod(std::string(v)))); break;
                 }
               }
               // The first byte of a dBase record is its deletion flag.
               if (f.back() == "t") rec[0] = '*';
               batch += rec;
               ++m.weighings;
               // Records are appended in batches of about 1 MiB (1 << 20 bytes) rather than one at
               // a time.
               if (batch.size() >= (1u << 20)) {
                 w.appendRecord(batch);
                 batch.clear();
               }
             });
  // Appends the last partial batch; the index is then built over all records at once.
  if (!batch.empty()) w.appendRecord(batch);
  w.createIndex(folder + wd.indexName + ".NTX", wd.key);
  ws.closeAll();
  return m;
}

}  // namespace hq
