/*
 * Both questions go through eachTicket, which opens WDATA shared in its own work areas, drops the
 * indexes so records come in file order, and hands each record number and right-trimmed ticket to
 * a callback whose true stops the walk.
 */
#include "data/tickets.h"

#include <filesystem>

#include "data/tables.h"
#include "xbase/os.h"
#include "xbase/utilities.h"

namespace data {

namespace {

// Calls visit(recno, ticket) for every WDATA record until it returns true.
template <class Visit>
void eachTicket(Visit visit) {
  const TableDef& def = tableDef(Table::WDATA);
  std::error_code ec;
  if (!std::filesystem::exists(xb::resolvePath(tablePath(def) + ".DBF"), ec)) return;  // none yet
  xb::WorkAreas ws;
  ws.select(1);
  if (!NET_USE(ws, tablePath(def), /*exclusive=*/false, kOpenLimit, def.alias))
    throw xb::Error(xb::EG_OPEN, "Open error", tablePath(def) + ".DBF", "DBFNTX");
  xb::WorkArea& w = ws.current();
  w.clearIndexes();
  for (w.goTop(); !w.eof(); w.skip(1))
    if (visit(w.recno(), xb::rtrim(w.get("TICKET").str()))) break;
  ws.closeAll();
}

}  // namespace

bool ticketInUse(const xb::Bytes& ticket, uint32_t except) {
  const xb::Bytes wanted = xb::rtrim(ticket);
  bool used = false;
  eachTicket([&](uint32_t rec, const xb::Bytes& t) {
    // used is set afresh for each record, so it ends true only when the walk stopped on a match;
    // with except 5, record 5 carrying the ticket does not stop it.
    used = rec != except && t == wanted;
    return used;
  });
  return used;
}

double highestTicket() {
  double high = 0;
  eachTicket([&](uint32_t, const xb::Bytes& t) {
    high = std::max(high, xb::readNumber(t));
    return false;
  });
  return high;
}

}  // namespace data
