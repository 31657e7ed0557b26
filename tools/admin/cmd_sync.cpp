// kalmo-admin sync: pushes one site's weighings, audit entries, code tables
// and user names into the head office's PostgreSQL database. Run it from a
// timer every few minutes; a run with nothing new costs a read of the tables.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "config/settings.h"
#include "hq/pg.h"
#include "hq/sync.h"
#include "xbase/error.h"
#include "xbase/text.h"

namespace {

constexpr const char* kUsage =
    "[--ini FILE] --site NAME --db CONNINFO   bring the head-office database up to date with this site";

int usage(const std::string& why) {
  std::fprintf(stderr, "kalmo-admin sync: %s\nusage: kalmo-admin sync %s\n", why.c_str(), kUsage);
  return 2;
}

int runSync(const std::vector<std::string>& args) {
  std::string ini, site, db;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* into = a == "--ini" ? &ini : a == "--site" ? &site : a == "--db" ? &db : nullptr;
    if (!into) return usage("unknown argument " + a);
    if (i + 1 >= args.size() || args[i + 1].empty()) return usage(a + " needs a value");
    *into = args[++i];
  }
  if (site.empty()) return usage("name the site with --site");
  if (db.empty()) return usage("name the database with --db (a libpq connection string)");

  hq::SyncRequest req;
  req.site = site;
  req.conninfo = db;
  // Progress on a terminal only: a timer's log gets the summary alone.
  const bool tty = ::isatty(2);
  long shownAt = -1;
  if (tty)
    req.progress = [&](const char* what, long done, long total) {
      if (total < 50000) return;
      const long pct = total ? done * 100 / total : 100;
      if (pct == shownAt) return;
      shownAt = pct;
      std::fprintf(stderr, "\r%-12s %3ld%% (%ld of %ld)   ", what, pct, done, total);
      if (done >= total) {
        std::fprintf(stderr, "\r%60s\r", "");
        shownAt = -1;
      }
    };
  try {
    config::loadSettings(ini);
    const hq::SyncCounts c = hq::syncSite(req);
    std::printf(
        "site %s: %ld new, %ld changed, %ld removed weighings; %ld new, %ld removed audit entries; "
        "code tables %s; %.2f s\n",
        site.c_str(), c.weighingsNew, c.weighingsChanged, c.weighingsRemoved, c.auditNew, c.auditRemoved,
        c.codesChanged ? "updated" : "unchanged", c.seconds);
    return 0;
  } catch (const hq::PgError& e) {
    std::fprintf(stderr, "kalmo-admin sync: %s\n", e.what());
  } catch (const xb::Error& e) {
    std::fprintf(stderr, "kalmo-admin sync: %s: %s\n", xb::toUtf8(e.description).c_str(),
                 xb::toUtf8(e.fileName.empty() ? e.operation : e.fileName).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalmo-admin sync: %s\n", e.what());
  }
  return 1;
}

admin::Registrar reg("sync", kUsage, runSync);

}  // namespace
