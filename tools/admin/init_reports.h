#pragma once
// The demo reports that `kalmo-admin init` adds: a layout-driven report of
// each company's weighings with company and report totals (D01), a detail
// column report by day (R01) and a summary column report by product (S01),
// their layout files in the table folder and their rows in REPLIST.
#include <filesystem>

namespace admin {

void writeDemoReports(const std::filesystem::path& dir);

}  // namespace admin
