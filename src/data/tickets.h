#pragma once
// Questions about the ticket numbers already issued, asked of WDATA as every
// station has committed it: whether a number is carried by another weighing,
// and the highest number issued. Each opens WDATA shared in a private set of
// work areas and walks it in file order (marked weighings included: a mark can
// be taken back, and the number with it), so the caller's work areas and
// record pointers stay as they were.
#include <cstdint>

#include "xbase/text.h"

namespace data {

// True when a weighing other than record `except` (0: none excepted) carries
// `ticket` (compared without trailing blanks).
bool ticketInUse(const xb::Bytes& ticket, uint32_t except = 0);

// The highest ticket number in WDATA read as a number, 0 for an empty table
// (or none at all yet).
double highestTicket();

}  // namespace data
