#pragma once
// The head office's weighings brought back into the shape of a site's tables,
// so that the report engines run over them unchanged: WDATA with its index
// and the code tables, written into a folder of the caller's (a private
// temporary one).
//
// Codes are the sites' own, so two sites may give one code different names.
// A code that every chosen site names alike stays as it is (a group report
// then adds the sites' weighings under it); where the sites differ, the
// lowest-numbered site keeps the code and each other site's variant gets a
// code of its own, the code cut to fit and followed by "~" and the site
// number, which its weighings then carry.
#include <string>
#include <vector>

#include "hq/pg.h"

namespace hq {

struct Materialised {
  long weighings = 0;
  long recoded = 0;  // codes given a site's own variant
};

// sites: names (UTF-8); empty means every site. localUsers: a USERLIST table
// (path without extension) whose users come first, with their rights and
// passwords, so that the report runs for one of them; "" for none. Throws
// std::runtime_error for a site name the database does not hold.
Materialised materialise(Pg& db, const std::vector<std::string>& sites, const std::string& folder,
                         const std::string& localUsers);

}  // namespace hq
