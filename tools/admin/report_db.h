#pragma once
// kalmo-admin report --db: the same report over the head office's database.
#include <string>
#include <vector>

namespace admin {

// True when the report is asked of the head-office database (--db given).
bool reportWantsDb(const std::vector<std::string>& args);

// Brings the chosen sites' weighings (--site NAME..., every site by default)
// out of the database into a private temporary folder in the shape of a
// site's tables, beside the report list, the layouts and the users of the
// installation that --ini names, and runs `runReport` there with the other
// arguments unchanged.
int runReportFromDb(const std::vector<std::string>& args, int (*runReport)(const std::vector<std::string>&));

}  // namespace admin
