#pragma once
// kalmo-admin sync: brings the head-office database up to date with one site.
//
// Everything of a run is written in one transaction, so a run stopped at any
// moment leaves the database as it was and the next run does the whole work.
// Two runs for one site are serialised by an advisory lock; a site's run
// touches only its own rows. The site's tables are opened shared and read
// only, as a station reads them: no record or file lock is taken.
#include <functional>
#include <string>

namespace hq {

struct SyncCounts {
  long weighingsNew = 0, weighingsChanged = 0, weighingsRemoved = 0;
  long auditNew = 0, auditRemoved = 0;
  bool codesChanged = false;
  double seconds = 0;
};

struct SyncRequest {
  std::string site;      // the site's name in the database (UTF-8)
  std::string conninfo;  // as libpq takes it
  // Called now and then while a long table is read and written: what is
  // being done, how far, out of how many.
  std::function<void(const char* what, long done, long total)> progress;
};

// Syncs the site whose settings are loaded (the folders of xb::publics()).
// Throws PgError when the database fails or cannot be reached, xb::Error when
// a site table cannot be read, std::runtime_error for a table a station holds
// exclusively for longer than the run waits.
SyncCounts syncSite(const SyncRequest& req);

}  // namespace hq
