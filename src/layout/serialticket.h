#pragma once
// The weigh ticket on a serial ticket printer. The ".Bar" layout is a list of
// xBase expressions, one per line; each non-empty line's value is sent as
// Windows-874 bytes followed by CR LF, and every line (empty ones included)
// is followed by a pause of 0.1 second. The port is COMn for n = Misc/Barcode
// (1 to 4), set up from characters 2 to 11 of its settings string
// ([Comm] Port#n, "9600,E,7,1" by default). The ticket is sent once, without
// acknowledgement: a port that cannot be opened or set up sends nothing and
// says nothing. Nothing is counted or audited.
#include <string>
#include <string_view>

#include "xbase/workarea.h"

class QWidget;

namespace layout {

inline constexpr int kSerialPauseMs = 100;  // after every layout line

// The port set-up text of port n: positions 2 to 11 of cCPort<n> ("" for a
// port number outside 1..4).
std::string serialSetup(int port);

// Sends the ticket of the current record of WDATA (code tables positioned on
// its codes) to the serial ticket printer of Misc/Barcode, after the checks
// (deletion mark, layout, work table) with their messages. WDATA is current
// on return. True when the port was opened and the lines were sent.
bool sendSerialTicket(xb::WorkAreas& ws);

// The weighing screen's print button for the serial ticket printer (the dialog is not used).
void BARPRN(QWidget* dialog = nullptr);

}  // namespace layout
