/*
 * Holds the ordered upgrade steps of the head-office schema as SQL scripts and applies them. The
 * schema version is the number of steps. ensureSchema reads the version a database records, then
 * runs each missing step and records its new version. All of this happens inside one transaction
 * under an advisory lock, so a failing step rolls back every step of that call. A database without
 * the version table counts as version 0, and step 0 creates that table.
 */
#include "hq/schema.h"

#include "hq/align.h"

#include <string>
#include <vector>

namespace hq {

namespace {

// The block size the upgrade to version 4 splits the stored lists by.
static_assert(kStateBlock * 17 == 69632);

// Step n takes a database from version n to version n + 1. Steps are never
// edited once released: a change is a new step.
const std::vector<const char*>& steps() {
  // Built once, on first call. Step 3 cuts each old weighings or audit state into blocks of 69632
  // bytes, the size the static_assert ties to kStateBlock records of 17 bytes. A 150000-byte state
  // gives (150000 - 1) / 69632 = 2, so blocks 0 to 2, with block 2 starting at byte 139265 and
  // holding the last 10736 bytes. An empty state gives no block.
  static const std::vector<const char*> s = {
      // 0 -> 1: the tables.
      R"SQL(
CREATE SCHEMA IF NOT EXISTS kalmo;
CREATE TABLE kalmo.schema_version (version integer NOT NULL);
INSERT INTO kalmo.schema_version VALUES (0);

CREATE TABLE kalmo.sites (
  site_id     serial PRIMARY KEY,
  name        text NOT NULL UNIQUE,
  extra_caption text,
  next_weighing_id bigint NOT NULL DEFAULT 1,
  next_audit_id    bigint NOT NULL DEFAULT 1,
  first_sync  timestamptz,
  last_sync   timestamptz);
COMMENT ON TABLE kalmo.sites IS 'One row per site (weighbridge installation) that syncs into this database.';
COMMENT ON COLUMN kalmo.sites.extra_caption IS 'The site''s caption of its extra code table (extra_codes).';

CREATE TABLE kalmo.weighings (
  site_id      integer NOT NULL REFERENCES kalmo.sites,
  weighing_id  bigint NOT NULL,
  ticket       text NOT NULL,
  date         date,
  time         time,
  weighing_type text NOT NULL,
  company      text NOT NULL,
  product      text NOT NULL,
  extra_code   text NOT NULL,
  remark1      text NOT NULL,
  remark2      text NOT NULL,
  remark3      text NOT NULL,
  gross        numeric(10,3),
  tare         numeric(10,3),
  net          numeric(11,3) GENERATED ALWAYS AS (gross - tare) STORED,
  staff        text NOT NULL,
  prints       integer,
  marked       boolean NOT NULL,
  synced_at    timestamptz NOT NULL,
  removed_at   timestamptz,
  PRIMARY KEY (site_id, weighing_id));
CREATE INDEX weighings_by_date ON kalmo.weighings (date, site_id);
COMMENT ON TABLE kalmo.weighings IS 'Every weighing of every site, as the site''s last sync saw it.';
COMMENT ON COLUMN kalmo.weighings.weighing_id IS 'Identity within the site; kept through corrections and packs at the site.';
COMMENT ON COLUMN kalmo.weighings.marked IS 'The site''s deletion mark: reports leave marked weighings out.';
COMMENT ON COLUMN kalmo.weighings.removed_at IS 'When a sync found the weighing gone from the site (packed or range-deleted); NULL while it is there.';

CREATE VIEW kalmo.live_weighings AS
  SELECT * FROM kalmo.weighings WHERE removed_at IS NULL AND NOT marked;

CREATE TABLE kalmo.audit (
  site_id     integer NOT NULL REFERENCES kalmo.sites,
  audit_id    bigint NOT NULL,
  date        date,
  time        time,
  ticket      text NOT NULL,
  staff       text NOT NULL,
  old_value   text NOT NULL,
  new_value   text NOT NULL,
  description text NOT NULL,
  marked      boolean NOT NULL,
  synced_at   timestamptz NOT NULL,
  removed_at  timestamptz,
  PRIMARY KEY (site_id, audit_id));
CREATE INDEX audit_by_ticket ON kalmo.audit (site_id, ticket);

CREATE TABLE kalmo.companies (
  site_id integer NOT NULL REFERENCES kalmo.sites, line integer NOT NULL,
  code text NOT NULL, name text, addr1 text, addr2 text, place1 text, place2 text, remarks text,
  marked boolean NOT NULL, PRIMARY KEY (site_id, line));
CREATE TABLE kalmo.products (
  site_id integer NOT NULL REFERENCES kalmo.sites, line integer NOT NULL,
  code text NOT NULL, name text, marked boolean NOT NULL, PRIMARY KEY (site_id, line));
CREATE TABLE kalmo.weighing_types (
  site_id integer NOT NULL REFERENCES kalmo.sites, line integer NOT NULL,
  code text NOT NULL, name text, marked boolean NOT NULL, PRIMARY KEY (site_id, line));
CREATE TABLE kalmo.extra_codes (
  site_id integer NOT NULL REFERENCES kalmo.sites, line integer NOT NULL,
  code text NOT NULL, name text, description text, remarks text,
  marked boolean NOT NULL, PRIMARY KEY (site_id, line));
CREATE TABLE kalmo.users (
  site_id integer NOT NULL REFERENCES kalmo.sites, line integer NOT NULL,
  code text NOT NULL, name text, marked boolean NOT NULL, PRIMARY KEY (site_id, line));
CREATE INDEX companies_by_code ON kalmo.companies (site_id, code);
CREATE INDEX products_by_code ON kalmo.products (site_id, code);
CREATE INDEX weighing_types_by_code ON kalmo.weighing_types (site_id, code);
CREATE INDEX extra_codes_by_code ON kalmo.extra_codes (site_id, code);
CREATE INDEX users_by_code ON kalmo.users (site_id, code);

CREATE TABLE kalmo.sync_runs (
  run_id      bigserial PRIMARY KEY,
  site_id     integer NOT NULL REFERENCES kalmo.sites,
  started_at  timestamptz NOT NULL,
  seconds     numeric(10,3) NOT NULL,
  weighings_new     integer NOT NULL,
  weighings_changed integer NOT NULL,
  weighings_removed integer NOT NULL,
  audit_new     integer NOT NULL,
  audit_removed integer NOT NULL,
  codes_changed boolean NOT NULL);
CREATE INDEX sync_runs_by_site ON kalmo.sync_runs (site_id, started_at);

-- What the last run saw of each site table, for finding changes without
-- reading the rows back: the program's own bookkeeping, not for queries.
CREATE TABLE kalmo.sync_state (
  site_id integer NOT NULL REFERENCES kalmo.sites,
  kind    text NOT NULL,
  state   bytea NOT NULL,
  PRIMARY KEY (site_id, kind));
ALTER TABLE kalmo.sync_state ALTER COLUMN state SET STORAGE EXTERNAL;
)SQL",
      // 1 -> 2: where each weight came from, filled once the sites record it.
      R"SQL(
ALTER TABLE kalmo.weighings ADD COLUMN tare_origin text, ADD COLUMN gross_origin text;
COMMENT ON COLUMN kalmo.weighings.tare_origin IS 'Where the tare weight came from; NULL while the site does not record it.';
COMMENT ON COLUMN kalmo.weighings.gross_origin IS 'Where the gross weight came from; NULL while the site does not record it.';
CREATE OR REPLACE VIEW kalmo.live_weighings AS
  SELECT * FROM kalmo.weighings WHERE removed_at IS NULL AND NOT marked;
)SQL",
      // 2 -> 3: weighings and audit entries in one partition per site. A
      // site's first run loads its rows into a table of their own, builds the
      // indexes and checks the site key once over the whole table when it
      // attaches it, instead of row by row; and a site's rows lie apart from
      // every other site's. Queries see the same two tables as before.
      R"SQL(
DROP VIEW kalmo.live_weighings;
ALTER TABLE kalmo.weighings RENAME TO weighings_old;
ALTER INDEX kalmo.weighings_pkey RENAME TO weighings_old_pkey;
ALTER INDEX kalmo.weighings_by_date RENAME TO weighings_old_by_date;
CREATE TABLE kalmo.weighings (
  LIKE kalmo.weighings_old INCLUDING DEFAULTS INCLUDING GENERATED INCLUDING COMMENTS INCLUDING STORAGE,
  PRIMARY KEY (site_id, weighing_id),
  CONSTRAINT weighings_site_id_fkey FOREIGN KEY (site_id) REFERENCES kalmo.sites) PARTITION BY LIST (site_id);
CREATE INDEX weighings_by_date ON kalmo.weighings (date, site_id);
COMMENT ON TABLE kalmo.weighings IS 'Every weighing of every site, as the site''s last sync saw it; one partition per site (weighings_site_N).';

ALTER TABLE kalmo.audit RENAME TO audit_old;
ALTER INDEX kalmo.audit_pkey RENAME TO audit_old_pkey;
ALTER INDEX kalmo.audit_by_ticket RENAME TO audit_old_by_ticket;
CREATE TABLE kalmo.audit (
  LIKE kalmo.audit_old INCLUDING DEFAULTS INCLUDING GENERATED INCLUDING COMMENTS INCLUDING STORAGE,
  PRIMARY KEY (site_id, audit_id),
  CONSTRAINT audit_site_id_fkey FOREIGN KEY (site_id) REFERENCES kalmo.sites) PARTITION BY LIST (site_id);
CREATE INDEX audit_by_ticket ON kalmo.audit (site_id, ticket);
COMMENT ON TABLE kalmo.audit IS 'The audit entries of every site; one partition per site (audit_site_N).';

DO $$
DECLARE s integer;
BEGIN
  FOR s IN SELECT site_id FROM kalmo.sites ORDER BY site_id LOOP
    EXECUTE format('CREATE TABLE kalmo.weighings_site_%s PARTITION OF kalmo.weighings FOR VALUES IN (%s)', s, s);
    EXECUTE format('CREATE TABLE kalmo.audit_site_%s PARTITION OF kalmo.audit FOR VALUES IN (%s)', s, s);
  END LOOP;
END $$;
INSERT INTO kalmo.weighings (site_id, weighing_id, ticket, date, time, weighing_type, company, product, extra_code,
    remark1, remark2, remark3, gross, tare, staff, prints, marked, synced_at, removed_at, tare_origin, gross_origin)
  SELECT site_id, weighing_id, ticket, date, time, weighing_type, company, product, extra_code,
    remark1, remark2, remark3, gross, tare, staff, prints, marked, synced_at, removed_at, tare_origin, gross_origin
  FROM kalmo.weighings_old;
INSERT INTO kalmo.audit SELECT * FROM kalmo.audit_old;
DROP TABLE kalmo.weighings_old;
DROP TABLE kalmo.audit_old;
CREATE VIEW kalmo.live_weighings AS
  SELECT * FROM kalmo.weighings WHERE removed_at IS NULL AND NOT marked;
)SQL",
      // 3 -> 4: the sync's list of a site's weighings (and audit entries) in
      // blocks of 4096 records of 17 bytes, each with a digest, so that a run
      // reads and writes only the blocks where the site's table changed. The
      // blocks moved over get digest 0 (unknown): the next run reads them all.
      R"SQL(
CREATE TABLE kalmo.sync_blocks (
  site_id integer NOT NULL REFERENCES kalmo.sites,
  kind    text NOT NULL,
  block   integer NOT NULL,
  digest  bigint NOT NULL,
  entries bytea NOT NULL,
  PRIMARY KEY (site_id, kind, block));
ALTER TABLE kalmo.sync_blocks ALTER COLUMN entries SET STORAGE EXTERNAL;
COMMENT ON TABLE kalmo.sync_blocks IS 'The sync''s own bookkeeping: what the last run saw of each site''s weighings and audit entries.';
INSERT INTO kalmo.sync_blocks (site_id, kind, block, digest, entries)
  SELECT site_id, kind, b, 0, substring(state FROM b * 69632 + 1 FOR 69632)
  FROM kalmo.sync_state, generate_series(0, (length(state) - 1) / 69632) AS b
  WHERE kind IN ('weighings', 'audit') AND length(state) > 0;
DELETE FROM kalmo.sync_state WHERE kind IN ('weighings', 'audit');
)SQL",
  };
  // In step 2 the weighings copy names its columns because net is generated and cannot be
  // inserted, while audit has no generated column and copies with SELECT *. Steps 1 and 2 recreate
  // live_weighings: step 2 must drop the view before renaming its table, and step 1 replaces it
  // because a view's SELECT * keeps the column list it had when it was made.
  return s;
}

}  // namespace

