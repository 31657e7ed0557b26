#include "hq/sync.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "data/origins.h"
#include "hq/align.h"
#include "hq/pg.h"
#include "hq/schema.h"
#include "hq/sitetables.h"
#include "xbase/dbf.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace hq {

namespace {

using Progress = std::function<void(const char*, long, long)>;

// A site table opened shared and read only, read in large pieces straight
// from the file: no locks, as a station reads a table it browses.
class SiteTable {
 public:
  SiteTable(xb::WorkAreas& ws, data::Table t)
      : SiteTable(ws, data::tablePath(data::tableDef(t)), data::tableDef(t).alias, data::tableDef(t).name) {}
  SiteTable(xb::WorkAreas& ws, const std::string& path, const char* alias, const char* name) {
    ws.select(0);
    // A station packing or reindexing holds the table alone for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ws.use(path, alias, false, true)) {
      if (std::chrono::steady_clock::now() > until)
        throw std::runtime_error(std::string("the site's table ") + name +
                                 " is held by a station (pack or reindex); try again later");
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    w_ = &ws.current();
    t_ = w_->table();
    count_ = t_->count();
    // Fingerprint of the layout: a table rebuilt with other fields reads as changed.
    for (const xb::DbfField& f : t_->fields()) {
      layout_ += f.def.name;
      layout_ += f.def.type;
      layout_ += std::to_string(f.def.len) + "." + std::to_string(f.def.dec) + ";";
    }
  }
  uint32_t count() const { return count_; }
  uint32_t recLen() const { return t_->recLen(); }
  const std::string& layout() const { return layout_; }
  // Where field `name` lies in a record (deletion byte first); len 0 when the
  // table has no such field.
  std::pair<uint32_t, uint32_t> field(const char* name) const {
    const int i = t_->fieldPos(name);
    if (i < 0) return {0, 0};
    const xb::DbfField& f = t_->fields()[size_t(i)];
    return {f.off, uint32_t(f.def.len)};
  }
  // fn(index from 0, record bytes) for the records whose indexes `want`
  // lists in ascending order, or for every record when want is null.
  template <class Fn>
  void read(const std::vector<uint32_t>* want, Fn&& fn, const Progress& progress = {}, const char* what = "") {
    const uint32_t rl = recLen();
    const uint32_t per = std::max<uint32_t>(1, (4u << 20) / rl);
    std::string buf;
    const size_t total = want ? want->size() : count_;
    size_t k = 0;  // position in want
    for (uint32_t first = 0; first < count_;) {
      if (want) {
        if (k >= want->size()) break;
        first = (*want)[k];
      }
      const uint32_t n = std::min(per, count_ - first);
      buf.resize(size_t(n) * rl);
      const size_t got = t_->file().read(uint64_t(t_->hdrLen()) + uint64_t(first) * rl, buf.data(), buf.size());
      const uint32_t whole = uint32_t(got / rl);
      if (whole == 0) break;
      if (want) {
        while (k < want->size() && (*want)[k] < first + whole) {
          fn((*want)[k], std::string_view(buf.data() + size_t((*want)[k] - first) * rl, rl));
          ++k;
        }
      } else {
        for (uint32_t i = 0; i < whole; ++i) fn(first + i, std::string_view(buf.data() + size_t(i) * rl, rl));
      }
      first += whole;
      if (progress) progress(what, long(want ? k : first), long(total));
    }
  }

