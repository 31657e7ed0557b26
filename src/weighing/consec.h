#pragma once
// Ticket numbering. Numbers come from the global counter in the running-number
// table CONSEC when its value is greater than 0, otherwise from the per-type
// counter QIN of the weighing type's CARTYPE record. Which one is in force is
// decided afresh on every call.
#include <functional>
#include <string_view>

#include "data/access.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace weighing {

// Puts the next ticket number into the application-wide `cTicket` and asks the
// screen to redraw its ticket field. Mode "A" also advances the counter by one
// (the number handed out is the counter's value before the increment); any
// other mode only reads. The weighing type is `cCarType`; the per-type path
// needs CARTYPE open (the weighing screen opens it) and leaves it open.
// False, with nothing changed and no message, when CONSEC could not be opened
// exclusively within `limit` seconds. WDATA is the current work area on a true
// return when it is open.
bool CONSEC(std::string_view mode);
bool CONSEC(xb::WorkAreas& ws, std::string_view mode, double limit = data::kOpenLimit);

// The screen's redraw of its ticket field; an empty function for none.
void setTicketRedraw(std::function<void()> redraw);

// A counter value as a ticket number: ten digits with leading zeros.
xb::Bytes ticketText(double counter);

}  // namespace weighing