// The version equals the number of steps, so adding a step raises it.
int schemaVersion() { return int(steps().size()); }

int ensureSchema(Pg& db, int target) {
  // Everything, the lock included, happens in one transaction; Postgres DDL is transactional, so a
  // failed step leaves the database at the version it had.
  db.exec("BEGIN");
  try {
    // pg_advisory_xact_lock waits for an exclusive hold on the two-key lock and frees it at commit
    // or rollback; the two ints go as text parameters.
    db.query("SELECT pg_advisory_xact_lock($1, $2)", {kLockSpace, kSchemaLock});
    int found = 0;
    // to_regclass gives NULL when the table is absent, so an empty database reads as version 0
    // without a failing query, which would abort the transaction.
    if (!db.query("SELECT to_regclass('kalmo.schema_version')").isNull(0, 0))
      found = int(db.query("SELECT version FROM kalmo.schema_version").number(0, 0));
    // Checked before any step runs, so a newer database is left untouched.
    if (found > schemaVersion())
      throw PgError("the database holds schema version " + std::to_string(found) + ", newer than this program's " +
                    std::to_string(schemaVersion()));
    // A target at or below the found version runs no step; nothing is ever downgraded.
    for (int v = found; v < target; ++v) {
      // Step v's script runs as one multi-statement string through exec; step 0 creates
      // schema_version holding 0, which the update then sets to 1.
      db.exec(steps()[size_t(v)]);
      // The version is recorded after each step, so the next step starts from the version it
      // expects.
      db.query("UPDATE kalmo.schema_version SET version = $1", {v + 1});
    }
    db.exec("COMMIT");
    // The caller gets the version found, 0 for an empty database, not the one reached.
    return found;
  } catch (...) {
    // Any failure, a PgError or another exception, rolls back the steps and releases the lock
    // before being rethrown.
    db.exec("ROLLBACK");
    throw;
  }
}

}  // namespace hq