 private:
  xb::WorkArea* w_ = nullptr;
  xb::Table* t_ = nullptr;
  uint32_t count_ = 0;
  std::string layout_;
};

// The origins of the site's weights (data/origins.h), read whole in file
// order like the weighings: per weighing key its weights and their letters.
class OriginTable {
 public:
  // Nothing when the site keeps no origins.
  OriginTable(xb::WorkAreas& ws, const SiteTable& wdata) {
    const std::string path = data::origins::tablePath();
    if (!xb::fileExists(path + ".DBF")) return;
    kept_ = true;
    for (const char* f : {"DATE", "TIME", "TICKET", "TARE", "GROSS"}) at_.push_back(wdata.field(f));
    SiteTable t(ws, path, "WORIGIN", "WOrigin");
    std::vector<std::pair<uint32_t, uint32_t>> of;
    for (const char* f : {"DATE", "TIME", "TICKET", "TARE", "GROSS", "TAREORG", "GROSSORG"}) {
      of.push_back(t.field(f));
      if (of.back().second == 0) return;  // not a table of origins: none are known
    }
    t.read(nullptr, [&](uint32_t, std::string_view rec) {
      if (rec[0] == '*' || xb::isPlaceholder(rec.data(), rec.size())) return;  // dropped, or never written
      const std::string key = std::string(rec.substr(of[0].first, of[0].second)) +
                              std::string(rec.substr(of[1].first, of[1].second)) +
                              std::string(rec.substr(of[2].first, of[2].second));
      if (xb::stod(std::string_view(key).substr(0, 8)).blank()) return;
      entries_.push_back({recordHash(key.data(), key.size()), xb::readNumber(rec.substr(of[3].first, of[3].second)),
                          xb::readNumber(rec.substr(of[4].first, of[4].second)), rec[of[5].first],
                          rec[of[6].first]});
    });
    // The last entry of a key stands (there is one, written under the table lock).
    std::stable_sort(entries_.begin(), entries_.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  }
  bool kept() const { return kept_; }
  // The letters of a weighing record's tare and gross: ' ' where none holds.
  std::pair<char, char> of(std::string_view rec) const {
    std::pair<char, char> out{' ', ' '};
    if (entries_.empty() || at_.size() != 5 || at_[0].second != 8) return out;
    std::string key;
    for (int i = 0; i < 3; ++i) key += rec.substr(at_[size_t(i)].first, at_[size_t(i)].second);
    const uint64_t h = recordHash(key.data(), key.size());
    auto it = std::upper_bound(entries_.begin(), entries_.end(), h, [](uint64_t v, const Item& e) { return v < e.key; });
    if (it == entries_.begin() || (it - 1)->key != h) return out;
    const Item& e = *(it - 1);
    auto same = [](double a, double b) { return a - b < 0.0005 && b - a < 0.0005; };
    if (same(e.tare, xb::readNumber(rec.substr(at_[3].first, at_[3].second)))) out.first = e.tareOrg;
    if (same(e.gross, xb::readNumber(rec.substr(at_[4].first, at_[4].second)))) out.second = e.grossOrg;
    return out;
  }

 private:
  struct Item {
    uint64_t key;  // hash of the weighing's key (date, time, ticket as stored)
    double tare, gross;
    char tareOrg, grossOrg;
  };
  bool kept_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> at_;  // DATE TIME TICKET TARE GROSS in a weighing record
  std::vector<Item> entries_;
};

struct Run {
  Pg& db;
  int siteId;
  std::string now;  // the run's time, as the server gave it
  const Progress& progress;
};

std::vector<Entry> loadState(Run& r, const char* kind) {
  PgResult res = r.db.query("SELECT state FROM kalmo.sync_state WHERE site_id = $1 AND kind = $2",
                            {r.siteId, kind}, /*binaryResult=*/true);
  if (res.rows() == 0) return {};
  return unpackEntries(res.bytes(0, 0));
}

void saveState(Run& r, const char* kind, const std::string& packed) {
  r.db.query(
      "INSERT INTO kalmo.sync_state (site_id, kind, state) VALUES ($1, $2, $3) "
      "ON CONFLICT (site_id, kind) DO UPDATE SET state = EXCLUDED.state",
      {r.siteId, kind, PgParam::bytes(packed)});
}

std::string columnList(const std::vector<ColDef>& cols) {
  std::string s;
  for (const ColDef& c : cols) s += std::string(", ") + c.column;
  return s;
}

// One record as a COPY line: site, identity, the columns, the mark, the run's time.
struct RowWriter {
  std::vector<std::pair<uint32_t, uint32_t>> where;  // per column: offset, length
  const std::vector<ColDef>* cols;
  const OriginTable* origins = nullptr;  // the weighings' extra columns
  void write(std::string& out, int site, uint64_t id, std::string_view rec, const std::string& now) const {
    out += std::to_string(site);
    out += '\t';
    out += std::to_string(id);
    for (size_t c = 0; c < where.size(); ++c) {
      out += '\t';
      const auto [off, len] = where[c];
      if (len == 0) {
        out += (*cols)[c].kind == ColKind::Text ? "" : "\\N";
        continue;
      }
      appendCopyValue(out, rec.substr(off, len), (*cols)[c].kind);
    }
    if (origins) {
      const auto [t, g] = origins->of(rec);
      for (char o : {t, g}) {
        out += '\t';
        if (o == ' ' || o == '\0') out += "\\N";
        else appendCopyValue(out, std::string_view(&o, 1), ColKind::Text);
      }
    }
    out += rec[0] == '*' ? "\tt\t" : "\tf\t";
    out += now;
    out += '\n';
  }
};

// The table holding one site's rows of a tracked table.
std::string partitionOf(const TrackedDef& def, int siteId) {
  return std::string(def.sqlTable) + "_site_" + std::to_string(siteId);
}

struct TrackedCounts {
  long added = 0, changed = 0, removed = 0;
};

TrackedCounts syncTracked(Run& r, xb::WorkAreas& ws, const TrackedDef& def, uint64_t& nextId) {
  SiteTable t(ws, def.table);
  xb::WorkAreas originAreas;
  std::optional<OriginTable> origins;
  if (def.origins) origins.emplace(originAreas, t);
  // This run's view of the table: a hash of each record, with its weights'
  // origins where it has any (a record without keeps the hash it had before
  // origins were kept).
  std::vector<Entry> now(t.count());
  std::vector<bool> present(t.count());
  const std::string layout = t.layout();
  const uint64_t salt = recordHash(layout.data(), layout.size());
  std::string withOrigins;
  t.read(nullptr, [&](uint32_t i, std::string_view rec) {
    present[i] = !xb::isPlaceholder(rec.data(), rec.size());
    if (origins && origins->kept()) {
      const auto [to, go] = origins->of(rec);
      if (to != ' ' || go != ' ') {
        withOrigins.assign(rec).append({to, go});
        rec = withOrigins;
      }
    }
    now[i].hash = recordHash(rec.data(), rec.size()) ^ salt;
    now[i].marked = rec[0] == '*';
  }, r.progress, def.stateKind);
  // The list of the last run, block by block: only the blocks whose digest
  // differs from this run's are read and written again.
  std::vector<uint64_t> digests;
  {
    PgResult d = r.db.query(
        "SELECT block, digest FROM kalmo.sync_blocks WHERE site_id = $1 AND kind = $2 ORDER BY block",
        {r.siteId, def.stateKind});
    for (int i = 0; i < d.rows(); ++i) {
      if (d.number(i, 0) != i) throw PgError(std::string("the sync's list of ") + def.stateKind + " lacks a block");
      digests.push_back(uint64_t(d.number(i, 1)));
    }
  }
  auto load = [&](const std::vector<uint32_t>& blocks) {
    std::string list = "{";
    for (uint32_t b : blocks) list += std::to_string(b) + ",";
    list.back() = '}';
    PgResult res = r.db.query(
        "SELECT entries FROM kalmo.sync_blocks WHERE site_id = $1 AND kind = $2 AND block = ANY($3::int[]) ORDER BY block",
        {r.siteId, def.stateKind, list}, /*binaryResult=*/true);
    if (res.rows() != int(blocks.size()))
      throw PgError(std::string("the sync's list of ") + def.stateKind + " lacks a block");
    std::vector<Entry> out;
    for (int i = 0; i < res.rows(); ++i) {
      const std::vector<Entry> e = unpackEntries(res.bytes(i, 0));
      out.insert(out.end(), e.begin(), e.end());
    }
    return out;
  };
  BlockAlignment a = alignBlocks(digests, load, now, present, nextId);
  now.clear();
  now.shrink_to_fit();

  RowWriter rw;
  rw.cols = &def.cols;
  for (const ColDef& c : def.cols) rw.where.push_back(t.field(c.field));
  rw.origins = origins ? &*origins : nullptr;
  const std::string originCols = origins ? ", tare_origin, gross_origin" : "";
  const std::string cols =
      std::string("site_id, ") + def.idColumn + columnList(def.cols) + originCols + ", marked, synced_at";
  auto copyRows = [&](const std::string& into, const std::vector<uint32_t>& which, const char* what) {
    r.db.copyIn("COPY " + into + " (" + cols + ") FROM STDIN", [&](const auto& put) {
      std::string line;
      t.read(&which, [&](uint32_t i, std::string_view rec) {
        line.clear();
        rw.write(line, r.siteId, a.entries[i].id, rec, r.now);
        put(line);
      }, r.progress, what);
    });
  };
  // A site's first run loads its rows into a table of their own with no index
  // or key to keep up row by row, then attaches it as the site's partition:
  // the indexes are built and the site key checked once, over the whole load.
  const std::string part = partitionOf(def, r.siteId);
  const bool fresh = r.db.query("SELECT to_regclass($1)", {part}).isNull(0, 0);
  if (fresh)
    r.db.exec("CREATE TABLE " + part + " (LIKE " + def.sqlTable +
              " INCLUDING DEFAULTS INCLUDING GENERATED INCLUDING STORAGE)");
  if (!a.added.empty()) copyRows(part, a.added, "new");
  if (fresh)
    r.db.exec(std::string("ALTER TABLE ") + def.sqlTable + " ATTACH PARTITION " + part + " FOR VALUES IN (" +
              std::to_string(r.siteId) + ")");
  if (!a.changed.empty()) {
    std::sort(a.changed.begin(), a.changed.end());
    const std::string tmp = std::string("sync_changed_") + def.stateKind;
    r.db.exec("CREATE TEMP TABLE " + tmp + " AS SELECT " + cols + " FROM " + def.sqlTable +
              " WITH NO DATA");
    copyRows(tmp, a.changed, "changed");
    // Without counts the planner takes the new table for a big one and reads
    // the whole partition to join a few corrections; the site's number lets
    // it look them up by the key.
    r.db.exec("ANALYZE " + tmp);
    std::string set;
    for (const ColDef& c : def.cols) set += std::string(c.column) + " = c." + c.column + ", ";
    if (origins) set += "tare_origin = c.tare_origin, gross_origin = c.gross_origin, ";
    r.db.exec("UPDATE " + part + " w SET " + set + "marked = c.marked, synced_at = c.synced_at FROM " + tmp +
              " c WHERE w.site_id = " + std::to_string(r.siteId) + " AND w." + def.idColumn + " = c." + def.idColumn);
    r.db.exec("DROP TABLE " + tmp);
  }
  if (!a.removed.empty()) {
    std::string ids = "{";
    for (uint64_t id : a.removed) ids += std::to_string(id) + ",";
    ids.back() = '}';
    r.db.query("UPDATE " + part + " SET removed_at = $3 WHERE site_id = $1 AND " + def.idColumn +
                   " = ANY($2::bigint[]) AND removed_at IS NULL",
               {r.siteId, ids, r.now});
  }
  for (uint32_t b : a.write) {
    const size_t from = size_t(b) * kStateBlock, to = std::min(a.entries.size(), from + kStateBlock);
    r.db.query(
        "INSERT INTO kalmo.sync_blocks (site_id, kind, block, digest, entries) VALUES ($1, $2, $3, $4, $5) "
        "ON CONFLICT (site_id, kind, block) DO UPDATE SET digest = EXCLUDED.digest, entries = EXCLUDED.entries",
        {r.siteId, def.stateKind, int(b), std::to_string(int64_t(a.digests[b])),
         PgParam::bytes(packEntries(std::vector<Entry>(a.entries.begin() + long(from), a.entries.begin() + long(to))))});
  }
  if (digests.size() > a.digests.size())
    r.db.query("DELETE FROM kalmo.sync_blocks WHERE site_id = $1 AND kind = $2 AND block >= $3",
               {r.siteId, def.stateKind, int(a.digests.size())});
  return {long(a.added.size()), long(a.changed.size()), long(a.removed.size())};
}

// The code tables: each one's hash over its layout and records; a table whose
// hash differs from the last run's is replaced for the site.
bool syncCodes(Run& r, xb::WorkAreas& ws) {
  const std::vector<Entry> before = loadState(r, "codes");
  std::vector<Entry> now;
  bool changed = false;
  for (const CodeDef& def : codeDefs()) {
    SiteTable t(ws, def.table);
    std::string all = t.layout();
    t.read(nullptr, [&](uint32_t, std::string_view rec) { all.append(rec); });
    const Entry e{uint64_t(now.size() + 1), recordHash(all.data(), all.size()), false};
    now.push_back(e);
    if (before.size() > now.size() - 1 && before[now.size() - 1] == e) continue;
    changed = true;
    r.db.query(std::string("DELETE FROM ") + def.sqlTable + " WHERE site_id = $1", {r.siteId});
    std::vector<std::pair<uint32_t, uint32_t>> where;
    for (const ColDef& c : def.cols) where.push_back(t.field(c.field));
    r.db.copyIn(std::string("COPY ") + def.sqlTable + " (site_id, line" + columnList(def.cols) +
                    ", marked) FROM STDIN",
                [&](const auto& put) {
                  std::string line;
                  t.read(nullptr, [&](uint32_t i, std::string_view rec) {
                    if (xb::isPlaceholder(rec.data(), rec.size())) return;
                    line = std::to_string(r.siteId) + "\t" + std::to_string(i + 1);
                    for (size_t c = 0; c < where.size(); ++c) {
                      line += '\t';
                      if (where[c].second) appendCopyValue(line, rec.substr(where[c].first, where[c].second), ColKind::Text);
                    }
                    line += rec[0] == '*' ? "\tt\n" : "\tf\n";
                    put(line);
                  });
                });
  }
  if (changed) saveState(r, "codes", packEntries(now));
  return changed;
}

}  // namespace

SyncCounts syncSite(const SyncRequest& req) {
  const auto started = std::chrono::steady_clock::now();
  Pg db(req.conninfo);
  ensureSchema(db);
  SyncCounts out;
  db.exec("BEGIN");
  try {
    db.query("SELECT pg_advisory_xact_lock_shared($1, $2)", {kLockSpace, kSchemaLock});
    db.query("SELECT pg_advisory_xact_lock($1, hashtext($2))", {kLockSpace + 1, req.site});
    if (db.query("SELECT version FROM kalmo.schema_version").number(0, 0) != schemaVersion())
      throw PgError("the database's schema changed during the run");
    const std::string now = db.query("SELECT now()::text").text(0, 0);
    // Attaching a site's partitions locks the site list against changes until
    // the run commits, while every run holds a lock that stops that from the
    // start: first runs take turns before any table lock, so two of them never
    // wait for each other.
    {
      PgResult known = db.query("SELECT site_id FROM kalmo.sites WHERE name = $1", {req.site});
      bool first = known.rows() == 0;
      for (const TrackedDef* def : {&weighingsDef(), &auditDef()})
        if (!first)
          first = db.query("SELECT to_regclass($1)", {partitionOf(*def, int(known.number(0, 0)))}).isNull(0, 0);
      if (first) db.query("SELECT pg_advisory_xact_lock($1, $2)", {kLockSpace + 2, 0});
    }
    db.query("INSERT INTO kalmo.sites (name, first_sync) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
             {req.site, now});
    PgResult site = db.query("SELECT site_id, next_weighing_id, next_audit_id FROM kalmo.sites WHERE name = $1",
                             {req.site});
    Run r{db, int(site.number(0, 0)), now, req.progress};
    uint64_t nextW = uint64_t(site.number(0, 1)), nextA = uint64_t(site.number(0, 2));

    xb::WorkAreas ws;
    const TrackedCounts w = syncTracked(r, ws, weighingsDef(), nextW);
    const TrackedCounts au = syncTracked(r, ws, auditDef(), nextA);
    out.codesChanged = syncCodes(r, ws);
    ws.closeAll();
    out.weighingsNew = w.added;
    out.weighingsChanged = w.changed;
    out.weighingsRemoved = w.removed;
    out.auditNew = au.added;
    out.auditRemoved = au.removed;

    const std::string caption = xb::toUtf8(xb::alltrim(xb::publics().text("cTable")));
    db.query(
        "UPDATE kalmo.sites SET next_weighing_id = $2, next_audit_id = $3, last_sync = $4, "
        "extra_caption = $5 WHERE site_id = $1",
        {r.siteId, std::to_string(nextW), std::to_string(nextA), now, caption});
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    db.query(
        "INSERT INTO kalmo.sync_runs (site_id, started_at, seconds, weighings_new, weighings_changed, "
        "weighings_removed, audit_new, audit_removed, codes_changed) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        {r.siteId, now, std::to_string(out.seconds), std::to_string(out.weighingsNew),
         std::to_string(out.weighingsChanged), std::to_string(out.weighingsRemoved), std::to_string(out.auditNew),
         std::to_string(out.auditRemoved), out.codesChanged ? "true" : "false"});
    db.exec("COMMIT");
  } catch (...) {
    try {
      db.exec("ROLLBACK");
    } catch (const PgError&) {
    }
    throw;
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return out;
}

}  // namespace hq
