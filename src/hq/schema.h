#pragma once
// The head-office database's tables, in the schema "kalmo", and the steps
// that bring an older database up to this program's version.
#include "hq/pg.h"

namespace hq {

// The version this program writes and reads.
int schemaVersion();

// Creates the tables in an empty database, or upgrades older ones step by
// step, in a transaction of its own under an exclusive advisory lock (a sync
// of the same version holds it shared for its whole run, so an upgrade never
// meets a run half done). Returns the version found before (0: none). Throws
// PgError when the database holds a newer version than this program knows.
// `target`: stop at an older version (to try the upgrades).
int ensureSchema(Pg& db, int target = schemaVersion());

// The advisory-lock keys: the schema, and one per site (with the site's name).
inline constexpr int kLockSpace = 0x4b414c4d;  // "KALM"
inline constexpr int kSchemaLock = 0;

}  // namespace hq
